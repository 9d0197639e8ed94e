#include "picture.h"

#include "bitmap.h"
#include "exceptions.h"
#include "file_io.h"
#include "gif_image.h"
#include "icon.h"
#include "jpeg_image.h"
#include "messages.h"
#include "metafile.h"
#include "photo_orientation.h"
#include "png_image.h"
#include "reader_support.h"
#include "svg_image.h"
#include "tiff_image.h"
#include "webp_image.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

struct PictureKind {
    std::string_view extension;
    std::unique_ptr<TGraphic> (*create)();
};

template <typename T> std::unique_ptr<TGraphic> Make() {
    return std::make_unique<T>();
}

// One row per picture kind.
constexpr PictureKind PictureKinds[] = {
    {"bmp", Make<TBitmap>},
    {"jpg", Make<TJPEGImage>},
    {"jpeg", Make<TJPEGImage>},
    {"ico", Make<TIcon>},
    {"wmf", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>(false)); }},
    {"emf", [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>(true)); }},
    {"png", Make<TPngImage>},
    {"gif", Make<TGifImage>},
    {"webp", Make<TWebpImage>},
    {"tif", Make<TTiffImage>},
    {"tiff", Make<TTiffImage>},
    {"svg", Make<TSvgImage>},
    {"svgz", Make<TSvgImage>},
};

} // namespace

std::string PictureExtension(std::string_view fileName) {
    const auto dot = fileName.find_last_of('.');
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return {};
    std::string ext(fileName.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::vector<std::string_view> PictureExtensions() {
    std::vector<std::string_view> extensions;
    for (const PictureKind& kind : PictureKinds)
        extensions.push_back(kind.extension);
    return extensions;
}

std::string PictureKindOfBytes(std::span<const std::uint8_t> head) {
    const auto at = [&](std::size_t offset, std::string_view signature) {
        return head.size() >= offset + signature.size() &&
               std::equal(signature.begin(), signature.end(),
                          head.begin() + static_cast<std::ptrdiff_t>(offset),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    using namespace std::string_view_literals;
    if (at(0, "\x89PNG\r\n\x1a\n"sv))
        return "png";
    if (at(0, "\xFF\xD8\xFF"sv))
        return "jpg";
    if (at(0, "BM"sv))
        return "bmp";
    if (at(0, "GIF87a"sv) || at(0, "GIF89a"sv))
        return "gif";
    if (at(0, "RIFF"sv) && at(8, "WEBP"sv))
        return "webp";
    if (at(0, "II*\0"sv) || at(0, "MM\0*"sv) || at(0, "II+\0"sv) || at(0, "MM\0+"sv))
        return "tif";
    if (at(0, "\0\0\1\0"sv) || at(0, "\0\0\2\0"sv))
        return "ico";
    // A placeable metafile, or a plain one: memory or disk type, a header of nine words.
    if (at(0, "\xD7\xCD\xC6\x9A"sv) || at(0, "\1\0\x09\0"sv) || at(0, "\2\0\x09\0"sv))
        return "wmf";
    if (at(0, "\1\0\0\0"sv) && at(40, " EMF"sv))
        return "emf";
    if (at(0, "\x1F\x8B"sv))
        return "svgz"; // gzip: of the kinds read, only SVGZ
    // SVG: markup whose first kilobytes open an svg element.
    std::size_t start = at(0, "\xEF\xBB\xBF"sv) ? 3 : 0;
    while (start < head.size() && std::isspace(head[start]))
        ++start;
    if (start < head.size() && head[start] == '<') {
        const std::string_view text(reinterpret_cast<const char*>(head.data()),
                                    std::min<std::size_t>(head.size(), 4096));
        if (text.find("<svg") != std::string_view::npos)
            return "svg";
    }
    return {};
}

namespace {

const PictureKind& KindOf(std::string_view ext) {
    const auto kind = std::find_if(std::begin(PictureKinds), std::end(PictureKinds),
                                   [&](const PictureKind& k) { return k.extension == ext; });
    if (kind == std::end(PictureKinds))
        throw EInvalidGraphic(FormatMessage(Msg::UnknownExtensionFmt, ext));
    return *kind;
}

} // namespace

void TPicture::LoadFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                             std::string_view extension) {
    const PictureKind& kind = KindOf(extension);
    TSharedBytesStream stream(bytes);
    TOrientation orientation = OrientationOf(kind.create, stream);
    std::unique_ptr<TGraphic> graphic = Read(kind.create, stream, orientation.value);
    graphic_ = std::move(graphic);
    orientation_ = std::move(orientation);
    create_ = kind.create;
    fileBytes_ = keepFileBytes_ ? std::move(bytes) : nullptr;
    if (OnChange)
        OnChange();
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = PictureExtension(fileName);
    const PictureKind* kind = &KindOf(ext);
    TFileStream file(fileName);
    std::unique_ptr<TGraphic> graphic;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    TOrientation orientation;
    if (keepFileBytes_) {
        bytes = std::make_shared<const std::vector<std::uint8_t>>(ReadRemainingBytes(file));
        TSharedBytesStream stream(bytes);
        orientation = OrientationOf(kind->create, stream);
        graphic = Read(kind->create, stream, orientation.value);
    } else {
        orientation = OrientationOf(kind->create, file);
        graphic = Read(kind->create, file, orientation.value);
    }
    graphic_ = std::move(graphic);
    orientation_ = std::move(orientation);
    create_ = kind->create;
    fileBytes_ = std::move(bytes);
    if (OnChange)
        OnChange();
}

void TPicture::ChangePlacement(TPlacement placement) {
    const TPlacement old = placement_;
    placement_ = placement;
    if (!graphic_ || !fileBytes_ || placement == old)
        return;
    try {
        TSharedBytesStream stream(fileBytes_);
        graphic_ = Read(create_, stream, orientation_.value);
    } catch (...) {
        placement_ = old;
        throw;
    }
    if (OnChange)
        OnChange();
}

void TPicture::SetFraming(std::shared_ptr<const TFraming> framing, bool whole) {
    framing_ = std::move(framing);
    whole_ = whole;
}

void TPicture::ChangeFraming(std::shared_ptr<const TFraming> framing) {
    const std::shared_ptr<const TFraming> old = framing_;
    framing_ = std::move(framing);
    if (!graphic_ || !fileBytes_)
        return;
    // The reader's part changes with the turn and the background (a transparent picture is scaled
    // over it), and with the offset unless the whole placed picture is kept.
    const TFraming before = Oriented(old ? *old : TFraming{}),
                   after = Oriented(framing_ ? *framing_ : TFraming{});
    const bool moved = before.offset.X != after.offset.X || before.offset.Y != after.offset.Y;
    const TView view = PlanView(graphic_->Width(), graphic_->Height(), placement_, after, whole_);
    const bool keptWhole = graphic_->KeepsWhole() && view.turnedWindow.Size() == view.placed.scaled;
    const bool readAgain = before.rotation != after.rotation ||
                           before.flipHorizontal != after.flipHorizontal ||
                           before.flipVertical != after.flipVertical ||
                           (before.background | 0xFF000000u) != (after.background | 0xFF000000u) ||
                           (moved && !keptWhole) || (whole_ && after.MovesPicture() != before.MovesPicture());
    if (readAgain) {
        try {
            TSharedBytesStream stream(fileBytes_);
            graphic_ = Read(create_, stream, orientation_.value);
        } catch (...) {
            framing_ = old;
            throw;
        }
    }
    if (OnChange)
        OnChange();
}

void TPicture::ChangeFollowOrientation(bool follow) {
    const bool old = followOrientation_;
    followOrientation_ = follow;
    if (!graphic_ || !fileBytes_ || follow == old)
        return;
    try {
        TSharedBytesStream stream(fileBytes_);
        TOrientation orientation = OrientationOf(create_, stream);
        graphic_ = Read(create_, stream, orientation.value);
        orientation_ = std::move(orientation);
    } catch (...) {
        followOrientation_ = old;
        throw;
    }
    if (OnChange)
        OnChange();
}

TFraming TPicture::Oriented(const TFraming& framing) const {
    return OrientedFraming(framing, orientation_.value);
}

std::vector<std::string> TPicture::Warnings() const {
    std::vector<std::string> warnings;
    if (!orientation_.warning.empty())
        warnings.push_back(orientation_.warning);
    if (graphic_)
        warnings.insert(warnings.end(), graphic_->Warnings().begin(), graphic_->Warnings().end());
    return warnings;
}

TPicture::TOrientation TPicture::OrientationOf(TCreate create, TStream& stream) const {
    // Only JPEG photos carry it in a block of their own before their data.
    if (!followOrientation_ || create != KindOf("jpg").create)
        return {};
    const TPhotoOrientation read = ReadPhotoOrientation(stream);
    return {read.value, read.damage};
}

std::unique_ptr<TGraphic> TPicture::Read(TCreate create, TStream& stream, int orientation) const {
    auto graphic = create();
    graphic->SetPlacement(placement_);
    std::shared_ptr<const TFraming> framing = framing_;
    if (orientation != 1)
        framing =
            std::make_shared<const TFraming>(OrientedFraming(framing_ ? *framing_ : TFraming{}, orientation));
    // Kept whole only once moved or turned: until then exactly the part the box shows, as always.
    graphic->SetFraming(framing, whole_ && framing && framing->MovesPicture());
    graphic->LoadFromStream(stream);
    return graphic;
}

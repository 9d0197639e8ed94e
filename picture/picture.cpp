#include "picture.h"

#include "bitmap.h"
#include "exceptions.h"
#include "file_io.h"
#include "icon.h"
#include "jpeg_image.h"
#include "messages.h"
#include "metafile.h"
#include "reader_support.h"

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

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = PictureExtension(fileName);
    const auto kind = std::find_if(std::begin(PictureKinds), std::end(PictureKinds),
                                   [&](const PictureKind& k) { return k.extension == ext; });
    if (kind == std::end(PictureKinds))
        throw EInvalidGraphic(FormatMessage(Msg::UnknownExtensionFmt, ext));
    TFileStream file(fileName);
    std::unique_ptr<TGraphic> graphic;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    if (keepFileBytes_) {
        bytes = std::make_shared<const std::vector<std::uint8_t>>(ReadRemainingBytes(file));
        TSharedBytesStream stream(bytes);
        graphic = Read(kind->create, stream);
    } else {
        graphic = Read(kind->create, file);
    }
    graphic_ = std::move(graphic);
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
        graphic_ = Read(create_, stream);
    } catch (...) {
        placement_ = old;
        throw;
    }
    if (OnChange)
        OnChange();
}

std::unique_ptr<TGraphic> TPicture::Read(TCreate create, TStream& stream) const {
    auto graphic = create();
    graphic->SetPlacement(placement_);
    graphic->LoadFromStream(stream);
    return graphic;
}

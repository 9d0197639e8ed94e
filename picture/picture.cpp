/*
 * Loads one picture through the reader its extension selects and builds a new graphic when a
 * setting that reader depends on changes. A load works out the kind, then the orientation, then
 * calls Read, and stores the results in the members only once all three have succeeded. Later
 * changes run Read again over the kept file bytes; without a picture or kept bytes they only store
 * the setting for the next load.
 */
#include "picture.h"

#include "exceptions.h"
#include "file_io.h"
#include "messages.h"
#include "photo_orientation.h"
#include "reader_support.h"

#include <algorithm>
#include <cctype>
#include <utility>

std::string PictureExtension(std::string_view fileName) {
    const auto dot = fileName.find_last_of('.');
    // The slash is searched for from the dot onwards, so "photos.d/readme" has no extension, while
    // "photos.d/a.PNG" gives "png".
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return {};
    std::string ext(fileName.substr(dot + 1));
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

namespace {

// Both loads store the address of the returned kind in kind_, so it must outlive the picture.
const TPictureKind& KindOf(std::string_view ext) {
    const TPictureKind* kind = PictureKindOf(ext);
    if (!kind)
        throw EInvalidGraphic(FormatMessage(Msg::UnknownExtensionFmt, ext));
    return *kind;
}

} // namespace

void TPicture::LoadFromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                             std::string_view extension) {
    const TPictureKind& kind = KindOf(extension);
    TSharedBytesStream stream(bytes);
    TOrientation orientation = OrientationOf(kind, stream);
    std::unique_ptr<TGraphic> graphic = Read(kind, stream, orientation.value);
    // Everything that reads the stream is done, so graphic, orientation, kind and bytes change
    // together and always describe the same file.
    graphic_ = std::move(graphic);
    orientation_ = std::move(orientation);
    kind_ = &kind;
    // With keeping off this also drops the previous picture's bytes, which would otherwise be read
    // again as if they were this one's.
    fileBytes_ = keepFileBytes_ ? std::move(bytes) : nullptr;
    if (OnChange)
        OnChange();
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = PictureExtension(fileName);
    // Looked up before the file is opened, so an unknown extension raises without touching the
    // file.
    const TPictureKind* kind = &KindOf(ext);
    TFileStream file(fileName);
    std::unique_ptr<TGraphic> graphic;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    TOrientation orientation;
    if (keepFileBytes_) {
        bytes = std::make_shared<const std::vector<std::uint8_t>>(ReadRemainingBytes(file));
        TSharedBytesStream stream(bytes);
        orientation = OrientationOf(*kind, stream);
        graphic = Read(*kind, stream, orientation.value);
    } else {
        // Both calls share one stream, so Read starts wherever the orientation step leaves it.
        orientation = OrientationOf(*kind, file);
        graphic = Read(*kind, file, orientation.value);
    }
    graphic_ = std::move(graphic);
    orientation_ = std::move(orientation);
    kind_ = kind;
    fileBytes_ = std::move(bytes);
    if (OnChange)
        OnChange();
}

// The setting refers to placement_ or box_, which Read takes from the members; it therefore has to
// be stored before the reading and put back if that throws. The graphic needs no undoing, as it is
// assigned only after Read returns.
template <typename T> void TPicture::ChangeAndReadAgain(T& setting, T value) {
    const T old = setting;
    setting = value;
    if (!graphic_ || !fileBytes_ || value == old)
        return;
    try {
        TSharedBytesStream stream(fileBytes_);
        graphic_ = Read(*kind_, stream, orientation_.value);
    } catch (...) {
        setting = old;
        throw;
    }
    if (OnChange)
        OnChange();
}

void TPicture::ChangePlacement(TPlacement placement) {
    ChangeAndReadAgain(placement_, placement);
}

void TPicture::ChangeBoxSize(TSize box) {
    ChangeAndReadAgain(box_, box);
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
    const TView view = PlanView(graphic_->Width(), graphic_->Height(), placement_, after, whole_, box_);
    const bool keptWhole = graphic_->KeepsWhole() && view.turnedWindow.Size() == view.placed.scaled;
    // A move alone needs no reading when the graphic already holds the whole placed picture: going
    // from offset 10 to 20 sets moved, but keptWhole cancels it. Backgrounds are compared with
    // alpha forced to FF, so 00FFFFFF and FFFFFFFF count as equal.
    const bool readAgain = before.rotation != after.rotation ||
                           before.flipHorizontal != after.flipHorizontal ||
                           before.flipVertical != after.flipVertical ||
                           (before.background | 0xFF000000u) != (after.background | 0xFF000000u) ||
                           (moved && !keptWhole) || (whole_ && after.MovesPicture() != before.MovesPicture());
    if (readAgain) {
        try {
            TSharedBytesStream stream(fileBytes_);
            graphic_ = Read(*kind_, stream, orientation_.value);
        } catch (...) {
            framing_ = old;
            throw;
        }
    }
    // Reached even when nothing was read again, since a changed offset still alters what the box
    // shows.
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
        // Worked out anew because OrientationOf depends on the flag just set: switched off, it
        // gives 1 and no warning. It stays local until Read succeeds, so orientation_ keeps
        // matching the graphic.
        TOrientation orientation = OrientationOf(*kind_, stream);
        graphic_ = Read(*kind_, stream, orientation.value);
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

TPicture::TOrientation TPicture::OrientationOf(const TPictureKind& kind, TStream& stream) const {
    // Only JPEG photos carry it in a block of their own before their data.
    if (!followOrientation_ || !kind.orientation)
        return {};
    const TPhotoOrientation read = kind.orientation(stream);
    return {read.value, read.damage};
}

std::unique_ptr<TGraphic> TPicture::Read(const TPictureKind& kind, TStream& stream, int orientation) const {
    auto graphic = kind.create();
    graphic->SetPlacement(placement_);
    graphic->SetBoxSize(box_);
    std::shared_ptr<const TFraming> framing = framing_;
    // Orientation 1 passes the framing on as it is, possibly null. Any other value needs a framing
    // to carry the turn, so a default one stands in when none is set.
    if (orientation != 1)
        framing =
            std::make_shared<const TFraming>(OrientedFraming(framing_ ? *framing_ : TFraming{}, orientation));
    // Kept whole only once moved or turned: until then exactly the part the box shows, as always.
    graphic->SetFraming(framing, whole_ && framing && framing->MovesPicture());
    // Comes last because a reader may rasterise during loading just the part the box can show,
    // which depends on the settings above.
    graphic->LoadFromStream(stream);
    return graphic;
}

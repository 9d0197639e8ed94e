#pragma once

#include "file_io.h"
#include "rgb_image.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TFraming;

// How the box places a picture: at natural size from its top-left corner (the default), or scaled
// to fit in the box or to fill it.
enum class TPlacement { ActualSize, Fit, Fill };

// The most of a picture the image box shows, from its top-left corner; readers keep no more than
// this, so a picture that declares any size loads in bounded memory and time.
// The box of the default device; a graphic's own box (SetBoxSize) follows the device chosen.
inline constexpr int ShownWidth = 176;
inline constexpr int ShownHeight = 132;
inline constexpr TSize DefaultBoxSize{ShownWidth, ShownHeight};

// One picture kind: a reader and a drawer.
class TGraphic {
public:
    virtual ~TGraphic() = default;

    // Reads the picture. A refusal raises the kind's exception with its message; the caller then
    // discards this object.
    virtual void LoadFromStream(TStream& stream) = 0;

    virtual bool Empty() const = 0;
    // The natural size as the file declares it (0 x 0 when empty).
    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // Draws into the box's pixels at natural size, one picture pixel per pixel, top-left corner at
    // `at`; nothing beyond BoxSize() of it. Bitmaps and JPEGs cover what they draw;
    // icons and metafiles leave the background wherever they draw nothing. May raise (a JPEG
    // decoding error): the picture then keeps what was decoded, and later draws show that without
    // raising.
    virtual void Draw(TRgbImage& box, TPoint at) = 0;

    // Set before LoadFromStream: how Draw places the picture in the box.
    void SetPlacement(TPlacement placement) { placement_ = placement; }
    TPlacement Placement() const { return placement_; }
    // Set before LoadFromStream: the box's size, which is the device's.
    void SetBoxSize(TSize box) { box_ = box; }
    TSize BoxSize() const { return box_; }
    std::int64_t BoxPixels() const { return std::int64_t{box_.Width} * box_.Height; }

    // What the reader had to make up for what it draws, in words for the user ("the file ends after
    // row 57 of 132; the rest is black"): an empty file, data cut short. Set by LoadFromStream, and
    // by the first Draw of a picture decoded then.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // Set before LoadFromStream, for a picture turned or moved: the reader then keeps the part of
    // the picture, in its own orientation, that the framing shows (`whole`: all of the placed
    // picture, when it is small enough), and Draw puts that part's corner at `at`. None (the
    // default): the top-left part the box shows, drawn where the placement puts it.
    void SetFraming(std::shared_ptr<const TFraming> framing, bool whole);
    const std::shared_ptr<const TFraming>& Framing() const { return framing_; }
    bool KeepsWhole() const { return whole_; }
    // Whether the reader keeps another part than the box's top-left corner at natural size, with
    // its corner at `at` of ShownPart rather than where the placement puts it.
    bool Framed() const;

protected:
    // What a reader keeps of a picture of natural size width x height: the part `window` of the
    // picture scaled to `scaled` (its own orientation), drawn with its top-left corner at `at`.
    struct TShownPart {
        TSize scaled;
        TRect window;
        TPoint at;
    };
    TShownPart ShownPart(std::int64_t width, std::int64_t height) const;
    // The colour a picture with transparency is composed over before it is scaled.
    TRgb Background() const;

    TPlacement placement_ = TPlacement::ActualSize;
    TSize box_ = DefaultBoxSize;
    std::vector<std::string> warnings_;

private:
    std::shared_ptr<const TFraming> framing_;
    bool whole_ = false;
};

// A file's bytes held in memory and shared: a reader that keeps the whole file (JPEG) takes them
// from this stream without a copy.
class TSharedBytesStream final : public TStream {
public:
    explicit TSharedBytesStream(std::shared_ptr<const std::vector<std::uint8_t>> bytes)
        : bytes_(std::move(bytes)) {}

    std::int64_t Size() override { return static_cast<std::int64_t>(bytes_->size()); }
    std::int64_t Position() override { return position_; }
    void Seek(std::int64_t position) override;
    std::size_t Read(void* buffer, std::size_t count) override;

    const std::shared_ptr<const std::vector<std::uint8_t>>& Bytes() const { return bytes_; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::int64_t position_ = 0;
};

// What the box shows: the picture drawn over `background`, the graphic's BoxSize(), opaque.
// Exceptions from Draw pass through.
TRgbImage ComposeShown(TGraphic& graphic, TRgb background);

// The same for a front end that must show the box even when drawing fails (a JPEG that breaks
// off): what was drawn, and the error to report after showing it. No graphic: the background, `box`.
TComposed ComposeShownKeepingError(TGraphic* graphic, TRgb background, TSize box = DefaultBoxSize);

// What the box shows of a picture read with SetFraming (or none): turned, moved, its colours
// adjusted, over the framing's background. With the default framing, ComposeShownKeepingError's
// bytes.
TComposed ComposeFramed(TGraphic* graphic, const TFraming& framing, TSize box = DefaultBoxSize);

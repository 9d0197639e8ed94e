#pragma once

#include "file_io.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <vector>

// The form's fixed button-face colour, the same on every desktop so that an empty box always
// converts to the same logo; the box shows it wherever the picture does not reach.
inline constexpr QRgb ClBtnFace = 0xFFD4D0C8; // (212, 208, 200)

// How the box places a picture: at natural size from its top-left corner (the default), or scaled
// to fit in the box or to fill it.
enum class TPlacement { ActualSize, Fit, Fill };

// The most of a picture the image box shows, from its top-left corner; readers keep no more than
// this, so a picture that declares any size loads in bounded memory and time.
inline constexpr int ShownWidth = 176;
inline constexpr int ShownHeight = 132;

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

    // Draws at natural size, one picture pixel per logical pixel, top-left corner at `at`; nothing
    // beyond ShownWidth x ShownHeight of it. Bitmaps and JPEGs cover what they draw; icons and
    // metafiles leave the background wherever they draw nothing. May raise (a JPEG decoding error):
    // the picture then keeps what was decoded, and later draws show that without raising.
    virtual void Draw(QPainter& painter, QPoint at) = 0;

    // Set before LoadFromStream: how Draw places the picture in the box.
    void SetPlacement(TPlacement placement) { placement_ = placement; }
    TPlacement Placement() const { return placement_; }

protected:
    TPlacement placement_ = TPlacement::ActualSize;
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

// The picture drawn over `background` into a ShownWidth x ShownHeight RGB32 image, the way the
// image box shows it. Exceptions from Draw pass through.
QImage RenderShown(TGraphic& graphic, QColor background);

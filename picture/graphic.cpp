/*
 * Composes a graphic over an opaque background, and reads shared bytes through a bounded position.
 */
#include "graphic.h"

#include <algorithm>
#include <cstring>

TRgbImage ComposeShown(TGraphic& graphic, TRgb background) {
    TRgbImage box(graphic.BoxSize(), background | 0xFF000000u);
    graphic.Draw(box, TPoint{});
    return box;
}

TComposed ComposeShownKeepingError(TGraphic* graphic, TRgb background, TSize box) {
    // Built before the try, so pixels drawn before a throw are still returned.
    TComposed composed{TRgbImage(graphic ? graphic->BoxSize() : box, background | 0xFF000000u), nullptr};
    if (!graphic)
        return composed;
    try {
        graphic->Draw(composed.image, TPoint{});
    } catch (...) {
        composed.error = std::current_exception();
    }
    return composed;
}

void TSharedBytesStream::Seek(std::int64_t position) {
    // Past the end, Read's subtraction would go negative and wrap to a huge count.
    position_ = std::clamp<std::int64_t>(position, 0, Size());
}

std::size_t TSharedBytesStream::Read(void* buffer, std::size_t count) {
    // With 10 bytes at position 8, asking for 5 gives 2, then 0.
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(Size() - position_));
    if (n > 0)
        std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

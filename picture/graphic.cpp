#include "graphic.h"

#include <algorithm>
#include <cstring>

QImage RenderShown(TGraphic& graphic, QColor background) {
    QImage image(ShownWidth, ShownHeight, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.setClipRect(image.rect());
    graphic.Draw(painter, QPoint(0, 0));
    return image;
}

void TSharedBytesStream::Seek(std::int64_t position) {
    position_ = std::clamp<std::int64_t>(position, 0, Size());
}

std::size_t TSharedBytesStream::Read(void* buffer, std::size_t count) {
    const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(Size() - position_));
    if (n > 0)
        std::memcpy(buffer, bytes_->data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

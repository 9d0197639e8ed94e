#include "placement.h"

#include <algorithm>
#include <limits>

namespace {

// numerator / denominator to the nearest integer, halves up; both positive.
std::int64_t RoundedQuotient(std::int64_t numerator, std::int64_t denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

int Clamped(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

QRect TBoxPlacement::Window() const {
    return QRect(-offset, QSize(ShownWidth, ShownHeight)) & QRect(QPoint(0, 0), scaled);
}

TBoxPlacement PlaceInBox(std::int64_t width, std::int64_t height, TPlacement placement) {
    TBoxPlacement placed;
    if (width <= 0 || height <= 0)
        return placed;
    if (placement == TPlacement::ActualSize) {
        placed.scaled = QSize(Clamped(width), Clamped(height));
        return placed;
    }
    // Which side the scale follows: Fit takes the smaller of 176 / W and 132 / H, Fill the larger.
    const bool widthDecides = (ShownWidth * height <= ShownHeight * width) == (placement == TPlacement::Fit);
    std::int64_t w = ShownWidth, h = ShownHeight;
    if (widthDecides)
        h = std::max<std::int64_t>(1, RoundedQuotient(height * ShownWidth, width));
    else
        w = std::max<std::int64_t>(1, RoundedQuotient(width * ShownHeight, height));
    placed.scaled = QSize(Clamped(w), Clamped(h));
    placed.offset =
        QPoint(static_cast<int>(FloorDiv(ShownWidth - w, 2)), static_cast<int>(FloorDiv(ShownHeight - h, 2)));
    return placed;
}

TAreaFilter::TAreaFilter(QSize source, QSize scaled, QRect window)
    : sourceWidth_(source.width()), sourceHeight_(source.height()), scaledWidth_(scaled.width()),
      scaledHeight_(scaled.height()), window_(window & QRect(QPoint(0, 0), scaled)) {
    if (window_.isEmpty() || sourceWidth_ <= 0 || sourceHeight_ <= 0)
        return;
    // In units of 1 / (scaled size) of a source pixel: source pixel i spans [i * w', (i + 1) * w'),
    // scaled pixel x spans [x * W, (x + 1) * W), so every overlap is a whole number.
    firstColumn_ = static_cast<int>(std::int64_t{window_.left()} * sourceWidth_ / scaledWidth_);
    endColumn_ = static_cast<int>(
        std::min(sourceWidth_,
                 ((std::int64_t{window_.right()} + 1) * sourceWidth_ + scaledWidth_ - 1) / scaledWidth_));
    firstRow_ = static_cast<int>(std::int64_t{window_.top()} * sourceHeight_ / scaledHeight_);
    endRow_ = static_cast<int>(
        std::min(sourceHeight_,
                 ((std::int64_t{window_.bottom()} + 1) * sourceHeight_ + scaledHeight_ - 1) / scaledHeight_));

    for (int x = window_.left(); x <= window_.right(); ++x) {
        columnStart_.push_back(static_cast<int>(weights_.size()));
        const std::int64_t from = x * sourceWidth_, to = (x + 1) * sourceWidth_;
        for (std::int64_t i = from / scaledWidth_; i * scaledWidth_ < to && i < sourceWidth_; ++i) {
            const std::int64_t overlap =
                std::min((i + 1) * scaledWidth_, to) - std::max(i * scaledWidth_, from);
            if (overlap > 0)
                weights_.push_back({static_cast<int>(i - firstColumn_), overlap});
        }
    }
    columnStart_.push_back(static_cast<int>(weights_.size()));
    rowSums_.assign(static_cast<std::size_t>(window_.width()) * 3, 0);
    sums_.assign(static_cast<std::size_t>(window_.width()) * window_.height() * 3, 0);
}

void TAreaFilter::AddRow(int y, const QRgb* row) {
    if (y < firstRow_ || y >= endRow_)
        return;
    for (int x = 0; x < window_.width(); ++x) {
        std::int64_t r = 0, g = 0, b = 0;
        for (int k = columnStart_[x]; k < columnStart_[x + 1]; ++k) {
            const QRgb pixel = row[weights_[k].column];
            r += weights_[k].weight * qRed(pixel);
            g += weights_[k].weight * qGreen(pixel);
            b += weights_[k].weight * qBlue(pixel);
        }
        rowSums_[x * 3] = r;
        rowSums_[x * 3 + 1] = g;
        rowSums_[x * 3 + 2] = b;
    }
    // The scaled rows this source row overlaps, within the window.
    const std::int64_t from = y * scaledHeight_, to = (y + 1) * scaledHeight_;
    const int first = std::max<int>(window_.top(), static_cast<int>(from / sourceHeight_));
    for (int v = first; v <= window_.bottom() && std::int64_t{v} * sourceHeight_ < to; ++v) {
        const std::int64_t overlap = std::min((std::int64_t{v} + 1) * sourceHeight_, to) -
                                     std::max(std::int64_t{v} * sourceHeight_, from);
        if (overlap <= 0)
            continue;
        std::int64_t* sums = &sums_[static_cast<std::size_t>(v - window_.top()) * window_.width() * 3];
        for (std::size_t i = 0; i < rowSums_.size(); ++i)
            sums[i] += overlap * rowSums_[i];
    }
}

QImage TAreaFilter::Result() const {
    QImage result(window_.size(), QImage::Format_RGB32);
    const std::int64_t total = sourceWidth_ * sourceHeight_;
    for (int v = 0; v < window_.height(); ++v) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(v));
        const std::int64_t* sums = &sums_[static_cast<std::size_t>(v) * window_.width() * 3];
        for (int x = 0; x < window_.width(); ++x)
            line[x] = qRgb(static_cast<int>(RoundedQuotient(sums[x * 3], total)),
                           static_cast<int>(RoundedQuotient(sums[x * 3 + 1], total)),
                           static_cast<int>(RoundedQuotient(sums[x * 3 + 2], total)));
    }
    return result;
}

QImage AreaFilter(const QImage& source, QSize scaled, QRect window) {
    const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
    TAreaFilter filter(rgb.size(), scaled, window);
    for (int y = filter.FirstRow(); y < filter.EndRow(); ++y)
        filter.AddRow(y, reinterpret_cast<const QRgb*>(rgb.constScanLine(y)) + filter.FirstColumn());
    return filter.Result();
}

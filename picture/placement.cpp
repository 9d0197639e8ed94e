/*
 * Works out where a picture lands in a box and scales it there by area averaging in whole numbers.
 * The filter's constructor plans which source columns and rows the window needs. Pixels then flow
 * through Accumulate or AddRun into one row of horizontal sums, which FinishRow spreads by
 * vertical overlap over the window rows reached. Once a different source row is finished, the one
 * before has passed, and window rows with nothing left to wait for are divided out and their sums
 * released. A row's pieces must be finished before another row's begin, since they share the one
 * row of sums.
 */
#include "placement.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace {

// numerator / denominator to the nearest integer, halves up; both positive.
template <typename T> T RoundedQuotient(T numerator, T denominator) {
    return (2 * numerator + denominator) / (2 * denominator);
}

std::int64_t ClampedSide(std::int64_t v) {
    return std::clamp<std::int64_t>(v, 1, std::numeric_limits<int>::max());
}

// Where a side of `scaled` pixels starts in a box side of `box`: centred, the left or top gap
// rounded down when it fits, the left or top cut rounded down when it does not.
int Centred(std::int64_t box, std::int64_t scaled) {
    return static_cast<int>(scaled <= box ? (box - scaled) / 2 : -((scaled - box) / 2));
}

} // namespace

TRect TBoxPlacement::Window() const {
    // In scaled coordinates the box starts at -offset: a picture 264 wide in a box 176 wide has
    // offset -44, so the window is columns 44 to 219. Where Fit leaves gaps, the intersection
    // drops them.
    return TRect(-offset, box) & TRect(TPoint{}, scaled);
}

TBoxPlacement PlaceInBox(std::int64_t width, std::int64_t height, TPlacement placement, TSize box) {
    TBoxPlacement placed;
    placed.box = box;
    const std::int64_t boxWidth = box.Width, boxHeight = box.Height;
    // Leaves before the divisions by width and height below, with only the box filled in.
    if (width <= 0 || height <= 0)
        return placed;
    if (placement == TPlacement::ActualSize) {
        placed.scaled = TSize{static_cast<int>(ClampedSide(width)), static_cast<int>(ClampedSide(height))};
        return placed;
    }
    // Which side the scale follows: Fit takes the smaller of 176 / W and 132 / H, Fill the larger.
    const bool widthDecides = (boxWidth * height <= boxHeight * width) == (placement == TPlacement::Fit);
    // A 400 x 200 picture in a 176 x 132 box: 176 * 200 <= 132 * 400, so Fit follows the width and
    // gives 176 x 88 at (0, 22), while Fill follows the height and gives 264 x 132 at (-44, 0).
    std::int64_t w = boxWidth, h = boxHeight;
    if (widthDecides)
        h = ClampedSide(RoundedQuotient<std::int64_t>(height * boxWidth, width));
    else
        w = ClampedSide(RoundedQuotient<std::int64_t>(width * boxHeight, height));
    placed.scaled = TSize{static_cast<int>(w), static_cast<int>(h)};
    placed.offset = TPoint{Centred(boxWidth, w), Centred(boxHeight, h)};
    return placed;
}

// Lengths are in units of 1 / (scaled size) of a source pixel: source pixel i spans
// [i * w', (i + 1) * w'), scaled pixel x spans [x * W, (x + 1) * W), so every overlap is a whole
// number and a scaled pixel's weights add up to W * H.
TAreaFilter::TAreaFilter(TSize source, TSize scaled, TRect window)
    : sourceWidth_(source.Width), sourceHeight_(source.Height), scaledWidth_(scaled.Width),
      scaledHeight_(scaled.Height), window_(window & TRect(TPoint{}, scaled)) {
    // The row and column ranges stay empty here, so whatever is added later is ignored and the
    // result keeps the window's size.
    if (window_.Empty() || sourceWidth_ <= 0 || sourceHeight_ <= 0) {
        result_ = TRgbImage(window_.Size());
        return;
    }
    // Right() is the last column inside. For 5 source columns scaled to 2, column 0 covers source
    // [0, 3) with weights 2, 2, 1 and column 1 covers [2, 5) with 1, 2, 2: each adds up to 5, and
    // source column 2 is shared.
    for (std::int64_t x = window_.Left; x <= window_.Right(); ++x) {
        const std::int64_t from = x * sourceWidth_, to = (x + 1) * sourceWidth_;
        TSpan span{};
        span.first = from / scaledWidth_;
        span.end = std::min(sourceWidth_, (to + scaledWidth_ - 1) / scaledWidth_);
        span.firstWeight = std::min((span.first + 1) * scaledWidth_, to) - from;
        span.lastWeight = to - std::max((span.end - 1) * scaledWidth_, from);
        columns_.push_back(span);
    }
    firstColumn_ = static_cast<int>(columns_.front().first);
    endColumn_ = static_cast<int>(columns_.back().end);
    firstRow_ = static_cast<int>(std::int64_t{window_.Top} * sourceHeight_ / scaledHeight_);
    endRow_ = static_cast<int>(
        std::min(sourceHeight_,
                 ((std::int64_t{window_.Bottom()} + 1) * sourceHeight_ + scaledHeight_ - 1) / scaledHeight_));
    rowSums_.assign(columns_.size() * 3, 0);
    const auto rows = static_cast<std::size_t>(window_.Height);
    // Rounding takes 2 * sum + W * H, and a sum is at most 255 * W * H.
    if (sourceWidth_ <= std::numeric_limits<std::int64_t>::max() / 511 / sourceHeight_)
        sums_.resize(rows);
    else
        wideSums_.resize(rows);
    waiting_.resize(rows);
    // A source row on a boundary counts for both window rows: 5 rows scaled to 2 make each wait
    // for 3, the middle one twice.
    for (std::size_t i = 0; i < rows; ++i) {
        const std::int64_t v = window_.Top + static_cast<std::int64_t>(i);
        const std::int64_t first = v * sourceHeight_ / scaledHeight_;
        const std::int64_t end =
            std::min(sourceHeight_, ((v + 1) * sourceHeight_ + scaledHeight_ - 1) / scaledHeight_);
        waiting_[i] = static_cast<int>(end - first);
    }
    passed_.assign(static_cast<std::size_t>(endRow_ - firstRow_), false);
    result_ = TRgbImage(window_.Size());
}

// The reverse of the spans, counted from the window's left edge: with 5 columns scaled to 2,
// source [2, 3) gives 4 / 5 = 0 and (6 + 4) / 5 = 2, so both columns. Callers clip the range to
// the needed source columns first.
std::pair<int, int> TAreaFilter::ColumnsReached(std::int64_t from, std::int64_t to) const {
    const std::int64_t first = from * scaledWidth_ / sourceWidth_;
    const std::int64_t end = (to * scaledWidth_ + sourceWidth_ - 1) / sourceWidth_;
    return {static_cast<int>(std::max<std::int64_t>(first, window_.Left) - window_.Left),
            static_cast<int>(std::min<std::int64_t>(end, window_.Right() + 1) - window_.Left)};
}

struct TChannels {
    std::uint32_t red, green, blue;
};

// Clips the piece to the needed columns, then adds to each window column the part of its span that
// the piece holds, so a span may be filled by several pieces.
template <typename Channels>
void TAreaFilter::Accumulate(std::int64_t x, std::int64_t count, Channels channels) {
    // Pixels cut on the left still count in the caller's numbering: for x = 3 and a first column
    // of 5, skip is 2 and column 5 reads channels(2).
    std::int64_t skip = 0;
    if (x < firstColumn_) {
        skip = firstColumn_ - x;
        count -= skip;
        x = firstColumn_;
    }
    count = std::min<std::int64_t>(count, endColumn_ - x);
    if (count <= 0)
        return;
    rowTouched_ = true;
    auto at = [&](std::int64_t column) { return channels(column - x + skip); };
    const auto [firstReached, endReached] = ColumnsReached(x, x + count);
    for (int c = firstReached; c < endReached; ++c) {
        const TSpan& span = columns_[c];
        const std::int64_t a = std::max(x, span.first), b = std::min(x + count, span.end);
        std::int64_t red = 0, green = 0, blue = 0;
        // 32-bit sums over stretches short enough not to overflow them.
        for (std::int64_t from = a; from < b;) {
            const std::int64_t to = std::min(b, from + (1 << 16));
            std::uint32_t r = 0, g = 0, bl = 0;
            for (std::int64_t i = from; i < to; ++i) {
                const TChannels p = at(i);
                r += p.red, g += p.green, bl += p.blue;
            }
            red += r, green += g, blue += bl;
            from = to;
        }
        // Every pixel counted with a whole pixel's width, less what the two edge pixels lack.
        red *= scaledWidth_, green *= scaledWidth_, blue *= scaledWidth_;
        // Takes back the width by which an edge pixel falls short: a last weight of 1 out of 2
        // removes one of the two widths counted.
        auto lessEdge = [&](std::int64_t column, std::int64_t weight) {
            const TChannels p = at(column);
            red -= (scaledWidth_ - weight) * p.red;
            green -= (scaledWidth_ - weight) * p.green;
            blue -= (scaledWidth_ - weight) * p.blue;
        };
        // Only the piece that holds an edge pixel corrects it; a piece that stops inside the span
        // leaves that to a later one.
        if (a == span.first)
            lessEdge(a, span.firstWeight);
        // In a span of a single source pixel firstWeight is already the whole overlap, so a second
        // correction would subtract too much.
        if (b == span.end && span.end - 1 != span.first)
            lessEdge(b - 1, span.lastWeight);
        rowSums_[c * 3] += red;
        rowSums_[c * 3 + 1] += green;
        rowSums_[c * 3 + 2] += blue;
    }
}

void TAreaFilter::AddPixels(std::int64_t x, const TRgb* pixels, std::int64_t count) {
    Accumulate(x, count, [pixels](std::int64_t i) {
        const TRgb p = pixels[i];
        return TChannels{RedOf(p), GreenOf(p), BlueOf(p)};
    });
}

void TAreaFilter::AddBgrPixels(std::int64_t x, const std::uint8_t* pixels, std::int64_t count) {
    Accumulate(x, count, [pixels](std::int64_t i) {
        const std::uint8_t* p = pixels + i * 3;
        return TChannels{p[2], p[1], p[0]};
    });
}

// Needs no visit to each pixel: the overlap of the whole run with a window column is one
// subtraction. With 5 columns scaled to 2, a run over [1, 4) adds min(8, 5) - max(2, 0) = 3 to
// column 0.
void TAreaFilter::AddRun(std::int64_t x, TRgb colour, std::int64_t count) {
    const std::int64_t from = std::max<std::int64_t>(x, firstColumn_);
    const std::int64_t to = std::min<std::int64_t>(x + count, endColumn_);
    if (from >= to)
        return;
    rowTouched_ = true;
    const auto [firstReached, endReached] = ColumnsReached(from, to);
    for (int c = firstReached; c < endReached; ++c) {
        const std::int64_t column = window_.Left + c;
        const std::int64_t overlap = std::min(to * scaledWidth_, (column + 1) * sourceWidth_) -
                                     std::max(from * scaledWidth_, column * sourceWidth_);
        rowSums_[c * 3] += overlap * RedOf(colour);
        rowSums_[c * 3 + 1] += overlap * GreenOf(colour);
        rowSums_[c * 3 + 2] += overlap * BlueOf(colour);
    }
}

// A row may be finished several times, so it passes only when a different row is finished. The
// window rows waiting for the final source row are therefore left to Result or Take.
void TAreaFilter::FinishRow(int y) {
    if (y != current_) {
        if (current_ != -1)
            Passed(current_);
        current_ = y;
    }
    if (!rowTouched_)
        return;
    rowTouched_ = false;
    if (y >= firstRow_ && y < endRow_) {
        if (wideSums_.empty())
            Spread(sums_, y);
        else
            Spread(wideSums_, y);
    }
    // Cleared for rows outside the window too, or their sums would leak into the next row.
    std::fill(rowSums_.begin(), rowSums_.end(), 0);
}

// Counted from the window's top; the last max turns a row beyond the window into an empty range
// instead of a reversed one.
std::pair<int, int> TAreaFilter::RowsReached(int y) const {
    const std::int64_t from = std::int64_t{y} * scaledHeight_, to = (std::int64_t{y} + 1) * scaledHeight_;
    const std::int64_t first = std::max<std::int64_t>(window_.Top, from / sourceHeight_);
    const std::int64_t end =
        std::min<std::int64_t>(window_.Bottom() + 1, (to + sourceHeight_ - 1) / sourceHeight_);
    return {static_cast<int>(first - window_.Top), static_cast<int>(std::max(first, end) - window_.Top)};
}

// Multiplies the horizontal sums by the vertical overlap, so each pixel weighs in by its area.
template <typename Sum> void TAreaFilter::Spread(std::vector<std::vector<Sum>>& rows, int y) {
    // The scaled rows this source row overlaps, within the window.
    const std::int64_t from = std::int64_t{y} * scaledHeight_, to = (std::int64_t{y} + 1) * scaledHeight_;
    const auto [first, end] = RowsReached(y);
    for (int i = first; i < end; ++i) {
        const std::int64_t v = window_.Top + i;
        const Sum overlap = std::min((v + 1) * sourceHeight_, to) - std::max(v * sourceHeight_, from);
        std::vector<Sum>& row = rows[static_cast<std::size_t>(i)];
        // A row that has come does not come again, so a made row is never added to.
        assert(waiting_[static_cast<std::size_t>(i)] > 0);
        // Allocated at the first touch, which keeps memory to the rows under way.
        if (row.empty())
            row.assign(rowSums_.size(), 0);
        for (std::size_t k = 0; k < rowSums_.size(); ++k)
            row[k] += overlap * rowSums_[k];
    }
}

// Swapping with an empty vector gives the memory back, which clear() need not do, and an empty row
// is what Make takes as already made.
void TAreaFilter::Free(int i) {
    if (wideSums_.empty())
        std::vector<std::int64_t>().swap(sums_[static_cast<std::size_t>(i)]);
    else
        std::vector<TWideSum>().swap(wideSums_[static_cast<std::size_t>(i)]);
}

void TAreaFilter::Passed(int y) {
    // A row counts down its window rows once, even if it is finished again later.
    if (y < firstRow_ || y >= endRow_ || passed_[static_cast<std::size_t>(y - firstRow_)])
        return;
    passed_[static_cast<std::size_t>(y - firstRow_)] = true;
    const auto [first, end] = RowsReached(y);
    for (int i = first; i < end; ++i)
        if (--waiting_[static_cast<std::size_t>(i)] == 0) {
            // Make reads the sums that Free releases, so this order matters.
            Make(i, result_);
            Free(i);
        }
}

void TAreaFilter::Make(int i, TRgbImage& into) const {
    if (wideSums_.empty())
        Make(sums_, i, into);
    else
        Make(wideSums_, i, into);
}

template <typename Sum>
void TAreaFilter::Make(const std::vector<std::vector<Sum>>& rows, int i, TRgbImage& into) const {
    const std::vector<Sum>& row = rows[static_cast<std::size_t>(i)];
    if (row.empty())
        return; // never given, or made already
    // The full weight, not the weight received, so missing pixels darken the mean. Widened before
    // multiplying, as the product may need 128 bits. A white and a black pixel averaged into one
    // give (2 * 255 + 2) / 4 = 128.
    const Sum total = Sum{sourceWidth_} * sourceHeight_;
    TRgb* line = into.Line(i);
    for (int x = 0; x < window_.Width; ++x)
        line[x] = RgbOf(static_cast<unsigned>(RoundedQuotient(row[x * 3], total)),
                        static_cast<unsigned>(RoundedQuotient(row[x * 3 + 1], total)),
                        static_cast<unsigned>(RoundedQuotient(row[x * 3 + 2], total)));
}

void TAreaFilter::AddRow(int y, const TRgb* row) {
    if (y < firstRow_ || y >= endRow_)
        return;
    AddPixels(firstColumn_, row, endColumn_ - firstColumn_);
    FinishRow(y);
}

TRgbImage TAreaFilter::Result() const {
    // Rows still under way are those a source row never reached or that came cut short.
    TRgbImage result = result_;
    // Works on a copy, so more rows can still be added; rows already made have no sums and are
    // passed over.
    for (std::size_t i = 0; i < waiting_.size(); ++i)
        Make(static_cast<int>(i), result);
    return result;
}

TRgbImage TAreaFilter::Take() {
    for (std::size_t i = 0; i < waiting_.size(); ++i)
        Make(static_cast<int>(i), result_);
    // With no waiting rows left, a later Result does not look up sums that are gone.
    sums_.clear();
    wideSums_.clear();
    waiting_.clear();
    return std::move(result_);
}

TRgbImage AreaFilter(const TRgbImage& source, TSize scaled, TRect window) {
    TAreaFilter filter(source.Size(), scaled, window);
    for (int y = filter.FirstRow(); y < filter.EndRow(); ++y)
        filter.AddRow(y, source.Line(y) + filter.FirstColumn());
    return filter.Take();
}

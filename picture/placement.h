#pragma once

#include "graphic.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <vector>

// Where a picture of `natural` size lands in the box: its whole extent scaled to `scaled`, its
// top-left corner at `offset` in box pixels (negative where Fill cuts it). ActualSize keeps the
// natural size at (0, 0). Fit and Fill round each side to the nearest pixel, halves up, at least 1;
// Fit centres the picture with the offsets rounded down, Fill cuts equally from both sides, the
// left and top cut rounded down.
struct TBoxPlacement {
    QSize scaled;
    QPoint offset;

    // The part of the scaled picture the box shows, in scaled coordinates.
    QRect Window() const;
};
TBoxPlacement PlaceInBox(std::int64_t width, std::int64_t height, TPlacement placement);

// The area filter: the picture mapped exactly onto `scaled`, each scaled pixel the mean of the
// picture's channel values weighted by the area it covers, rounded to the nearest integer (halves
// up). Only the pixels inside `window` (scaled coordinates) are made, so memory follows the window,
// not the scaled size. Rows may come in any order (bitmaps store theirs bottom-up); a row the
// window does not need costs nothing. Alpha is ignored: compose transparency before.
class TAreaFilter {
public:
    TAreaFilter(QSize source, QSize scaled, QRect window);

    // The source rows that reach the window: rows outside [FirstRow, EndRow) may be skipped.
    int FirstRow() const { return firstRow_; }
    int EndRow() const { return endRow_; }
    // The source columns that reach the window.
    int FirstColumn() const { return firstColumn_; }
    int EndColumn() const { return endColumn_; }

    // Adds source row y; `row` holds its pixels from column FirstColumn() to EndColumn().
    void AddRow(int y, const QRgb* row);

    // The window's pixels (RGB32), once every row in [FirstRow, EndRow) was added.
    QImage Result() const;

private:
    struct TWeight {
        int column; // relative to firstColumn_
        std::int64_t weight;
    };

    std::int64_t sourceWidth_, sourceHeight_, scaledWidth_, scaledHeight_;
    QRect window_;
    int firstRow_ = 0, endRow_ = 0, firstColumn_ = 0, endColumn_ = 0;
    std::vector<int> columnStart_; // per window column, its first entry in weights_, and one more
    std::vector<TWeight> weights_;
    std::vector<std::int64_t> rowSums_; // one row's horizontal sums, 3 channels per window column
    std::vector<std::int64_t> sums_;    // the window's weighted sums, 3 channels per pixel
};

// The whole of `source` through the area filter: the window of its scaling to `scaled`.
QImage AreaFilter(const QImage& source, QSize scaled, QRect window);

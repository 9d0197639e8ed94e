#pragma once

#include "graphic.h"

#include <cstdint>
#include <vector>

// Where a picture of `natural` size lands in the box: its whole extent scaled to `scaled`, its
// top-left corner at `offset` in box pixels (negative where Fill cuts it). ActualSize keeps the
// natural size at (0, 0). Fit and Fill round each side to the nearest pixel, halves up, at least 1;
// Fit centres the picture with the offsets rounded down, Fill cuts equally from both sides, the
// left and top cut rounded down. A side beyond the range of int (only a picture millions of times
// longer than wide, filled) is held at that range's end.
struct TBoxPlacement {
    TSize scaled;
    TPoint offset;
    TSize box = DefaultBoxSize;

    // The part of the scaled picture the box shows, in scaled coordinates.
    TRect Window() const;
};
TBoxPlacement PlaceInBox(std::int64_t width, std::int64_t height, TPlacement placement,
                         TSize box = DefaultBoxSize);

// The area filter: the picture mapped exactly onto `scaled`, each scaled pixel the mean of the
// picture's channel values weighted by the area it covers, rounded to the nearest integer (halves
// up). Only the pixels inside `window` (scaled coordinates) are made, so memory follows the window,
// not the picture or the scaled size. Rows may come in any order (bitmaps store theirs bottom-up),
// each once: a row may come in pieces, finished any number of times before another row comes. A
// window row is made as soon as every source row it covers has come, so a picture read top down or
// bottom up holds weighted sums only for the few window rows under way. A row the window does not
// need costs nothing, and a pixel never given counts as black. Alpha is ignored: compose
// transparency before.
class TAreaFilter {
public:
    TAreaFilter(TSize source, TSize scaled, TRect window);

    // The source rows that reach the window: rows outside [FirstRow, EndRow) may be skipped.
    int FirstRow() const { return firstRow_; }
    int EndRow() const { return endRow_; }
    // The source columns that reach the window.
    int FirstColumn() const { return firstColumn_; }
    int EndColumn() const { return endColumn_; }

    // Adds source row y whole; `row` holds its pixels from column FirstColumn() to EndColumn().
    void AddRow(int y, const TRgb* row);

    // A row in pieces: any number of AddPixels and AddRun for the columns given, then FinishRow.
    // Columns outside [FirstColumn, EndColumn) are ignored.
    void AddPixels(std::int64_t x, const TRgb* pixels, std::int64_t count);
    // The same from 24-bit pixels stored blue, green, red (as bitmaps store them).
    void AddBgrPixels(std::int64_t x, const std::uint8_t* pixels, std::int64_t count);
    void AddRun(std::int64_t x, TRgb colour, std::int64_t count);
    void FinishRow(int y);

    // The window's pixels, opaque.
    TRgbImage Result() const;
    // The same, taken once after the last row: the filter is left empty.
    TRgbImage Take();

private:
    // A window column: the source columns [first, end) it covers; all but the first and the last
    // cover it by a whole source pixel's width, those two by firstWeight and lastWeight.
    struct TSpan {
        std::int64_t first, end, firstWeight, lastWeight;
    };
    // The window columns that source columns [from, to) reach, as [first, end) of columns_.
    std::pair<int, int> ColumnsReached(std::int64_t from, std::int64_t to) const;
    // AddPixels for any pixel layout: channels(i) gives source pixel x + i's red, green and blue.
    template <typename Channels> void Accumulate(std::int64_t x, std::int64_t count, Channels channels);

    // Weighted sums reach 255 * (picture width) * (picture height): 64 bits hold them for any real
    // picture, 128 for the largest sizes a bitmap may declare.
    __extension__ using TWideSum = __int128;
    template <typename Sum> void Spread(std::vector<std::vector<Sum>>& rows, int y);
    // Makes window row i of `into` from its sums, if it has any.
    template <typename Sum>
    void Make(const std::vector<std::vector<Sum>>& rows, int i, TRgbImage& into) const;
    void Make(int i, TRgbImage& into) const;
    void Free(int i);
    // Source row y has passed: the window rows it was the last of are made.
    void Passed(int y);
    // The window rows [first, end) (from the window's top) that source row y covers.
    std::pair<int, int> RowsReached(int y) const;

    std::int64_t sourceWidth_, sourceHeight_, scaledWidth_, scaledHeight_;
    TRect window_;
    int firstRow_ = 0, endRow_ = 0, firstColumn_ = 0, endColumn_ = 0;
    std::vector<TSpan> columns_;
    std::vector<std::int64_t> rowSums_; // the current row's horizontal sums, 3 channels per column
    bool rowTouched_ = false;
    int current_ = -1; // the source row being added
    // Per window row: its weighted sums, 3 channels per pixel, while it is under way (one of the two
    // kinds is used), and how many of the source rows it covers have not passed yet.
    std::vector<std::vector<std::int64_t>> sums_;
    std::vector<std::vector<TWideSum>> wideSums_;
    std::vector<int> waiting_;
    std::vector<bool> passed_; // per source row from FirstRow()
    TRgbImage result_;
};

// The whole of `source` through the area filter: the window of its scaling to `scaled`.
TRgbImage AreaFilter(const TRgbImage& source, TSize scaled, TRect window);

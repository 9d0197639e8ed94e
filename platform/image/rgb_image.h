#pragma once

// The core's own pixel types: what the readers keep and what the box shows, with no toolkit behind
// them, so that the window, the command line and the web page compose the very same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

// 0xAARRGGBB, alpha in the top byte (the layout Qt and most toolkits paint from).
using TRgb = std::uint32_t;

constexpr TRgb RgbOf(unsigned red, unsigned green, unsigned blue, unsigned alpha = 255) {
    return (TRgb{alpha} << 24) | (TRgb{red} << 16) | (TRgb{green} << 8) | TRgb{blue};
}
constexpr unsigned RedOf(TRgb c) {
    return (c >> 16) & 0xFF;
}
constexpr unsigned GreenOf(TRgb c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned BlueOf(TRgb c) {
    return c & 0xFF;
}
constexpr unsigned AlphaOf(TRgb c) {
    return c >> 24;
}

// The form's fixed button-face colour, the same on every desktop so that an empty box always
// converts to the same logo; the box shows it wherever the picture does not reach.
inline constexpr TRgb ClBtnFace = 0xFFD4D0C8; // (212, 208, 200)

struct TPoint {
    int X = 0;
    int Y = 0;
    friend constexpr TPoint operator+(TPoint a, TPoint b) { return {a.X + b.X, a.Y + b.Y}; }
    friend constexpr TPoint operator-(TPoint a) { return {-a.X, -a.Y}; }
    friend constexpr bool operator==(TPoint, TPoint) = default;
};

struct TSize {
    int Width = 0;
    int Height = 0;
    constexpr bool Empty() const { return Width <= 0 || Height <= 0; }
    friend constexpr bool operator==(TSize, TSize) = default;
};

// A rectangle of whole pixels; Right() and Bottom() are the last column and row inside it.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    constexpr TRect() = default;
    constexpr TRect(int left, int top, int width, int height)
        : Left(left), Top(top), Width(width), Height(height) {}
    constexpr TRect(TPoint at, TSize size) : Left(at.X), Top(at.Y), Width(size.Width), Height(size.Height) {}

    constexpr bool Empty() const { return Width <= 0 || Height <= 0; }
    constexpr int Right() const { return Left + Width - 1; }
    constexpr int Bottom() const { return Top + Height - 1; }
    constexpr TPoint TopLeft() const { return {Left, Top}; }
    constexpr TSize Size() const { return {Width, Height}; }

    // The common part; an empty rectangle at (0, 0) when there is none.
    friend constexpr TRect operator&(TRect a, TRect b) {
        const long long left = std::max(a.Left, b.Left), top = std::max(a.Top, b.Top);
        const long long right = std::min<long long>(0LL + a.Left + a.Width, 0LL + b.Left + b.Width);
        const long long bottom = std::min<long long>(0LL + a.Top + a.Height, 0LL + b.Top + b.Height);
        if (a.Empty() || b.Empty() || right <= left || bottom <= top)
            return {};
        return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
    }
    friend constexpr bool operator==(TRect, TRect) = default;
};

// Pixels row by row from the top left, no padding. Opaque pictures keep alpha 255; pictures with
// transparency keep premultiplied alpha.
class TRgbImage {
public:
    TRgbImage() = default;
    // Raises std::bad_alloc (the readers turn it into their out-of-memory error).
    TRgbImage(int width, int height, TRgb fill = RgbOf(0, 0, 0))
        : width_(std::max(0, width)), height_(std::max(0, height)),
          pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}
    explicit TRgbImage(TSize size, TRgb fill = RgbOf(0, 0, 0)) : TRgbImage(size.Width, size.Height, fill) {}

    bool Null() const { return pixels_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    TSize Size() const { return {width_, height_}; }

    TRgb* Line(int y) {
        return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    const TRgb* Line(int y) const {
        return pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }
    TRgb Pixel(int x, int y) const { return Line(y)[x]; }
    void SetPixel(int x, int y, TRgb c) { Line(y)[x] = c; }
    void Fill(TRgb c) { std::fill(pixels_.begin(), pixels_.end(), c); }
    const std::vector<TRgb>& Pixels() const { return pixels_; }

    // The part inside `r` (clipped to the image) as an image of its own.
    TRgbImage Copy(TRect r) const;

    friend bool operator==(const TRgbImage&, const TRgbImage&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<TRgb> pixels_;
};

// Ways a picture goes onto what lies beneath, at `at` in `target`, clipped to the target.
// Replaces the pixels (opaque pictures).
void CopyOnto(TRgbImage& target, const TRgbImage& picture, TPoint at);
// Premultiplied source over, with the rounding the desktop's painter uses (x·a + x·a / 256 + 128) / 256
// per channel, so that what the box shows is the same bytes whichever front end composes it.
void BlendOnto(TRgbImage& target, const TRgbImage& picture, TPoint at);
// XORs the colour bits into what lies beneath (an icon's inverted pixels).
void XorOnto(TRgbImage& target, const TRgbImage& picture, TPoint at);

// Straight (not premultiplied) source over, round((a·c + (255 − a)·bg) / 255) per channel: how the
// PNG, GIF, WebP and TIFF readers' transparency meets what lies beneath.
void StraightBlendOnto(TRgbImage& target, const TRgbImage& picture, TPoint at);
// One straight-alpha pixel over an opaque one by the same rule; opaque.
TRgb StraightOver(TRgb straight, TRgb beneath);

// A straight-alpha pixel premultiplied with the same rounding.
TRgb Premultiplied(TRgb straight);

// What a box shows, and the error to report once it has been shown (a picture that broke off while
// drawing shows what it drew).
struct TComposed {
    TRgbImage image;
    std::exception_ptr error;
};

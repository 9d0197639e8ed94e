/*
 * Composes pictures onto a target image in integer arithmetic. The drawing functions share one
 * clipped row walker and differ in the pixel rule they hand it. BlendOnto expects premultiplied
 * pixels and StraightBlendOnto straight ones, and the two round differently, so they are not
 * interchangeable.
 */
#include "rgb_image.h"

namespace {

// x · a / 255 per channel of a packed pixel, rounded as the desktop's painter rounds it.
TRgb ByteMultiply(TRgb x, unsigned a) {
    // Spreads the channels into four 16-bit lanes so that one multiplication scales them all; with
    // a at most 255 a lane peaks at 65025 and carries nothing into its neighbour. For 200 at a =
    // 128: 25600 + 100 + 128 = 25828, and >> 8 gives 100.
    std::uint64_t t = ((std::uint64_t{x} | (std::uint64_t{x} << 24)) & 0x00FF00FF00FF00FFULL) * a;
    t = (t + ((t >> 8) & 0x00FF00FF00FF00FFULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00FF00FF00FF00FFULL;
    return static_cast<TRgb>(t) | static_cast<TRgb>(t >> 24);
}

// Calls paint(targetLine, pictureLine, count) for each row of `picture` at `at` that lies in `target`.
template <typename Paint>
void ForEachRow(TRgbImage& target, const TRgbImage& picture, TPoint at, Paint paint) {
    const TRect area = TRect(at, picture.Size()) & TRect(0, 0, target.Width(), target.Height());
    if (area.Empty())
        return;
    // A picture placed at X = -3 is read from its column 3 and written from target column 0.
    for (int y = area.Top; y <= area.Bottom(); ++y)
        paint(target.Line(y) + area.Left, picture.Line(y - at.Y) + (area.Left - at.X), area.Width);
}

} // namespace

TRgbImage TRgbImage::Copy(TRect r) const {
    const TRect inside = r & TRect(0, 0, width_, height_);
    TRgbImage part(inside.Width, inside.Height);
    for (int y = 0; y < inside.Height; ++y)
        std::copy_n(Line(inside.Top + y) + inside.Left, inside.Width, part.Line(y));
    return part;
}

void CopyOnto(TRgbImage& target, const TRgbImage& picture, TPoint at) {
    ForEachRow(target, picture, at,
               [](TRgb* to, const TRgb* from, int count) { std::copy_n(from, count, to); });
}

void BlendOnto(TRgbImage& target, const TRgbImage& picture, TPoint at) {
    ForEachRow(target, picture, at, [](TRgb* to, const TRgb* from, int count) {
        for (int x = 0; x < count; ++x) {
            const TRgb s = from[x];
            // In a premultiplied pixel no channel exceeds alpha, so the sum below stays within 255
            // and cannot carry into the next channel.
            if (s >= 0xFF000000u)
                to[x] = s;
            else if (s != 0)
                to[x] = s + ByteMultiply(to[x], 255 - AlphaOf(s));
        }
    });
}

void XorOnto(TRgbImage& target, const TRgbImage& picture, TPoint at) {
    ForEachRow(target, picture, at, [](TRgb* to, const TRgb* from, int count) {
        // Without the OR, two opaque alphas would XOR to 0.
        for (int x = 0; x < count; ++x)
            to[x] = (to[x] ^ from[x]) | 0xFF000000u;
    });
}

TRgb StraightOver(TRgb s, TRgb d) {
    const unsigned a = AlphaOf(s);
    if (a == 255)
        return s;
    const auto channel = [a](unsigned c, unsigned bg) { return (a * c + (255 - a) * bg + 127) / 255; };
    return RgbOf(channel(RedOf(s), RedOf(d)), channel(GreenOf(s), GreenOf(d)), channel(BlueOf(s), BlueOf(d)));
}

void StraightBlendOnto(TRgbImage& target, const TRgbImage& picture, TPoint at) {
    ForEachRow(target, picture, at, [](TRgb* to, const TRgb* from, int count) {
        for (int x = 0; x < count; ++x)
            to[x] = StraightOver(from[x], to[x]);
    });
}

TRgb Premultiplied(TRgb x) {
    const unsigned a = AlphaOf(x);
    // ByteMultiply scales alpha too (128 would become 64), so the original alpha is put back.
    return (ByteMultiply(x, a) & 0x00FFFFFFu) | (TRgb{a} << 24);
}

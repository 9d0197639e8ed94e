#pragma once

// The box as fitting and filling define it, computed the slow and obvious way, for tests to compare
// the program's pixels with.
#include "graphic.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <functional>

using PixelAt = std::function<QRgb(std::int64_t x, std::int64_t y)>;
__extension__ using Wide = __int128;

// a * b / c to the nearest integer, halves up.
inline std::int64_t Rounded(std::int64_t a, std::int64_t b, std::int64_t c) {
    return static_cast<std::int64_t>((2 * Wide{a} * b + c) / (2 * Wide{c}));
}

struct Geometry {
    std::int64_t width, height, left, top;
};

inline Geometry ReferenceGeometry(std::int64_t w, std::int64_t h, TPlacement placement) {
    if (placement == TPlacement::ActualSize)
        return {w, h, 0, 0};
    // s = 176 / w or 132 / h, whichever is smaller (fit) or larger (fill).
    const bool widthScale = (176.0L / w < 132.0L / h) == (placement == TPlacement::Fit) || 176 * h == 132 * w;
    const std::int64_t sw = widthScale ? 176 : std::max<std::int64_t>(1, Rounded(w, 132, h));
    const std::int64_t sh = widthScale ? std::max<std::int64_t>(1, Rounded(h, 176, w)) : 132;
    auto start = [](std::int64_t box, std::int64_t side) {
        return side <= box ? (box - side) / 2 : -((side - box) / 2);
    };
    return {sw, sh, start(176, sw), start(132, sh)};
}

// The box over ClBtnFace: each box pixel the mean of the picture's pixels weighted by the area of
// each that it covers (in units of 1 / (w' h') of a picture pixel), rounded halves up.
// `offset` moves the placed picture; `background` shows wherever it does not reach.
inline QImage ReferenceBox(std::int64_t w, std::int64_t h, const PixelAt& pixel, TPlacement placement,
                           QPoint offset = QPoint(0, 0), QRgb background = ClBtnFace) {
    const Geometry g = ReferenceGeometry(w, h, placement);
    QImage box(176, 132, QImage::Format_RGB32);
    box.fill(background);
    for (int by = 0; by < 132; ++by)
        for (int bx = 0; bx < 176; ++bx) {
            const std::int64_t u = bx - g.left - offset.x(), v = by - g.top - offset.y();
            if (u < 0 || v < 0 || u >= g.width || v >= g.height)
                continue;
            Wide sum[3] = {0, 0, 0};
            for (std::int64_t j = v * h / g.height; j <= (v + 1) * h / g.height && j < h; ++j) {
                const std::int64_t ay =
                    std::min((j + 1) * g.height, (v + 1) * h) - std::max(j * g.height, v * h);
                if (ay <= 0)
                    continue;
                for (std::int64_t i = u * w / g.width; i <= (u + 1) * w / g.width && i < w; ++i) {
                    const std::int64_t ax =
                        std::min((i + 1) * g.width, (u + 1) * w) - std::max(i * g.width, u * w);
                    if (ax <= 0)
                        continue;
                    const QRgb p = pixel(i, j);
                    sum[0] += Wide{ax} * ay * qRed(p);
                    sum[1] += Wide{ax} * ay * qGreen(p);
                    sum[2] += Wide{ax} * ay * qBlue(p);
                }
            }
            const Wide total = Wide{w} * h;
            auto mean = [&](Wide s) { return static_cast<int>((2 * s + total) / (2 * total)); };
            box.setPixel(bx, by, qRgb(mean(sum[0]), mean(sum[1]), mean(sum[2])));
        }
    return box;
}

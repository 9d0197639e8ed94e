#pragma once

#include <QColor>
#include <QImage>

#include <cstdint>
#include <vector>

// A plain 24-bit bottom-up Windows bitmap of `image`, written by hand so the tests need no encoder.
inline std::vector<unsigned char> Bmp24(const QImage& image) {
    const int w = image.width(), h = image.height();
    const int stride = (w * 3 + 3) & ~3;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(stride * h);
    std::vector<unsigned char> out(size, 0);
    auto put16 = [&](int at, unsigned v) {
        out[at] = v & 0xFF;
        out[at + 1] = (v >> 8) & 0xFF;
    };
    auto put32 = [&](int at, std::uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    put16(26, 1);
    put16(28, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = image.pixel(x, y);
            const int at = 54 + (h - 1 - y) * stride + x * 3;
            out[at] = qBlue(c);
            out[at + 1] = qGreen(c);
            out[at + 2] = qRed(c);
        }
    return out;
}

// A picture whose every pixel differs from its neighbours, so a misplaced pixel shows.
inline QImage NoisyPicture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgb((x * 37 + y * 11) & 0xFF, (x * 5 + y * 29) & 0xFF, (x * y + 77) & 0xFF));
    return image;
}

#pragma once

// The core's images as QImage, for tests that compare them with what Qt's own readers and
// painters make.
#include "graphic.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <algorithm>

inline QImage ToQImage(const TRgbImage& image) {
    if (image.Null())
        return QImage();
    QImage q(image.Width(), image.Height(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.Height(); ++y)
        std::copy_n(image.Line(y), image.Width(), reinterpret_cast<QRgb*>(q.scanLine(y)));
    return q;
}

// Opaque: the image as RGB32, the way the box shows it.
inline QImage ToRgb32(const TRgbImage& image) {
    return ToQImage(image).convertToFormat(QImage::Format_RGB32);
}

inline TRgbImage FromQImage(const QImage& source) {
    const QImage q = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    TRgbImage image(q.width(), q.height());
    for (int y = 0; y < q.height(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(q.constScanLine(y)), q.width(), image.Line(y));
    return image;
}

// What the box shows, over `background`, as an RGB32 QImage. Exceptions from Draw pass through.
inline QImage RenderShown(TGraphic& graphic, QColor background) {
    return ToRgb32(ComposeShown(graphic, background.rgb()));
}

inline QSize ToQt(TSize s) {
    return QSize(s.Width, s.Height);
}
inline QPoint ToQt(TPoint p) {
    return QPoint(p.X, p.Y);
}
inline QRect ToQt(TRect r) {
    return r.Empty() ? QRect() : QRect(r.Left, r.Top, r.Width, r.Height);
}
inline TSize FromQt(QSize s) {
    return {s.width(), s.height()};
}
inline TPoint FromQt(QPoint p) {
    return {p.x(), p.y()};
}
inline TRect FromQt(QRect r) {
    return r.isEmpty() ? TRect() : TRect(r.x(), r.y(), r.width(), r.height());
}
inline bool operator==(TSize a, QSize b) {
    return ToQt(a) == b;
}
inline bool operator==(TPoint a, QPoint b) {
    return ToQt(a) == b;
}
inline bool operator==(TRect a, QRect b) {
    return ToQt(a) == b;
}

// Draws `graphic` into an opaque QImage at `at`; exceptions pass through after the draw.
inline void DrawInto(TGraphic& graphic, QImage& target, QPoint at) {
    TRgbImage canvas = FromQImage(target);
    struct TCopyBack {
        TRgbImage& canvas;
        QImage& target;
        ~TCopyBack() { target = ToQImage(canvas).convertToFormat(target.format()); }
    } copyBack{canvas, target};
    graphic.Draw(canvas, FromQt(at));
}

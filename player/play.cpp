#include "play.h"

#include "clipping_engine.h"
#include "emf_player.h"
#include "svg_picture.h"
#include "wmf_player.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The part of the picture to keep (at natural size, or drawn straight at the scaled size so that its
// lines and text stay sharp).
QImage RasteriseShown(const TSvgPicture& picture, TPlacement placement, const TPart& part) {
    QSvgRenderer renderer;
    if (!renderer.load(picture.svg))
        Refuse();
    const TRect window = part.window;
    // Moved out of the box: nothing of it shows.
    if (window.Empty())
        return QImage();
    QImage shown(window.Width, window.Height, QImage::Format_ARGB32_Premultiplied);
    if (shown.isNull())
        throw EOutOfMemory();
    shown.fill(Qt::transparent);
    TClippedImage device(shown);
    QPainter painter(&device);
    QTransform toShown = picture.toPixels;
    if (placement != TPlacement::ActualSize || window.Left != 0 || window.Top != 0)
        toShown *= QTransform(double(part.scaled.Width) / picture.width, 0, 0,
                              double(part.scaled.Height) / picture.height, -window.Left, -window.Top);
    painter.setTransform(toShown);
    // Rendering the view box onto itself keeps one SVG unit to one unit of our transform.
    renderer.render(&painter, renderer.viewBoxF());
    return shown;
}

void PutLittleEndian(std::vector<std::uint8_t>& to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

std::vector<std::uint8_t> PlayMetafile(bool enhanced, TPlacement placement, const TFraming* framing,
                                       bool whole, std::vector<std::uint8_t>& bytes, TSize box) {
    if (bytes.empty())
        Refuse();
    const TSvgPicture picture = enhanced ? PlayEmf(bytes) : PlayWmf(bytes);
    const QImage shown = RasteriseShown(
        picture, placement, PartToKeep(picture.width, picture.height, placement, framing, whole, box));
    std::vector<std::uint8_t> reply;
    reply.reserve(8 + static_cast<std::size_t>(shown.sizeInBytes()));
    PutLittleEndian(reply, static_cast<std::uint32_t>(picture.width));
    PutLittleEndian(reply, static_cast<std::uint32_t>(picture.height));
    for (int y = 0; y < shown.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
        for (int x = 0; x < shown.width(); ++x)
            PutLittleEndian(reply, line[x]);
    }
    return reply;
}

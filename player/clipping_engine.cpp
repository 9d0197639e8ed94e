/*
 * Copies every change of painter state onto an inner QPainter that is open on the target image,
 * and sends pictures, tiles and text through it as they come, while paths and polygons all go
 * through Draw. Draw flattens the path into pixel coordinates and either passes the original on or
 * cuts the flattened form, maps it back through the inverse transform and paints that. It relies
 * on the transform, pen and brush last seen by updateState, so state has to arrive before the
 * shapes that use it. TClippedImage pairs such an engine with its image and answers a painter's
 * questions about size and resolution from that image.
 */
#include "clipping_engine.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Qt Svg draws everything antialiased, and Qt's antialiasing rasteriser walks every edge of a path
// over its whole length, splitting its work into ever more bands as the edges cross: a few thousand
// long edges far outside the picture take seconds to minutes. So the geometry is cut to a margin
// around the image first. Paths that lie within the margin, the usual case, pass unchanged.
class TClippingEngine final : public QPaintEngine {
public:
    // AllFeatures makes QPainter hand over transforms, pens and brushes as they are instead of
    // emulating them, so paths arrive in the caller's coordinates and Draw has to apply the
    // transform itself. A 100 x 50 image gives a visible_ from (-64, -64) to (164, 114).
    explicit TClippingEngine(QImage& target) : QPaintEngine(QPaintEngine::AllFeatures), target_(&target) {
        // Generous: a pen or a miter reaching in from outside is cut only beyond what it can cover.
        visible_ = QRectF(target.rect()).adjusted(-Margin, -Margin, Margin, Margin);
    }

    // The device passed in is ignored: the inner painter opens on the image itself and stays open
    // until end().
    bool begin(QPaintDevice*) override { return painter_.begin(target_); }
    bool end() override { return painter_.end(); }
    Type type() const override { return QPaintEngine::User; }

    // Only the parts marked dirty are passed on, so the inner painter must still hold everything
    // set earlier; Draw therefore wraps its own changes in save and restore. The transform goes
    // before the clip, because a painter reads a clip path in the coordinates in force when it is
    // set.
    void updateState(const QPaintEngineState& state) override {
        const DirtyFlags dirty = state.state();
        if (dirty & DirtyTransform)
            painter_.setTransform(transform_ = state.transform());
        if (dirty & DirtyPen)
            painter_.setPen(pen_ = state.pen());
        if (dirty & DirtyBrush)
            painter_.setBrush(brush_ = state.brush());
        if (dirty & DirtyBrushOrigin)
            painter_.setBrushOrigin(state.brushOrigin());
        if (dirty & DirtyBackground)
            painter_.setBackground(state.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            painter_.setBackgroundMode(state.backgroundMode());
        if (dirty & DirtyFont)
            painter_.setFont(state.font());
        if (dirty & DirtyClipPath)
            painter_.setClipPath(state.clipPath(), state.clipOperation());
        if (dirty & DirtyClipRegion)
            painter_.setClipRegion(state.clipRegion(), state.clipOperation());
        // After the clip path and region, since setting either one switches clipping on; the flag
        // must have the last word.
        if (dirty & DirtyClipEnabled)
            painter_.setClipping(state.isClipEnabled());
        if (dirty & DirtyHints)
            painter_.setRenderHints(state.renderHints());
        if (dirty & DirtyCompositionMode)
            painter_.setCompositionMode(state.compositionMode());
        if (dirty & DirtyOpacity)
            painter_.setOpacity(state.opacity());
    }

    void drawPath(const QPainterPath& path) override { Draw(path, true); }

    // An open polyline is neither closed nor filled. The other modes get their closing edge, which
    // the pen draws too.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPainterPath path;
        if (count <= 0)
            return;
        path.moveTo(points[0]);
        for (int i = 1; i < count; ++i)
            path.lineTo(points[i]);
        if (mode != PolylineMode)
            path.closeSubpath();
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        Draw(path, mode != PolylineMode);
    }

    // Converts to floating-point points for the overload above, which also turns away a count of
    // zero.
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i)
            polygon << points[i];
        drawPolygon(polygon.constData(), count, mode);
    }

    void drawPixmap(const QRectF& to, const QPixmap& pixmap, const QRectF& from) override {
        painter_.drawPixmap(to, pixmap, from);
    }
    void drawImage(const QRectF& to, const QImage& image, const QRectF& from,
                   Qt::ImageConversionFlags flags) override {
        painter_.drawImage(to, image, from, flags);
    }
    void drawTiledPixmap(const QRectF& to, const QPixmap& pixmap, const QPointF& from) override {
        painter_.drawTiledPixmap(to, pixmap, from);
    }
    void drawTextItem(const QPointF& at, const QTextItem& text) override { painter_.drawTextItem(at, text); }

private:
    // In pixels of the image, on each side.
    static constexpr double Margin = 64;
    // Counted over all subpaths together, after curves are flattened.
    static constexpr qsizetype FewPoints = 64;

    // `fill` is false for polylines, which must stay unfilled even when a brush is set.
    void Draw(const QPainterPath& path, bool fill) {
        const bool filled = fill && brush_.style() != Qt::NoBrush;
        const bool stroked = pen_.style() != Qt::NoPen;
        // How far the pen reaches beyond the path, in pixels.
        const double scale = std::max(std::hypot(transform_.m11(), transform_.m12()),
                                      std::hypot(transform_.m21(), transform_.m22()));
        // A cosmetic pen keeps its width in pixels whatever the transform, and a width of 0 still
        // paints one pixel.
        const double penWidth = pen_.isCosmetic() ? std::max(1.0, pen_.widthF()) : pen_.widthF() * scale;
        const double reach = penWidth * std::max(1.0, pen_.miterLimit());
        // A pen 2 wide at scale 3 with a miter limit of 2 is 6 pixels wide and reaches 12, so a
        // visible_ of -64..164 becomes -76..176.
        const QRectF reachable = visible_.adjusted(-reach, -reach, reach, reach);
        const QList<QPolygonF> polygons = path.toSubpathPolygons(transform_);
        // A few edges cost little however long they are; the cut path's flattened curves are kept
        // to those that would cost much.
        bool inside = true;
        qsizetype points = 0;
        for (const QPolygonF& polygon : polygons) {
            inside = inside && reachable.contains(polygon.boundingRect());
            points += polygon.size();
        }
        inside = inside || points <= FewPoints;
        if (inside) {
            painter_.save();
            if (!fill)
                painter_.setBrush(Qt::NoBrush);
            painter_.drawPath(path);
            painter_.restore();
            return;
        }
        // A transform that flattens everything draws nothing anyway.
        if (!transform_.isInvertible() || !std::isfinite(reach))
            return;
        // The cutting is done in pixels, but the inner painter still applies the transform, and
        // the pen width and brush pattern depend on it. Mapping the cut points back lets all of
        // them act as they would on the original path.
        const QTransform back = transform_.inverted();
        painter_.save();
        // Fill and outline are cut separately: closing a cut area adds edges along the rectangle's
        // border, and the pen would draw these as lines. The fill goes first so that the outline
        // lies over it.
        if (filled) {
            QPainterPath cut;
            cut.setFillRule(path.fillRule());
            for (const QPolygonF& polygon : polygons)
                cut.addPolygon(back.map(ClippedPolygon(polygon, visible_)));
            painter_.setPen(Qt::NoPen);
            painter_.drawPath(cut);
        }
        if (stroked) {
            QPainterPath cut;
            // Cut to the wider rectangle, as a line just outside visible_ can still paint inside
            // it with half its width or a miter.
            for (const QPolygonF& polygon : polygons)
                for (const QPolygonF& piece : ClippedPolyline(polygon, reachable))
                    cut.addPolygon(back.map(piece));
            painter_.setPen(pen_);
            painter_.setBrush(Qt::NoBrush);
            painter_.drawPath(cut);
        }
        painter_.restore();
    }

    // Sutherland-Hodgman against each side of the rectangle: every point inside keeps its winding.
    static QPolygonF ClippedPolygon(QPolygonF polygon, const QRectF& rect) {
        // Each call replaces `polygon` with the part on one side's inner half, so the four calls
        // below work on each other's results. Starting from the last point covers the closing
        // edge, even of a subpath left open.
        const auto side = [&polygon](auto inside, auto cross) {
            QPolygonF kept;
            if (polygon.isEmpty())
                return;
            QPointF previous = polygon.last();
            for (const QPointF& point : std::as_const(polygon)) {
                if (inside(point) != inside(previous))
                    kept << cross(previous, point);
                if (inside(point))
                    kept << point;
                previous = point;
            }
            polygon = kept;
        };
        // Called only for an edge with one end on each side, so the divisor is never zero. From
        // (100, 0) to (200, 50), the side x = 164 is met at y = 0 + 64 / 100 * 50 = 32.
        const auto atX = [](double x) {
            return [x](QPointF a, QPointF b) {
                return QPointF(x, a.y() + (x - a.x()) / (b.x() - a.x()) * (b.y() - a.y()));
            };
        };
        const auto atY = [](double y) {
            return [y](QPointF a, QPointF b) {
                return QPointF(a.x() + (y - a.y()) / (b.y() - a.y()) * (b.x() - a.x()), y);
            };
        };
        side([&](QPointF p) { return p.x() >= rect.left(); }, atX(rect.left()));
        side([&](QPointF p) { return p.x() <= rect.right(); }, atX(rect.right()));
        side([&](QPointF p) { return p.y() >= rect.top(); }, atY(rect.top()));
        side([&](QPointF p) { return p.y() <= rect.bottom(); }, atY(rect.bottom()));
        return polygon;
    }

    // The parts of a polyline inside the rectangle (Liang-Barsky on each segment).
    static QList<QPolygonF> ClippedPolyline(const QPolygonF& line, const QRectF& rect) {
        QList<QPolygonF> pieces;
        QPolygonF piece;
        for (qsizetype i = 1; i < line.size(); ++i) {
            const QPointF a = line[i - 1], d = line[i] - a;
            // The visible part of the segment as fractions of its length. Sides it enters through
            // raise `from`, sides it leaves through lower `to`. From (100, 0) to (300, 0) with the
            // right side at 164, `to` becomes 64 / 200 = 0.32 and the segment ends at (164, 0).
            double from = 0, to = 1;
            const double p[] = {-d.x(), d.x(), -d.y(), d.y()};
            const double q[] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
                                rect.bottom() - a.y()};
            bool visible = true;
            for (int k = 0; k < 4 && visible; ++k) {
                // Parallel to this side: there is no crossing to divide for, so the segment is
                // either wholly within it or wholly beyond.
                if (p[k] == 0)
                    visible = q[k] >= 0;
                else if (p[k] < 0)
                    from = std::max(from, q[k] / p[k]);
                else
                    to = std::min(to, q[k] / p[k]);
            }
            visible = visible && from <= to;
            if (!visible) {
                if (piece.size() > 1)
                    pieces << piece;
                piece.clear();
                continue;
            }
            const QPointF start = a + d * from, end = a + d * to;
            // A segment that begins inside continues the current piece, which keeps the pen's join
            // at the shared corner; one that enters from outside starts a new piece, so no line
            // bridges the gap.
            if (piece.isEmpty() || from > 0) {
                if (piece.size() > 1)
                    pieces << piece;
                piece = QPolygonF() << start;
            }
            piece << end;
            // The line leaves the rectangle here, so the piece ends.
            if (to < 1) {
                pieces << piece;
                piece.clear();
            }
        }
        if (piece.size() > 1)
            pieces << piece;
        return pieces;
    }

    // Not owned; the image must outlive the engine.
    QImage* target_;
    QPainter painter_;
    QRectF visible_;
    // Copies of the state last given to painter_, kept for Draw's measurements.
    QTransform transform_;
    QPen pen_;
    QBrush brush_;
};

} // namespace

TClippedImage::TClippedImage(QImage& target)
    : target_(&target), engine_(std::make_unique<TClippingEngine>(target)) {}

TClippedImage::~TClippedImage() = default;

int TClippedImage::metric(PaintDeviceMetric metric) const {
    switch (metric) {
    case PdmWidth:
        return target_->width();
    case PdmHeight:
        return target_->height();
    case PdmWidthMM:
        return target_->widthMM();
    case PdmHeightMM:
        return target_->heightMM();
    case PdmNumColors:
        return target_->colorCount();
    case PdmDepth:
        return target_->depth();
    case PdmDpiX:
        return target_->logicalDpiX();
    case PdmDpiY:
        return target_->logicalDpiY();
    case PdmPhysicalDpiX:
        return target_->physicalDpiX();
    case PdmPhysicalDpiY:
        return target_->physicalDpiY();
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        // The ratio times Qt's fixed scale, which reads back as 1 and so agrees with the case
        // above.
        return static_cast<int>(devicePixelRatioFScale());
    }
    return 0;
}

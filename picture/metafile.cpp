#include "metafile.h"

#include "child_process.h"
#include "exceptions.h"
#include "messages.h"
#include "placement.h"
#include "reader_support.h"

#include <QPaintEngine>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

constexpr int PixelsPerInch = 96;
constexpr int HundredthsOfMmPerInch = 2540;
// libwmf measures its drawing in points once a placeable header gives the units per inch.
constexpr double PointsPerInch = 72;

// What playing a metafile may take before the file is refused: far more than any real metafile
// needs, little enough that a hostile one cannot exhaust the machine or hang the program. Playing
// runs in a child process: libwmf, libemf2svg and Qt's rasteriser all have inputs of a few
// kilobytes that take minutes (long edges far outside the box, hundreds of thousands of saved
// states), and the C libraries a history of crashing on damaged files.
constexpr std::chrono::milliseconds PlayTimeLimit{3000};
constexpr std::size_t PlayMemoryLimit = std::size_t{1} << 30;
constexpr std::size_t LibraryMemoryLimit = std::size_t{256} << 20;
constexpr std::size_t SvgSizeLimit = std::size_t{64} << 20;

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidMetafile);
}

// Little-endian fields; one that lies beyond the end of the file refuses it.
class TFields {
public:
    explicit TFields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t Size() const { return bytes_.size(); }
    std::uint16_t Unsigned16(std::size_t at) const { return static_cast<std::uint16_t>(Field(at, 2)); }
    std::int16_t Signed16(std::size_t at) const { return static_cast<std::int16_t>(Unsigned16(at)); }
    std::uint32_t Unsigned32(std::size_t at) const { return Field(at, 4); }
    std::int32_t Signed32(std::size_t at) const { return static_cast<std::int32_t>(Unsigned32(at)); }

private:
    std::uint32_t Field(std::size_t at, std::size_t count) const {
        const std::optional<std::uint32_t> value = LittleEndianAt(bytes_, at, count);
        if (!value)
            Refuse();
        return *value;
    }

    std::span<const std::uint8_t> bytes_;
};

// Whole pixels for an extent of which perInch units make an inch, to the nearest; zero or less
// refuses the file.
int NaturalPixels(std::int64_t extent, std::int64_t perInch) {
    if (extent <= 0 || perInch <= 0)
        Refuse();
    const std::int64_t pixels = (extent * PixelsPerInch * 2 + perInch) / (perInch * 2);
    if (pixels <= 0 || pixels > std::numeric_limits<int>::max())
        Refuse();
    return static_cast<int>(pixels);
}

// The picture as SVG, and where its user units land in natural pixels.
struct TSvgPicture {
    QByteArray svg;
    QTransform toPixels;
    int width = 0;
    int height = 0;
};

// ---- drawing only what can show ----------------------------------------------------------------

// Qt Svg draws everything antialiased, and Qt's antialiasing rasteriser walks every edge of a path
// over its whole length, splitting its work into ever more bands as the edges cross: a few thousand
// long edges far outside the picture take seconds to minutes. So the geometry is cut to a margin
// around the image first. Paths that lie within the margin, the usual case, pass unchanged.
class TClippingEngine final : public QPaintEngine {
public:
    explicit TClippingEngine(QImage& target) : QPaintEngine(QPaintEngine::AllFeatures), target_(&target) {
        // Generous: a pen or a miter reaching in from outside is cut only beyond what it can cover.
        visible_ = QRectF(target.rect()).adjusted(-Margin, -Margin, Margin, Margin);
    }

    bool begin(QPaintDevice*) override { return painter_.begin(target_); }
    bool end() override { return painter_.end(); }
    Type type() const override { return QPaintEngine::User; }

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
    static constexpr double Margin = 64;
    static constexpr qsizetype FewPoints = 64;

    void Draw(const QPainterPath& path, bool fill) {
        const bool filled = fill && brush_.style() != Qt::NoBrush;
        const bool stroked = pen_.style() != Qt::NoPen;
        // How far the pen reaches beyond the path, in pixels.
        const double scale = std::max(std::hypot(transform_.m11(), transform_.m12()),
                                      std::hypot(transform_.m21(), transform_.m22()));
        const double penWidth = pen_.isCosmetic() ? std::max(1.0, pen_.widthF()) : pen_.widthF() * scale;
        const double reach = penWidth * std::max(1.0, pen_.miterLimit());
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
        const QTransform back = transform_.inverted();
        painter_.save();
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
            double from = 0, to = 1;
            const double p[] = {-d.x(), d.x(), -d.y(), d.y()};
            const double q[] = {a.x() - rect.left(), rect.right() - a.x(), a.y() - rect.top(),
                                rect.bottom() - a.y()};
            bool visible = true;
            for (int k = 0; k < 4 && visible; ++k) {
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
            if (piece.isEmpty() || from > 0) {
                if (piece.size() > 1)
                    pieces << piece;
                piece = QPolygonF() << start;
            }
            piece << end;
            if (to < 1) {
                pieces << piece;
                piece.clear();
            }
        }
        if (piece.size() > 1)
            pieces << piece;
        return pieces;
    }

    QImage* target_;
    QPainter painter_;
    QRectF visible_;
    QTransform transform_;
    QPen pen_;
    QBrush brush_;
};

// An image painted through TClippingEngine.
class TClippedImage final : public QPaintDevice {
public:
    explicit TClippedImage(QImage& target) : target_(&target), engine_(target) {}
    QPaintEngine* paintEngine() const override { return &engine_; }

protected:
    int metric(PaintDeviceMetric metric) const override {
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
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    QImage* target_;
    mutable TClippingEngine engine_;
};

// Whether the value after the first "font-size" in `tag` is zero.
bool ZeroFontSize(std::string_view tag) {
    const std::size_t name = tag.find("font-size");
    if (name == std::string_view::npos)
        return false;
    std::size_t at = name + std::string_view("font-size").size();
    while (at < tag.size() && (tag[at] == '=' || tag[at] == ':' || tag[at] == '"' || tag[at] == ' '))
        ++at;
    const std::string number(tag.substr(at, std::min<std::size_t>(32, tag.size() - at)));
    char* end = nullptr;
    const double size = std::strtod(number.c_str(), &end);
    return end != number.c_str() && size == 0;
}

// Windows draws nothing of a text whose font has size 0; Qt's SVG renderer would draw it at its
// default size, so such <text> elements are left out.
QByteArray WithoutZeroSizeText(const QByteArray& svg) {
    const std::string_view text(svg.constData(), static_cast<std::size_t>(svg.size()));
    QByteArray kept;
    kept.reserve(svg.size());
    std::size_t at = 0;
    for (;;) {
        const std::size_t start = text.find("<text", at);
        const std::size_t tagEnd = start == std::string_view::npos ? start : text.find('>', start);
        const std::size_t close = tagEnd == std::string_view::npos ? tagEnd : text.find("</text>", tagEnd);
        if (close == std::string_view::npos)
            break;
        const std::size_t end = close + std::string_view("</text>").size();
        const std::size_t keptEnd = ZeroFontSize(text.substr(start, tagEnd - start)) ? start : end;
        kept.append(text.data() + at, static_cast<qsizetype>(keptEnd - at));
        at = end;
    }
    kept.append(text.data() + at, static_cast<qsizetype>(text.size() - at));
    return kept;
}

// The part of the picture the box shows, placed as `placement` asks: at natural size, or drawn
// straight at the scaled size so that its lines and text stay sharp.
QImage RasteriseShown(const TSvgPicture& picture, TPlacement placement) {
    QSvgRenderer renderer;
    if (!renderer.load(picture.svg))
        Refuse();
    const TBoxPlacement placed = PlaceInBox(picture.width, picture.height, placement);
    const QRect window = placed.Window();
    QImage shown(window.size(), QImage::Format_ARGB32_Premultiplied);
    if (shown.isNull())
        throw EOutOfMemory();
    shown.fill(Qt::transparent);
    TClippedImage device(shown);
    QPainter painter(&device);
    QTransform toShown = picture.toPixels;
    if (placement != TPlacement::ActualSize)
        toShown *= QTransform(double(placed.scaled.width()) / picture.width, 0, 0,
                              double(placed.scaled.height()) / picture.height, -window.left(), -window.top());
    painter.setTransform(toShown);
    // Rendering the view box onto itself keeps one SVG unit to one unit of our transform.
    renderer.render(&painter, renderer.viewBoxF());
    return shown;
}

// ---- WMF through libwmf ----------------------------------------------------------------------

constexpr std::uint32_t PlaceableKey = 0x9AC6CDD7;
constexpr std::size_t PlaceableHeaderSize = 22;
constexpr std::size_t WmfHeaderSize = 18;
constexpr std::uint16_t MetaEof = 0x0000;
constexpr std::uint16_t MetaSetWindowOrg = 0x020B;

constexpr std::uint16_t MetaSetWindowExt = 0x020C;
constexpr std::uint16_t MetaSetViewportExt = 0x020E;
constexpr std::uint16_t MetaSetMapMode = 0x0103;
constexpr std::uint16_t MmIsotropic = 7;
constexpr std::uint16_t MmAnisotropic = 8;

struct TWmfLayout {
    bool placeable = false;
    int left = 0, top = 0, right = 0, bottom = 0, unitsPerInch = 0;
    // Where the records start, after the headers.
    std::size_t recordsAt = 0;
    // Whether the records set a window extent of their own, and a map mode with fixed units.
    bool setsWindowExtent = false;
    bool setsFixedMapMode = false;
    // The first window origin the records set.
    int originX = 0, originY = 0;
};

// The headers and the record chain, checked before libwmf sees them: it allocates the largest
// record size the header claims, and reads on past records that run beyond the file.
TWmfLayout CheckWmf(const TFields& file) {
    TWmfLayout layout;
    std::size_t at = 0;
    if (file.Size() >= PlaceableHeaderSize && file.Unsigned32(0) == PlaceableKey) {
        layout.placeable = true;
        layout.left = file.Signed16(6);
        layout.top = file.Signed16(8);
        layout.right = file.Signed16(10);
        layout.bottom = file.Signed16(12);
        layout.unitsPerInch = file.Unsigned16(14);
        at = PlaceableHeaderSize;
    }
    if (file.Size() - at < WmfHeaderSize)
        Refuse();
    const std::uint16_t type = file.Unsigned16(at);
    if ((type != 1 && type != 2) || file.Unsigned16(at + 2) != WmfHeaderSize / 2)
        Refuse();
    const std::uint64_t largestRecordBytes = std::uint64_t{file.Unsigned32(at + 12)} * 2;
    if (largestRecordBytes > file.Size())
        Refuse();

    layout.recordsAt = at + WmfHeaderSize;
    bool originSeen = false;
    for (at = layout.recordsAt; file.Size() - at >= 6;) {
        const std::uint64_t bytes = std::uint64_t{file.Unsigned32(at)} * 2;
        const std::uint16_t function = file.Unsigned16(at + 4);
        if (bytes < 6 || bytes > file.Size() - at)
            Refuse();
        if (function == MetaEof)
            break;
        if (function == MetaSetWindowExt)
            layout.setsWindowExtent = true;
        if (function == MetaSetWindowOrg && bytes >= 10 && !originSeen) {
            layout.originY = file.Signed16(at + 6);
            layout.originX = file.Signed16(at + 8);
            originSeen = true;
        }
        if (function == MetaSetMapMode && bytes >= 8) {
            const std::uint16_t mode = file.Unsigned16(at + 6);
            layout.setsFixedMapMode =
                layout.setsFixedMapMode || (mode != MmIsotropic && mode != MmAnisotropic);
        }
        at += bytes;
    }
    return layout;
}

// libwmf's allocations, counted and capped; each block keeps its size just before it.
struct TCappedMemory {
    std::size_t inUse = 0;

    static constexpr std::size_t HeaderSize = alignof(std::max_align_t);

    static void* Allocate(void* context, std::size_t size) { return Reallocate(context, nullptr, size); }

    static void* Reallocate(void* context, void* memory, std::size_t size) {
        auto& self = *static_cast<TCappedMemory*>(context);
        std::byte* block = memory ? static_cast<std::byte*>(memory) - HeaderSize : nullptr;
        const std::size_t old = block ? *reinterpret_cast<std::size_t*>(block) : 0;
        if (size > old && size - old > LibraryMemoryLimit - self.inUse)
            return nullptr;
        auto* grown = static_cast<std::byte*>(std::realloc(block, HeaderSize + size));
        if (!grown)
            return nullptr;
        self.inUse = self.inUse - old + size;
        *reinterpret_cast<std::size_t*>(grown) = size;
        return grown + HeaderSize;
    }

    static void Free(void* context, void* memory) {
        if (!memory)
            return;
        auto& self = *static_cast<TCappedMemory*>(context);
        std::byte* block = static_cast<std::byte*>(memory) - HeaderSize;
        self.inUse -= *reinterpret_cast<std::size_t*>(block);
        std::free(block);
    }
};

// Where libwmf writes its SVG: capped, and with the text of TEXTOUT records made XML. libwmf writes
// a text's characters as they are in the file (ANSI, with "&" and "<" left raw) in one piece right
// after the tail of the <text> start tag, which nothing else it writes ends with.
struct TSvgOutput {
    std::string text;
    bool full = false;
    bool textNext = false;

    static constexpr std::string_view TextStartTagTail = ")\"\n\t>";

    static int Put(char* chunk, void* context) {
        auto& self = *static_cast<TSvgOutput*>(context);
        const std::string_view piece(chunk);
        if (self.full)
            return EOF;
        if (self.textNext)
            self.AppendText(piece);
        else
            self.text.append(piece);
        self.textNext = piece.ends_with(TextStartTagTail);
        if (self.text.size() > SvgSizeLimit) {
            self.full = true;
            self.text.clear();
            return EOF;
        }
        return 0;
    }

    static int Reset(void* context) {
        auto& self = *static_cast<TSvgOutput*>(context);
        self.text.clear();
        self.textNext = false;
        return 0;
    }

    // Asked after every record played: a full output ends the play.
    static int StopWhenFull(void* context, float) { return static_cast<TSvgOutput*>(context)->full ? 1 : 0; }

    void AppendText(std::string_view latin1) {
        for (const char c : latin1) {
            const auto code = static_cast<unsigned char>(c);
            if (c == '&')
                text += "&amp;";
            else if (c == '<')
                text += "&lt;";
            else if (c == '>')
                text += "&gt;";
            else if (code >= 0x80) {
                text += static_cast<char>(0xC0 | (code >> 6));
                text += static_cast<char>(0x80 | (code & 0x3F));
            } else if (code >= 0x20 || c == '\t')
                text += c;
        }
    }
};

struct TWmfApiDeleter {
    void operator()(wmfAPI* api) const { wmf_api_destroy(api); }
};

// Windows plays a placeable metafile in MM_ANISOTROPIC with the records' window mapped onto the
// header's frame; the window is the header's box until the records set their own. libwmf instead
// draws at the header's units per inch whatever window the records set, and takes the viewport of
// a file's own MM_ANISOTROPIC as 1024 x 1024 output units. So the records are played after a
// prologue of our own: MM_ANISOTROPIC, the box's origin as the window's, and a window and viewport
// of MappedExtent each. libwmf's output then has one unit per logical unit until the records set a
// window extent, which from then on spans MappedExtent output units: the frame either way.
constexpr int MappedExtent = 16384;

void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::vector<std::uint8_t> WithFrameMapping(const std::vector<std::uint8_t>& bytes, const TWmfLayout& layout) {
    // Each record: its size in 16-bit words, its function, its parameters (points y first).
    const std::vector<std::vector<int>> prologue = {
        {MetaSetMapMode, MmAnisotropic},
        {MetaSetWindowOrg, layout.top, layout.left},
        {MetaSetWindowExt, MappedExtent, MappedExtent},
        {MetaSetViewportExt, MappedExtent, MappedExtent},
    };
    std::vector<std::uint8_t> records;
    for (const std::vector<int>& record : prologue) {
        const std::size_t at = records.size();
        records.resize(at + 4 + 2 * record.size());
        PutU16(records, at, static_cast<std::uint32_t>(2 + record.size()));
        PutU16(records, at + 2, 0);
        for (std::size_t i = 0; i < record.size(); ++i)
            PutU16(records, at + 4 + 2 * i, static_cast<std::uint32_t>(record[i]));
    }
    std::vector<std::uint8_t> played(bytes.begin(),
                                     bytes.begin() + static_cast<std::ptrdiff_t>(layout.recordsAt));
    played.insert(played.end(), records.begin(), records.end());
    played.insert(played.end(), bytes.begin() + static_cast<std::ptrdiff_t>(layout.recordsAt), bytes.end());
    // The header's file size, in words.
    const std::size_t sizeAt = layout.recordsAt - WmfHeaderSize + 6;
    const std::uint32_t words =
        TFields(played).Unsigned32(sizeAt) + static_cast<std::uint32_t>(records.size() / 2);
    PutU16(played, sizeAt, words & 0xFFFF);
    PutU16(played, sizeAt + 2, words >> 16);
    return played;
}

TSvgPicture PlayWmf(std::vector<std::uint8_t>& file) {
    const TWmfLayout layout = CheckWmf(TFields(file));
    // A file that picks a map mode of fixed units keeps libwmf's own mapping.
    const bool mapped = layout.placeable && !layout.setsFixedMapMode;
    std::vector<std::uint8_t> bytes = mapped ? WithFrameMapping(file, layout) : std::move(file);
    TSvgPicture picture;
    if (layout.placeable) {
        picture.width = NaturalPixels(layout.right - layout.left, layout.unitsPerInch);
        picture.height = NaturalPixels(layout.bottom - layout.top, layout.unitsPerInch);
    }

    // Declared before the API, which allocates through it until it is destroyed.
    TCappedMemory memory;
    wmfAPI_Options options{};
    options.context = &memory;
    options.malloc = TCappedMemory::Allocate;
    options.realloc = TCappedMemory::Reallocate;
    options.free = TCappedMemory::Free;
    options.function = wmf_svg_function;
    const unsigned long flags =
        WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    wmfAPI* created = nullptr;
    const wmf_error_t createError = wmf_api_create(&created, flags, &options);
    const std::unique_ptr<wmfAPI, TWmfApiDeleter> api(created);
    if (createError != wmf_E_None || !api)
        Refuse();
    if (wmf_mem_open(api.get(), bytes.data(), static_cast<long>(bytes.size())) != wmf_E_None)
        Refuse();
    wmfD_Rect drawn{};
    if (wmf_scan(api.get(), 0, &drawn) != wmf_E_None)
        Refuse();

    wmfD_Rect area{};
    if (mapped) {
        const bool window = layout.setsWindowExtent;
        area.BR = {static_cast<float>(window ? MappedExtent : layout.right - layout.left),
                   static_cast<float>(window ? MappedExtent : layout.bottom - layout.top)};
    } else if (layout.placeable) {
        // The header's frame is the area to draw, whatever the records draw: libwmf's own tools fit
        // the drawing's bounding box instead, which moves and stretches it.
        const double pointsPerUnit = PointsPerInch / layout.unitsPerInch;
        area.TL = {static_cast<float>((layout.left - layout.originX) * pointsPerUnit),
                   static_cast<float>((layout.top - layout.originY) * pointsPerUnit)};
        area.BR = {static_cast<float>((layout.right - layout.originX) * pointsPerUnit),
                   static_cast<float>((layout.bottom - layout.originY) * pointsPerUnit)};
    } else {
        const double width = std::ceil(double{drawn.BR.x} - drawn.TL.x);
        const double height = std::ceil(double{drawn.BR.y} - drawn.TL.y);
        if (!(width >= 1 && height >= 1 && width <= std::numeric_limits<int>::max() &&
              height <= std::numeric_limits<int>::max()))
            Refuse();
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        area.TL = drawn.TL;
        area.BR = {static_cast<float>(drawn.TL.x + width), static_cast<float>(drawn.TL.y + height)};
    }

    TSvgOutput output;
    wmfStream stream{&output, TSvgOutput::Put, TSvgOutput::Reset};
    wmf_svg_t* device = WMF_SVG_GetData(api.get());
    device->out = &stream;
    device->bbox = area;
    device->width = static_cast<unsigned int>(picture.width);
    device->height = static_cast<unsigned int>(picture.height);
    wmf_status_function(api.get(), &output, TSvgOutput::StopWhenFull);
    if (wmf_play(api.get(), 0, &drawn) != wmf_E_None || output.full)
        Refuse();
    picture.svg = WithoutZeroSizeText(QByteArray::fromStdString(output.text));
    return picture;
}

// ---- EMF through libemf2svg ------------------------------------------------------------------

constexpr std::uint32_t EmrHeader = 1;
constexpr std::uint32_t EmrEof = 14;
constexpr std::uint32_t EmfSignature = 0x464D4520; // " EMF"
constexpr std::size_t EmfHeaderMinSize = 88;
constexpr std::size_t EmfBoundsOffset = 8;
constexpr std::size_t EmfFrameOffset = 24;
constexpr std::size_t EmfDeviceOffset = 72;
constexpr std::size_t EmfMillimetersOffset = 80;
constexpr std::size_t EmfTotalBytesOffset = 48;
constexpr std::size_t EmfRecordCountOffset = 52;
constexpr std::uint32_t EmrSetWindowExtEx = 9;
constexpr std::uint32_t EmrSetViewportExtEx = 11;

void PutS32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
}

// libemf2svg gives a filled arc (pie, chord) drawn under a clip its clip-path attribute twice, which
// no XML reader accepts; keep the first of a start tag's clip-paths.
QByteArray WithoutRepeatedClipPaths(std::string_view svg) {
    constexpr std::string_view Attribute = " clip-path=\"";
    QByteArray kept;
    kept.reserve(static_cast<qsizetype>(svg.size()));
    bool inTag = false, tagClipped = false;
    for (std::size_t at = 0; at < svg.size();) {
        if (inTag && svg.substr(at, Attribute.size()) == Attribute) {
            const std::size_t valueEnd = svg.find('"', at + Attribute.size());
            if (valueEnd == std::string_view::npos)
                break;
            if (!tagClipped)
                kept.append(svg.data() + at, static_cast<qsizetype>(valueEnd + 1 - at));
            tagClipped = true;
            at = valueEnd + 1;
            continue;
        }
        if (svg[at] == '<') {
            inTag = true;
            tagClipped = false;
        } else if (svg[at] == '>')
            inTag = false;
        kept.append(svg[at++]);
    }
    return kept;
}

struct TFreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

TSvgPicture PlayEmf(std::vector<std::uint8_t>& bytes) {
    const TFields file(bytes);
    if (file.Unsigned32(0) != EmrHeader || file.Unsigned32(4) < EmfHeaderMinSize ||
        file.Unsigned32(40) != EmfSignature)
        Refuse();
    // libemf2svg walks on past the end of a chain that does not close with EMR_EOF inside the file.
    for (std::size_t at = 0;;) {
        const std::uint32_t type = file.Unsigned32(at);
        const std::uint32_t size = file.Unsigned32(at + 4);
        if (size < 8 || size % 4 != 0 || size > file.Size() - at || (at > 0 && type == EmrHeader))
            Refuse();
        if (type == EmrEof)
            break;
        at += size;
    }

    const std::int64_t frameLeft = file.Signed32(EmfFrameOffset),
                       frameTop = file.Signed32(EmfFrameOffset + 4);
    const std::int64_t frameRight = file.Signed32(EmfFrameOffset + 8),
                       frameBottom = file.Signed32(EmfFrameOffset + 12);
    const std::int64_t devicePixelsX = file.Signed32(EmfDeviceOffset),
                       devicePixelsY = file.Signed32(EmfDeviceOffset + 4);
    const std::int64_t deviceMmX = file.Signed32(EmfMillimetersOffset),
                       deviceMmY = file.Signed32(EmfMillimetersOffset + 4);
    if (devicePixelsX <= 0 || devicePixelsY <= 0 || deviceMmX <= 0 || deviceMmY <= 0)
        Refuse();
    TSvgPicture picture;
    picture.width = NaturalPixels(frameRight - frameLeft, HundredthsOfMmPerInch);
    picture.height = NaturalPixels(frameBottom - frameTop, HundredthsOfMmPerInch);

    // libemf2svg places the drawing by the header's bounds (the drawing's own bounding box) and
    // scales it by them; bounds of 0,0-1,1 make it write the reference device's units unchanged,
    // and we place them by the frame, the rectangle a metafile is played into.
    PutS32(bytes, EmfBoundsOffset, 0);
    PutS32(bytes, EmfBoundsOffset + 4, 0);
    PutS32(bytes, EmfBoundsOffset + 8, 1);
    PutS32(bytes, EmfBoundsOffset + 12, 1);
    const double pixelsPerFrameUnit = double{PixelsPerInch} / HundredthsOfMmPerInch;
    const double scaleX = pixelsPerFrameUnit * 100 * static_cast<double>(deviceMmX) / devicePixelsX;
    const double scaleY = pixelsPerFrameUnit * 100 * static_cast<double>(deviceMmY) / devicePixelsY;
    picture.toPixels =
        QTransform(scaleX, 0, 0, scaleY, -frameLeft * pixelsPerFrameUnit, -frameTop * pixelsPerFrameUnit);

    // A device context starts with a window and viewport of 1 x 1, which a file that switches to
    // MM_ANISOTROPIC keeps until it sets them. libemf2svg starts both at 0 x 0, so such a file's
    // drawing collapses onto the origin, its texts at size 0; it is given the defaults first.
    const std::size_t headerSize = file.Unsigned32(4);
    std::vector<std::uint8_t> defaults;
    for (const std::uint32_t type : {EmrSetWindowExtEx, EmrSetViewportExtEx})
        for (const std::uint32_t field : {type, 16u, 1u, 1u})
            for (int i = 0; i < 4; ++i)
                defaults.push_back(static_cast<std::uint8_t>(field >> (8 * i)));
    PutS32(bytes, EmfTotalBytesOffset,
           static_cast<std::int32_t>(file.Unsigned32(EmfTotalBytesOffset) + defaults.size()));
    PutS32(bytes, EmfRecordCountOffset, static_cast<std::int32_t>(file.Unsigned32(EmfRecordCountOffset) + 2));
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(headerSize), defaults.begin(), defaults.end());

    generatorOptions options{};
    options.nameSpace = nullptr; // plain "svg" elements, which is what Qt Svg reads
    options.svgDelimiter = true;
    char* written = nullptr;
    std::size_t writtenLength = 0;
    const int converted =
        emf2svg(reinterpret_cast<char*>(bytes.data()), bytes.size(), &written, &writtenLength, &options);
    const std::unique_ptr<char, TFreeDeleter> svg(written);
    if (converted != 1 || !svg || writtenLength > SvgSizeLimit)
        Refuse();
    picture.svg = WithoutZeroSizeText(WithoutRepeatedClipPaths(std::string_view(svg.get(), writtenLength)));
    return picture;
}

} // namespace

void TMetafile::LoadFromStream(TStream& stream) {
    std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    if (bytes.empty())
        Refuse();
    // The child sends the natural size, then the shown pixels.
    const std::optional<std::vector<std::uint8_t>> played = RunInChild(
        [&] {
            const TSvgPicture picture = enhanced_ ? PlayEmf(bytes) : PlayWmf(bytes);
            const QImage shown = RasteriseShown(picture, placement_);
            std::vector<std::uint8_t> result;
            for (const std::int32_t field : {picture.width, picture.height})
                for (int i = 0; i < 4; ++i)
                    result.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(field) >> (8 * i)));
            for (int y = 0; y < shown.height(); ++y)
                result.insert(result.end(), shown.constScanLine(y),
                              shown.constScanLine(y) + shown.width() * 4);
            return result;
        },
        PlayTimeLimit, PlayMemoryLimit);
    if (!played)
        Refuse();
    const TFields fields(*played);
    const std::int32_t width = fields.Signed32(0), height = fields.Signed32(4);
    if (width <= 0 || height <= 0)
        Refuse();
    const TBoxPlacement placed = PlaceInBox(width, height, placement_);
    const QRect window = placed.Window();
    QImage shown(window.size(), QImage::Format_ARGB32_Premultiplied);
    const std::size_t rowBytes = static_cast<std::size_t>(shown.width()) * 4;
    if (played->size() != 8 + rowBytes * static_cast<std::size_t>(shown.height()))
        Refuse();
    for (int y = 0; y < shown.height(); ++y)
        std::memcpy(shown.scanLine(y), played->data() + 8 + rowBytes * y, rowBytes);
    shown_ = std::move(shown);
    width_ = width;
    height_ = height;
    shownAt_ = placed.offset + window.topLeft();
}

void TMetafile::Draw(QPainter& painter, QPoint at) {
    DrawOver(painter, at + shownAt_, shown_);
}

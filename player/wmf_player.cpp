#include "wmf_player.h"

#include "svg_cleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <libwmf/api.h>
#include <libwmf/ipa.h>
#include <libwmf/macro.h>
#include <libwmf/svg.h>

namespace {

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

// The colours of what is being drawn, as the file gives them.
struct TDrawnColours {
    wmfRGB fill{}, stroke{};
};

// libwmf's SVG device functions, kept to be called from ours (below).
struct TSvgDevice {
    void (*pie)(wmfAPI*, wmfDrawArc_t*) = nullptr;
    void (*chord)(wmfAPI*, wmfDrawArc_t*) = nullptr;
    void (*arc)(wmfAPI*, wmfDrawArc_t*) = nullptr;
    void (*ellipse)(wmfAPI*, wmfDrawArc_t*) = nullptr;
    void (*line)(wmfAPI*, wmfDrawLine_t*) = nullptr;
    void (*polyLine)(wmfAPI*, wmfPolyLine_t*) = nullptr;
    void (*polygon)(wmfAPI*, wmfPolyLine_t*) = nullptr;
    void (*polyPolygon)(wmfAPI*, wmfPolyPoly_t*) = nullptr;
    void (*rectangle)(wmfAPI*, wmfDrawRectangle_t*) = nullptr;
    void (*pixel)(wmfAPI*, wmfDrawPixel_t*) = nullptr;
    void (*text)(wmfAPI*, wmfDrawText_t*) = nullptr;
};

// Where libwmf writes its SVG: capped, and with the text of TEXTOUT records made XML. libwmf writes
// a text's characters as they are in the file (ANSI, with "&" and "<" left raw) in one piece right
// after the tail of the <text> start tag, which nothing else it writes ends with.
// libwmf also writes every colour as the SVG colour name nearest to it; Windows draws the colour
// itself, so a named fill or stroke becomes the colour of what is being drawn.
struct TSvgOutput {
    std::string text;
    bool full = false;
    bool textNext = false;
    TDrawnColours colours;
    TSvgDevice device;

    static constexpr std::string_view TextStartTagTail = ")\"\n\t>";

    static int Put(char* chunk, void* context) {
        auto& self = *static_cast<TSvgOutput*>(context);
        const std::string_view piece(chunk);
        if (self.full)
            return EOF;
        if (self.textNext)
            self.AppendText(piece);
        else
            self.AppendExact(piece);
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

    // `piece` with the colour named after "fill:" or "stroke:" (libwmf writes each in one piece)
    // replaced by the exact one.
    void AppendExact(std::string_view piece) {
        for (const auto& [property, colour] : {std::pair{std::string_view("fill:"), colours.fill},
                                               std::pair{std::string_view("stroke:"), colours.stroke}}) {
            const std::size_t at = piece.find(property);
            if (at == std::string_view::npos || (at > 0 && piece[at - 1] != '"' && piece[at - 1] != ' '))
                continue;
            const std::size_t name = at + property.size();
            std::size_t end = name;
            while (end < piece.size() && piece[end] >= 'a' && piece[end] <= 'z')
                ++end;
            if (end == name || piece.substr(name, end - name) == "none")
                continue;
            char exact[8];
            std::snprintf(exact, sizeof exact, "#%02x%02x%02x", colour.r, colour.g, colour.b);
            text.append(piece.substr(0, name));
            text.append(exact);
            AppendExact(piece.substr(end));
            return;
        }
        text.append(piece);
    }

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

TSvgOutput& OutputOf(wmfAPI* api) {
    return *static_cast<TSvgOutput*>(WMF_SVG_GetData(api)->out->context);
}

// Before a shape is drawn: its exact colours; and a solid brush opaque. libwmf writes every fill at
// half opacity while the background mode is TRANSPARENT, standing in for a hatch's gaps; Windows
// draws a solid brush whole whatever that mode (and whatever the hatch field holds).
template <typename TDraw> void DrawShape(wmfAPI* api, TDraw* draw, void (*original)(wmfAPI*, TDraw*)) {
    TSvgOutput& output = OutputOf(api);
    wmfDC* dc = draw->dc;
    output.colours = {*WMF_BRUSH_COLOR(WMF_DC_BRUSH(dc)), *WMF_PEN_COLOR(WMF_DC_PEN(dc))};
    const U16 mode = dc->bgmode;
    if (WMF_BRUSH_STYLE(WMF_DC_BRUSH(dc)) == BS_SOLID)
        WMF_DC_SET_OPAQUE(dc);
    original(api, draw);
    dc->bgmode = mode;
}

void DrawPie(wmfAPI* api, wmfDrawArc_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.pie);
}
void DrawChord(wmfAPI* api, wmfDrawArc_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.chord);
}
void DrawArc(wmfAPI* api, wmfDrawArc_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.arc);
}
void DrawEllipse(wmfAPI* api, wmfDrawArc_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.ellipse);
}
void DrawLine(wmfAPI* api, wmfDrawLine_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.line);
}
void DrawPolyLine(wmfAPI* api, wmfPolyLine_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.polyLine);
}
void DrawPolygon(wmfAPI* api, wmfPolyLine_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.polygon);
}
void DrawPolyPolygon(wmfAPI* api, wmfPolyPoly_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.polyPolygon);
}
void DrawRectangle(wmfAPI* api, wmfDrawRectangle_t* draw) {
    DrawShape(api, draw, OutputOf(api).device.rectangle);
}
void DrawPixel(wmfAPI* api, wmfDrawPixel_t* draw) {
    TSvgOutput& output = OutputOf(api);
    output.colours.fill = draw->color;
    output.device.pixel(api, draw);
}
void DrawText(wmfAPI* api, wmfDrawText_t* draw) {
    TSvgOutput& output = OutputOf(api);
    output.colours.fill = *WMF_DC_TEXTCOLOR(draw->dc);
    output.device.text(api, draw);
}

// Our drawing functions in front of libwmf's SVG device's.
void InterceptDrawing(wmfAPI* api, TSvgDevice& device) {
    auto& functions = *static_cast<wmfFunctionReference*>(api->function_reference);
    device = {functions.draw_pie,     functions.draw_chord,       functions.draw_arc,
              functions.draw_ellipse, functions.draw_line,        functions.poly_line,
              functions.draw_polygon, functions.draw_polypolygon, functions.draw_rectangle,
              functions.draw_pixel,   functions.draw_text};
    functions.draw_pie = DrawPie;
    functions.draw_chord = DrawChord;
    functions.draw_arc = DrawArc;
    functions.draw_ellipse = DrawEllipse;
    functions.draw_line = DrawLine;
    functions.poly_line = DrawPolyLine;
    functions.draw_polygon = DrawPolygon;
    functions.draw_polypolygon = DrawPolyPolygon;
    functions.draw_rectangle = DrawRectangle;
    functions.draw_pixel = DrawPixel;
    functions.draw_text = DrawText;
}

} // namespace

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
    InterceptDrawing(api.get(), output.device);
    wmf_status_function(api.get(), &output, TSvgOutput::StopWhenFull);
    if (wmf_play(api.get(), 0, &drawn) != wmf_E_None || output.full)
        Refuse();
    picture.svg = WithoutZeroSizeText(QByteArray::fromStdString(output.text));
    return picture;
}

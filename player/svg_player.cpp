#include "svg_player.h"

#include "exceptions.h"
#include "messages.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

[[noreturn]] void Refuse() {
    throw EInvalidGraphic(Msg::InvalidSvg);
}

struct TUnref {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

void PutLittleEndian(std::vector<std::uint8_t>& to, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A side of the natural size: the root's own length when it has one, else the view box's.
int Side(gboolean has, const RsvgLength& length, gboolean hasViewBox, double viewBoxSide) {
    double pixels = has ? SvgLengthInPixels(length.length, length.unit) : 0;
    if (pixels <= 0 && hasViewBox)
        pixels = viewBoxSide;
    // Whole pixels, halves up, at least one; a side no box could show is no picture.
    if (!(pixels > 0) || pixels > 1e6)
        Refuse();
    return std::max(1, static_cast<int>(std::floor(pixels + 0.5)));
}

} // namespace

double SvgLengthInPixels(double value, int unit) {
    switch (unit) {
    case RSVG_UNIT_PX:
        return value;
    case RSVG_UNIT_IN:
        return value * 96;
    case RSVG_UNIT_CM:
        return value * 96 / 2.54;
    case RSVG_UNIT_MM:
        return value * 96 / 25.4;
    case RSVG_UNIT_PT:
        return value * 96 / 72;
    case RSVG_UNIT_PC:
        return value * 96 / 6;
    default:
        return 0;
    }
}

std::vector<std::uint8_t> PlaySvg(TPlacement placement, const TFraming* framing, bool whole,
                                  const std::vector<std::uint8_t>& bytes, TSize box) {
    if (bytes.empty())
        Refuse();
    // No base file: librsvg resolves no reference but data: URLs, so an external image, stylesheet
    // or entity never loads. Its XML parser keeps its own limits on entity expansion (the
    // "unlimited" flag is not set).
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, TUnref> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
    if (error)
        g_error_free(error);
    if (!handle)
        Refuse();
    rsvg_handle_set_dpi(handle.get(), 96);

    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewBox{};
    rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &width, &hasHeight, &height, &hasViewBox,
                                         &viewBox);
    const int naturalWidth = Side(hasWidth, width, hasViewBox, viewBox.width);
    const int naturalHeight = Side(hasHeight, height, hasViewBox, viewBox.height);

    const TPart part = PartToKeep(naturalWidth, naturalHeight, placement, framing, whole, box);
    const TRect window = part.window;
    std::unique_ptr<cairo_surface_t, TUnref> surface(cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, std::max(1, window.Width), std::max(1, window.Height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw EOutOfMemory();
    std::unique_ptr<cairo_t, TUnref> cr(cairo_create(surface.get()));
    // The whole document laid on the scaled picture's extent; the window cut from it.
    const RsvgRectangle viewport{-double(window.Left), -double(window.Top), double(part.scaled.Width),
                                 double(part.scaled.Height)};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
        if (error)
            g_error_free(error);
        Refuse();
    }
    cairo_surface_flush(surface.get());

    std::vector<std::uint8_t> reply;
    reply.reserve(8 + 4 * static_cast<std::size_t>(window.Width) * static_cast<std::size_t>(window.Height));
    PutLittleEndian(reply, static_cast<std::uint32_t>(naturalWidth));
    PutLittleEndian(reply, static_cast<std::uint32_t>(naturalHeight));
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < window.Height; ++y) {
        const auto* line =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < window.Width; ++x)
            PutLittleEndian(reply, line[x]); // cairo's ARGB32 is premultiplied 0xAARRGGBB, as the reply's
    }
    return reply;
}

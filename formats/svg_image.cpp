// The SVG kind; TSvgImage itself is the player's (played_picture.cpp).
#include "svg_image.h"
#include "picture_kind.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr std::string_view SvgExtensions[] = {"svg", "svgz"};
constexpr std::string_view SvgMimeTypes[] = {"image/svg+xml", "image/svg+xml-compressed"};

std::string_view SvgSignature(std::span<const std::uint8_t> head) {
    using namespace std::string_view_literals;
    if (HeadHas(head, 0, "\x1F\x8B"sv))
        return "svgz"; // gzip: of the kinds read, only SVGZ
    // SVG: markup whose first kilobytes open an svg element.
    std::size_t start = HeadHas(head, 0, "\xEF\xBB\xBF"sv) ? 3 : 0;
    while (start < head.size() && std::isspace(head[start]))
        ++start;
    if (start < head.size() && head[start] == '<') {
        const std::string_view text(reinterpret_cast<const char*>(head.data()),
                                    std::min<std::size_t>(head.size(), 4096));
        if (text.find("<svg") != std::string_view::npos)
            return "svg";
    }
    return {};
}

} // namespace

extern constinit const TPictureKind SvgKind = {
    .name = "SVG",
    .description = "SVG",
    .openFilter = "SVG|*.svg;*.svgz",
    .extensions = SvgExtensions,
    .mimeTypes = SvgMimeTypes,
    .signature = SvgSignature,
    .create = MakeGraphic<TSvgImage>,
    .played = true,
};

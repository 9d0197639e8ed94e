#include "svg_cleanup.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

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

} // namespace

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

/*
 * Loads a picture by choosing a graphic class from the file name's extension, looked up in a
 * table. A name that matches no row raises EInvalidGraphic before the file is opened.
 */
#include "picture.h"

#include "exceptions.h"
#include "file_io.h"
#include "messages.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace {

struct PictureKind {
    std::string_view extension;
    std::unique_ptr<TGraphic> (*create)();
};

// One row per picture kind.
constexpr std::array<PictureKind, 0> PictureKinds{};

} // namespace

std::string PictureExtension(std::string_view fileName) {
    const auto dot = fileName.find_last_of('.');
    // A dot inside a folder name starts no extension: "a.b/c" gives an empty string, while
    // "x.TAR.GZ" gives "gz".
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return {};
    std::string ext(fileName.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

void TPicture::LoadFromFile(const std::string& fileName) {
    const std::string ext = PictureExtension(fileName);
    const auto kind = std::find_if(std::begin(PictureKinds), std::end(PictureKinds),
                                   [&](const PictureKind& k) { return k.extension == ext; });
    if (kind == std::end(PictureKinds))
        throw EInvalidGraphic(FormatMessage(Msg::UnknownExtensionFmt, ext));
    TFileStream stream(fileName);
    // The new graphic is filled before it replaces graphic_, so a load that throws leaves the old
    // picture in place and OnChange uncalled.
    auto graphic = kind->create();
    graphic->LoadFromStream(stream);
    graphic_ = std::move(graphic);
    if (OnChange)
        OnChange();
}

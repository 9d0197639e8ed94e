#pragma once

#include "file_io.h"
#include "graphic.h"
#include "photo_orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// One picture kind, declared once beside its reader: every list of kinds the program shows or ships
// (the Open dialog, --help, the manual page, the launcher, the page) is made from these or checked
// against them.
struct TPictureKind {
    // As the window's help names it: "BMP", "JPEG".
    std::string_view name;
    // The word prose uses for it (README, the package's description): "Windows bitmap", "icon".
    std::string_view description;
    // Its own entry in the Open dialog, "TEXT|*.ext;...", or empty: only under "All pictures".
    std::string_view openFilter;
    // The extensions it is read by, in the table's order.
    std::span<const std::string_view> extensions;
    // As the launcher announces them (MimeType=).
    std::span<const std::string_view> mimeTypes;
    // The extension the first bytes of a file show it by, or empty when they are not of this kind.
    std::string_view (*signature)(std::span<const std::uint8_t> head);
    std::unique_ptr<TGraphic> (*create)();
    // Played by the player program, which a browser cannot start.
    bool played = false;
    // Reads how the picture is to be turned upright (JPEG's EXIF block); null for kinds without one.
    TPhotoOrientation (*orientation)(TStream& stream) = nullptr;
};

template <typename T> std::unique_ptr<TGraphic> MakeGraphic() {
    return std::make_unique<T>();
}

// Whether `head` holds `bytes` at `offset`: for the kinds' signatures.
inline bool HeadHas(std::span<const std::uint8_t> head, std::size_t offset, std::string_view bytes) {
    return head.size() >= offset + bytes.size() &&
           std::equal(bytes.begin(), bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

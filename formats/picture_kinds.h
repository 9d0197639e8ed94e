#pragma once

#include "picture_kind.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The kinds table: bmp, jpg/jpeg, ico, wmf, emf, png, gif, webp, tif/tiff, svg/svgz, then any kind
// added with AddPictureKind.
std::span<const TPictureKind* const> PictureKinds();
// The kind read by `extension` (lower case, no dot), or null.
const TPictureKind* PictureKindOf(std::string_view extension);
// Appends a kind to the table; for a kind that lives outside this folder (the tests' fake one).
void AddPictureKind(const TPictureKind& kind);

// The extensions pictures are read by, in the kinds table's order.
std::vector<std::string_view> PictureExtensions();
// The kind a picture's first bytes show, as the extension the kinds table reads it by; empty when
// they show none. For a picture that comes with no name to go by: standard input.
std::string PictureKindOfBytes(std::span<const std::uint8_t> head);

/*
 * Keeps one ordered list of pointers to the picture kinds and answers lookups by extension or by
 * first bytes from it. Every query walks the same list through PictureKinds, so a kind appended at
 * run time is found by all of them.
 */
#include "picture_kinds.h"

#include <algorithm>

// Declared beside each reader.
extern const TPictureKind BitmapKind, JpegKind, IconKind, WmfKind, EmfKind, PngKind, GifKind, WebpKind,
    TiffKind, SvgKind;

namespace {

// Built on the first call, so even an addition made during static initialisation finds the list
// filled.
std::vector<const TPictureKind*>& Table() {
    static std::vector<const TPictureKind*> table = {&BitmapKind, &JpegKind, &IconKind, &WmfKind,  &EmfKind,
                                                     &PngKind,    &GifKind,  &WebpKind, &TiffKind, &SvgKind};
    return table;
}

} // namespace

std::span<const TPictureKind* const> PictureKinds() {
    return Table();
}

// The match is exact, and the first kind wins: an added kind cannot take over an extension already
// listed.
const TPictureKind* PictureKindOf(std::string_view extension) {
    for (const TPictureKind* kind : PictureKinds())
        if (std::find(kind->extensions.begin(), kind->extensions.end(), extension) != kind->extensions.end())
            return kind;
    return nullptr;
}

// Only the address is kept, so the kind must outlive the table. Growing may move the storage,
// which invalidates spans handed out earlier.
void AddPictureKind(const TPictureKind& kind) {
    Table().push_back(&kind);
}

std::vector<std::string_view> PictureExtensions() {
    std::vector<std::string_view> extensions;
    for (const TPictureKind* kind : PictureKinds())
        extensions.insert(extensions.end(), kind->extensions.begin(), kind->extensions.end());
    return extensions;
}

std::string PictureKindOfBytes(std::span<const std::uint8_t> head) {
    // No two kinds' signatures claim the same bytes (a test holds them to it), so the table's order
    // decides nothing here.
    for (const TPictureKind* kind : PictureKinds())
        if (const std::string_view extension = kind->signature ? kind->signature(head) : std::string_view();
            !extension.empty())
            return std::string(extension);
    return {};
}

// The metafile kinds; TMetafile itself is the player's (played_picture.cpp).
#include "metafile.h"
#include "picture_kind.h"

namespace {

// The signatures below answer with a word from these lists, because that word is then used to look
// the kind up by extension.
constexpr std::string_view WmfExtensions[] = {"wmf"};
constexpr std::string_view WmfMimeTypes[] = {"image/wmf"};
constexpr std::string_view EmfExtensions[] = {"emf"};
constexpr std::string_view EmfMimeTypes[] = {"image/emf"};

} // namespace

// A namespace-scope const is internal by default, so extern is what lets the kinds table link to
// it by name.
extern constinit const TPictureKind WmfKind = {
    .name = "WMF",
    .description = "metafile",
    .openFilter = "",
    .extensions = WmfExtensions,
    .mimeTypes = WmfMimeTypes,
    // A placeable metafile, or a plain one: memory or disk type, a header of nine words.
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        using namespace std::string_view_literals;
        // The sv suffix keeps the embedded zeros; as a plain C string the second pattern would end
        // after its first byte and match far too many files.
        return HeadHas(head, 0, "\xD7\xCD\xC6\x9A"sv) || HeadHas(head, 0, "\1\0\x09\0"sv) ||
                       HeadHas(head, 0, "\2\0\x09\0"sv)
                   ? "wmf"
                   : "";
    },
    .create = [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>(false)); },
    .played = true,
};

extern constinit const TPictureKind EmfKind = {
    .name = "EMF",
    .description = "metafile",
    .openFilter = "",
    .extensions = EmfExtensions,
    .mimeTypes = EmfMimeTypes,
    .signature = [](std::span<const std::uint8_t> head) -> std::string_view {
        using namespace std::string_view_literals;
        // Both checks must hold, so a head shorter than 44 bytes is never taken for an EMF.
        return HeadHas(head, 0, "\1\0\0\0"sv) && HeadHas(head, 40, " EMF"sv) ? "emf" : "";
    },
    .create = [] { return std::unique_ptr<TGraphic>(std::make_unique<TMetafile>(true)); },
    .played = true,
};

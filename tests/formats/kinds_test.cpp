/*
 * Checks the table of picture kinds from several sides: its order, the lookup by extension, the
 * signatures, the flags of single kinds and the lists kept by hand elsewhere. The tests share no
 * state and walk the table afresh, so they can run in any order. The signature test feeds short
 * file heads to every kind, while the last test reads files of the source tree at run time.
 */
#include "kinds_drift.h"
#include "picture_kinds.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::string_view_literals;

// The length comes from the view, so zero bytes inside a head are kept.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace

TEST(PictureKinds, AreTheTableInItsOrder) {
    std::vector<std::string_view> names;
    for (const TPictureKind* kind : PictureKinds())
        names.push_back(kind->name);
    EXPECT_EQ(names, (std::vector<std::string_view>{"BMP", "JPEG", "ICO", "WMF", "EMF", "PNG", "GIF", "WebP",
                                                    "TIFF", "SVG"}));
    EXPECT_EQ(PictureExtensions(),
              (std::vector<std::string_view>{"bmp", "jpg", "jpeg", "ico", "wmf", "emf", "png", "gif", "webp",
                                             "tif", "tiff", "svg", "svgz"}));
    // Compares pointers: both extensions must lead to the same entry, not to equal copies.
    EXPECT_EQ(PictureKindOf("jpeg"), PictureKindOf("jpg"));
    EXPECT_EQ(PictureKindOf("svgz")->name, "SVG");
    // The lookup is case-sensitive, and an unknown extension gives null.
    EXPECT_EQ(PictureKindOf("JPG"), nullptr);
    EXPECT_EQ(PictureKindOf(""), nullptr);
}

TEST(PictureKinds, EachExtensionAndMimeTypeBelongsToOneKind) {
    // The sets span all kinds, so a repeat fails whether it is within one kind or across two.
    std::set<std::string_view> extensions, mimeTypes;
    for (const TPictureKind* kind : PictureKinds()) {
        EXPECT_FALSE(kind->extensions.empty()) << kind->name;
        EXPECT_FALSE(kind->mimeTypes.empty()) << kind->name;
        for (const std::string_view extension : kind->extensions)
            EXPECT_TRUE(extensions.insert(extension).second) << extension;
        for (const std::string_view mime : kind->mimeTypes)
            EXPECT_TRUE(mimeTypes.insert(mime).second) << mime;
    }
}

// The table's order is the order the signatures are tried in: it decides nothing only while no bytes
// are claimed by two kinds.
TEST(PictureKinds, NoBytesShowTwoKinds) {
    // Just long enough for the mark at offset 40: bytes 40 to 43 hold " EMF". The string must
    // outlive heads, which only views it.
    std::string emf(44, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    // The sv suffix keeps embedded zeros: without it a head starting with \0 would become an empty
    // view.
    const std::string_view heads[] = {
        "BM\x36\0\0\0"sv,
        "\xFF\xD8\xFF\xE0"sv,
        "\0\0\1\0\1\0"sv,
        "\0\0\2\0\1\0"sv,
        "\xD7\xCD\xC6\x9A\0\0"sv,
        "\1\0\x09\0\0\3"sv,
        "\2\0\x09\0\0\3"sv,
        emf,
        "\x89PNG\r\n\x1a\n"sv,
        "GIF87a"sv,
        "GIF89a"sv,
        "RIFF\0\0\0\0WEBP"sv,
        "II*\0"sv,
        "MM\0*"sv,
        "II+\0"sv,
        "MM\0+"sv,
        "\x1F\x8B\x08"sv,
        " <svg/>"sv,
        "\xEF\xBB\xBF<svg/>"sv,
    };
    for (const std::string_view head : heads) {
        const auto bytes = Bytes(head);
        std::vector<std::string_view> claims;
        for (const TPictureKind* kind : PictureKinds())
            if (!kind->signature(bytes).empty())
                claims.push_back(kind->name);
        // Exactly one, so a head that no kind recognises fails too.
        EXPECT_EQ(claims.size(), 1u) << testing::PrintToString(claims);
    }
}

TEST(PictureKinds, OnlyTheMetafilesAndSvgArePlayed) {
    std::vector<std::string_view> played;
    for (const TPictureKind* kind : PictureKinds())
        if (kind->played)
            played.push_back(kind->name);
    EXPECT_EQ(played, (std::vector<std::string_view>{"WMF", "EMF", "SVG"}));
    EXPECT_EQ(PictureKindOf("jpg")->orientation != nullptr, true);
    EXPECT_EQ(PictureKindOf("png")->orientation, nullptr);
}

// The launcher, the README and the package's description list the kinds by hand: each must name
// every kind of the table.
TEST(PictureKinds, EveryListOfKindsAgreesWithTheTable) {
    // Also covers the two paste lists, where a played kind may be absent; the launcher's list must
    // match in order as well.
    const std::vector<std::string> drift = KindsDrift(SOURCE_DIR);
    EXPECT_TRUE(drift.empty()) << testing::PrintToString(drift);
}

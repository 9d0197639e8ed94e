// A kind added to the kinds table and nowhere else: the Open dialog and --help take it up, and the
// check of the lists kept by hand names each one that lacks it.
#include "form_fixture.h"
#include "help_texts.h"
#include "kinds_drift.h"
#include "picture_kinds.h"

#include <gtest/gtest.h>

namespace {

// The least a kind needs to be created: always empty, 0 x 0, and loading or drawing does nothing.
// The tests below look only at names and lists and never open a .fake file.
class TFakeGraphic final : public TGraphic {
public:
    void LoadFromStream(TStream&) override {}
    bool Empty() const override { return true; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void Draw(TRgbImage&, TPoint) override {}
};

constexpr std::string_view FakeExtensions[] = {"fake"};
constexpr std::string_view FakeMimeTypes[] = {"image/x-fake"};
// constinit makes the compiler reject an initialiser that would need to run at start-up, so the
// entry is complete before Registered, which does run then, passes it on.
constinit const TPictureKind FakeKind = {
    .name = "Fake",
    .description = "fake picture",
    .openFilter = "Fake|*.fake",
    .extensions = FakeExtensions,
    .mimeTypes = FakeMimeTypes,
    .signature = nullptr,
    .create = MakeGraphic<TFakeGraphic>,
};
// Before any window is made.
const bool Registered = (AddPictureKind(FakeKind), true);

using FakeKindWindow = FormFixture;

} // namespace

TEST_F(FakeKindWindow, HasItsOwnOpenFilterAndIsAmongAllPictures) {
    ASSERT_TRUE(Registered);
    // The new kind comes after the built-in ones, both as a filter of its own and at the end of
    // All pictures, which stays last.
    EXPECT_EQ(
        form->OpenDialog1->Dialog().nameFilters(),
        QStringList({"BMP (*.bmp)", "JPG (*.jpg)", "PNG (*.png)", "GIF (*.gif)", "WebP (*.webp)",
                     "TIFF (*.tif *.tiff)", "SVG (*.svg *.svgz)", "Fake (*.fake)",
                     "All pictures (*.bmp *.jpg *.jpeg *.ico *.wmf *.emf *.png *.gif *.webp *.tif *.tiff "
                     "*.svg *.svgz *.fake)"}));
}

TEST(FakeKind, IsListedByHelp) {
    // The table holds extensions without a dot; the list adds it.
    EXPECT_EQ(KindsRead(),
              ".bmp, .jpg, .jpeg, .ico, .wmf, .emf, .png, .gif, .webp, .tif, .tiff, .svg, .svgz, .fake");
    EXPECT_NE(Plain(HelpText("convert")).find("reads .bmp, .jpg,"), std::string::npos);
    // The full stop after .fake shows that the sentence ends with the added kind.
    EXPECT_NE(Plain(HelpText("convert")).find(".svg, .svgz, .fake."), std::string::npos)
        << HelpText("convert");
    EXPECT_NE(Plain(HelpText("")).find(".svgz, .fake) into"), std::string::npos) << HelpText("");
}

TEST(FakeKind, IsMissedByEveryListKeptByHand) {
    const std::vector<std::string> drift = KindsDrift(SOURCE_DIR);
    // Exactly five, so no built-in kind is reported as missing from any list. ASSERT, because the
    // lines below index all five entries.
    ASSERT_EQ(drift.size(), 5u) << testing::PrintToString(drift);
    EXPECT_NE(drift[0].find("app/ovrix-logo-converter.desktop"), std::string::npos) << drift[0];
    // The expected desktop entry puts the new type straight after the last built-in one.
    EXPECT_NE(drift[0].find("image/svg+xml-compressed;image/x-fake;"), std::string::npos) << drift[0];
    // Texts meant for readers are checked for the kind's description, the two lists for pasting
    // for its MIME type.
    EXPECT_EQ(drift[1], "README.md: the opening paragraph does not name fake picture");
    EXPECT_EQ(drift[2], "packaging/package.cmake: OVRIX_DESCRIPTION does not name fake picture");
    EXPECT_EQ(drift[3], "ui/Unit1.cpp: PastedKinds[] lacks image/x-fake");
    EXPECT_EQ(drift[4], "web/page.js: PastedExtensions lacks image/x-fake");
}

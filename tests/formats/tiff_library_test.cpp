// libtiff is loaded when the first TIFF is read. Built with the name of a library no system has, a
// TIFF is refused in words that say why, the picture shown stays, and other kinds still load.
#include "bmp_writer.h"
#include "exceptions.h"
#include "messages.h"
#include "picture.h"
#include "temp_dir.h"
#include "tiff_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TiffLibrary, MissingLibraryIsNamedAndTiffsAreRefused) {
    const char* why = nullptr;
    EXPECT_EQ(TiffLibrary(&why), nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_NE(std::string(why).find(OVRIX_TIFF_SONAME), std::string::npos) << why;

    TempDir dir;
    QImage red(1, 1, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    WriteAll(dir / "red.bmp", Bmp24(red));
    // A little-endian TIFF header: the library is looked for before anything is read.
    WriteAll(dir / "x.tif", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0});
    TPicture picture;
    picture.LoadFromFile(dir / "red.bmp");
    try {
        picture.LoadFromFile(dir / "x.tif");
        ADD_FAILURE() << "a TIFF loaded without libtiff";
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(std::string(e.what()), std::string(Msg::TiffLibraryMissing) + why);
    }
    EXPECT_EQ(picture.Graphic()->Width(), 1);
}

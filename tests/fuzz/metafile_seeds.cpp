// Writes the seed inputs of the icon, WMF and EMF fuzz targets into <dir>/icon, <dir>/wmf and <dir>/emf,
// built from the same fixtures the reader tests use: among them one file for each way a metafile or
// icon used to be drawn otherwise than Windows draws it, also handy to load into the window.
#include "metafile_fixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

void Write(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteIcon(const std::filesystem::path& path, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawEllipse(2, 2, size - 4, size - 4);
    painter.end();
    std::filesystem::create_directories(path.parent_path());
    image.save(QString::fromStdString(path.string()), "ICO");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: metafile_seeds DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::filesystem::path dir = argv[1];
    WriteIcon(dir / "icon/16.ico", 16);
    WriteIcon(dir / "icon/32.ico", 32);
    Write(dir / "wmf/rectangle.wmf",
          Wmf(WmfPlaceable(0, 0, 100, 50, 96), WmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40)));
    auto records = WmfFilledRectangle(ColorRef(0, 0, 255), 0, 0, 30, 30);
    records.push_back(WmfTextOut(5, 5, "Logo"));
    Write(dir / "wmf/text.wmf", Wmf(WmfPlaceable(0, 0, 1500, 750, 1440), records));
    EmfHeader header;
    header.bounds = {0, 0, 99, 49};
    header.frame = {0, 0, 2540, 1270};
    Write(dir / "emf/rectangle.emf", Emf(header, EmfFilledRectangle(ColorRef(255, 0, 0), 10, 10, 60, 40)));

    // A WMF whose window is twenty times finer than its frame; one that sets MM_ANISOTROPIC itself.
    std::vector<Bytes> finer = {WmfSetWindowOrg(0, 0), WmfSetWindowExt(2000, 1000)};
    for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), 200, 200, 1200, 800))
        finer.push_back(r);
    Write(dir / "wmf/finer_window.wmf", Wmf(WmfPlaceable(0, 0, 100, 50, 96), finer));
    std::vector<Bytes> anisotropic = {WmfSetWindowOrg(0, 0), WmfSetWindowExt(1369, 1369),
                                      WmfSetMapMode(MmAnisotropic)};
    for (Bytes& r : WmfFilledRectangle(ColorRef(255, 0, 0), 100, 100, 600, 600))
        anisotropic.push_back(r);
    Write(dir / "wmf/anisotropic.wmf", Wmf(WmfPlaceable(0, 0, 1369, 1369, 1200), anisotropic));
    Write(dir / "wmf/equation.wmf", WmfEquation(6));
    // Valid, but long edges far outside the box ran into the play limit.
    Write(dir / "wmf/long_edges.wmf", WmfLongEdges());
    // An EMF diagram in a 1 x 1 window with no viewport.
    Write(dir / "emf/unit_window.emf", EmfDiagram(12, 3));
    // A 32-bit icon whose alpha is all zero, its left half masked; an 8-bit one whose masked left half
    // is white (inverted); a 16 x 16 one whose directory says 16 x 32.
    const auto leftHalf = [](int x, int) { return x < 16; };
    Write(dir / "icon/zero_alpha.ico",
          BitmapIcon(
              32, 32, [](int x, int) { return x < 16 ? 0x00000000u : 0x000000FFu; }, leftHalf));
    Write(dir / "icon/inverted.ico", BitmapIcon(32, 8, [](int x, int) { return x < 16 ? 1u : 2u; }, leftHalf,
                                                {0x000000, 0xFFFFFF, 0xFF0000}));
    Write(dir / "icon/mismatched_directory.ico",
          BitmapIcon(
              16, 24, [](int, int) { return 0x0000FFu; }, [](int, int) { return false; }, {}, 16, 32));
    return 0;
}

// Writes the seed inputs of the icon, WMF and EMF fuzz targets into <dir>/icon, <dir>/wmf and <dir>/emf,
// built from the same fixtures the reader tests use.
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
    return 0;
}

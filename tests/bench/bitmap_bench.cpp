/*
 * Times loading an uncompressed bitmap from disk through to a QImage, once for a large picture and
 * once for a small one. The picture is written into a temporary directory before timing starts.
 * Each iteration then makes a new stream and a new bitmap, so the figure includes opening the
 * file.
 */
#include "bitmap.h"
#include "file_io.h"
#include "qt_bridge.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

void Put32(std::vector<char>& b, std::size_t at, std::uint32_t v) {
    // Low byte first whatever the host's byte order, as the bitmap format wants.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>(v >> (8 * i));
}

// A 24-bit bottom-up bitmap file with a pattern in every pixel, written in row-sized pieces.
void WriteBitmap(const std::string& name, int width, int height) {
    std::vector<char> header(54, 0);
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16. The
    // padding stays zero because the pattern stops at width * 3.
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, 54 + stride * static_cast<std::uint32_t>(height));
    Put32(header, 10, 54);
    Put32(header, 14, 40);
    Put32(header, 18, static_cast<std::uint32_t>(width));
    Put32(header, 22, static_cast<std::uint32_t>(height));
    header[26] = 1;
    header[28] = 24;
    std::ofstream out(name, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> row(stride, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width * 3; ++x)
            row[x] = static_cast<char>(x * 7 + y * 13);
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

void LoadFromDisk(benchmark::State& state, int width, int height) {
    TempDir dir;
    const std::string name = dir / "picture.bmp";
    WriteBitmap(name, width, height);
    for (auto _ : state) {
        TFileStream stream(name);
        TBitmap bitmap;
        bitmap.LoadFromStream(stream);
        benchmark::DoNotOptimize(ToQImage(bitmap.Shown()).constBits());
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(name)) / 1e6;
}

void BM_Load6000x4000(benchmark::State& state) {
    LoadFromDisk(state, 6000, 4000);
}
void BM_Load176x132(benchmark::State& state) {
    LoadFromDisk(state, 176, 132);
}
BENCHMARK(BM_Load6000x4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Load176x132)->Unit(benchmark::kMicrosecond);

} // namespace

/*
 * Compares loading and decoding a large photo through TJPEGImage with decoding all of it through
 * libjpeg directly. Both take the same JPEG from memory, made on first use and before timing, so
 * neither disk nor compression counts. Each also reports its decoded size, to set memory beside
 * time.
 */
#include "file_io.h"
#include "jpeg_image.h"
#include "qt_bridge.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int PhotoWidth = 6000, PhotoHeight = 4000;

// A 6000 x 4000 baseline 4:2:0 JPEG of smooth colour with grain, as a camera would write it; made
// once with the library's own compressor.
const std::vector<std::uint8_t>& Photo() {
    static const std::vector<std::uint8_t> photo = [] {
        jpeg_compress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // With a null buffer the library allocates the output itself. The pointer and size are
        // final only after jpeg_finish_compress, and the caller must free the buffer, which is why
        // it is copied and released below.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = PhotoWidth;
        info.image_height = PhotoHeight;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space and reset the quality, so this call stands
        // between the two.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(PhotoWidth * 3);
        std::uint32_t grain = 12345;
        for (int y = 0; y < PhotoHeight; ++y) {
            for (int x = 0; x < PhotoWidth; ++x) {
                grain = grain * 1664525u + 1013904223u;
                // The top four bits give 0 to 15, shifted to -8 to 7. The fixed seed gives the
                // same grain on each run.
                const int noise = static_cast<int>(grain >> 28) - 8;
                // The clamp matters at the edges: the last column's 254 plus 7 would be 261, which
                // does not fit a sample.
                row[x * 3 + 0] = static_cast<JSAMPLE>(std::clamp(x * 255 / PhotoWidth + noise, 0, 255));
                row[x * 3 + 1] = static_cast<JSAMPLE>(std::clamp(y * 255 / PhotoHeight + noise, 0, 255));
                row[x * 3 + 2] = static_cast<JSAMPLE>(std::clamp(((x + y) / 16) % 256 + noise, 0, 255));
            }
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<std::uint8_t> bytes(buffer, buffer + size);
        std::free(buffer);
        return bytes;
    }();
    return photo;
}

// What the box needs: load, then the first paint's decode.
void BM_LoadAndDecodeVisibleArea(benchmark::State& state) {
    const auto& photo = Photo();
    std::size_t decodedBytes = 0;
    for (auto _ : state) {
        TMemoryStream stream(photo);
        TJPEGImage image;
        image.LoadFromStream(stream);
        image.Decode();
        decodedBytes = static_cast<std::size_t>(ToQImage(image.Shown()).sizeInBytes());
        benchmark::DoNotOptimize(ToQImage(image.Shown()).constBits());
    }
    state.counters["decoded_bytes"] = static_cast<double>(decodedBytes);
}
BENCHMARK(BM_LoadAndDecodeVisibleArea)->Unit(benchmark::kMillisecond);

// The whole picture with the same settings, for comparison.
void BM_DecodeWholePicture(benchmark::State& state) {
    const auto& photo = Photo();
    // Kept outside the loop so that later iterations reuse the memory.
    std::vector<JSAMPLE> pixels;
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, photo.data(), photo.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header sets the decoder's defaults, so these choices must follow it and come
        // before decompression starts.
        info.dct_method = JDCT_FLOAT;
        info.do_fancy_upsampling = TRUE;
        info.do_block_smoothing = TRUE;
        jpeg_start_decompress(&info);
        // The output size is known once decompression has started: 18000 bytes a row here,
        // 72,000,000 in all.
        const std::size_t stride = std::size_t{info.output_width} * info.output_components;
        pixels.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            // The library advances output_scanline as it delivers rows, so each row lands in its
            // own place.
            JSAMPROW rows[] = {pixels.data() + stride * info.output_scanline};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["decoded_bytes"] = static_cast<double>(pixels.size());
}
BENCHMARK(BM_DecodeWholePicture)->Unit(benchmark::kMillisecond);

} // namespace

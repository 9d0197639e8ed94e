// Fitting a large photo and a large bitmap into the box, beside decoding the whole photo with the
// same settings. The files come from scripts/bench-fit (OVRIX_FIT_JPEG, OVRIX_FIT_BMP).
#include "graphic.h"
#include "picture.h"
#include "qt_bridge.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

const char* FileFrom(const char* variable, benchmark::State& state) {
    const char* name = std::getenv(variable);
    if (!name || !std::ifstream(name))
        state.SkipWithError(
            (std::string(variable) + " must name a picture (scripts/bench-fit makes them)").c_str());
    return name;
}

// Load streamed from the file as the command line does, then what the box shows.
void Place(benchmark::State& state, const char* variable, TPlacement placement) {
    const char* name = FileFrom(variable, state);
    for (auto _ : state) {
        if (!name)
            break;
        TPicture picture;
        picture.SetPlacement(placement);
        picture.LoadFromFile(name);
        benchmark::DoNotOptimize(RenderShown(*picture.Graphic(), QColor::fromRgb(ClBtnFace)));
    }
}

void BM_FitJpeg(benchmark::State& state) {
    Place(state, "OVRIX_FIT_JPEG", TPlacement::Fit);
}
void BM_FillJpeg(benchmark::State& state) {
    Place(state, "OVRIX_FIT_JPEG", TPlacement::Fill);
}
void BM_FitBitmap(benchmark::State& state) {
    Place(state, "OVRIX_FIT_BMP", TPlacement::Fit);
}
void BM_FillBitmap(benchmark::State& state) {
    Place(state, "OVRIX_FIT_BMP", TPlacement::Fill);
}

// The whole photo at full size with the reader's settings: what fitting without DCT scaling costs.
void BM_DecodeWholeJpegFloat(benchmark::State& state) {
    const char* name = FileFrom("OVRIX_FIT_JPEG", state);
    std::vector<unsigned char> data;
    if (name) {
        std::ifstream in(name, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (auto _ : state) {
        if (!name)
            break;
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
        jpeg_read_header(&info, TRUE);
        info.dct_method = JDCT_FLOAT;
        jpeg_start_decompress(&info);
        std::vector<JSAMPLE> row(info.output_width * info.output_components);
        JSAMPROW rows[] = {row.data()};
        while (info.output_scanline < info.output_height)
            jpeg_read_scanlines(&info, rows, 1);
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(row.data());
    }
}

} // namespace

BENCHMARK(BM_FitJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeWholeJpegFloat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillBitmap)->Unit(benchmark::kMillisecond);

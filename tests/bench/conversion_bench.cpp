#include "logo.h"
#include "name_prompt.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A window-sized surface held in memory, as the form's own surface holds its rendered client area.
class MemorySurface : public PixelSurface {
public:
    MemorySurface() : pixels_(Width * Height) {
        for (int i = 0; i < Width * Height; ++i)
            pixels_[i] = static_cast<ColorValue>(i * 2654435761u) & 0xFFFFFF;
    }
    ColorValue ReadPixel(int x, int y) override { return pixels_[y * Width + x]; }
    void PaintPixel(int x, int y, ColorValue colour) override { pixels_[y * Width + x] = colour; }

private:
    static constexpr int Width = 194, Height = 327;
    std::vector<ColorValue> pixels_;
};

void BM_ConvertAndSave(benchmark::State& state) {
    TempDir dir;
    MemorySurface surface;
    TNamePrompt prompt(dir / "logo.dat");
    for (auto _ : state)
        ConvertAndSave(surface, prompt);
}
BENCHMARK(BM_ConvertAndSave)->Unit(benchmark::kMicrosecond);

void BM_SampleAndPreviewOnly(benchmark::State& state) {
    MemorySurface surface;
    for (auto _ : state) {
        SampleLogo(surface);
        PaintPreview(surface);
    }
}
BENCHMARK(BM_SampleAndPreviewOnly)->Unit(benchmark::kMicrosecond);

} // namespace

/*
 * Times converting a window's surface into a saved logo, the sampling and preview alone, and the
 * packing and unpacking of device pixels. The first two read and paint a surface held in memory,
 * so no window is needed. The packing pair share one argument list and the same noise codes on the
 * largest square device, which makes their rates comparable.
 */
#include "device.h"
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
        // The unsigned product wraps, and the mask keeps its low 24 bits as a colour: pixel 1
        // becomes 0x3779B1.
        for (int i = 0; i < Width * Height; ++i)
            pixels_[i] = static_cast<ColorValue>(i * 2654435761u) & 0xFFFFFF;
    }
    ColorValue ReadPixel(int x, int y) override { return pixels_[y * Width + x]; }
    // Painting lands in the array that ReadPixel serves, so what one iteration paints is still
    // there for the next.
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

// The largest device, packed and unpacked: argument 0 the pixel format, argument 1 pages (mono only).
TDevice LargestDevice(const benchmark::State& state) {
    TDevice device;
    device.width = device.height = DeviceMaxSide;
    device.pixel = static_cast<TPixelFormat>(state.range(0));
    device.scan = state.range(1) ? TScan::Pages : TScan::Rows;
    device.fileSize.reset();
    return device;
}

std::vector<DeviceCode> NoiseCodes(const TDevice& device) {
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
    // The device decides only how many codes there are; their values follow from the index, so
    // each run packs the same data.
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<DeviceCode>(i * 2654435761u) >> 8;
    return codes;
}

void PackingArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"format", "pages"});
    for (TPixelFormat f : {TPixelFormat::Rgb332, TPixelFormat::Rgb565, TPixelFormat::Rgb444,
                           TPixelFormat::Rgb888, TPixelFormat::Gray4, TPixelFormat::Mono})
        b->Args({static_cast<int>(f), 0});
    // Pages are tried with mono alone, which makes seven cases for each benchmark that applies
    // this list.
    b->Args({static_cast<int>(TPixelFormat::Mono), 1});
    b->Unit(benchmark::kMillisecond);
}

void BM_PackDeviceCodes(benchmark::State& state) {
    const TDevice device = LargestDevice(state);
    const std::vector<DeviceCode> codes = NoiseCodes(device);
    std::vector<std::uint8_t> out(device.DataSize());
    for (auto _ : state) {
        PackDeviceCodes(device, codes, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * device.PixelCount());
}
BENCHMARK(BM_PackDeviceCodes)->Apply(PackingArgs);

void BM_UnpackDeviceCodes(benchmark::State& state) {
    const TDevice device = LargestDevice(state);
    std::vector<std::uint8_t> bytes(device.DataSize());
    // Packed once before timing, so the loop unpacks bytes laid out by the matching packer.
    PackDeviceCodes(device, NoiseCodes(device), bytes);
    std::vector<DeviceCode> codes(static_cast<std::size_t>(device.PixelCount()));
    for (auto _ : state) {
        UnpackDeviceCodes(device, bytes, codes);
        benchmark::DoNotOptimize(codes.data());
    }
    // Items are pixels, not bytes, so formats of different depths can be compared by rate.
    state.SetItemsProcessed(state.iterations() * device.PixelCount());
}
BENCHMARK(BM_UnpackDeviceCodes)->Apply(PackingArgs);

} // namespace

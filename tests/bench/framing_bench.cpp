// One re-composition of the box for a moved picture: what a drag costs per repaint once the turned,
// placed picture is kept (a 6000 x 4000 photo fitted, turned a quarter).
#include "framing.h"
#include "jpeg_image.h"
#include "logo.h"

#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<const std::vector<std::uint8_t>> Photo() {
    QImage image(6000, 4000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The divisors keep each channel within a byte: the last column, the last row and the far
        // corner each give 249.
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x / 24, y / 16, (x + y) / 40);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

void RecomposeMovedPicture(benchmark::State& state) {
    // Encoded on the first call only, because the benchmark library may call this function several
    // times while it settles on an iteration count.
    static const auto photo = Photo();
    TFraming framing;
    framing.rotation = 90;
    framing.offset = {5, 3};
    TJPEGImage jpeg;
    jpeg.SetPlacement(TPlacement::Fit);
    // The picture gets its own copy of the framing, so the offsets changed in the loop reach only
    // ComposeFramed. Loading and decoding are finished before timing starts.
    jpeg.SetFraming(std::make_shared<const TFraming>(framing), true);
    TSharedBytesStream stream(photo);
    jpeg.LoadFromStream(stream);
    jpeg.Decode();
    int step = 0;
    for (auto _ : state) {
        // The offset runs from -20 to 19 across and from -15 to 14 down, and the pairs repeat
        // after 120 steps. Step 35 gives 15 and -10.
        framing.offset = {step % 40 - 20, step % 30 - 15};
        ++step;
        benchmark::DoNotOptimize(ComposeFramed(&jpeg, framing).image.Pixels().data());
    }
}
BENCHMARK(RecomposeMovedPicture)->Unit(benchmark::kMicrosecond);

// The same, then the box's colours reduced as Show Device Colours and Convert and Save reduce them.
void RecomposeAndReduce(benchmark::State& state) {
    static const auto photo = Photo();
    const auto how = static_cast<TColourReduction>(state.range(0));
    state.SetLabel(std::string(ColourReductionName(how)));
    TFraming framing;
    framing.rotation = 90;
    TJPEGImage jpeg;
    jpeg.SetPlacement(TPlacement::Fit);
    jpeg.SetFraming(std::make_shared<const TFraming>(framing), true);
    TSharedBytesStream stream(photo);
    jpeg.LoadFromStream(stream);
    jpeg.Decode();
    std::vector<ColorValue> colours(LogoPixelCount);
    std::array<std::uint8_t, LogoPixelCount> bytes{};
    int step = 0;
    for (auto _ : state) {
        framing.offset = {step % 40 - 20, step % 30 - 15};
        ++step;
        const TRgbImage image = ComposeFramed(&jpeg, framing).image;
        for (int y = 0; y < LogoHeight; ++y)
            for (int x = 0; x < LogoWidth; ++x) {
                const TRgb c = image.Pixel(x, y);
                // Red goes in the low byte and blue in the third: red 0x12, green 0x34 and blue
                // 0x56 make 0x563412.
                colours[static_cast<std::size_t>(y * LogoWidth + x)] =
                    RedOf(c) | GreenOf(c) << 8 | BlueOf(c) << 16;
            }
        ReduceColours(std::span<const ColorValue, LogoPixelCount>(colours.data(), LogoPixelCount), bytes,
                      how);
        benchmark::DoNotOptimize(bytes.data());
    }
}
// The argument is cast straight to the reduction, so one with a value above 3 is measured only if
// this range grows.
BENCHMARK(RecomposeAndReduce)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

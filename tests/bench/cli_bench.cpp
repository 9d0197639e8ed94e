// The command line's cost per picture inside one process, without the start-up that scripts/bench
// measures with the whole program: reading, drawing and sampling a picture file, and writing the
// logo through a temporary file and a rename against writing it in place.
#include "bmp_writer.h"
#include "conversion.h"
#include "file_io.h"
#include "logo.h"
#include "temp_dir.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ConvertBitmapFile(benchmark::State& state) {
    TempDir dir;
    const auto name = dir / "small.bmp";
    WriteAll(name, Bmp24(NoisyPicture(320, 240)));
    for (auto _ : state) {
        ConvertPictureFile(name, TConversion{});
        benchmark::DoNotOptimize(LogoBuffer.data());
    }
}
BENCHMARK(BM_ConvertBitmapFile)->Unit(benchmark::kMicrosecond);

void BM_WriteLogo(benchmark::State& state) {
    TempDir dir;
    const auto name = dir / "logo.dat";
    const bool replace = state.range(0) != 0;
    for (auto _ : state) {
        if (replace)
            ReplaceFileBytes(name, LogoBuffer);
        else
            WriteFileBytes(name, LogoBuffer);
    }
    state.SetLabel(replace ? "temporary file and rename" : "in place");
}
BENCHMARK(BM_WriteLogo)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

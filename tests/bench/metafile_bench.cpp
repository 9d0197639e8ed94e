// Loading metafiles: a diagram EMF of boxes and a few hundred labels, an equation WMF whose window is
// finer than its frame, and a polygon of long edges. Loading includes playing in the child process and
// rasterising what the box shows.
#include "file_io.h"
#include "metafile.h"
#include "metafile_fixtures.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

void LoadMetafile(benchmark::State& state, const Bytes& bytes, bool enhanced) {
    for (auto _ : state) {
        TMetafile metafile(enhanced);
        TMemoryStream stream(bytes);
        metafile.LoadFromStream(stream);
        benchmark::DoNotOptimize(metafile.Width());
    }
}

void DiagramEmf(benchmark::State& state) {
    LoadMetafile(state, EmfDiagram(96, 3), true);
}
BENCHMARK(DiagramEmf)->Unit(benchmark::kMillisecond)->MinTime(1);

void EquationWmf(benchmark::State& state) {
    LoadMetafile(state, WmfEquation(40), false);
}
BENCHMARK(EquationWmf)->Unit(benchmark::kMillisecond)->MinTime(1);

// 4000 long edges criss-crossing far outside the box: valid, but it ran into the play limit while
// Qt's antialiasing rasteriser walked every edge in full.
void LongEdgesWmf(benchmark::State& state) {
    LoadMetafile(state, WmfLongEdges(), false);
}
BENCHMARK(LongEdgesWmf)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    // Text needs a GUI application; the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

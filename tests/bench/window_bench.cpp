// The window's costs. Start-up to a shown window: the application object and the main window,
// against the application object and a bare Qt window of the same size, on the platform the
// benchmark runs on (offscreen in CI, xcb under Xvfb); each iteration starts from no application
// at all, as a launch does. And Convert and Save against the real window and a real file.
#include "Unit1.h"
#include "application.h"
#include "temp_dir.h"

#include <QtTest/QTest>
#include <benchmark/benchmark.h>

namespace {

char ProgramName[] = "ovrix-logo-converter";

void BM_BareQtWindow(benchmark::State& state) {
    for (auto _ : state) {
        char* argv[] = {ProgramName, nullptr};
        int argc = 1;
        QApplication app(argc, argv);
        QWidget window;
        window.move(595, 273);
        window.resize(202, 361);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("window not exposed");
    }
}
BENCHMARK(BM_BareQtWindow)->Unit(benchmark::kMillisecond);

void BM_MainWindow(benchmark::State& state) {
    for (auto _ : state) {
        char* argv[] = {ProgramName, nullptr};
        int argc = 1;
        TApplication app(argc, argv);
        TForm1 form;
        form.ShowAtDesignedPlace();
        if (!QTest::qWaitForWindowExposed(&form))
            state.SkipWithError("window not exposed");
    }
}
BENCHMARK(BM_MainWindow)->Unit(benchmark::kMillisecond);

void BM_WindowConvertAndSave(benchmark::State& state) {
    char* argv[] = {ProgramName, nullptr};
    int argc = 1;
    TApplication app(argc, argv);
    TForm1 form;
    form.ShowAtDesignedPlace();
    if (!QTest::qWaitForWindowExposed(&form))
        state.SkipWithError("window not exposed");
    TempDir dir;
    const auto name = dir / "logo.dat";
    for (auto _ : state) {
        // Button2Click without the dialog: render, sample, preview, write.
        TForm1::Surface surface(form);
        SampleLogo(surface);
        PaintPreview(surface);
        surface.Flush();
        WriteLogoFile(name);
    }
}
BENCHMARK(BM_WindowConvertAndSave)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

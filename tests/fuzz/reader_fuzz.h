#pragma once

// The one check every reader's fuzz target makes: any input either loads or is refused with one of
// our exceptions; a loaded picture draws every shown pixel, and loading it again gives the same.

#include "exceptions.h"
#include "file_io.h"
#include "graphic.h"
#include "qt_bridge.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

// Qt paints text only with a running GUI application; fuzzing has no display.
inline void StartOffscreenApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    // Once here rather than at the first input, as the player has its fonts before it plays.
    QFontDatabase::families();
    // Damaged pictures make Qt's readers warn on every run.
    QLoggingCategory::setFilterRules("*.warning=false");
}

// The libraries behind the readers are not built for coverage, so libFuzzer would see almost none
// of what an input reaches. These extra counters stand in: the targets mark what an input holds
// (record kinds, and which follow which) and what it drew, and the fuzzer keeps inputs that mark
// something new.
inline void NoteFeature(std::uint32_t feature) {
    __attribute__((section("__libfuzzer_extra_counters"))) static std::uint8_t counters[1 << 14];
    std::uint8_t& counter = counters[(feature * 0x9E3779B1u) >> 18];
    if (counter < 255)
        ++counter;
}

// A record kind, and the pair it makes with the one before.
inline void NoteRecord(std::uint32_t kind, std::uint32_t& previous) {
    NoteFeature(0x10000 | (kind & 0xFFFF));
    NoteFeature(0x20000 ^ (previous << 12) ^ (kind & 0xFFF));
    previous = kind & 0xFFF;
}

inline int Log2Bucket(std::int64_t value) {
    int bucket = 0;
    for (; value > 0; value >>= 1)
        ++bucket;
    return bucket;
}

struct TShownPicture {
    int width = 0;
    int height = 0;
    QImage shown;
};

template <class MakeGraphic>
std::optional<TShownPicture> LoadAndShow(const std::uint8_t* data, std::size_t size,
                                         MakeGraphic makeGraphic) {
    auto graphic = makeGraphic();
    TMemoryStream stream(data, size);
    try {
        graphic.LoadFromStream(stream);
    } catch (const Exception&) {
        NoteFeature(0x50000);
        return std::nullopt;
    }
    TShownPicture picture{graphic.Width(), graphic.Height(), RenderShown(graphic, QColor(12, 34, 56))};
    // Read every byte, so a byte never written shows under the sanitizers.
    std::uint32_t sum = 0;
    for (int y = 0; y < picture.shown.height(); ++y) {
        const uchar* line = picture.shown.constScanLine(y);
        for (qsizetype x = 0; x < picture.shown.bytesPerLine(); ++x)
            sum += line[x];
    }
    volatile std::uint32_t keep = sum;
    (void)keep;
    QList<QRgb> colours;
    for (int y = 0; y < picture.shown.height() && colours.size() < 64; y += 4)
        for (int x = 0; x < picture.shown.width() && colours.size() < 64; x += 4)
            if (!colours.contains(picture.shown.pixel(x, y)))
                colours.append(picture.shown.pixel(x, y));
    NoteFeature(0x30000 | Log2Bucket(colours.size()));
    NoteFeature(0x40000 | Log2Bucket(picture.width) << 6 | Log2Bucket(picture.height));
    return picture;
}

template <class MakeGraphic>
int FuzzReader(const std::uint8_t* data, std::size_t size, MakeGraphic makeGraphic) {
    const std::optional<TShownPicture> first = LoadAndShow(data, size, makeGraphic);
    const std::optional<TShownPicture> second = LoadAndShow(data, size, makeGraphic);
    if (first.has_value() != second.has_value())
        std::abort();
    if (first &&
        (first->width != second->width || first->height != second->height || first->shown != second->shown))
        std::abort();
    return 0;
}

// The metafile player's own work, in-process so that the fuzzer sees inside it: played twice, the
// same reply or the same refusal.
template <class Play> int FuzzPlayer(const std::uint8_t* data, std::size_t size, Play play) {
    auto once = [&]() -> std::optional<std::vector<std::uint8_t>> {
        std::vector<std::uint8_t> bytes(data, data + size);
        try {
            return play(bytes);
        } catch (const Exception&) {
            NoteFeature(0x50000);
            return std::nullopt;
        }
    };
    const auto first = once();
    if (first) {
        std::uint32_t sum = 0; // every byte read, so a byte never written shows under the sanitizers
        for (std::uint8_t b : *first)
            sum += b;
        volatile std::uint32_t keep = sum;
        (void)keep;
        NoteFeature(0x60000 | Log2Bucket(static_cast<std::int64_t>(first->size())));
    }
    if (once() != first)
        std::abort();
    return 0;
}

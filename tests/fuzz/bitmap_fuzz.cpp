// Bitmap reader under libFuzzer: any bytes either load or raise one of our exceptions; a loaded
// picture's kept pixels are all defined and the same on a second load.
#include "bitmap.h"
#include "exceptions.h"
#include "file_io.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

QImage LoadShown(const std::uint8_t* data, std::size_t size, TPlacement placement) {
    TMemoryStream stream(data, size);
    TBitmap bitmap;
    bitmap.SetPlacement(placement);
    bitmap.LoadFromStream(stream);
    if (bitmap.Shown().width() > ShownWidth || bitmap.Shown().height() > ShownHeight)
        std::abort();
    if (!bitmap.Empty() && (bitmap.Width() <= 0 || bitmap.Height() <= 0))
        std::abort();
    return bitmap.Shown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        // Actual size, and the area filter's streaming of fit or fill (the length's parity chooses,
        // so that both are fuzzed without halving the rate).
        for (TPlacement placement :
             {TPlacement::ActualSize, size % 2 == 0 ? TPlacement::Fit : TPlacement::Fill}) {
            const QImage first = LoadShown(data, size, placement);
            // Reading every byte lets the sanitizers see any that was never written.
            unsigned sum = 0;
            for (qsizetype i = 0; i < first.sizeInBytes(); ++i)
                sum += first.constBits()[i];
            const QImage second = LoadShown(data, size, placement);
            if (first.sizeInBytes() != second.sizeInBytes() ||
                (first.sizeInBytes() > 0 && std::memcmp(first.constBits(), second.constBits(),
                                                        static_cast<std::size_t>(first.sizeInBytes())) != 0))
                std::abort();
            volatile unsigned keep = sum;
            (void)keep;
        }
    } catch (const Exception&) {
        // a refusal with its message: expected
    }
    return 0;
}

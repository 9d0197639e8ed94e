#pragma once

// The check the PNG, GIF, WebP and TIFF targets share: any bytes either load or are refused with one
// of our exceptions; a loaded picture keeps no more than the box shows, every byte of what it shows
// is defined, and loading it again shows the same.

#include "exceptions.h"
#include "file_io.h"
#include "graphic.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

template <class Graphic>
std::optional<TRgbImage> RasterShown(const std::uint8_t* data, std::size_t size, TPlacement placement) {
    TMemoryStream stream(data, size);
    Graphic graphic;
    graphic.SetPlacement(placement);
    try {
        graphic.LoadFromStream(stream);
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (graphic.Shown().Width() > ShownWidth || graphic.Shown().Height() > ShownHeight)
        std::abort();
    if (!graphic.Empty() && (graphic.Width() <= 0 || graphic.Height() <= 0))
        std::abort();
    return ComposeShown(graphic, ClBtnFace);
}

template <class Graphic> int FuzzRaster(const std::uint8_t* data, std::size_t size) {
    // Actual size, and the area filter's streaming of fit or fill (the length's parity chooses).
    for (TPlacement placement :
         {TPlacement::ActualSize, size % 2 == 0 ? TPlacement::Fit : TPlacement::Fill}) {
        const std::optional<TRgbImage> first = RasterShown<Graphic>(data, size, placement);
        if (first) {
            // Reading every byte lets the sanitizers see any that was never written.
            std::uint32_t sum = 0;
            for (TRgb pixel : first->Pixels())
                sum += pixel;
            volatile std::uint32_t keep = sum;
            (void)keep;
        }
        if (RasterShown<Graphic>(data, size, placement) != first)
            std::abort();
    }
    return 0;
}

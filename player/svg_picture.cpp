/*
 * Converts physical extents to pixel counts in integer arithmetic.
 */
#include "svg_picture.h"

#include <limits>

int NaturalPixels(std::int64_t extent, std::int64_t perInch) {
    if (extent <= 0 || perInch <= 0)
        Refuse();
    // Halves round up: 100 at 2540 per inch gives 21740 / 5080 = 4.
    const std::int64_t pixels = (extent * PixelsPerInch * 2 + perInch) / (perInch * 2);
    // An extent under half a pixel has rounded to 0.
    if (pixels <= 0 || pixels > std::numeric_limits<int>::max())
        Refuse();
    return static_cast<int>(pixels);
}

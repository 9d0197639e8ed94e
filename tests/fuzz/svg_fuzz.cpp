// The player's SVG path (librsvg) under libFuzzer, in-process as the player runs it: the same reply
// or the same refusal twice, fit or at natural size by the input's length.
#include "reader_fuzz.h"
#include "svg_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TPlacement placement = size % 2 == 0 ? TPlacement::ActualSize : TPlacement::Fit;
    return FuzzPlayer(data, size, [placement](std::vector<std::uint8_t>& bytes) {
        return PlaySvg(placement, nullptr, false, bytes);
    });
}

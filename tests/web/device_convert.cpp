// What the pipeline writes for a picture and a device, for the page's tests to compare its downloads
// with while convert takes no device: ConvertAndWrite as convert runs it, the device found by name or
// profile file.
//   device_convert DEVICE PICTURE FORMAT actual|fit|fill COLOURS FOLDER
// Writes the logo into FOLDER under the name convert gives it; exits 1 with the messages on stderr.

#include "conversion.h"
#include "device_profiles.h"
#include "exceptions.h"
#include "output_formats.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fputs("usage: device_convert DEVICE PICTURE FORMAT actual|fit|fill COLOURS FOLDER\n", stderr);
        return 2;
    }
    const std::string picture = argv[2], placement = argv[4];
    TConversion conversion;
    try {
        conversion.device = FindDevice(argv[1]);
    } catch (const Exception& e) {
        // The profile's own words, as the page shows them.
        std::fprintf(stderr, "%s\n", e.Message().c_str());
        return 1;
    }
    conversion.placement = placement == "fit"    ? TPlacement::Fit
                           : placement == "fill" ? TPlacement::Fill
                                                 : TPlacement::ActualSize;
    conversion.colours = ColourReductionNamed(argv[5]).value_or(TColourReduction::Truncate);
    const TOutputFormat* format = FormatNamed(argv[3]);
    if (!format)
        return 2;
    const std::string output = std::string(argv[6]) + "/" + LogoNameOf(picture, *format);
    const bool done =
        ConvertAndWrite({picture, nullptr, {}}, {format, output, output, -1}, conversion, false,
                        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    return done ? 0 : 1;
}

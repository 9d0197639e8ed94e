#include "help_texts.h"

#include "picture.h"

namespace {

// Help fits a terminal of 80 columns without touching its last one.
constexpr std::size_t Columns = 79;

constexpr const char* ConvertUsage = "Usage: ovrix-logo-converter convert [options] PICTURE...\n";
constexpr const char* ViewUsage = "Usage: ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n";
constexpr const char* ProgramUsage = "Usage: ovrix-logo-converter [PICTURE]\n"
                                     "       ovrix-logo-converter convert [options] PICTURE...\n"
                                     "       ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n"
                                     "       ovrix-logo-converter help [COMMAND]\n";

constexpr const char* ConvertOptions =
    "\n"
    "Options:\n"
    "  -o, --output NAME   one picture: the file to write, exactly as named; a\n"
    "                      folder (one that exists, or a name ending in \"/\", made\n"
    "                      with its parents when missing): NAME.dat there\n"
    "  --format raw|c|png  raw: the 23552-byte logo file; c: C source holding those\n"
    "                      bytes as an array (NAME.c); png: the 176 x 132 colours\n"
    "                      the device shows (NAME.png). Without it, the extension\n"
    "                      of -o NAME chooses: .c, .png, anything else raw; with\n"
    "                      it, an extension .c, .png or .dat must agree\n"
    "  --fit               scale the picture to fit inside the box\n"
    "  --fill              scale the picture to fill the box, cutting off what\n"
    "                      overhangs\n"
    "  --colours HOW       how each colour becomes one of the device's 256:\n"
    "                      truncate (the default): drop each channel's low bits;\n"
    "                      nearest: the device colour nearest to the eye (CIELAB);\n"
    "                      dither: spread each pixel's error to its neighbours, in\n"
    "                      linear light; ordered: an 8 x 8 threshold pattern, in\n"
    "                      linear light. The dithers keep the background one colour\n"
    "  --dither            the same as --colours dither\n"
    "  --offset X,Y        move the picture X pixels right and Y down (negative:\n"
    "                      left and up) from where the placement puts it\n"
    "  --rotate 90|180|270 turn the picture clockwise (after any flips)\n"
    "  --flip h|v          mirror the picture left to right (h) or top to bottom\n"
    "                      (v); both may be given\n"
    "  --background COLOR  what the picture leaves of the box: #rrggbb, face (the\n"
    "                      window's button face, the default), black or white\n"
    "  --brightness B      -100 to 100 (0: as it is), the picture's colours only\n"
    "  --contrast K        -100 to 100 (0: as it is)\n"
    "  --gamma G           0.1 to 10 (1: as it is)\n"
    "  --strict            take every warning as a failure: nothing is written for\n"
    "                      that picture\n"
    "  -q, --quiet         no progress or summary line on a terminal\n"
    "  -h, --help          show this help\n"
    "\n"
    "PICTURE \"-\" reads a picture from standard input, its kind told by its first\n"
    "bytes; it needs -o FILE.\n"
    "\n"
    "A picture with missing data (an empty file, one cut short) converts as the\n"
    "window shows it, and a line on stderr says what is missing: \"NAME: warning:\n"
    "...\". A batch ends with a line saying how many converted and how many failed,\n"
    "when any failed or stderr is a terminal.\n"
    "\n"
    "Exit status: 0 when every picture converted, 1 when any was refused or could\n"
    "not be written, 2 for a usage error (then nothing is written).\n";

constexpr const char* ViewText =
    "Shows a logo file in a window of its own, zoomed, with crisp pixels, in the\n"
    "colours the device shows: the wheel, + and - zoom, 0 goes back to the starting\n"
    "zoom; the status bar tells the pixel and the byte under the pointer.\n"
    "\n"
    "Options:\n"
    "  -o, --output PNG  write those colours as a PNG file instead: no window, no\n"
    "                    display needed; a name ending in \"/\" is a folder, made when\n"
    "                    missing, that gets LOGO.png\n"
    "  --scale N         repeat each pixel N x N, 1 to 64 (the window starts at 4, a\n"
    "                    PNG at 1)\n"
    "  -h, --help        show this help\n";

constexpr const char* Commands = "Commands:\n"
                                 "  convert  write the logo of each picture without a window\n"
                                 "  view     show a logo file zoomed, or write its colours as PNG\n"
                                 "  help     show this help, or a command's (help convert)\n";

constexpr const char* ProgramOptions = "\n"
                                       "Options:\n"
                                       "  -h, --help     show this help\n"
                                       "  -v, --version  show the program's version\n"
                                       "\n"
                                       "Run a command with --help for its options.\n";

// `text` as lines of at most Columns, broken between words.
std::string Wrapped(const std::string& text) {
    std::string out, line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
        at = space == std::string::npos ? text.size() : space + 1;
        if (!line.empty() && line.size() + 1 + word.size() > Columns) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

} // namespace

std::string KindsRead() {
    std::string list;
    for (std::string_view extension : PictureExtensions())
        list += (list.empty() ? "." : ", .") + std::string(extension);
    return list;
}

std::string UsageLines(std::string_view command) {
    if (command == "convert")
        return ConvertUsage;
    if (command == "view")
        return ViewUsage;
    return ProgramUsage;
}

std::string HelpText(std::string_view command) {
    if (command == "convert")
        return ConvertUsage +
               Wrapped(
                   "Writes the 176 x 132 logo of each picture: the bytes the window's \"Convert and Save\" "
                   "writes for it, beside the picture as NAME.dat unless -o says otherwise. Reads " +
                   KindsRead() + ".") +
               ConvertOptions;
    if (command == "view")
        return std::string(ViewUsage) + ViewText;
    return ProgramUsage +
           Wrapped("Turns a picture (" + KindsRead() +
                   ") into a 176 x 132 device logo. With no command, opens the window, loading PICTURE when "
                   "one is given.") +
           "\n" + Commands + ProgramOptions;
}

const char* CommandsHelp() {
    return Commands;
}

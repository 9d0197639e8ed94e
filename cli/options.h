#pragma once

#include "arguments.h"

#include <string>
#include <string_view>
#include <vector>

// Every option of the command line, written once: the parsing of each command, the options of its
// --help, the option lists of the manual page and the hint for an option given before its command
// are all made from this table. An option is one row; its value is read where its command reads
// its other options.
struct TOptionRow {
    std::string_view command;   // "convert", "view", or "" for the program's own
    std::string_view shortName; // one letter, or empty
    std::string_view longName;
    std::string_view value; // what it takes, as help shows it ("NAME", "raw|c|png"); empty: nothing
    std::string_view help;  // what it does, plain words, wrapped where it is shown
};

inline constexpr TOptionRow OptionTable[] = {
    {"convert", "o", "output", "NAME",
     "one picture: the file to write, exactly as named (no extension is added), or \"-\" for "
     "standard output; a folder (one that exists, or a name ending in \"/\", made with its parents "
     "when missing): NAME.dat there for each picture (.c or .png as --format says). An extension of "
     "a picture kind other than .png is refused"},
    {"convert", "", "format", "raw|c|png",
     "raw: the 23552-byte logo file; c: C source holding those bytes as an array named after the "
     "file, with its size (NAME.c); png: the 176 x 132 colours the device shows (NAME.png). Without "
     "it, the extension of -o NAME chooses: .c, .png, anything else raw; with it, an extension .c, "
     ".png or .dat must agree"},
    {"convert", "", "fit", "", "scale the picture to fit inside the box"},
    {"convert", "", "fill", "",
     "scale the picture to fill the box, cutting off what overhangs; not with --fit"},
    {"convert", "", "colours", "HOW",
     "how each colour becomes one of the device's 256: truncate (the default): drop each channel's "
     "low bits; nearest: the device colour nearest to the eye (CIELAB); dither: spread each pixel's "
     "error to its neighbours, in linear light; ordered: an 8 x 8 threshold pattern, in linear light. "
     "The dithers keep the background one colour"},
    {"convert", "", "dither", "", "the same as --colours dither"},
    {"convert", "", "offset", "X,Y",
     "move the picture X pixels right and Y down (negative: left and up) from where the placement "
     "puts it"},
    {"convert", "", "rotate", "90|180|270", "turn the picture clockwise (after any flips)"},
    {"convert", "", "flip", "h|v",
     "mirror the picture left to right (h) or top to bottom (v); both may be given"},
    {"convert", "", "auto-orient", "",
     "turn a photo upright as its EXIF orientation says (a JPEG's), before any --flip and "
     "--rotate; a damaged EXIF block is ignored with a warning"},
    {"convert", "", "background", "COLOR",
     "what the picture leaves of the box: #rrggbb, face (the window's button face, the default), "
     "black or white"},
    {"convert", "", "brightness", "B", "-100 to 100 (0: as it is), the picture's colours only"},
    {"convert", "", "contrast", "K", "-100 to 100 (0: as it is)"},
    {"convert", "", "gamma", "G", "0.1 to 10 (1: as it is)"},
    {"convert", "", "device", "NAME",
     "make the logo for this device (its size, pixel format and file): a built-in one (the devices "
     "command lists them; the default is ovrix, the 176 x 132 logo above), a profile NAME.toml in "
     "~/.config/ovrix-logo-converter/devices or the system's folder, or a profile file FILE.toml"},
    {"convert", "", "strict", "", "take every warning as a failure: nothing is written for that picture"},
    {"convert", "q", "quiet", "", "no progress or summary line on a terminal"},
    {"convert", "h", "help", "", "show this help"},

    {"view", "o", "output", "PNG",
     "write those colours as a PNG file instead: no window, no display needed; \"-\" is standard "
     "output; a name ending in \"/\" is a folder, made when missing, that gets LOGO.png. The logo "
     "itself, and an extension of another kind (.jpg, .dat, ...), are refused"},
    {"view", "", "device", "NAME", "the logo is a file of this device (as convert's --device)"},
    {"view", "", "scale", "N", "repeat each pixel N x N, 1 to 64 (the window starts at 4, a PNG at 1)"},
    {"view", "h", "help", "", "show this help"},

    {"devices", "h", "help", "", "show this help"},

    {"", "h", "help", "", "show this help"},
    {"", "v", "version", "", "show the program's version"},
};

// The options `command` parses.
std::vector<TOption> OptionsOf(std::string_view command);

// The command other than `except` that has the option as spelled ("--fit", "-o"), the first in the
// table; empty when none has.
std::string_view CommandWithOption(std::string_view spelled, std::string_view except);

// A command's options as its --help lists them: "Options:" and a line or more for each, within
// 79 columns.
std::string OptionsHelp(std::string_view command);

// A command's options as the manual page lists them: a tagged paragraph for each, in roff.
std::string OptionsManual(std::string_view command);

// `text` as lines of at most 79 columns, broken between words; lines after the first start with
// `indent` spaces, the first with `first` (which counts as its width).
std::string Wrapped(std::string_view text, std::size_t indent = 0, std::string_view first = "");

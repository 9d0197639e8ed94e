/*
 * Builds the help and usage texts from constant blocks, the picture kinds and the rows of the
 * option table. HelpText puts them in a fixed order: usage, description, options, then notes where
 * there are some. Blocks broken by hand are appended as they stand, while those that hold the list
 * of kinds or run as one sentence go through Wrapped. Any name other than "convert", "view" or
 * "devices" gets the program's own text.
 */
#include "help_texts.h"

#include "options.h"
#include "picture.h"

namespace {

constexpr const char* ConvertUsage = "Usage: ovrix-logo-converter convert [options] PICTURE...\n";
constexpr const char* ViewUsage = "Usage: ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n";
constexpr const char* DevicesUsage = "Usage: ovrix-logo-converter devices\n";
// The command lines here repeat ConvertUsage, ViewUsage and DevicesUsage, so a change to one of
// those belongs here too.
constexpr const char* ProgramUsage = "Usage: ovrix-logo-converter [PICTURE]\n"
                                     "       ovrix-logo-converter convert [options] PICTURE...\n"
                                     "       ovrix-logo-converter view LOGO [-o PNG] [--scale N]\n"
                                     "       ovrix-logo-converter devices\n"
                                     "       ovrix-logo-converter help [COMMAND]\n";

// The leading line break makes the blank line after the options, since OptionsHelp ends with a
// single one. The lines are broken by hand, so keep them within 80 columns.
constexpr const char* ConvertNotes =
    "\n"
    "PICTURE \"-\" reads a picture from standard input, its kind told by its first\n"
    "bytes; it needs -o FILE.\n"
    "\n"
    "An empty bitmap, and a bitmap, JPEG, PNG or GIF cut short, convert as the\n"
    "window shows them, and a line on stderr says what is missing: \"NAME: warning:\n"
    "...\"; an empty file of another kind is refused. A batch ends with a line\n"
    "saying how many converted and how many failed, when any failed or stderr is a\n"
    "terminal.\n"
    "\n"
    "Exit status: 0 when every picture converted, 1 when any was refused or could\n"
    "not be written, 2 for a usage error (then nothing is written).\n";

// Follows the usage line directly and needs no blank line at its end: OptionsHelp begins with one.
constexpr const char* ViewText =
    "Shows a logo file in a window of its own, zoomed, with crisp pixels, in the\n"
    "colours the device shows: the wheel, + and - zoom, 0 goes back to the starting\n"
    "zoom; the status bar tells the pixel and the byte under the pointer.\n";

// Also handed out alone by CommandsHelp, so the blank line before it is added in HelpText and not
// here.
constexpr const char* Commands = "Commands:\n"
                                 "  convert  write the logo of each picture without a window\n"
                                 "  view     show a logo file zoomed, or write its colours as PNG\n"
                                 "  devices  list the devices a logo can be made for\n"
                                 "  help     show this help, or a command's (help convert)\n";

constexpr const char* ProgramNotes = "\n"
                                     "Run a command with --help for its options.\n";

} // namespace

// The separator carries the dot: "bmp" then "jpg" gives ".bmp", then ".bmp, .jpg".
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
    if (command == "devices")
        return DevicesUsage;
    return ProgramUsage;
}

// An unknown name is no error here; a caller that wants to refuse one checks it first.
std::string HelpText(std::string_view command) {
    if (command == "convert")
        return ConvertUsage +
               Wrapped(
                   "Writes the 176 x 132 logo of each picture: the bytes the window's \"Convert and Save\" "
                   "writes for it, beside the picture as NAME.dat unless -o says otherwise. Reads " +
                   KindsRead() + ".") +
               OptionsHelp("convert") + ConvertNotes;
    // The first constant becomes a std::string because two character pointers cannot be added; in
    // the convert text Wrapped already returns a string.
    if (command == "view")
        return std::string(ViewUsage) + ViewText + OptionsHelp("view");
    if (command == "devices")
        return std::string(DevicesUsage) +
               Wrapped(
                   "Lists the built-in devices a logo can be made for (convert --device NAME): name, size, "
                   "pixel format, bytes per file. A profile file in TOML describes any other.") +
               OptionsHelp("devices");
    return ProgramUsage +
           Wrapped("Turns a picture (" + KindsRead() +
                   ") into a 176 x 132 device logo. With no command, opens the window, loading PICTURE when "
                   "one is given.") +
           "\n" + Commands + OptionsHelp("") + ProgramNotes;
}

// The text is a constant that lives as long as the program, so the caller neither frees nor copies
// it.
const char* CommandsHelp() {
    return Commands;
}

/*
 * Keeps the fixed wording of the command line in one place, as inline constants that the including
 * sources share. Names ending in Fmt carry placeholders, which callers fill through FormatMessage
 * in order of appearance, so moving a placeholder within a sentence means changing its callers
 * too.
 */
#pragma once

// The command line's own words; what the page says too is the pipeline's (conversion_words.h).
namespace CliMsg {
inline constexpr const char* FitAndFill = "--fit and --fill cannot be used together";
inline constexpr const char* UnknownColoursFmt =
    "unknown colours \"%s\": truncate, nearest, dither or ordered";
// Told only when --colours names something other than dither; --dither with --colours dither
// passes.
inline constexpr const char* DitherContradictsFmt = "--dither and --colours %s cannot be used together";
inline constexpr const char* NoPicture = "no picture given";
// Covers three cases: "-" given twice, "-" without -o, and "-" beside other pictures.
inline constexpr const char* StdinNeedsOutput =
    "\"-\" (a picture on standard input) needs -o FILE, and comes once";
inline constexpr const char* StdinKindUnknown = "the picture on standard input is of no kind that is read";
inline constexpr const char* UnknownOptionFmt = "unknown option '%s'";
inline constexpr const char* TakesNoValueFmt = "'%s' takes no value";
// Also used by convert for an -o whose value is given but empty.
inline constexpr const char* NeedsValueFmt = "'%s' needs a value";
inline constexpr const char* OptionOfCommandFmt = "'%s' is an option of %s; give it after the command";
inline constexpr const char* UnknownCommandFmt = "unknown command '%s': convert, view, devices or help";
inline constexpr const char* DidYouMeanFmt = "unknown command '%s'; did you mean '%s'?";
inline constexpr const char* OnePicture = "the window loads one picture; convert takes several";
inline constexpr const char* TryHelpFmt = "Try '%s --help'.";
// Output first, then picture. The match is by device and inode, so an output that is a link to the
// picture counts too.
inline constexpr const char* SelfOverwriteFmt = "the output %s is the picture %s; nothing was written";
// convert holds this back until the name clashes have been checked, so those are told first.
inline constexpr const char* ExtensionNotWrittenFmt = "-o %s names a %s file, which %s does not write";
inline constexpr const char* FormatContradictsFmt = "--format %s, but -o %s names a %s file";
inline constexpr const char* StandardOutput = "standard output";
// The first placeholder takes a sentence that is already formatted, the second the list of kinds.
inline constexpr const char* KindsReadFmt = "%s; the kinds read are %s";
// In convert, a logo that was written but fails in the batch's final flush counts as failed.
inline constexpr const char* SummaryFmt = "%d converted, %d failed";
inline constexpr const char* OutputIsAFile =
    "-o names a file: give a folder (ending in \"/\") for more pictures";
inline constexpr const char* SameOutputFmt = "%s and %s would both write %s; nothing was written";
inline constexpr const char* ProgressFmt = "converting %d of %d: %s";
inline constexpr const char* OneLogo = "one logo file is needed";
inline constexpr const char* ScaleRange = "--scale takes a whole number from 1 to 64";
inline constexpr const char* NotALogoFmt =
    "Not a logo file: a logo file holds 176 x 132 pixels of one byte each, then 320 zero bytes "
    "(23552 bytes in all); this one has %d";
// 176 x 132 gives the 23232 pixel bytes, and the 320 zero bytes after them make 23552.
inline constexpr const char* LogoSizeWarningFmt =
    "warning: %d bytes, not the 23552 of a logo file; its first 23232 bytes are read as the pixels";
inline constexpr const char* NoDisplay =
    "no display; run it on a desktop, or write the logo's colours with -o PNG";
inline constexpr const char* ViewerTitleFmt = "%s - Logo viewer";
inline constexpr const char* PixelStatusFmt = "x %d, y %d: byte 0x%02X = (%d, %d, %d)";
inline constexpr const char* UnexpectedArgumentFmt = "unexpected argument '%s'";
// Brings its own newline, unlike the other texts here.
inline constexpr const char* ProfileFoldersFmt =
    "Profile files (NAME.toml, used as --device NAME) are read from %s.\n";
inline constexpr const char* DevicePixelStatusFmt = "x %d, y %d: value 0x%X = (%d, %d, %d)";
inline constexpr const char* DeviceFileSizeFmt =
    "Not a logo file of the device %s: its files hold %d bytes; this one has %d";
inline constexpr const char* ZoomFmt = "%d x";
} // namespace CliMsg

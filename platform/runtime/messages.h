#pragma once

// The program's own words, each written once.
namespace Msg {
inline constexpr const char* FileNotFound = "File not found";
inline constexpr const char* InvalidFilename = "Invalid filename";
inline constexpr const char* TooManyOpenFiles = "Too many open files";
inline constexpr const char* FileAccessDenied = "File access denied";
inline constexpr const char* ReadBeyondEnd = "Read beyond end of file";
inline constexpr const char* DiskFull = "Disk full";
inline constexpr const char* InvalidNumericInput = "Invalid numeric input";
inline constexpr const char* InOutErrorFmt = "I/O error %d";
inline constexpr const char* StreamRead = "Stream read error";
inline constexpr const char* FOpenFmt = "Cannot open file \"%s\". %s";
inline constexpr const char* UnknownExtensionFmt = "Unknown picture file extension (.%s)";
inline constexpr const char* InvalidBitmap = "Bitmap image is not valid";
inline constexpr const char* InvalidIcon = "Icon image is not valid";
inline constexpr const char* InvalidMetafile = "Metafile is not valid";
inline constexpr const char* JpegErrorFmt = "JPEG error #%d";
inline constexpr const char* OutOfMemory = "Out of memory";
inline constexpr const char* CreateDeviceContext = "Error creating window device context";
inline constexpr const char* InvalidPng = "PNG image is not valid";
inline constexpr const char* InvalidGif = "GIF image is not valid";
inline constexpr const char* InvalidWebp = "WebP image is not valid";
inline constexpr const char* InvalidTiff = "TIFF image is not valid";
inline constexpr const char* InvalidSvg = "SVG image is not valid";
inline constexpr const char* RasterFormatsMissingFmt =
    "The readers of GIF, WebP and TIFF pictures cannot be loaded: %s";
inline constexpr const char* PngMissingFmt = "The PNG reader and writer cannot be loaded: %s";
inline constexpr const char* UnknownPictureKind = "The picture's kind is not known from its first bytes";
} // namespace Msg

// The command line's own words.
namespace CliMsg {
inline constexpr const char* FitAndFill = "--fit and --fill cannot be used together";
inline constexpr const char* UnknownFormatFmt = "unknown format \"%s\": raw, c or png";
inline constexpr const char* UnknownColoursFmt =
    "unknown colours \"%s\": truncate, nearest, dither or ordered";
inline constexpr const char* DitherContradictsFmt = "--dither and --colours %s cannot be used together";
inline constexpr const char* NoPicture = "no picture given";
inline constexpr const char* StdinNeedsOutput =
    "\"-\" (a picture on standard input) needs -o FILE, and comes once";
inline constexpr const char* StdinKindUnknown = "the picture on standard input is of no kind that is read";
inline constexpr const char* UnknownOptionFmt = "unknown option '%s'";
inline constexpr const char* TakesNoValueFmt = "'%s' takes no value";
inline constexpr const char* NeedsValueFmt = "'%s' needs a value";
inline constexpr const char* OptionOfCommandFmt = "'%s' is an option of %s; give it after the command";
inline constexpr const char* UnknownCommandFmt = "unknown command '%s': convert, view or help";
inline constexpr const char* OnePicture = "the window loads one picture; convert takes several";
inline constexpr const char* TryHelpFmt = "Try '%s --help'.";
inline constexpr const char* SelfOverwriteFmt = "the output %s is the picture %s; nothing was written";
inline constexpr const char* FormatContradictsFmt = "--format %s, but -o %s names a %s file";
inline constexpr const char* FolderMissingFmt = "the folder \"%s\" does not exist";
inline constexpr const char* NotAFolderFmt = "\"%s\" is not a folder";
inline constexpr const char* CannotMakeFolderFmt = "cannot make the folder: %s";
inline constexpr const char* KindsReadFmt = "%s; the kinds read are %s";
inline constexpr const char* WarningFmt = "warning: %s";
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
inline constexpr const char* LogoSizeWarningFmt =
    "warning: %d bytes, not the 23552 of a logo file; its first 23232 bytes are read as the pixels";
inline constexpr const char* NoDisplay =
    "no display; run it on a desktop, or write the logo's colours with -o PNG";
inline constexpr const char* ViewerTitleFmt = "%s - Logo viewer";
inline constexpr const char* PixelStatusFmt = "x %d, y %d: byte 0x%02X = (%d, %d, %d)";
inline constexpr const char* ZoomFmt = "%d x";
} // namespace CliMsg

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
// libtiff is loaded when the first TIFF is read; followed by the loader's reason.
inline constexpr const char* TiffLibraryMissing = "TIFF images cannot be read without libtiff: ";
inline constexpr const char* InvalidSvg = "SVG image is not valid";
// A declared size beyond a reader's limit: the kind ("PNG image"), the size, and the limit in words.
inline constexpr const char* TooLargeFmt = "%s is too large: %s x %s pixels; the most is %s";
inline constexpr const char* PngKind = "PNG image";
inline constexpr const char* GifKind = "GIF image";
inline constexpr const char* WebpKind = "WebP image";
inline constexpr const char* TiffKind = "TIFF image";
inline constexpr const char* UnknownPictureKind = "The picture's kind is not known from its first bytes";
} // namespace Msg

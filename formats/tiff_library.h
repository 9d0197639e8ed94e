#pragma once
// The libtiff calls the TIFF reader makes, through a table filled the first time a TIFF is read.
#include <tiffio.h>

struct TTiffLibrary {
    decltype(&TIFFOpenOptionsAlloc) OpenOptionsAlloc;
    decltype(&TIFFOpenOptionsFree) OpenOptionsFree;
    decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) OpenOptionsSetMaxSingleMemAlloc;
    decltype(&TIFFOpenOptionsSetErrorHandlerExtR) OpenOptionsSetErrorHandlerExtR;
    decltype(&TIFFOpenOptionsSetWarningHandlerExtR) OpenOptionsSetWarningHandlerExtR;
    decltype(&TIFFClientOpenExt) ClientOpenExt;
    decltype(&TIFFClose) Close;
    decltype(&TIFFGetField) GetField;
    decltype(&TIFFGetFieldDefaulted) GetFieldDefaulted;
    decltype(&TIFFSetField) SetField;
    decltype(&TIFFIsTiled) IsTiled;
    decltype(&TIFFTileSize) TileSize;
    decltype(&TIFFTileRowSize) TileRowSize;
    decltype(&TIFFScanlineSize) ScanlineSize;
    decltype(&TIFFReadScanline) ReadScanline;
    decltype(&TIFFReadTile) ReadTile;
    decltype(&TIFFRGBAImageOK) RGBAImageOK;
    decltype(&TIFFRGBAImageBegin) RGBAImageBegin;
    decltype(&TIFFRGBAImageGet) RGBAImageGet;
    decltype(&TIFFRGBAImageEnd) RGBAImageEnd;
};

// The table, or nullptr when the library cannot be loaded (then `why`, if given, says why).
const TTiffLibrary* TiffLibrary(const char** why = nullptr);

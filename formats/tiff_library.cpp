/*
 * Hands out one table of libtiff entry points, by one of two builds of the same function. With
 * OVRIX_TIFF_LINKED defined, the table holds the addresses of functions linked into the program;
 * otherwise the first call opens the shared library and looks up each entry by name. Either way
 * the table is a function-local static, so later calls return the same pointer and callers need
 * not keep or free it.
 */
#include "tiff_library.h"

#ifdef OVRIX_TIFF_LINKED

const TTiffLibrary* TiffLibrary(const char**) {
    // Filled by position: the order must be that of the fields in TTiffLibrary. TIFFTileSize and
    // TIFFScanlineSize have the same type, so swapping them would still compile.
    static const TTiffLibrary library{TIFFOpenOptionsAlloc,
                                      TIFFOpenOptionsFree,
                                      TIFFOpenOptionsSetMaxSingleMemAlloc,
                                      TIFFOpenOptionsSetErrorHandlerExtR,
                                      TIFFOpenOptionsSetWarningHandlerExtR,
                                      TIFFClientOpenExt,
                                      TIFFClose,
                                      TIFFGetField,
                                      TIFFGetFieldDefaulted,
                                      TIFFSetField,
                                      TIFFIsTiled,
                                      TIFFTileSize,
                                      TIFFTileRowSize,
                                      TIFFScanlineSize,
                                      TIFFReadScanline,
                                      TIFFReadTile,
                                      TIFFRGBAImageOK,
                                      TIFFRGBAImageBegin,
                                      TIFFRGBAImageGet,
                                      TIFFRGBAImageEnd};
    return &library;
}

#else

#include <dlfcn.h>
#include <type_traits>

namespace {

// Linked, libtiff and the five compression libraries it needs (one of them in C++) were loaded and
// relocated by every run of the program, TIFF or not: about a third of what converting a JPEG costs
// as a whole process. So it is loaded the first time a TIFF is read; the package depends on it.
struct TLoaded {
    TTiffLibrary library{};
    const char* why = nullptr;
    bool ok = false;

    TLoaded() {
        // RTLD_NOW resolves the library's own undefined functions here, so one that is missing
        // fails the load instead of a later call in mid-picture. RTLD_LOCAL keeps its symbols out
        // of the lookups of libraries loaded afterwards.
        void* handle = dlopen(OVRIX_TIFF_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            why = dlerror();
            return;
        }
        bool all = true;
        // The cast takes its type from the field passed in, so the compiler cannot tell whether
        // the name belongs to that field; the two must be kept in step by hand.
        auto find = [&](auto& entry, const char* name) {
            void* symbol = dlsym(handle, name);
            all = all && symbol;
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(symbol);
        };
        TTiffLibrary& l = library;
        find(l.OpenOptionsAlloc, "TIFFOpenOptionsAlloc");
        find(l.OpenOptionsFree, "TIFFOpenOptionsFree");
        find(l.OpenOptionsSetMaxSingleMemAlloc, "TIFFOpenOptionsSetMaxSingleMemAlloc");
        find(l.OpenOptionsSetErrorHandlerExtR, "TIFFOpenOptionsSetErrorHandlerExtR");
        find(l.OpenOptionsSetWarningHandlerExtR, "TIFFOpenOptionsSetWarningHandlerExtR");
        find(l.ClientOpenExt, "TIFFClientOpenExt");
        find(l.Close, "TIFFClose");
        find(l.GetField, "TIFFGetField");
        find(l.GetFieldDefaulted, "TIFFGetFieldDefaulted");
        find(l.SetField, "TIFFSetField");
        find(l.IsTiled, "TIFFIsTiled");
        find(l.TileSize, "TIFFTileSize");
        find(l.TileRowSize, "TIFFTileRowSize");
        find(l.ScanlineSize, "TIFFScanlineSize");
        find(l.ReadScanline, "TIFFReadScanline");
        find(l.ReadTile, "TIFFReadTile");
        find(l.RGBAImageOK, "TIFFRGBAImageOK");
        find(l.RGBAImageBegin, "TIFFRGBAImageBegin");
        find(l.RGBAImageGet, "TIFFRGBAImageGet");
        find(l.RGBAImageEnd, "TIFFRGBAImageEnd");
        if (!all)
            why = OVRIX_TIFF_SONAME " lacks a function this program calls";
        ok = all;
    }
};

} // namespace

const TTiffLibrary* TiffLibrary(const char** why) {
    // A failed load is kept as well: later calls give nullptr and the same reason without trying
    // again.
    static const TLoaded loaded; // once, safely from any thread; never unloaded
    if (why)
        *why = loaded.why;
    // A table with even one entry missing is withheld, so callers can use its pointers without
    // checking each.
    return loaded.ok ? &loaded.library : nullptr;
}

#endif

#pragma once

#include <png.h>

// The libpng read objects, freed however the read ends. An error jumps back to the caller's
// setjmp(png_jmpbuf(png)); warnings are dropped.
struct TPng {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TPng() {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
        if (png)
            info = png_create_info_struct(png);
    }
    ~TPng() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
    TPng(const TPng&) = delete;
    TPng& operator=(const TPng&) = delete;

private:
    static void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
    static void Ignore(png_structp, png_const_charp) {}
};

/* The floor for converting a JPEG as a whole process: libjpeg reading the file through stdio with the
 * float IDCT, the first 132 rows cropped to 176 columns and packed, 23,552 bytes written. No checks,
 * no flush: scripts/bench runs it beside convert so that convert's figures can be read against it. */
#include <stdio.h>
#include <stdlib.h>

#include <jpeglib.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    FILE* in = fopen(argv[1], "rb");
    if (!in)
        return 1;
    struct jpeg_decompress_struct decoder;
    struct jpeg_error_mgr errors;
    decoder.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, in);
    jpeg_read_header(&decoder, TRUE);
    decoder.dct_method = JDCT_FLOAT;
    decoder.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder);
    static unsigned char logo[23552];
    unsigned char* row = malloc((size_t)decoder.output_width * 3);
    for (unsigned y = 0; y < 132 && y < decoder.output_height; ++y) {
        jpeg_read_scanlines(&decoder, &row, 1);
        for (unsigned x = 0; x < 176 && x < decoder.output_width; ++x)
            logo[y * 176 + x] =
                (unsigned char)((row[3 * x] & 0xE0) | (row[3 * x + 1] >> 3 & 0x1C) | row[3 * x + 2] >> 6);
    }
    jpeg_abort_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    fclose(in);
    free(row);
    FILE* out = fopen(argv[2], "wb");
    if (!out || fwrite(logo, 1, sizeof logo, out) != sizeof logo || fclose(out) != 0)
        return 1;
    return 0;
}

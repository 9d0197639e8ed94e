/* Decodes JPEGs with the settings of the program's JPEG reader and writes the samples as they come
 * from the library, so that two builds of the library can be compared byte for byte.
 *   jpeg_decode OUTDIR FILE...
 * Each FILE is decoded at every DCT scaling from 1/8 to 8/8, once as the reader takes colour (RGB)
 * and once through the reader's 236-colour one-pass dithering (its greyscale path), into
 * OUTDIR/NAME.SCALE and OUTDIR/NAME.SCALE.q; a quantised decode ends with its colour map.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

static void Decode(const char* inName, const char* outName, unsigned scale, int quantize) {
    FILE* in = fopen(inName, "rb");
    FILE* out = fopen(outName, "wb");
    if (!in || !out) {
        perror(in ? outName : inName);
        exit(1);
    }

    struct jpeg_decompress_struct info;
    struct jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors); /* an error ends the process with the library's message */
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.dct_method = JDCT_FLOAT;
    info.do_fancy_upsampling = TRUE;
    info.do_block_smoothing = TRUE;
    if (info.out_color_space != JCS_GRAYSCALE)
        info.out_color_space = JCS_RGB;
    info.scale_num = scale;
    info.scale_denom = 8;
    if (quantize) {
        info.quantize_colors = TRUE;
        info.two_pass_quantize = FALSE;
        info.desired_number_of_colors = 236;
        info.dither_mode = JDITHER_FS;
    }
    jpeg_start_decompress(&info);

    const JDIMENSION rowBytes = info.output_width * (quantize ? 1 : (JDIMENSION)info.output_components);
    JSAMPARRAY row = info.mem->alloc_sarray((j_common_ptr)&info, JPOOL_IMAGE, rowBytes, 1);
    fprintf(out, "%u %u %d\n", info.output_width, info.output_height, info.output_components);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, row, 1);
        fwrite(row[0], 1, rowBytes, out);
    }
    if (quantize)
        for (int c = 0; c < info.out_color_components; ++c)
            fwrite(info.colormap[c], 1, (size_t)info.actual_number_of_colors, out);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    fclose(in);
    if (fclose(out) != 0) {
        perror(outName);
        exit(1);
    }
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: jpeg_decode OUTDIR FILE...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const char* slash = strrchr(argv[i], '/');
        const char* name = slash ? slash + 1 : argv[i];
        for (unsigned scale = 1; scale <= 8; ++scale)
            for (int quantize = 0; quantize <= 1; ++quantize) {
                char outName[4096];
                snprintf(outName, sizeof outName, "%s/%s.%u%s", argv[1], name, scale, quantize ? ".q" : "");
                Decode(argv[i], outName, scale, quantize);
            }
    }
    return 0;
}

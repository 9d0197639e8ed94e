/* Writes a JPEG whose coefficients and quantisation tables no camera makes: random, up to the largest
 * the format codes, so that the IDCT's rounding, saturation and wrap-around are all reached.
 *   make_extreme_jpeg OUT SEED SAMPLING
 * 64 x 48 pixels with 16-bit tables; SAMPLING is the luma's factors (2x2, 2x1, 1x2, 1x1) or "grey".
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <jpeglib.h>

static unsigned long state;

static unsigned Next(void) {
    state = state * 6364136223846793005UL + 1442695040888963407UL;
    return (unsigned)(state >> 33);
}

/* Mostly moderate values, some at the format's limits, many zeros as in real files. */
static int Coefficient(int limit) {
    switch (Next() % 8) {
    case 0:
    case 1:
    case 2:
        return 0;
    case 3:
        return (Next() % 2) ? limit : -limit;
    case 4:
        return (int)(Next() % (2u * (unsigned)limit + 1)) - limit;
    default:
        return (int)(Next() % 61) - 30;
    }
}

/* The tables are meant to be coarse: no warning about it. Errors still end the program with theirs. */
static void IgnoreWarning(j_common_ptr info, int level) {
    (void)info;
    (void)level;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: make_extreme_jpeg OUT SEED SAMPLING\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out) {
        perror("make_extreme_jpeg");
        return 1;
    }
    state = strtoul(argv[2], NULL, 10);

    struct jpeg_compress_struct info;
    struct jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    errors.emit_message = IgnoreWarning;
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = 64;
    info.image_height = 48;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    int h = 1, v = 1;
    if (strcmp(argv[3], "grey") == 0)
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    else if (sscanf(argv[3], "%dx%d", &h, &v) != 2 || h < 1 || h > 2 || v < 1 || v > 2) {
        fprintf(stderr, "make_extreme_jpeg: sampling %s?\n", argv[3]);
        return 2;
    }
    info.comp_info[0].h_samp_factor = h;
    info.comp_info[0].v_samp_factor = v;
    info.optimize_coding = TRUE; /* tables that code every value drawn */

    /* The library's own table setter stops at 32767; a file may hold up to 65535. */
    for (int t = 0; t < 2; ++t) {
        info.quant_tbl_ptrs[t] = jpeg_alloc_quant_table((j_common_ptr)&info);
        for (int i = 0; i < DCTSIZE2; ++i)
            info.quant_tbl_ptrs[t]->quantval[i] =
                (UINT16)((Next() % 4 == 0) ? 1 + Next() % 65535 : 1 + Next() % 255);
        info.quant_tbl_ptrs[t]->sent_table = FALSE;
    }

    /* Only the arrays the encoder reads: coefficients, filled in before it starts. */
    jvirt_barray_ptr arrays[3];
    for (int c = 0; c < info.num_components; ++c) {
        jpeg_component_info* component = &info.comp_info[c];
        /* 64 x 48 is whole MCUs at every sampling: no padding to round to */
        const JDIMENSION wide = info.image_width * (JDIMENSION)component->h_samp_factor / (8 * (JDIMENSION)h);
        const JDIMENSION high =
            info.image_height * (JDIMENSION)component->v_samp_factor / (8 * (JDIMENSION)v);
        arrays[c] = (*info.mem->request_virt_barray)((j_common_ptr)&info, JPOOL_IMAGE, FALSE, wide, high,
                                                     (JDIMENSION)component->v_samp_factor);
    }
    jpeg_write_coefficients(&info, arrays);
    for (int c = 0; c < info.num_components; ++c) {
        jpeg_component_info* component = &info.comp_info[c];
        for (JDIMENSION y = 0; y < component->height_in_blocks; ++y) {
            JBLOCKARRAY rows = (*info.mem->access_virt_barray)((j_common_ptr)&info, arrays[c], y, 1, TRUE);
            for (JDIMENSION x = 0; x < component->width_in_blocks; ++x) {
                rows[0][x][0] = (JCOEF)Coefficient(1023); /* successive differences stay within 2047 */
                for (int k = 1; k < DCTSIZE2; ++k)
                    rows[0][x][k] = (JCOEF)Coefficient(1023);
            }
        }
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return fclose(out) == 0 ? 0 : 1;
}

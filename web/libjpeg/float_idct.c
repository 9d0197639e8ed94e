/*
 * The float IDCT of the page's libjpeg, computed as the desktop's x86-64 build computes it, so that the
 * page decodes every JPEG to the desktop's bytes. scripts/web puts this file in place of the library's
 * own jidctflt.c.
 *
 * The library's plain-C float IDCT folds 1/8 into the multipliers, adds 128.5 before the row pass and
 * truncates. Its x86-64 build instead keeps the multipliers unscaled, computes the row pass around zero,
 * and rounds value / 8 to nearest even by adding 1.5 * 2^26, taking the low 16 bits of the sum's
 * mantissa as a signed word, saturating it to a signed byte and adding 128 modulo 256. The two differ
 * by a level or two in some pixels. Below, each sum and product is the one the x86-64 code forms, in
 * its order; negated intermediates (its tmp10 and tmp4) are kept negated, as it keeps them, although
 * the roundings come out the same either way.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
// After jpeglib.h, whose types it uses.
#include "jdct.h"

#include <stdint.h>
#include <string.h>

#ifdef DCT_FLOAT_SUPPORTED

#if DCTSIZE != 8
#error "This IDCT needs 8x8 blocks"
#endif

/* The multipliers as single-precision constants, from the same decimal expansions. */
#define K_1_414 1.414213562373095048801689f
#define K_1_847 1.847759065022573512256366f
#define K_1_082 1.082392200292393968799446f
#define K_M2_613 (-2.613125929752753055713286f)
/* 0x00C00000 << 3 as a float: adding it leaves round(value / 8) in the low mantissa bits. */
#define ROUNDING_MAGIC 100663296.0f

/* One 8-point pass, a column or a row. */
static void eight_points(const float in[8], float out[8]) {
    float tmp0, tmp1, tmp2, tmp3, tmp4n, tmp5, tmp6, tmp7, tmp10, tmp10n, tmp11, tmp12, tmp13;
    float z5, z10, z11, z12, z13;

    /* Even part */
    tmp11 = in[0] - in[4];
    tmp10 = in[0] + in[4];
    tmp13 = in[2] + in[6];
    tmp12 = (in[2] - in[6]) * K_1_414 - tmp13;

    tmp3 = tmp10 - tmp13;
    tmp2 = tmp11 - tmp12;
    tmp0 = tmp10 + tmp13;
    tmp1 = tmp11 + tmp12;

    /* Odd part */
    z11 = in[1] + in[7];
    z13 = in[5] + in[3];
    z12 = in[1] - in[7];
    z10 = in[5] - in[3];

    tmp7 = z11 + z13;
    tmp11 = (z11 - z13) * K_1_414;

    z5 = (z10 + z12) * K_1_847;
    tmp12 = z10 * K_M2_613 + z5;
    tmp10n = z12 * K_1_082 - z5; /* the negative of the textbook tmp10 */

    /* Final output stage */
    tmp6 = tmp12 - tmp7;
    out[0] = tmp0 + tmp7;
    out[1] = tmp1 + tmp6;
    out[7] = tmp0 - tmp7;
    out[6] = tmp1 - tmp6;
    tmp5 = tmp11 - tmp6;

    tmp4n = tmp10n + tmp5; /* the negative of the textbook tmp4 */
    out[2] = tmp2 + tmp5;
    out[4] = tmp3 + tmp4n;
    out[5] = tmp2 - tmp5;
    out[3] = tmp3 - tmp4n;
}

/* value / 8 rounded to nearest even, wrapped to 16 bits, saturated to a signed byte, centred. */
static JSAMPLE descale(float value) {
    float sum = value + ROUNDING_MAGIC;
    uint32_t bits;
    int16_t word;
    int level;

    memcpy(&bits, &sum, sizeof bits);
    word = (int16_t)(uint16_t)(bits & 0xFFFFu);
    level = word < -128 ? -128 : word > 127 ? 127 : word;
    return (JSAMPLE)((level + CENTERJSAMPLE) & 0xFF);
}

GLOBAL(void)
jpeg_idct_float(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
                JSAMPARRAY output_buf, JDIMENSION output_col) {
    const FLOAT_MULT_TYPE* quantptr = (const FLOAT_MULT_TYPE*)compptr->dct_table;
    float workspace[DCTSIZE2]; /* [column][row] after the column pass */
    float in[DCTSIZE];
    float out[DCTSIZE];
    int column, row, k;

    (void)cinfo;

    /* Pass 1: columns. A column whose AC terms are all zero comes out as its DC term everywhere,
     * which is also what the full pass gives it, so no shortcut is needed for equality. */
    for (column = 0; column < DCTSIZE; column++) {
        for (k = 0; k < DCTSIZE; k++)
            in[k] = (float)coef_block[k * DCTSIZE + column] * quantptr[k * DCTSIZE + column];
        eight_points(in, &workspace[column * DCTSIZE]);
    }

    /* Pass 2: rows. */
    for (row = 0; row < DCTSIZE; row++) {
        JSAMPROW outptr = output_buf[row] + output_col;
        for (k = 0; k < DCTSIZE; k++)
            in[k] = workspace[k * DCTSIZE + row];
        eight_points(in, out);
        for (k = 0; k < DCTSIZE; k++)
            outptr[k] = descale(out[k]);
    }
}

#endif /* DCT_FLOAT_SUPPORTED */

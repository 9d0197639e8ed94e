/*
 * The 4x4, 2x2 and 1x1 IDCTs of the page's libjpeg (DCT scaling to 4/8, 2/8 and 1/8), computed as the
 * desktop's x86-64 build computes them, so that scaled decodes give the desktop's bytes. scripts/web
 * puts this file in place of the library's own jidctred.c.
 *
 * The desktop runs 4x4 and 2x2 in 16-bit SIMD lanes: dequantisation keeps the low 16 bits of each
 * product, the column pass saturates its results to 16 bits (4x4), and the last step saturates to a
 * signed byte and adds 128 modulo 256. Its 4x4 also takes a column pass whose AC rows are all zero as
 * the DC term shifted left by two within 16 bits. For pictures that any encoder makes these steps
 * never overflow and the results equal the plain C; they differ only for coefficients no camera
 * writes, and those decode here as on the desktop too. Sums are formed modulo 2^32, as the lanes do.
 * 1x1 has no SIMD form: it is the library's plain C.
 */

#define JPEG_INTERNALS
#include "jinclude.h"
#include "jpeglib.h"
// After jpeglib.h, whose types it uses.
#include "jdct.h"

#include <stdint.h>

#ifdef IDCT_SCALING_SUPPORTED

#if DCTSIZE != 8
#error "These IDCTs need 8x8 blocks"
#endif

#define CONST_BITS 13
#define PASS1_BITS 2

/* FIX(x) at 13 bits, as the desktop's constants are */
#define F_0_211 1730
#define F_0_509 4176
#define F_0_601 4926
#define F_0_720 5906
#define F_0_765 6270
#define F_0_850 6967
#define F_0_899 7373
#define F_1_061 8697
#define F_1_272 10426
#define F_1_451 11893
#define F_1_847 15137
#define F_2_172 17799
#define F_2_562 20995
#define F_3_624 29692

#define DESCALE_P1_4 (CONST_BITS - PASS1_BITS + 1)
#define DESCALE_P2_4 (CONST_BITS + PASS1_BITS + 3 + 1)
#define DESCALE_P1_2 (CONST_BITS - PASS1_BITS + 2)
#define DESCALE_P2_2 (CONST_BITS + PASS1_BITS + 3 + 2)

/* 32-bit lane arithmetic: wraps instead of overflowing */
static int32_t Add(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
static int32_t Sub(int32_t a, int32_t b) {
    return (int32_t)((uint32_t)a - (uint32_t)b);
}
static int32_t Shl(int32_t a, int n) {
    return (int32_t)((uint32_t)a << n);
}
/* Arithmetic shift right, as psrad */
static int32_t Sar(int32_t a, int n) {
    return a >= 0 ? a >> n : -1 - ((-1 - a) >> n);
}
/* (a + 2^(n-1)) >> n in a lane */
static int32_t Descale(int32_t a, int n) {
    return Sar(Add(a, (int32_t)1 << (n - 1)), n);
}

/* Two 16-bit products summed in a 32-bit lane (pmaddwd) */
static int32_t MulAdd(int16_t a, int16_t b, int32_t ka, int32_t kb) {
    return Add((int32_t)a * ka, (int32_t)b * kb);
}

/* The low 16 bits of coefficient times multiplier (pmullw) */
static int16_t Dequantize(JCOEF coef, ISLOW_MULT_TYPE quant) {
    return (int16_t)(uint16_t)((uint32_t)(uint16_t)coef * (uint32_t)(uint16_t)quant);
}

static int16_t SaturateWord(int32_t a) {
    return (int16_t)(a < -32768 ? -32768 : a > 32767 ? 32767 : a);
}

static JSAMPLE Sample(int32_t a) {
    const int16_t word = SaturateWord(a);
    const int level = word < -128 ? -128 : word > 127 ? 127 : word;
    return (JSAMPLE)((level + CENTERJSAMPLE) & 0xFF);
}

GLOBAL(void)
jpeg_idct_4x4(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
              JSAMPARRAY output_buf, JDIMENSION output_col) {
    const ISLOW_MULT_TYPE* quant = (const ISLOW_MULT_TYPE*)compptr->dct_table;
    int16_t ws[4][DCTSIZE]; /* [row][column] after the column pass */
    int16_t in[DCTSIZE];
    int column, row, k, acZero = 1;

    (void)cinfo;

    /* Row 4 does not reach a 4-point output. */
    for (k = DCTSIZE; k < DCTSIZE2 && acZero; k++)
        if (k / DCTSIZE != 4 && coef_block[k] != 0)
            acZero = 0;

    for (column = 0; column < DCTSIZE; column++) {
        if (acZero) {
            const int16_t dc =
                (int16_t)(uint16_t)((uint32_t)(uint16_t)Dequantize(coef_block[column], quant[column])
                                    << PASS1_BITS);
            for (row = 0; row < 4; row++)
                ws[row][column] = dc;
            continue;
        }
        for (k = 0; k < DCTSIZE; k++)
            in[k] = Dequantize(coef_block[k * DCTSIZE + column], quant[k * DCTSIZE + column]);
        {
            const int32_t tmp2 =
                Add(MulAdd(in[5], in[7], -F_0_601, -F_0_509), MulAdd(in[1], in[3], F_2_562, F_0_899));
            const int32_t tmp0 =
                Add(MulAdd(in[5], in[7], F_1_451, -F_0_211), MulAdd(in[1], in[3], F_1_061, -F_2_172));
            const int32_t even0 = Shl(in[0], CONST_BITS + 1);
            const int32_t even2 = MulAdd(in[2], in[6], F_1_847, -F_0_765);
            const int32_t tmp10 = Add(even0, even2);
            const int32_t tmp12 = Sub(even0, even2);
            ws[0][column] = SaturateWord(Descale(Add(tmp10, tmp2), DESCALE_P1_4));
            ws[3][column] = SaturateWord(Descale(Sub(tmp10, tmp2), DESCALE_P1_4));
            ws[1][column] = SaturateWord(Descale(Add(tmp12, tmp0), DESCALE_P1_4));
            ws[2][column] = SaturateWord(Descale(Sub(tmp12, tmp0), DESCALE_P1_4));
        }
    }

    for (row = 0; row < 4; row++) {
        const int16_t* w = ws[row];
        JSAMPROW outptr = output_buf[row] + output_col;
        const int32_t tmp2 =
            Add(MulAdd(w[5], w[7], -F_0_601, -F_0_509), MulAdd(w[1], w[3], F_2_562, F_0_899));
        const int32_t tmp0 =
            Add(MulAdd(w[5], w[7], F_1_451, -F_0_211), MulAdd(w[1], w[3], F_1_061, -F_2_172));
        const int32_t even0 = Shl(w[0], CONST_BITS + 1);
        const int32_t even2 = MulAdd(w[2], w[6], F_1_847, -F_0_765);
        const int32_t tmp10 = Add(even0, even2);
        const int32_t tmp12 = Sub(even0, even2);
        outptr[0] = Sample(Descale(Add(tmp10, tmp2), DESCALE_P2_4));
        outptr[1] = Sample(Descale(Add(tmp12, tmp0), DESCALE_P2_4));
        outptr[2] = Sample(Descale(Sub(tmp12, tmp0), DESCALE_P2_4));
        outptr[3] = Sample(Descale(Sub(tmp10, tmp2), DESCALE_P2_4));
    }
}

GLOBAL(void)
jpeg_idct_2x2(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
              JSAMPARRAY output_buf, JDIMENSION output_col) {
    const ISLOW_MULT_TYPE* quant = (const ISLOW_MULT_TYPE*)compptr->dct_table;
    /* Columns 2, 4 and 6 do not reach a 2-point output. The column pass keeps 32 bits; only the odd
     * columns are narrowed to 16 bits before the row pass multiplies them. */
    static const int columns[5] = {0, 1, 3, 5, 7};
    int32_t ws[2][DCTSIZE];
    int i, row;

    (void)cinfo;

    for (i = 0; i < 5; i++) {
        const int column = columns[i];
        const int16_t in0 = Dequantize(coef_block[column], quant[column]);
        const int16_t in1 = Dequantize(coef_block[DCTSIZE * 1 + column], quant[DCTSIZE * 1 + column]);
        const int16_t in3 = Dequantize(coef_block[DCTSIZE * 3 + column], quant[DCTSIZE * 3 + column]);
        const int16_t in5 = Dequantize(coef_block[DCTSIZE * 5 + column], quant[DCTSIZE * 5 + column]);
        const int16_t in7 = Dequantize(coef_block[DCTSIZE * 7 + column], quant[DCTSIZE * 7 + column]);
        const int32_t tmp0 = Add(MulAdd(in1, in3, F_3_624, -F_1_272), MulAdd(in5, in7, F_0_850, -F_0_720));
        const int32_t tmp10 = Shl(in0, CONST_BITS + 2);
        ws[0][column] = Descale(Add(tmp10, tmp0), DESCALE_P1_2);
        ws[1][column] = Descale(Sub(tmp10, tmp0), DESCALE_P1_2);
    }

    for (row = 0; row < 2; row++) {
        const int32_t* w = ws[row];
        JSAMPROW outptr = output_buf[row] + output_col;
        const int32_t tmp0 = Add(MulAdd(SaturateWord(w[1]), SaturateWord(w[3]), F_3_624, -F_1_272),
                                 MulAdd(SaturateWord(w[5]), SaturateWord(w[7]), F_0_850, -F_0_720));
        const int32_t tmp10 = Shl(w[0], CONST_BITS + 2);
        outptr[0] = Sample(Descale(Add(tmp10, tmp0), DESCALE_P2_2));
        outptr[1] = Sample(Descale(Sub(tmp10, tmp0), DESCALE_P2_2));
    }
}

/* Plain C on the desktop too: the DC term's mean, through the library's range limit. */
GLOBAL(void)
jpeg_idct_1x1(j_decompress_ptr cinfo, jpeg_component_info* compptr, JCOEFPTR coef_block,
              JSAMPARRAY output_buf, JDIMENSION output_col) {
    const ISLOW_MULT_TYPE* quant = (const ISLOW_MULT_TYPE*)compptr->dct_table;
    JSAMPLE* range_limit = IDCT_range_limit(cinfo);
    const JLONG dc = (JLONG)((ISLOW_MULT_TYPE)coef_block[0] * quant[0]);

    output_buf[0][output_col] = range_limit[(int)((dc + 4) >> 3) & RANGE_MASK];
}

#endif /* IDCT_SCALING_SUPPORTED */

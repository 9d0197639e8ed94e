#!/bin/sh
# Writes PNG, GIF, WebP and TIFF files of many kinds into the folder given, each with the straight
# RGBA pixels an independent decoder reads from it (ImageMagick; Pillow for WebP and CMYK TIFF, whose
# naive conversion is the one the readers follow) as NAME.pam beside it. PNGs are written byte by
# byte here, so that every colour type, bit depth, tRNS and interlacing is exactly what its name says.
#   make_format_fixtures.sh OUTDIR
set -eu
out=${1:?usage: make_format_fixtures.sh OUTDIR}
im=/usr/bin/convert
py=/usr/bin/python3
mkdir -p "$out"
cd "$out"

$py - <<'EOF'
import random, struct, zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc, bits = (acc << depth) | s, bits + depth
        if bits == 8:
            out.append(acc); acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]

def png(name, w, h, ctype, depth, pixel, palette=None, trns=None, interlace=False, filters=(0,)):
    """pixel(x, y) -> the samples of one pixel; filters: the filter types used in turn (all but 0
    and 1 are written as filter 1 applied, which any decoder reverses)."""
    spp = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, spp * depth // 8)
    def image(xs, ys):
        raw, prev = bytearray(), None
        for i, y in enumerate(ys):
            row = pack_row([s for x in xs for s in pixel(x, y)], depth)
            f = filters[i % len(filters)]
            if f == 1:
                row = bytes((row[j] - (row[j - bpp] if j >= bpp else 0)) & 0xFF for j in range(len(row)))
            raw += bytes([f]) + row
        return raw
    if interlace:
        raw = bytearray()
        for x0, y0, dx, dy in ADAM7:
            xs, ys = range(x0, w, dx), range(y0, h, dy)
            if len(xs) and len(ys):
                raw += image(xs, ys)
    else:
        raw = image(range(w), range(h))
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, int(interlace)))
    data += chunk(b"gAMA", struct.pack(">I", 100000))  # ignored: raw samples are shown
    if palette:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if trns is not None:
        data += chunk(b"tRNS", trns)
    z = zlib.compress(bytes(raw), 9)
    for i in range(0, len(z), 5000):  # several IDATs
        data += chunk(b"IDAT", z[i:i + 5000])
    data += chunk(b"IEND", b"")
    open(name + ".png", "wb").write(data)

rnd = random.Random(4711)
noise = [[rnd.randrange(65536) for _ in range(8)] for _ in range(997)]
def n(x, y, k, bits):
    return noise[(x * 31 + y * 17 + k * 7) % 997][k] >> (16 - bits)
def smooth(x, y, k, bits):
    return ((x * 3 + y * 5 + k * 40) % 256 * 257 + n(x, y, k, 8)) % 65536 >> (16 - bits)

W, H = 300, 200
for depth in (1, 2, 4, 8, 16):
    png(f"grey{depth}", W, H, 0, depth, lambda x, y, d=depth: [smooth(x, y, 0, d)])
    if depth <= 8:
        pal = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(1 << depth)]
        png(f"palette{depth}", W, H, 3, depth, lambda x, y, d=depth: [n(x, y, 0, d)], palette=pal)
for depth in (8, 16):
    png(f"rgb{depth}", W, H, 2, depth, lambda x, y, d=depth: [smooth(x, y, k, d) for k in range(3)], filters=(0, 1))
    png(f"greyalpha{depth}", W, H, 4, depth, lambda x, y, d=depth: [smooth(x, y, 0, d), n(x, y, 1, d)])
    png(f"rgba{depth}", W, H, 6, depth, lambda x, y, d=depth: [smooth(x, y, k, d) for k in range(3)] + [n(x, y, 3, d)])
    png(f"rgba{depth}_interlaced", 181, 141, 6, depth,
        lambda x, y, d=depth: [smooth(x, y, k, d) for k in range(3)] + [n(x, y, 3, d)], interlace=True)
# tRNS: a grey level, a colour, and alpha for the first palette entries, each one the picture uses.
png("grey8_trns", W, H, 0, 8, lambda x, y: [(x // 10) * 8 % 256], trns=struct.pack(">H", 40))
png("grey2_trns", W, H, 0, 2, lambda x, y: [(x + y) % 4], trns=struct.pack(">H", 2))
png("rgb8_trns", W, H, 2, 8, lambda x, y: [x % 3 * 100, y % 2 * 200, 50], trns=struct.pack(">HHH", 100, 200, 50))
png("rgb16_trns", 60, 40, 2, 16, lambda x, y: [x % 3 * 1000, y % 2 * 2000, 50], trns=struct.pack(">HHH", 1000, 2000, 50))
pal = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(16)]
png("palette4_trns", W, H, 3, 4, lambda x, y: [n(x, y, 0, 4)], palette=pal, trns=bytes([0, 128, 255, 7, 200]))
png("palette8_interlaced", 37, 23, 3, 8, lambda x, y: [n(x, y, 0, 4)], palette=pal, trns=bytes([0, 64]), interlace=True)
png("grey1_interlaced", 5, 3, 0, 1, lambda x, y: [(x ^ y) & 1], interlace=True)
png("tiny", 1, 1, 6, 8, lambda x, y: [10, 20, 30, 77])

# Hostile and damaged files: 100,000 x 100,000 declared with only 200 rows of data; a zlib bomb
# declaring 100 MB of grey; a picture cut off inside its data; a checksum broken in its header.
def raw_png(name, w, h, ctype, depth, raw):
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(name + ".png", "wb").write(data)
raw_png("huge", 100000, 100000, 0, 8, bytes(200 * 100001))
raw_png("zlib_bomb", 10000, 10000, 0, 8, bytes(10000 * 10001))
# Just past the most pixels a picture may have to be fitted (16384 x 16384), made a row at a time; and
# a side past the largest.
z = zlib.compressobj(9)
idat = b"".join(z.compress(bytes(16386)) for _ in range(16385)) + z.flush()
open("limit.png", "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 16385, 16385, 8, 0, 0, 0, 0))
                              + chunk(b"IDAT", idat) + chunk(b"IEND", b""))
raw_png("wide", 1000001, 1, 0, 8, bytes(1000002))
whole = open("rgb8.png", "rb").read()
open("cut.png", "wb").write(whole[:len(whole) // 2])
open("bad_header.png", "wb").write(whole[:29] + bytes([whole[29] ^ 1]) + whole[30:])
EOF

for f in *.png; do
    case $f in huge.png|zlib_bomb.png|cut.png|bad_header.png|limit.png|wide.png) continue ;; esac
    $im "$f" -alpha set -depth 16 "PAM:$f.pam"
done

# SVG, for the player's fuzzer to start from: units, a view box, a gradient, a path, text, a clip.
cat > units.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="50mm" height="1in"><rect x="2" y="2" width="100" height="40"
 fill="#c03020" stroke="#000" stroke-width="2"/><text x="10" y="30" font-size="14">Logo</text></svg>
SVG
cat > viewbox.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 300 150"><defs><linearGradient id="g"><stop offset="0"
 stop-color="#fff"/><stop offset="1" stop-color="#06c" stop-opacity="0.5"/></linearGradient><clipPath id="c">
 <circle cx="150" cy="75" r="70"/></clipPath></defs><g clip-path="url(#c)"><rect width="300" height="150"
 fill="url(#g)"/></g><path d="M10 140 Q 150 -40 290 140 Z" fill="none" stroke="#333" stroke-width="4"/></svg>
SVG

# GIF: one picture, one with a transparent colour, one interlaced, and an animation whose first
# frame is smaller than its screen and offset in it.
$im -size 300x200 -seed 4711 plasma:fractal -depth 8 big.ppm
$im -size 120x80 gradient:'#ff2000-#0030ff' -depth 8 small.ppm
$im big.ppm -colors 200 plain.gif
$im big.ppm -colors 64 -fuzz 10% -transparent '#808080' transparent.gif
$im big.ppm -colors 128 -interlace GIF interlaced.gif
$im -delay 10 -dispose none \( small.ppm -colors 32 -repage 200x150+30+20 \) \
    \( big.ppm -resize 200x150! -colors 32 -repage 200x150+0+0 \) -loop 0 animated.gif
# The first frame, placed on the screen, what is not covered transparent.
for f in plain transparent interlaced animated; do
    $im "$f.gif[0]" -background none -flatten -alpha set -depth 16 "PAM:$f.gif.pam"
done

# TIFF: strips, tiles, 16 bits, a palette, greyscale, alpha both ways, compressions, two pages.
$im big.ppm -define tiff:rows-per-strip=7 -compress none strips.tif
$im big.ppm -define tiff:tile-geometry=64x64 -compress lzw tiles.tif
$im big.ppm -depth 16 -compress zip deep16.tif
$im big.ppm -colors 100 -type Palette palette.tif
$im big.ppm -colorspace Gray -compress lzw grey.tif
$im big.ppm -alpha set -channel A -fx 'i/w' +channel -define tiff:alpha=unassociated alpha_straight.tif
$im big.ppm -compress jpeg -quality 90 jpeg.tif
$im small.ppm big.ppm pages.tif
$im big.ppm -type Bilevel -compress group4 bilevel.tif
for f in strips tiles deep16 palette grey alpha_straight jpeg bilevel; do
    $im "$f.tif" -alpha set -depth 16 "PAM:$f.tif.pam"
done
$im "pages.tif[0]" -alpha set -depth 16 "PAM:pages.tif.pam"

# CMYK and WebP through Pillow, whose CMYK conversion is the naive one.
$py - <<'EOF'
from PIL import Image
def pam(img, name):
    img = img.convert("RGBA")
    w, h = img.size
    open(name, "wb").write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h) + img.tobytes())
big = Image.open("big.ppm")
big.convert("CMYK").save("cmyk.tif")
pam(Image.open("cmyk.tif"), "cmyk.tif.pam")
small = Image.open("small.ppm")
rgba = big.convert("RGBA")
rgba.putalpha(Image.linear_gradient("L").resize(big.size))
for name, img, opts in [("lossy", big, dict(quality=80)), ("lossless", big, dict(lossless=True)),
                        ("lossy_alpha", rgba, dict(quality=80)), ("lossless_alpha", rgba, dict(lossless=True))]:
    img.save(name + ".webp", **opts)
    pam(Image.open(name + ".webp"), name + ".webp.pam")
# Associated alpha, written here sample by sample: its reference is the premultiplied samples
# themselves, which the test composes exactly.
import random, struct
rnd = random.Random(99)
w, h = 190, 140
px = []
for y in range(h):
    for x in range(w):
        a = rnd.choice([0, 255, rnd.randrange(256)])
        px += [rnd.randrange(a + 1) for _ in range(3)] + [a]
data = bytes(px)
tags = [(256, 3, 1, w), (257, 3, 1, h), (258, 3, 4, None), (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, None),
        (277, 3, 1, 4), (278, 3, 1, h), (279, 4, 1, len(data)), (284, 3, 1, 1), (338, 3, 1, 1)]
ifd_at = 8
bits_at = ifd_at + 2 + 12 * len(tags) + 4
data_at = bits_at + 8
out = bytearray(b"II*\0" + struct.pack("<I", ifd_at) + struct.pack("<H", len(tags)))
for tag, kind, n, value in tags:
    if tag == 258:
        value = bits_at
    elif tag == 273:
        value = data_at
    out += struct.pack("<HHI", tag, kind, n) + (struct.pack("<HH", value, 0) if kind == 3 and n == 1 else struct.pack("<I", value))
out += struct.pack("<I", 0) + struct.pack("<HHHH", 8, 8, 8, 8) + data
open("alpha_associated.tif", "wb").write(out)
open("alpha_associated.tif.pam", "wb").write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA_PREMULTIPLIED\nENDHDR\n" % (w, h) + data)
frames = [rgba.crop((0, 0, 200, 150)), small.resize((200, 150)).convert("RGBA")]
frames[0].save("animated.webp", save_all=True, append_images=frames[1:], duration=100, lossless=True)
pam(Image.open("animated.webp"), "animated.webp.pam")
EOF

# YCbCr, 2 x 2 subsampled, written here block by block (four Y, then Cb and Cr), in tiles wider and
# taller than the picture and in strips, each at a height whose rows end in an odd band. libtiff
# converts these itself; the reference is Pillow's decode of the whole picture at once, one strip or
# tile at a time (ImageMagick's differs from both libtiff and the standard's formulas).
$py - <<'PY'
import struct, zlib
from PIL import Image
def ycbcr_tiff(name, w, h, tile=None, rows_per_strip=None):
    def block(bx, by):
        ys = [((bx * 2 + dx) * 7 + (by * 2 + dy) * 5) & 0xFF for dy in (0, 1) for dx in (0, 1)]
        return bytes(ys + [96 + bx * 23 % 64, 96 + (by * 29 + 64) % 64])
    def area(x0, y0, cw, ch):  # cw and ch even
        return b"".join(block(bx, by) for by in range(y0 // 2, (y0 + ch) // 2)
                        for bx in range(x0 // 2, (x0 + cw) // 2))
    if tile:
        tw, th = tile
        chunks = [area(x, y, tw, th) for y in range(0, h, th) for x in range(0, w, tw)]
    else:
        rps = rows_per_strip
        chunks = [area(0, y, (w + 1) // 2 * 2, min(rps, (h - y + 1) // 2 * 2)) for y in range(0, h, rps)]
    chunks = [zlib.compress(c, 9) for c in chunks]  # Deflate keeps them small
    tags = {256: (4, [w]), 257: (4, [h]), 258: (3, [8, 8, 8]), 259: (3, [8]), 262: (3, [6]),
            277: (3, [3]), 284: (3, [1]), 530: (3, [2, 2])}
    if tile:
        tags.update({322: (4, [tile[0]]), 323: (4, [tile[1]]), 325: (4, [len(c) for c in chunks])})
        offsets_tag = 324
    else:
        tags.update({278: (4, [rows_per_strip]), 279: (4, [len(c) for c in chunks])})
        offsets_tag = 273
    tags[offsets_tag] = (4, [0] * len(chunks))
    extra_at = 8 + 2 + 12 * len(tags) + 4
    data_at = extra_at + 8 * len(chunks) + 16
    offsets = [data_at + sum(len(c) for c in chunks[:i]) for i in range(len(chunks))]
    tags[offsets_tag] = (4, offsets)
    ifd, extra = struct.pack("<H", len(tags)), bytearray()
    for tag in sorted(tags):
        kind, values = tags[tag]
        raw = struct.pack("<" + ("H" if kind == 3 else "I") * len(values), *values)
        if len(raw) <= 4:
            ifd += struct.pack("<HHI", tag, kind, len(values)) + raw.ljust(4, b"\0")
        else:
            ifd += struct.pack("<HHII", tag, kind, len(values), extra_at + len(extra))
            extra += raw
    out = (b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + extra).ljust(data_at, b"\0")
    open(name, "wb").write(out + b"".join(chunks))
    img = Image.open(name).convert("RGBA")
    open(name + ".pam", "wb").write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                                    % img.size + img.tobytes())
ycbcr_tiff("ycbcr_tiles.tif", 234, 213, tile=(240, 224))
ycbcr_tiff("ycbcr_tiles_small.tif", 30, 21, tile=(32, 32))
ycbcr_tiff("ycbcr_tiles_many.tif", 190, 141, tile=(32, 48))
ycbcr_tiff("ycbcr_strips.tif", 234, 213, rows_per_strip=16)
ycbcr_tiff("ycbcr_strips_small.tif", 31, 21, rows_per_strip=6)
PY

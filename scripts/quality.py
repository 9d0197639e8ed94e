#!/usr/bin/python3
"""How close a logo looks to its picture: S-CIELAB (Zhang and Wandell, 1996) with CIEDE2000.

Both pictures are taken as sRGB, filtered as the eye blurs them at a viewing distance given in
samples (pixels) per degree of visual angle, and compared pixel by pixel in CIELAB; the score is the
mean CIEDE2000 difference. `quality.py --check` runs its own checks; `quality.py --bench` is scripts/bench-quality's table.
"""
import sys

import numpy as np
from scipy import ndimage

# sRGB primaries to CIE XYZ (D65), and XYZ to the opponent channels of the model.
SRGB_TO_XYZ = np.array([[0.4124564, 0.3575761, 0.1804375],
                        [0.2126729, 0.7151522, 0.0721750],
                        [0.0193339, 0.1191920, 0.9503041]])
XYZ_TO_OPPONENT = np.array([[0.279, 0.720, -0.107],
                            [-0.449, 0.290, -0.077],
                            [0.086, -0.590, 0.501]])
OPPONENT_TO_XYZ = np.linalg.inv(XYZ_TO_OPPONENT)
WHITE = SRGB_TO_XYZ.sum(axis=1)

# Each opponent channel's filter: a sum of Gaussians exp(-(x^2 + y^2) / s^2), weight and spread s in
# degrees, as published.
FILTERS = [
    [(0.921, 0.0283), (0.105, 0.133), (-0.108, 4.336)],  # luminance
    [(0.531, 0.0392), (0.330, 0.494)],                   # red-green
    [(0.488, 0.0536), (0.371, 0.386)],                   # blue-yellow
]


def linear_of(srgb8):
    """sRGB values 0-255 to linear light 0-1."""
    v = np.asarray(srgb8, dtype=np.float64) / 255.0
    return np.where(v <= 0.04045, v / 12.92, ((v + 0.055) / 1.055) ** 2.4)


def blur(channel, spread, samples_per_degree):
    # exp(-r^2 / s^2) is a normal distribution of standard deviation s / sqrt(2); each Gaussian sums to one.
    sigma = spread * samples_per_degree / np.sqrt(2.0)
    return ndimage.gaussian_filter(channel, sigma, mode='reflect', truncate=4.0)


def filtered_lab(linear_rgb, samples_per_degree):
    """CIELAB of a picture in linear light (H x W x 3) as the eye sees it at that distance."""
    xyz = linear_rgb @ SRGB_TO_XYZ.T
    opponent = xyz @ XYZ_TO_OPPONENT.T
    out = np.empty_like(opponent)
    for k, gaussians in enumerate(FILTERS):
        total = sum(w for w, _ in gaussians)  # a flat field keeps its value
        out[..., k] = sum(w * blur(opponent[..., k], s, samples_per_degree) for w, s in gaussians) / total
    return lab_of_xyz(out @ OPPONENT_TO_XYZ.T)


def lab_of_xyz(xyz):
    t = xyz / WHITE
    delta = 6.0 / 29.0
    f = np.where(t > delta ** 3, np.cbrt(t), t / (3 * delta ** 2) + 4.0 / 29.0)
    return np.stack([116 * f[..., 1] - 16, 500 * (f[..., 0] - f[..., 1]), 200 * (f[..., 1] - f[..., 2])], axis=-1)


def ciede2000(lab1, lab2):
    """CIEDE2000 between two arrays of CIELAB colours (kL = kC = kH = 1)."""
    L1, a1, b1 = lab1[..., 0], lab1[..., 1], lab1[..., 2]
    L2, a2, b2 = lab2[..., 0], lab2[..., 1], lab2[..., 2]
    C1, C2 = np.hypot(a1, b1), np.hypot(a2, b2)
    Cm = (C1 + C2) / 2
    G = 0.5 * (1 - np.sqrt(Cm ** 7 / (Cm ** 7 + 25.0 ** 7)))
    a1p, a2p = (1 + G) * a1, (1 + G) * a2
    C1p, C2p = np.hypot(a1p, b1), np.hypot(a2p, b2)
    h1p = np.degrees(np.arctan2(b1, a1p)) % 360
    h2p = np.degrees(np.arctan2(b2, a2p)) % 360
    dLp = L2 - L1
    dCp = C2p - C1p
    dh = h2p - h1p
    dh = np.where(dh > 180, dh - 360, np.where(dh < -180, dh + 360, dh))
    dh = np.where(C1p * C2p == 0, 0, dh)
    dHp = 2 * np.sqrt(C1p * C2p) * np.sin(np.radians(dh / 2))
    Lpm = (L1 + L2) / 2
    Cpm = (C1p + C2p) / 2
    hsum = h1p + h2p
    hpm = np.where(np.abs(h1p - h2p) > 180, np.where(hsum < 360, hsum + 360, hsum - 360), hsum) / 2
    hpm = np.where(C1p * C2p == 0, hsum, hpm)
    T = (1 - 0.17 * np.cos(np.radians(hpm - 30)) + 0.24 * np.cos(np.radians(2 * hpm))
         + 0.32 * np.cos(np.radians(3 * hpm + 6)) - 0.20 * np.cos(np.radians(4 * hpm - 63)))
    dtheta = 30 * np.exp(-(((hpm - 275) / 25) ** 2))
    Rc = 2 * np.sqrt(Cpm ** 7 / (Cpm ** 7 + 25.0 ** 7))
    Sl = 1 + 0.015 * (Lpm - 50) ** 2 / np.sqrt(20 + (Lpm - 50) ** 2)
    Sc = 1 + 0.045 * Cpm
    Sh = 1 + 0.015 * Cpm * T
    Rt = -np.sin(np.radians(2 * dtheta)) * Rc
    return np.sqrt((dLp / Sl) ** 2 + (dCp / Sc) ** 2 + (dHp / Sh) ** 2 + Rt * (dCp / Sc) * (dHp / Sh))


def scielab_linear(reference, reproduction, samples_per_degree):
    """Mean S-CIELAB difference of two pictures given in linear light."""
    return float(np.mean(ciede2000(filtered_lab(reference, samples_per_degree),
                                   filtered_lab(reproduction, samples_per_degree))))


def scielab(reference8, reproduction8, samples_per_degree):
    """Mean S-CIELAB difference of two 8-bit sRGB pictures (H x W x 3)."""
    return scielab_linear(linear_of(reference8), linear_of(reproduction8), samples_per_degree)


def check():
    """The known cases: Sharma's CIEDE2000 pairs; a picture against itself; a fine checkerboard,
    blurred by distance towards the grey it averages to."""
    pairs = [((50.0, 2.6772, -79.7751), (50.0, 0.0, -82.7485), 2.0425),
             ((50.0, -1.0, 2.0), (50.0, 0.0, 0.0), 2.3669),
             ((50.0, 2.5, 0.0), (73.0, 25.0, -18.0), 27.1492),
             ((2.0776, 0.0795, -1.135), (0.9033, -0.0636, -0.5514), 0.9082)]
    for one, two, expected in pairs:
        got = float(ciede2000(np.array(one), np.array(two)))
        assert abs(got - expected) < 1e-4, (one, two, got, expected)
    rng = np.random.default_rng(1)
    picture = rng.integers(0, 256, (132, 176, 3))
    assert scielab(picture, picture, 26) == 0.0
    yy, xx = np.mgrid[0:132, 0:176]
    board = np.repeat(((xx + yy) % 2).astype(np.float64)[..., None], 3, axis=2)
    grey = np.full_like(board, 0.5)
    near, far = scielab_linear(board, grey, 10), scielab_linear(board, grey, 40)
    assert far < near / 5, (near, far)
    print(f'checks pass: a picture against itself 0; black-and-white checkerboard against 50 % grey '
          f'{near:.2f} at 10 samples per degree, {far:.2f} at 40')
    return near, far


# --- The benchmark --------------------------------------------------------------------------------

WIDTH, HEIGHT = 176, 132
OURS = ['truncate', 'nearest', 'dither', 'ordered']
PEERS = {
    'ImageMagick FS': ['/usr/bin/convert', '{picture}', '-dither', 'FloydSteinberg', '-remap', '{palette}', '{out}'],
    'ImageMagick none': ['/usr/bin/convert', '{picture}', '+dither', '-remap', '{palette}', '{out}'],
    'ffmpeg sierra2_4a': ['ffmpeg', '-v', 'error', '-y', '-i', '{picture}', '-i', '{palette}', '-lavfi',
                          'paletteuse=dither=sierra2_4a', '{out}'],
    'ffmpeg none': ['ffmpeg', '-v', 'error', '-y', '-i', '{picture}', '-i', '{palette}', '-lavfi',
                    'paletteuse=dither=none', '{out}'],
}
DITHERING_PEERS = ['ImageMagick FS', 'ffmpeg sierra2_4a']
PHOTOS = ['astronaut.png', 'chelsea.png', 'coffee.png', 'motorcycle_left.png', 'rocket.jpg',
          'hubble_deep_field.jpg', 'ihc.png', 'retina.jpg']
DISTANCES = [26, 40]


def device_colours():
    """Each byte's colour on the device: r * 255 / 7, g * 255 / 7, b * 255 / 3, rounded."""
    b = np.arange(256)
    return np.stack([((b >> 5) * 255 + 3) // 7, (((b >> 2) & 7) * 255 + 3) // 7, (b & 3) * 85], axis=-1)


def fitted(image):
    """A photograph scaled to cover 176 x 132 and cut to it, centred."""
    from PIL import Image
    image = image.convert('RGB')
    scale = max(WIDTH / image.width, HEIGHT / image.height)
    size = (max(WIDTH, round(image.width * scale)), max(HEIGHT, round(image.height * scale)))
    image = image.resize(size, Image.LANCZOS)
    left, top = (image.width - WIDTH) // 2, (image.height - HEIGHT) // 2
    return image.crop((left, top, left + WIDTH, top + HEIGHT))


def graphics(work):
    """Pictures drawn here: gradients, text, shapes (anti-aliased), and a plasma."""
    import subprocess
    from PIL import Image, ImageDraw, ImageFont
    out = {}
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH]
    # A hue sweep across, from dark at the top to light at the bottom.
    hue = xx / WIDTH * 6
    rgb = np.stack([np.clip(np.abs(hue - 3) - 1, 0, 1), np.clip(2 - np.abs(hue - 2), 0, 1),
                    np.clip(2 - np.abs(hue - 4), 0, 1)], axis=-1)
    light = (yy / (HEIGHT - 1))[..., None]
    sweep = np.where(light < 0.5, rgb * light * 2, rgb + (1 - rgb) * (light - 0.5) * 2)
    out['gradient-hues'] = Image.fromarray((sweep * 255 + 0.5).astype(np.uint8))
    # Grey and colour ramps in bands, as a settings screen or a chart has them.
    bands = np.zeros((HEIGHT, WIDTH, 3))
    ends = [((0, 0, 0), (255, 255, 255)), ((20, 40, 120), (120, 200, 255)), ((90, 30, 10), (250, 200, 120)),
            ((0, 80, 40), (200, 240, 160)), ((60, 0, 90), (255, 120, 200)), ((128, 128, 128), (170, 170, 170))]
    for i, (a, b) in enumerate(ends):
        rows = slice(i * HEIGHT // len(ends), (i + 1) * HEIGHT // len(ends))
        t = (xx[rows] / (WIDTH - 1))[..., None]
        bands[rows] = np.array(a) + (np.array(b) - np.array(a)) * t
    out['gradient-bands'] = Image.fromarray((bands + 0.5).astype(np.uint8))
    # Text, drawn large and scaled down so its edges are smooth, as a picture of text is.
    font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
    for name, paper, ink, accent in [('text-dark', (246, 242, 230), (30, 30, 40), (170, 30, 30)),
                                     ('text-light', (25, 45, 95), (250, 250, 240), (255, 200, 60))]:
        big = Image.new('RGB', (WIDTH * 4, HEIGHT * 4), paper)
        draw = ImageDraw.Draw(big)
        draw.text((16, 8), 'Ovrix 12:45', fill=accent, font=ImageFont.truetype(font, 110))
        y = 150
        for size, line in [(44, 'The quick brown fox jumps'), (44, 'over the lazy dog.'), (36, 'Battery 87 %  Wi-Fi on'),
                           (36, 'Settings  Display  Sound'), (30, 'small print: 0123456789')]:
            draw.text((16, y), line, fill=ink, font=ImageFont.truetype(font, size))
            y += size + 14
        out[name] = big.resize((WIDTH, HEIGHT), Image.LANCZOS)
    # Flat shapes on a coloured ground.
    big = Image.new('RGB', (WIDTH * 4, HEIGHT * 4), (200, 215, 225))
    draw = ImageDraw.Draw(big)
    draw.rectangle((40, 40, 300, 260), fill=(230, 120, 40))
    draw.ellipse((220, 120, 520, 420), fill=(40, 110, 190), outline=(20, 20, 20), width=12)
    draw.polygon([(420, 40), (680, 60), (560, 300)], fill=(120, 180, 60))
    draw.rounded_rectangle((60, 330, 360, 500), radius=40, fill=(250, 235, 90), outline=(90, 60, 20), width=8)
    draw.ellipse((540, 330, 680, 470), fill=(170, 60, 150))
    out['shapes'] = big.resize((WIDTH, HEIGHT), Image.LANCZOS)
    # A fractal plasma, the same every run.
    plasma = f'{work}/plasma.png'
    subprocess.run(['/usr/bin/convert', '-seed', '7', '-size', f'{WIDTH}x{HEIGHT}', 'plasma:fractal', plasma],
                   check=True)
    out['plasma'] = Image.open(plasma).convert('RGB')
    return out


def bench(program, work, photos_dir):
    import os
    import subprocess
    from PIL import Image
    palette = device_colours()
    palette_png = f'{work}/palette.png'
    Image.fromarray(palette.reshape(16, 16, 3).astype(np.uint8)).save(palette_png)
    allowed = set(map(tuple, palette))
    sets = {'photos': {}, 'graphics': {}}
    for name in PHOTOS:
        sets['photos'][os.path.splitext(name)[0]] = fitted(Image.open(f'{photos_dir}/{name}'))
    sets['graphics'] = graphics(work)
    methods = OURS + list(PEERS)
    # scores[set][method][distance] = list of per-picture scores
    scores = {s: {m: {d: [] for d in DISTANCES} for m in methods} for s in sets}
    per_picture = []
    for set_name, pictures in sets.items():
        for name, image in pictures.items():
            picture = f'{work}/{name}.png'
            image.save(picture)
            reference = np.asarray(image, dtype=np.float64)
            row = [set_name, name]
            for method in methods:
                if method in OURS:
                    logo = f'{work}/{name}.{method}.dat'
                    subprocess.run([program, 'convert', '-q', '--colours', method, '-o', logo, picture], check=True)
                    data = np.frombuffer(open(logo, 'rb').read()[:WIDTH * HEIGHT], dtype=np.uint8)
                    shown = palette[data].reshape(HEIGHT, WIDTH, 3)
                else:
                    out = f'{work}/{name}.{method.replace(" ", "-")}.png'
                    words = [w.format(picture=picture, palette=palette_png, out=out) for w in PEERS[method]]
                    subprocess.run(words, check=True)
                    shown = np.asarray(Image.open(out).convert('RGB'))
                    stray = set(map(tuple, shown.reshape(-1, 3))) - allowed
                    if stray:
                        print(f'warning: {method} left {len(stray)} colours the device does not have in {name}')
                for d in DISTANCES:
                    score = scielab(reference, shown.astype(np.float64), d)
                    scores[set_name][method][d].append(score)
                    row.append(score)
            per_picture.append(row)

    def cell(v):
        return f'{v:.2f}'
    print()
    print('Mean S-CIELAB (CIEDE2000) against the picture, lower is better; our four ways, then the peers.')
    print('| pictures | samples/degree | ' + ' | '.join(methods) + ' |')
    print('|---|---|' + '---|' * len(methods))
    means = {}
    for set_name in sets:
        for d in DISTANCES:
            values = [float(np.mean(scores[set_name][m][d])) for m in methods]
            means[set_name, d] = dict(zip(methods, values))
            print(f'| {set_name} ({len(sets[set_name])}) | {d} | ' + ' | '.join(cell(v) for v in values) + ' |')
    print()
    for set_name in sets:
        for d in DISTANCES:
            m = means[set_name, d]
            best_peer = min(PEERS, key=lambda p: m[p])
            best_plain = min((p for p in PEERS if p not in DITHERING_PEERS), key=lambda p: m[p])
            print(f'{set_name} at {d}: dither {m["dither"]:.2f} is {100 * (1 - m["dither"] / m[best_peer]):.0f} % below '
                  f'the best peer ({best_peer} {m[best_peer]:.2f}); nearest {m["nearest"]:.2f} against the best '
                  f'peer without dithering ({best_plain} {m[best_plain]:.2f})')
    print()
    print('Per picture (' + ', '.join(f'{m} at {d}' for m in methods for d in DISTANCES) + '):')
    for row in per_picture:
        print(f'  {row[0]:8s} {row[1]:20s} ' + ' '.join(f'{v:6.2f}' for v in row[2:]))


if __name__ == '__main__':
    if sys.argv[1:] == ['--check']:
        check()
    elif len(sys.argv) == 5 and sys.argv[1] == '--bench':
        bench(*sys.argv[2:])
    else:
        sys.exit('usage: quality.py --check | --bench PROGRAM WORKDIR PHOTOS')

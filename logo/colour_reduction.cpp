// The ways a colour becomes a byte besides truncation. The dithers work in linear light: the eye
// averages neighbouring pixels as light, so a mix of device colours only matches a colour when its
// mean is taken there, not in sRGB values.
#include "logo.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr std::string_view Names[] = {"truncate", "nearest", "dither", "ordered"};

// Per channel of a colour value: its shift, and the bits the byte keeps of it and where they go.
struct Channel {
    int shift, bits, position;
};
constexpr Channel Channels[3] = {{0, 3, 5}, {8, 3, 2}, {16, 2, 0}};

double LinearOf(double srgb) {
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

struct Tables {
    float linear[256]; // each 8-bit sRGB value in linear light
    int count[3];      // device levels per channel
    float level[3][8]; // their values in linear light, from DeviceColor332
};

const Tables& TablesOf() {
    static const Tables tables = [] {
        Tables t{};
        for (int v = 0; v < 256; ++v)
            t.linear[v] = static_cast<float>(LinearOf(v / 255.0));
        for (int k = 0; k < 3; ++k) {
            t.count[k] = 1 << Channels[k].bits;
            for (int n = 0; n < t.count[k]; ++n)
                t.level[k][n] =
                    t.linear[(DeviceColor332(static_cast<std::uint8_t>(n << Channels[k].position)) >>
                              Channels[k].shift) &
                             0xFF];
        }
        return t;
    }();
    return tables;
}

// CIELAB of a colour in linear light (D65, the sRGB primaries' own white).
void LabOfLinear(const double rgb[3], double lab[3]) {
    static constexpr double M[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                       {0.2126729, 0.7151522, 0.0721750},
                                       {0.0193339, 0.1191920, 0.9503041}};
    double f[3];
    for (int i = 0; i < 3; ++i) {
        const double white = M[i][0] + M[i][1] + M[i][2];
        const double t = (M[i][0] * rgb[0] + M[i][1] * rgb[1] + M[i][2] * rgb[2]) / white;
        constexpr double Delta = 6.0 / 29.0;
        f[i] = t > Delta * Delta * Delta ? std::cbrt(t) : t / (3 * Delta * Delta) + 4.0 / 29.0;
    }
    lab[0] = 116 * f[1] - 16;
    lab[1] = 500 * (f[0] - f[1]);
    lab[2] = 200 * (f[1] - f[2]);
}

// The same from a table of the cube root, for the diffusion's many lookups: within 0.01 of L*.
void QuickLabOfLinear(const double rgb[3], double lab[3]) {
    constexpr int Steps = 1024;
    static const std::vector<double> curve = [] {
        std::vector<double> c(Steps + 2);
        for (int i = 0; i <= Steps + 1; ++i) {
            const double t = std::min(1.0, double(i) / Steps);
            constexpr double Delta = 6.0 / 29.0;
            c[static_cast<std::size_t>(i)] =
                t > Delta * Delta * Delta ? std::cbrt(t) : t / (3 * Delta * Delta) + 4.0 / 29.0;
        }
        return c;
    }();
    static constexpr double M[3][3] = {{0.4124564 / 0.9504700, 0.3575761 / 0.9504700, 0.1804375 / 0.9504700},
                                       {0.2126729 / 1.0000001, 0.7151522 / 1.0000001, 0.0721750 / 1.0000001},
                                       {0.0193339 / 1.0888300, 0.1191920 / 1.0888300, 0.9503041 / 1.0888300}};
    double f[3];
    for (int i = 0; i < 3; ++i) {
        const double t = std::clamp(M[i][0] * rgb[0] + M[i][1] * rgb[1] + M[i][2] * rgb[2], 0.0, 1.0) * Steps;
        const int at = static_cast<int>(t);
        const double share = t - at;
        f[i] = curve[static_cast<std::size_t>(at)] * (1 - share) +
               curve[static_cast<std::size_t>(at) + 1] * share;
    }
    lab[0] = 116 * f[1] - 16;
    lab[1] = 500 * (f[0] - f[1]);
    lab[2] = 200 * (f[1] - f[2]);
}

void LabOf(ColorValue colour, double lab[3]) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> l{};
        for (int v = 0; v < 256; ++v)
            l[static_cast<std::size_t>(v)] = LinearOf(v / 255.0);
        return l;
    }();
    double rgb[3];
    for (int k = 0; k < 3; ++k)
        rgb[k] = linear[(colour >> Channels[k].shift) & 0xFF];
    LabOfLinear(rgb, lab);
}

struct LabPalette {
    double lab[256][3];
    double chroma[256];
    std::uint8_t byLightness[256];
};

const LabPalette& Palette() {
    static const LabPalette palette = [] {
        LabPalette p{};
        for (int b = 0; b < 256; ++b) {
            LabOf(DeviceColor332(static_cast<std::uint8_t>(b)), p.lab[b]);
            p.chroma[b] = std::hypot(p.lab[b][1], p.lab[b][2]);
            p.byLightness[b] = static_cast<std::uint8_t>(b);
        }
        std::stable_sort(std::begin(p.byLightness), std::end(p.byLightness),
                         [&](std::uint8_t a, std::uint8_t b) { return p.lab[a][0] < p.lab[b][0]; });
        return p;
    }();
    return palette;
}

// The byte whose device colour is nearest `colour` in CIELAB (the lower byte on a tie), by the CIE94
// difference with lightness counted twice: the eye tells lightness apart more finely than the plain
// CIELAB distance says, and a picture's edges and text are mostly lightness. The search runs outwards in
// lightness from the colour's own and stops where lightness alone is farther.
std::uint8_t NearestInLab(ColorValue colour) {
    constexpr double LightnessWeight = 2.0;
    const LabPalette& p = Palette();
    double lab[3];
    LabOf(colour, lab);
    const double chroma = std::hypot(lab[1], lab[2]);
    const double sc = 1 + 0.045 * chroma, sh = 1 + 0.015 * chroma;
    const auto first = std::lower_bound(std::begin(p.byLightness), std::end(p.byLightness), lab[0],
                                        [&](std::uint8_t b, double l) { return p.lab[b][0] < l; }) -
                       std::begin(p.byLightness);
    double best = 1e300;
    int bestByte = 0;
    auto consider = [&](int b) {
        const double dl = p.lab[b][0] - lab[0], da = p.lab[b][1] - lab[1], db = p.lab[b][2] - lab[2];
        const double dc = p.chroma[b] - chroma;
        const double dh2 = std::max(da * da + db * db - dc * dc, 0.0);
        const double d = LightnessWeight * dl * dl + dc * dc / (sc * sc) + dh2 / (sh * sh);
        if (d < best || (d == best && b < bestByte)) {
            best = d;
            bestByte = b;
        }
    };
    for (long up = first, down = first - 1; up < 256 || down >= 0;) {
        const double dUp = up < 256 ? p.lab[p.byLightness[up]][0] - lab[0] : 1e300;
        const double dDown = down >= 0 ? lab[0] - p.lab[p.byLightness[down]][0] : 1e300;
        const double nearer = std::min(dUp, dDown);
        if (LightnessWeight * nearer * nearer > best)
            break;
        if (dUp <= dDown)
            consider(p.byLightness[up++]);
        else
            consider(p.byLightness[down--]);
    }
    return static_cast<std::uint8_t>(bestByte);
}

// The level of channel k below or at `wanted` (linear), and the fraction of the way to the next one.
int LevelBelow(const Tables& t, int k, float wanted, float& fraction) {
    int n = 0;
    while (n + 2 < t.count[k] && wanted >= t.level[k][n + 1])
        ++n;
    const float low = t.level[k][n], high = t.level[k][n + 1];
    fraction = std::clamp((wanted - low) / (high - low), 0.0f, 1.0f);
    return n;
}

// The byte nearest a colour in linear light, channel by channel.
std::uint8_t NearestInLight(const Tables& t, ColorValue colour) {
    int byte = 0;
    for (int k = 0; k < 3; ++k) {
        float fraction;
        const int n = LevelBelow(t, k, t.linear[(colour >> Channels[k].shift) & 0xFF], fraction);
        byte |= (n + (fraction > 0.5f)) << Channels[k].position;
    }
    return static_cast<std::uint8_t>(byte);
}

struct Area {
    int left, top, right, bottom;
    bool Inside(int c, int r) const { return c >= left && c < right && r >= top && r < bottom; }
};

// `covered` clipped to the logo; widened first, as a rectangle far outside must not overflow.
Area Clipped(LogoRect covered) {
    const int right = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{covered.X} + std::max(covered.Width, 0), 0, LogoWidth));
    const int bottom = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{covered.Y} + std::max(covered.Height, 0), 0, LogoHeight));
    return {std::max(covered.X, 0), std::max(covered.Y, 0), right, bottom};
}

// The classic recursive Bayer matrix: each pixel's threshold rank among 64.
constexpr int Bayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

void OrderedColours(std::span<const ColorValue, LogoPixelCount> colours,
                    std::span<std::uint8_t, LogoPixelCount> out, LogoRect covered) {
    const Tables& t = TablesOf();
    const Area area = Clipped(covered);
    for (int r = 0; r < LogoHeight; ++r)
        for (int c = 0; c < LogoWidth; ++c) {
            const ColorValue colour = colours[r * LogoWidth + c];
            if (!area.Inside(c, r)) {
                out[r * LogoWidth + c] = NearestInLight(t, colour);
                continue;
            }
            const float threshold = (Bayer8[r % 8][c % 8] + 0.5f) / 64.0f;
            int byte = 0;
            for (int k = 0; k < 3; ++k) {
                float fraction;
                const int n = LevelBelow(t, k, t.linear[(colour >> Channels[k].shift) & 0xFF], fraction);
                byte |= (n + (fraction > threshold)) << Channels[k].position;
            }
            out[r * LogoWidth + c] = static_cast<std::uint8_t>(byte);
        }
}

} // namespace

void DitherColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, LogoRect covered) {
    const Tables& t = TablesOf();
    const LabPalette& palette = Palette();
    const Area area = Clipped(covered);
    // Lightness errors weigh most: the eye resolves lightness finely but blurs colour over several
    // pixels, so each pixel matches its lightness and leaves its colour error to the diffusion. Measured
    // by S-CIELAB, this beat per-channel nearest levels and wider candidate sets and kernels.
    constexpr double LightnessWeight = 16;
    // Bounds what error may build up where no device colour can pay it back.
    constexpr float CarryLimit = 0.25f;
    constexpr int Margin = 1, Stride = (LogoWidth + 2 * Margin) * 3;
    // Floyd-Steinberg's errors diffused to this row and the next, per channel, in linear light.
    std::vector<float> here(Stride), next(Stride);
    for (int r = 0; r < LogoHeight; ++r) {
        const int step = r % 2 == 0 ? 1 : -1;
        for (int i = 0; i < LogoWidth; ++i) {
            const int c = step > 0 ? i : LogoWidth - 1 - i;
            const ColorValue colour = colours[r * LogoWidth + c];
            if (!area.Inside(c, r)) {
                out[r * LogoWidth + c] = NearestInLight(t, colour);
                continue;
            }
            float wanted[3];
            int low[3];
            double linear[3], lab[3];
            for (int k = 0; k < 3; ++k) {
                // The error carried on may reach past the device's range, so a mix near black or white
                // keeps its mean; the choice is made within the range.
                wanted[k] =
                    std::clamp(t.linear[(colour >> Channels[k].shift) & 0xFF] + here[(c + Margin) * 3 + k],
                               -CarryLimit, 1.0f + CarryLimit);
                linear[k] = std::clamp(wanted[k], 0.0f, 1.0f);
                float fraction;
                low[k] = LevelBelow(t, k, static_cast<float>(linear[k]), fraction);
            }
            QuickLabOfLinear(linear, lab);
            // The best of the eight device colours around the wanted one.
            double best = 1e300;
            int byte = 0;
            for (int corner = 0; corner < 8; ++corner) {
                int candidate = 0;
                bool owed = false;
                for (int k = 0; k < 3; ++k) {
                    const int up = (corner >> k) & 1;
                    // Past the range, the error owed must be paid back: only the end level will do.
                    owed = owed || (wanted[k] < 0 && up == 1) || (wanted[k] > 1 && up == 0);
                    candidate |= (low[k] + up) << Channels[k].position;
                }
                if (owed)
                    continue;
                const double* p = palette.lab[candidate];
                const double dl = p[0] - lab[0], da = p[1] - lab[1], db = p[2] - lab[2];
                const double cost = LightnessWeight * dl * dl + da * da + db * db;
                if (cost < best) {
                    best = cost;
                    byte = candidate;
                }
            }
            out[r * LogoWidth + c] = static_cast<std::uint8_t>(byte);
            // What would fall on the background is dropped, as at the logo's edges.
            const float ahead = area.Inside(c + step, r) ? 7.0f / 16 : 0.0f;
            const float behindBelow = area.Inside(c - step, r + 1) ? 3.0f / 16 : 0.0f;
            const float below = area.Inside(c, r + 1) ? 5.0f / 16 : 0.0f;
            const float aheadBelow = area.Inside(c + step, r + 1) ? 1.0f / 16 : 0.0f;
            for (int k = 0; k < 3; ++k) {
                const int level = (byte >> Channels[k].position) & ((1 << Channels[k].bits) - 1);
                const float error = wanted[k] - t.level[k][level];
                here[(c + step + Margin) * 3 + k] += error * ahead;
                next[(c - step + Margin) * 3 + k] += error * behindBelow;
                next[(c + Margin) * 3 + k] += error * below;
                next[(c + step + Margin) * 3 + k] += error * aheadBelow;
            }
        }
        std::swap(here, next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
}

void ReduceColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, TColourReduction how, LogoRect covered) {
    switch (how) {
    case TColourReduction::Truncate:
        for (int i = 0; i < LogoPixelCount; ++i)
            out[i] = PackColor332(colours[i]);
        return;
    case TColourReduction::Nearest: {
        // Pictures repeat their colours, and a picture dragged about shows the same colours frame after
        // frame: each is looked up once while it stays in this cache, which lives as long as the thread.
        struct Entry {
            ColorValue colour = 0xFFFFFFFF;
            std::uint8_t byte = 0;
        };
        thread_local std::vector<Entry> cache(65536);
        for (int i = 0; i < LogoPixelCount; ++i) {
            const ColorValue colour = colours[i] & 0xFFFFFF;
            Entry& entry = cache[(colour * 0x9E3779B1u) >> 16];
            if (entry.colour != colour)
                entry = {colour, NearestInLab(colour)};
            out[i] = entry.byte;
        }
        return;
    }
    case TColourReduction::Dither:
        DitherColours(colours, out, covered);
        return;
    case TColourReduction::Ordered:
        OrderedColours(colours, out, covered);
        return;
    }
}

std::string_view ColourReductionName(TColourReduction how) {
    return Names[static_cast<int>(how)];
}

std::optional<TColourReduction> ColourReductionNamed(std::string_view name) {
    for (int i = 0; i < 4; ++i)
        if (Names[i] == name)
            return static_cast<TColourReduction>(i);
    return std::nullopt;
}

// The ways a colour becomes a byte besides truncation. The dithers work in linear light: the eye
// averages neighbouring pixels as light, so a mix of device colours only matches a colour when its
// mean is taken there, not in sRGB values.
#include "logo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace {

constexpr std::string_view Names[] = {"truncate", "nearest", "dither", "ordered"};

double LinearOf(double srgb) {
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

// A device's channels as the reductions see them: grey devices have one, the picture's grey.
struct Tables {
    TPixelFormat format;
    int channels;
    int bits[3], position[3], count[3];
    float linear[256];           // each 8-bit sRGB value in linear light
    std::vector<float> level[3]; // each level's device value in linear light
    // Made on first use, as only the choices other than truncation need them (a table of 65,536 takes
    // milliseconds): CIELAB of every code where there are no more than 65,536, and palettes of up to
    // 256 codes darkest first.
    mutable std::once_flag labMade;
    mutable std::vector<double> lab;
    mutable std::vector<double> chroma; // with lab: each code's CIELAB chroma
    mutable std::vector<DeviceCode> byLightness;
};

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

const std::array<double, 256>& LinearTable() {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> l{};
        for (int v = 0; v < 256; ++v)
            l[static_cast<std::size_t>(v)] = LinearOf(v / 255.0);
        return l;
    }();
    return linear;
}

void LabOf(ColorValue colour, double lab[3]) {
    const std::array<double, 256>& linear = LinearTable();
    double rgb[3];
    for (int k = 0; k < 3; ++k)
        rgb[k] = linear[(colour >> (8 * k)) & 0xFF];
    LabOfLinear(rgb, lab);
}

int ChannelOf(ColorValue colour, int k) {
    return static_cast<int>((colour >> (8 * k)) & 0xFF);
}

// What a grey device sees of a colour: round(0.299 r + 0.587 g + 0.114 b), as a grey colour.
ColorValue GreyColour(ColorValue colour) {
    const auto grey = static_cast<ColorValue>(
        (299 * ChannelOf(colour, 0) + 587 * ChannelOf(colour, 1) + 114 * ChannelOf(colour, 2) + 500) / 1000);
    return grey | (grey << 8) | (grey << 16);
}

void MakeTables(Tables& t, TPixelFormat format) {
    TDevice device;
    device.pixel = format;
    const TPixelFormatInfo& info = device.Format();
    t.channels = info.grey ? 1 : 3;
    int position = 0;
    for (int k = t.channels - 1; k >= 0; --k) {
        t.bits[k] = info.bits[k];
        t.position[k] = position;
        position += t.bits[k];
    }
    for (int v = 0; v < 256; ++v)
        t.linear[v] = static_cast<float>(LinearOf(v / 255.0));
    for (int k = 0; k < t.channels; ++k) {
        t.count[k] = 1 << t.bits[k];
        for (int n = 0; n < t.count[k]; ++n)
            t.level[k].push_back(t.linear[LevelValue(n, t.bits[k])]);
    }
    t.format = format;
}

const Tables& WithLab(const Tables& t) {
    std::call_once(t.labMade, [&] {
        TDevice device;
        device.pixel = t.format;
        std::size_t codes = 1;
        for (int k = 0; k < t.channels; ++k)
            codes <<= t.bits[k];
        if (codes <= 65536) {
            t.lab.resize(codes * 3);
            t.chroma.resize(codes);
            for (std::size_t code = 0; code < codes; ++code) {
                LabOf(DeviceCodeColour(device, static_cast<DeviceCode>(code)), &t.lab[code * 3]);
                t.chroma[code] = std::hypot(t.lab[code * 3 + 1], t.lab[code * 3 + 2]);
            }
        }
        if (codes <= 256) {
            for (std::size_t code = 0; code < codes; ++code)
                t.byLightness.push_back(static_cast<DeviceCode>(code));
            std::stable_sort(t.byLightness.begin(), t.byLightness.end(),
                             [&](DeviceCode a, DeviceCode b) { return t.lab[a * 3] < t.lab[b * 3]; });
        }
    });
    return t;
}

// Each format's tables, made the first time the format is used.
const Tables& TablesOf(TPixelFormat format) {
    constexpr std::size_t Formats = static_cast<std::size_t>(TPixelFormat::Mono) + 1;
    static std::array<Tables, Formats> tables;
    static std::array<std::once_flag, Formats> made;
    const auto f = static_cast<std::size_t>(format);
    std::call_once(made[f], [&] { MakeTables(tables[f], format); });
    return tables[f];
}

// CIELAB of a code: from the palette where there is one, else from its levels (the same figures).
void LabOfCode(const Tables& t, DeviceCode code, double lab[3]) {
    if (!t.lab.empty()) {
        std::copy_n(&t.lab[code * 3], 3, lab);
        return;
    }
    const std::array<double, 256>& linear = LinearTable();
    double rgb[3];
    for (int k = 0; k < 3; ++k)
        rgb[k] = linear[static_cast<std::size_t>(
            LevelValue(static_cast<int>((code >> t.position[k]) & ((1u << t.bits[k]) - 1)), t.bits[k]))];
    LabOfLinear(rgb, lab);
}

// The code whose device colour is nearest `colour` in CIELAB (the lower code on a tie), by the CIE94
// difference with lightness counted twice: the eye tells lightness apart more finely than the plain
// CIELAB distance says, and a picture's edges and text are mostly lightness. In a palette of up to 256
// the search runs outwards in lightness from the colour's own and stops where lightness alone is
// farther; a larger one has each channel's nearest level and the levels either side as candidates.
DeviceCode NearestInLab(const Tables& t, ColorValue colour) {
    WithLab(t);
    constexpr double LightnessWeight = 2.0;
    double lab[3];
    LabOf(colour, lab);
    const double chroma = std::hypot(lab[1], lab[2]);
    const double sc = 1 + 0.045 * chroma, sh = 1 + 0.015 * chroma;
    double best = 1e300;
    DeviceCode bestCode = 0;
    auto consider = [&](DeviceCode code) {
        double own[3];
        const double* p = t.lab.empty() ? (LabOfCode(t, code, own), own) : &t.lab[code * 3];
        const double dl = p[0] - lab[0], da = p[1] - lab[1], db = p[2] - lab[2];
        const double dc = (t.chroma.empty() ? std::hypot(p[1], p[2]) : t.chroma[code]) - chroma;
        const double dh2 = std::max(da * da + db * db - dc * dc, 0.0);
        const double d = LightnessWeight * dl * dl + dc * dc / (sc * sc) + dh2 / (sh * sh);
        if (d < best || (d == best && code < bestCode)) {
            best = d;
            bestCode = code;
        }
    };
    if (t.byLightness.empty()) {
        int around[3][2];
        DeviceCode same = 0;
        bool exact = true;
        for (int k = 0; k < 3; ++k) {
            const int n = ChannelLevel(TLevelRule::Nearest, ChannelOf(colour, k), t.bits[k]);
            exact = exact && LevelValue(n, t.bits[k]) == static_cast<int>(ChannelOf(colour, k));
            same |= static_cast<DeviceCode>(n) << t.position[k];
            around[k][0] = std::max(n - 1, 0);
            around[k][1] = std::min(n + 1, t.count[k] - 1);
        }
        // A colour the device shows as it is has nothing nearer (every colour, on 8-bit channels).
        if (exact)
            return same;
        for (int r = around[0][0]; r <= around[0][1]; ++r)
            for (int g = around[1][0]; g <= around[1][1]; ++g)
                for (int b = around[2][0]; b <= around[2][1]; ++b)
                    consider(static_cast<DeviceCode>(r << t.position[0] | g << t.position[1] |
                                                     b << t.position[2]));
        return bestCode;
    }
    const auto size = static_cast<long>(t.byLightness.size());
    const long first = std::lower_bound(t.byLightness.begin(), t.byLightness.end(), lab[0],
                                        [&](DeviceCode code, double l) { return t.lab[code * 3] < l; }) -
                       t.byLightness.begin();
    for (long up = first, down = first - 1; up < size || down >= 0;) {
        const double dUp =
            up < size ? t.lab[t.byLightness[static_cast<std::size_t>(up)] * 3] - lab[0] : 1e300;
        const double dDown =
            down >= 0 ? lab[0] - t.lab[t.byLightness[static_cast<std::size_t>(down)] * 3] : 1e300;
        const double nearer = std::min(dUp, dDown);
        if (LightnessWeight * nearer * nearer > best)
            break;
        if (dUp <= dDown)
            consider(t.byLightness[static_cast<std::size_t>(up++)]);
        else
            consider(t.byLightness[static_cast<std::size_t>(down--)]);
    }
    return bestCode;
}

// The level of channel k below or at `wanted` (linear), and the fraction of the way to the next one.
int LevelBelow(const Tables& t, int k, float wanted, float& fraction) {
    const std::vector<float>& level = t.level[k];
    // The last level at or below `wanted` among all but the two ends, or the first.
    const int n =
        static_cast<int>(std::upper_bound(level.begin() + 1, level.end() - 1, wanted) - level.begin()) - 1;
    const float low = level[static_cast<std::size_t>(n)], high = level[static_cast<std::size_t>(n) + 1];
    fraction = std::clamp((wanted - low) / (high - low), 0.0f, 1.0f);
    return n;
}

// The code nearest a colour in linear light, channel by channel.
DeviceCode NearestInLight(const Tables& t, ColorValue colour) {
    DeviceCode code = 0;
    for (int k = 0; k < t.channels; ++k) {
        float fraction;
        const int n = LevelBelow(t, k, t.linear[ChannelOf(colour, k)], fraction);
        code |= static_cast<DeviceCode>(n + (fraction > 0.5f)) << t.position[k];
    }
    return code;
}

struct Area {
    int left, top, right, bottom;
    bool Inside(int c, int r) const { return c >= left && c < right && r >= top && r < bottom; }
};

// `covered` clipped to the logo; widened first, as a rectangle far outside must not overflow.
Area Clipped(LogoRect covered, const TDevice& device) {
    const int right = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{covered.X} + std::max(covered.Width, 0), 0, device.width));
    const int bottom = static_cast<int>(
        std::clamp<std::int64_t>(std::int64_t{covered.Y} + std::max(covered.Height, 0), 0, device.height));
    return {std::max(covered.X, 0), std::max(covered.Y, 0), right, bottom};
}

// The classic recursive Bayer matrix: each pixel's threshold rank among 64.
constexpr int Bayer8[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

void OrderedCodes(const TDevice& device, std::span<const ColorValue> colours, std::span<DeviceCode> out,
                  LogoRect covered) {
    const Tables& t = TablesOf(device.pixel);
    const Area area = Clipped(covered, device);
    const int width = device.width;
    for (int r = 0; r < device.height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * width + c;
            const ColorValue colour = colours[i];
            if (!area.Inside(c, r)) {
                out[i] = NearestInLight(t, colour);
                continue;
            }
            const float threshold = (Bayer8[r % 8][c % 8] + 0.5f) / 64.0f;
            DeviceCode code = 0;
            for (int k = 0; k < t.channels; ++k) {
                float fraction;
                const int n = LevelBelow(t, k, t.linear[ChannelOf(colour, k)], fraction);
                code |= static_cast<DeviceCode>(n + (fraction > threshold)) << t.position[k];
            }
            out[i] = code;
        }
}

void DitherCodes(const TDevice& device, std::span<const ColorValue> colours, std::span<DeviceCode> out,
                 LogoRect covered) {
    const Tables& t = WithLab(TablesOf(device.pixel));
    const Area area = Clipped(covered, device);
    const int width = device.width, channels = t.channels;
    // Lightness errors weigh most: the eye resolves lightness finely but blurs colour over several
    // pixels, so each pixel matches its lightness and leaves its colour error to the diffusion. Measured
    // by S-CIELAB, this beat per-channel nearest levels and wider candidate sets and kernels. A higher
    // weight helps photographs, a lower one light text on dark ground: 18 is where the benchmark's
    // photos gain and its graphics hold.
    constexpr double LightnessWeight = 18;
    // Bounds what error may build up where no device colour can pay it back.
    constexpr float CarryLimit = 0.25f;
    const int margin = 1, stride = (width + 2 * margin) * 3;
    // Floyd-Steinberg's errors diffused to this row and the next, per channel, in linear light.
    std::vector<float> here(static_cast<std::size_t>(stride)), next(static_cast<std::size_t>(stride));
    auto at = [&](std::vector<float>& row, int c, int k) -> float& {
        return row[static_cast<std::size_t>((c + margin) * 3 + k)];
    };
    for (int r = 0; r < device.height; ++r) {
        const int step = r % 2 == 0 ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int c = step > 0 ? i : width - 1 - i;
            const std::size_t index = static_cast<std::size_t>(r) * width + c;
            const ColorValue colour = colours[index];
            if (!area.Inside(c, r)) {
                out[index] = NearestInLight(t, colour);
                continue;
            }
            float wanted[3];
            int low[3];
            double linear[3], lab[3];
            for (int k = 0; k < channels; ++k) {
                // The error carried on may reach past the device's range, so a mix near black or white
                // keeps its mean; the choice is made within the range.
                wanted[k] = std::clamp(t.linear[ChannelOf(colour, k)] + at(here, c, k), -CarryLimit,
                                       1.0f + CarryLimit);
                linear[k] = std::clamp(wanted[k], 0.0f, 1.0f);
                float fraction;
                low[k] = LevelBelow(t, k, static_cast<float>(linear[k]), fraction);
            }
            if (channels == 1)
                linear[1] = linear[2] = linear[0];
            QuickLabOfLinear(linear, lab);
            // The best of the device colours around the wanted one (eight, or two for grey).
            double best = 1e300;
            DeviceCode code = 0;
            for (int corner = 0; corner < (1 << channels); ++corner) {
                DeviceCode candidate = 0;
                bool owed = false;
                for (int k = 0; k < channels; ++k) {
                    const int up = (corner >> k) & 1;
                    // Past the range, the error owed must be paid back: only the end level will do.
                    owed = owed || (wanted[k] < 0 && up == 1) || (wanted[k] > 1 && up == 0);
                    candidate |= static_cast<DeviceCode>(low[k] + up) << t.position[k];
                }
                if (owed)
                    continue;
                double own[3];
                const double* p = t.lab.empty() ? (LabOfCode(t, candidate, own), own) : &t.lab[candidate * 3];
                const double dl = p[0] - lab[0], da = p[1] - lab[1], db = p[2] - lab[2];
                const double cost = LightnessWeight * dl * dl + da * da + db * db;
                if (cost < best) {
                    best = cost;
                    code = candidate;
                }
            }
            out[index] = code;
            // What would fall on the background is dropped, as at the logo's edges.
            const float ahead = area.Inside(c + step, r) ? 7.0f / 16 : 0.0f;
            const float behindBelow = area.Inside(c - step, r + 1) ? 3.0f / 16 : 0.0f;
            const float below = area.Inside(c, r + 1) ? 5.0f / 16 : 0.0f;
            const float aheadBelow = area.Inside(c + step, r + 1) ? 1.0f / 16 : 0.0f;
            for (int k = 0; k < channels; ++k) {
                const auto level =
                    static_cast<std::size_t>((code >> t.position[k]) & ((1u << t.bits[k]) - 1));
                const float error = wanted[k] - t.level[k][level];
                at(here, c + step, k) += error * ahead;
                at(next, c - step, k) += error * behindBelow;
                at(next, c, k) += error * below;
                at(next, c + step, k) += error * aheadBelow;
            }
        }
        std::swap(here, next);
        std::fill(next.begin(), next.end(), 0.0f);
    }
}

} // namespace

void ReduceToCodes(const TDevice& device, std::span<const ColorValue> colours, std::span<DeviceCode> codes,
                   TColourReduction how, LogoRect covered) {
    const std::size_t count = static_cast<std::size_t>(device.PixelCount());
    const TPixelFormatInfo& format = device.Format();
    // A grey device's picture is the picture's grey; the codes' memory may hold the colours.
    std::span<const ColorValue> seen = colours.first(count);
    if (format.grey) {
        for (std::size_t i = 0; i < count; ++i)
            codes[i] = GreyColour(colours[i]);
        seen = codes.first(count);
    }
    if (how == TColourReduction::Truncate && device.pixel == TPixelFormat::Rgb332 &&
        device.reduce == TLevelRule::Truncate) {
        for (std::size_t i = 0; i < count; ++i)
            codes[i] = PackColor332(seen[i]);
        return;
    }
    const Tables& t = TablesOf(device.pixel);
    switch (how) {
    case TColourReduction::Truncate:
        for (std::size_t i = 0; i < count; ++i) {
            DeviceCode code = 0;
            for (int k = 0; k < t.channels; ++k)
                code |= static_cast<DeviceCode>(ChannelLevel(device.reduce, ChannelOf(seen[i], k), t.bits[k]))
                        << t.position[k];
            codes[i] = code;
        }
        return;
    case TColourReduction::Nearest: {
        // Pictures repeat their colours, and a picture dragged about shows the same colours frame after
        // frame: each is looked up once while it stays in this cache, which lives as long as the thread.
        struct Entry {
            std::uint32_t key = 0xFFFFFFFF; // the colour, and the format above it
            DeviceCode code = 0;
        };
        thread_local std::vector<Entry> cache(65536);
        const auto format = static_cast<std::uint32_t>(device.pixel) << 24;
        for (std::size_t i = 0; i < count; ++i) {
            const ColorValue colour = seen[i] & 0xFFFFFF;
            Entry& entry = cache[(colour * 0x9E3779B1u) >> 16];
            if (entry.key != (colour | format))
                entry = {colour | format, NearestInLab(t, colour)};
            codes[i] = entry.code;
        }
        return;
    }
    case TColourReduction::Dither:
        DitherCodes(device, seen, codes, covered);
        return;
    case TColourReduction::Ordered:
        OrderedCodes(device, seen, codes, covered);
        return;
    }
}

void ReduceColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, TColourReduction how, LogoRect covered) {
    std::vector<DeviceCode> codes(colours.begin(), colours.end());
    ReduceToCodes(DefaultDevice(), codes, codes, how, covered);
    std::copy(codes.begin(), codes.end(), out.begin());
}

void DitherColours(std::span<const ColorValue, LogoPixelCount> colours,
                   std::span<std::uint8_t, LogoPixelCount> out, LogoRect covered) {
    ReduceColours(colours, out, TColourReduction::Dither, covered);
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

// The ways a colour becomes a byte besides truncation. The dithers work in linear light: the eye
// averages neighbouring pixels as light, so a mix of device colours only matches a colour when its
// mean is taken there, not in sRGB values.
#include "logo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <utility>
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
    // Per channel, the level below or at each of BelowSteps even steps of linear light (see LevelBelow).
    static constexpr int BelowSteps = 4096;
    std::vector<std::uint16_t> below[3];
    // Made on first use, as only the choices other than truncation need them (a table of 65,536 takes
    // milliseconds): CIELAB of every code where there are no more than 65,536, and palettes of up to
    // 256 codes darkest first.
    mutable std::once_flag labMade;
    mutable std::vector<double> lab;
    mutable std::vector<double> chroma;  // with lab: each code's CIELAB chroma
    mutable std::vector<float> labFloat; // with lab: the same in floats, four to a code
    mutable std::vector<DeviceCode> byLightness;
};

// The sRGB primaries in linear light to CIE XYZ (D65).
constexpr double SrgbToXyz[3][3] = {
    {0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}};

// CIELAB of a colour in linear light (D65, the sRGB primaries' own white).
void LabOfLinear(const double rgb[3], double lab[3]) {
    const auto& M = SrgbToXyz;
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

// The same in floats from a table of the cube root, for the diffusion's many lookups: within 0.01 of L*.
void QuickLabOfLinear(const float rgb[3], float lab[3]) {
    constexpr int Steps = 1024;
    static const std::vector<float> curve = [] {
        std::vector<float> c(Steps + 2);
        for (int i = 0; i <= Steps + 1; ++i) {
            const double t = std::min(1.0, double(i) / Steps);
            constexpr double Delta = 6.0 / 29.0;
            c[static_cast<std::size_t>(i)] = static_cast<float>(
                t > Delta * Delta * Delta ? std::cbrt(t) : t / (3 * Delta * Delta) + 4.0 / 29.0);
        }
        return c;
    }();
    static constexpr float M[3][3] = {
        {0.4124564f / 0.9504700f, 0.3575761f / 0.9504700f, 0.1804375f / 0.9504700f},
        {0.2126729f / 1.0000001f, 0.7151522f / 1.0000001f, 0.0721750f / 1.0000001f},
        {0.0193339f / 1.0888300f, 0.1191920f / 1.0888300f, 0.9503041f / 1.0888300f}};
    float f[3];
    for (int i = 0; i < 3; ++i) {
        const float t =
            std::clamp(M[i][0] * rgb[0] + M[i][1] * rgb[1] + M[i][2] * rgb[2], 0.0f, 1.0f) * Steps;
        const int at = static_cast<int>(t);
        const float share = t - static_cast<float>(at);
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
        int n = 0;
        for (int step = 0; step <= Tables::BelowSteps; ++step) {
            while (n + 1 < t.count[k] - 1 && t.level[k][static_cast<std::size_t>(n) + 1] <=
                                                 static_cast<float>(step) / Tables::BelowSteps)
                ++n;
            t.below[k].push_back(static_cast<std::uint16_t>(n));
        }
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
            t.labFloat.resize(codes * 4);
            for (std::size_t code = 0; code < codes; ++code) {
                LabOf(DeviceCodeColour(device, static_cast<DeviceCode>(code)), &t.lab[code * 3]);
                t.chroma[code] = std::hypot(t.lab[code * 3 + 1], t.lab[code * 3 + 2]);
                for (std::size_t i = 0; i < 3; ++i)
                    t.labFloat[code * 4 + i] = static_cast<float>(t.lab[code * 3 + i]);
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

// The last level of channel k at or below `wanted` (linear, 0 to 1) among all but the two ends, or the
// first: looked up at the step below `wanted` and moved on past any level between.
inline int LevelBelow(const Tables& t, int k, float wanted) {
    const float* level = t.level[k].data();
    const int last = t.count[k] - 2;
    int n = t.below[k][static_cast<std::size_t>(std::clamp(wanted, 0.0f, 1.0f) * Tables::BelowSteps)];
    while (n < last && level[n + 1] <= wanted)
        ++n;
    return n;
}

// The same, and the fraction of the way to the next level.
int LevelBelow(const Tables& t, int k, float wanted, float& fraction) {
    const int n = LevelBelow(t, k, wanted);
    const float low = t.level[k][static_cast<std::size_t>(n)],
                high = t.level[k][static_cast<std::size_t>(n) + 1];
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

// Four floats, one per channel and one spare, so that each step is one vector operation.
using Vec = float __attribute__((vector_size(16)));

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

// Leaves new elements unset, where each is written before it is read: a reduction should not wait for
// memory to be cleared that it fills at once.
template <class T> struct Unset : std::allocator<T> {
    template <class U> struct rebind { using other = Unset<U>; };
    template <class U, class... Arguments> void construct(U* p, Arguments&&... arguments) {
        if constexpr (sizeof...(Arguments) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Arguments>(arguments)...);
    }
};

// After the diffusion, each pixel may move one level up or down in one or two channels where that brings
// the logo nearer the picture as the eye sees it: both are blurred by the eye's spatial sensitivity
// (S-CIELAB's luminance and two colour-opponent channels, at 28 samples per degree) and compared by a
// CIE94-like difference with lightness counted twice, linearised at the blurred picture's colour so
// that each try costs a few multiplications (direct binary search). The diffusion matches each area's mean;
// the search arranges the mix so that what is left is finer than the eye resolves. It follows the
// diffusion a few rows behind and keeps only the rows it is working on, so it needs little memory
// whatever the device's height.
class EyeRefinement {
public:
    EyeRefinement(const Tables& t, int width, int height, Area area);

    // The picture's row `r`, kept before the diffusion overwrites it (the codes may share its memory).
    void Keep(int r, std::span<const ColorValue> row) {
        std::copy(row.begin(), row.end(), ring_.begin() + static_cast<std::ptrdiff_t>(At(r)));
    }

    // Called once the diffusion has finished row `r`. Each group of Block rows is searched once the
    // next group is known, as its colour guard looks that far (GuardAt), and searched again a group later,
    // once the first search has finished around it.
    void Diffused(int r, std::span<DeviceCode> codes) {
        const bool last = r == height_ - 1;
        for (; next_ * Block < height_ && (last || r >= (next_ + 2) * Block - 1); ++next_)
            Step(next_, codes);
        if (last && next_ > 0)
            Search(next_ - 1, codes);
    }

private:
    static constexpr int Radius = 2, Side = 2 * Radius + 1, Taps = Side * Side, Block = 8;
    // The rows kept: from the blur's reach above the group searched again to the end of the group after
    // the one searched first; the picture and the logo's error only for the rows being blurred, which
    // at first are two groups.
    static constexpr int KeptRows = 3 * Block + Radius, FrontRows = 2 * Block;

    std::size_t At(int r) const { return static_cast<std::size_t>(r % KeptRows) * width_; }
    std::size_t FrontAt(int r) const { return static_cast<std::size_t>(r % FrontRows) * width_; }
    static float Dot(Vec a, Vec b) {
        const Vec p = a * b;
        return p[0] + p[1] + p[2];
    }
    static Vec Next(Vec v) { return __builtin_shufflevector(v, v, 1, 2, 0, 3); }
    static Vec AfterNext(Vec v) { return __builtin_shufflevector(v, v, 2, 0, 1, 3); }
    // The difference's weights are symmetric: kept as the diagonal and (w01, w12, w20). What the spare
    // lanes hold does not count, as an error's spare lane is always 0.
    static Vec Weighed(const Vec* w, Vec e) {
        return w[0] * e + w[1] * Next(e) + AfterNext(w[1]) * AfterNext(e);
    }
    // What depends on neither the device nor the picture, made once: each channel's blur, its overlap
    // with itself per pair of channels, and the opponent channels back to XYZ (as rows, and as vectors).
    struct Model {
        Vec kernel[Taps] = {};
        Vec sum = {}; // the kernel's sum
        Vec overlap[3] = {};
        float toXyz[3][3];
        Vec xyzRows[3];
        Model();
    };
    static const Model& TheModel() {
        static const Model model;
        return model;
    }
    // XYZ to the model's opponent channels (luminance, red-green, blue-yellow).
    static constexpr double ToOpponent[3][3] = {
        {0.279, 0.720, -0.107}, {-0.449, 0.290, -0.077}, {0.086, -0.590, 0.501}};
    struct Guard {
        const Vec* weight = nullptr;
        Vec mean = {};
        float share = 0, before = 0;
        float Difference(Vec e) const { return Dot(e, Weighed(weight, e)); }
        bool Keeps(Vec move) const { return Difference(mean + move * share) <= before; }
    };
    Guard GuardAt(const std::vector<Vec>& columnSum, int rows, int c, std::size_t here) const;
    Vec& BlockSum(int blockRow, int blockColumn) {
        return scratch_.blockSum[static_cast<std::size_t>((blockRow % 4) * blockColumns_ + blockColumn)];
    }
    void Step(int group, std::span<DeviceCode> codes);
    void Search(int group, std::span<DeviceCode> codes);
    void PrepareRow(int r, std::span<const DeviceCode> codes);
    void BlurRow(int r);
    Vec Blur(const Vec* in, const std::size_t (&rows)[Side], int dyFrom, int dyTo, int c, Vec* taps) const;
    void Weights(Vec opponent, std::size_t n);
    void SearchRow(int r, std::span<DeviceCode> codes);

    const Tables& t_;
    const int width_, height_;
    const Area area_;
    const int blockColumns_;
    int next_ = 0;     // the next group of rows to search first
    int prepared_ = 0; // rows with their error known
    int blurred_ = 0;  // rows with their blurred error and weights known
    const Model& model_ = TheModel();
    std::vector<Vec> levels_[3];         // each channel level's contribution to the opponent channels
    std::vector<float> up_[3], down_[3]; // each channel level's step to the next level up and down, or 0
    Vec columns_[3] = {};                // and each channel's per unit of light
    // Kept for the thread's next reduction: a preview frame should not wait for fresh pages.
    struct Scratch {
        std::vector<ColorValue, Unset<ColorValue>> ring;
        // Per pixel: the blurred error, as weighed, and three vectors of the difference's weights (see
        // Weights).
        std::vector<Vec, Unset<Vec>> target, error, blurred, weighted, weight;
        std::vector<Vec> blockSum, columnSum;
        std::vector<std::uint8_t, Unset<std::uint8_t>> settled;
    };
    static Scratch& ThisThreadsScratch() {
        thread_local Scratch scratch;
        return scratch;
    }
    Scratch& scratch_ = ThisThreadsScratch();
    std::vector<ColorValue, Unset<ColorValue>>& ring_ = scratch_.ring;
};

EyeRefinement::EyeRefinement(const Tables& t, int width, int height, Area area)
    : t_(t), width_(width), height_(height), area_(area), blockColumns_((width + Block - 1) / Block) {
    const auto& m = ToOpponent;
    for (int k = 0; k < t.channels; ++k) {
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 3; ++c)
                if (t.channels == 1 || c == k)
                    columns_[k][o] += static_cast<float>(
                        m[o][0] * SrgbToXyz[0][c] + m[o][1] * SrgbToXyz[1][c] + m[o][2] * SrgbToXyz[2][c]);
        for (std::size_t n = 0; n < t.level[k].size(); ++n) {
            levels_[k].push_back(columns_[k] * t.level[k][n]);
            up_[k].push_back(n + 1 < t.level[k].size() ? t.level[k][n + 1] - t.level[k][n] : 0.0f);
            down_[k].push_back(n > 0 ? t.level[k][n - 1] - t.level[k][n] : 0.0f);
        }
    }
    const auto kept = static_cast<std::size_t>(KeptRows) * static_cast<std::size_t>(width),
               front = static_cast<std::size_t>(FrontRows) * static_cast<std::size_t>(width);
    auto atLeast = [](auto& v, std::size_t n) { v.resize(std::max(v.size(), n)); };
    atLeast(scratch_.target, front);
    atLeast(scratch_.error, front);
    atLeast(scratch_.blurred, kept);
    atLeast(scratch_.weighted, kept);
    atLeast(scratch_.weight, kept * 3);
    atLeast(scratch_.settled, kept);
    atLeast(ring_, kept);
    scratch_.blockSum.assign(static_cast<std::size_t>(4 * blockColumns_), Vec{});
}

// Each channel's blur: the published sums of Gaussians at 28 samples per degree, cut at the radius. The
// wide parts, far larger than the radius, come in as an even share of half their weight over it: they
// mostly see an area's mean, which GuardAt guards.
EyeRefinement::Model::Model() {
    const auto& m = ToOpponent;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            toXyz[i][j] = static_cast<float>((m[(j + 1) % 3][(i + 1) % 3] * m[(j + 2) % 3][(i + 2) % 3] -
                                              m[(j + 1) % 3][(i + 2) % 3] * m[(j + 2) % 3][(i + 1) % 3]) /
                                             det);
    for (int i = 0; i < 3; ++i)
        xyzRows[i] = Vec{toXyz[i][0], toXyz[i][1], toXyz[i][2], 0};
    struct Gaussian {
        double weight, spread;
    };
    const std::vector<Gaussian> filters[3] = {{{0.921, 0.0283}, {0.105, 0.133}, {-0.108, 4.336}},
                                              {{0.531, 0.0392}, {0.330, 0.494}},
                                              {{0.488, 0.0536}, {0.371, 0.386}}};
    constexpr double SamplesPerDegree = 28;
    for (int o = 0; o < 3; ++o) {
        double total = 0;
        for (const Gaussian& g : filters[o])
            total += g.weight;
        for (const Gaussian& g : filters[o]) {
            const double sigma = g.spread * SamplesPerDegree / std::sqrt(2.0);
            if (sigma > 5) {
                for (auto& h : kernel)
                    h[o] += static_cast<float>(g.weight / total / Taps / 2);
                continue;
            }
            const int reach = static_cast<int>(std::ceil(4 * sigma));
            double sum = 0;
            for (int y = -reach; y <= reach; ++y)
                for (int x = -reach; x <= reach; ++x)
                    sum += std::exp(-(x * x + y * y) / (2 * sigma * sigma));
            for (int y = -Radius; y <= Radius; ++y)
                for (int x = -Radius; x <= Radius; ++x)
                    kernel[(y + Radius) * Side + x + Radius][o] += static_cast<float>(
                        g.weight / total * std::exp(-(x * x + y * y) / (2 * sigma * sigma)) / sum);
        }
    }
    for (const Vec& h : kernel) {
        sum += h;
        for (int j = 0; j < 3; ++j)
            overlap[j] += h * h[j];
    }
}

// One group of rows: what it needs made known, its first search, and the group before's second.
void EyeRefinement::Step(int group, std::span<DeviceCode> codes) {
    const int known = std::min((group + 2) * Block, height_);
    for (; prepared_ < known; ++prepared_)
        PrepareRow(prepared_, codes);
    for (const int blurTo = known == height_ ? height_ : known - Radius; blurred_ < blurTo; ++blurred_)
        BlurRow(blurred_);
    Search(group, codes);
    if (group > 0)
        Search(group - 1, codes);
}

void EyeRefinement::Search(int group, std::span<DeviceCode> codes) {
    for (int r = std::max(group * Block, area_.top); r < std::min((group + 1) * Block, area_.bottom); ++r)
        SearchRow(r, codes);
}

// The picture and the logo's error in row `r`, in the opponent channels, and the error's sum by block.
void EyeRefinement::PrepareRow(int r, std::span<const DeviceCode> codes) {
    const int width = width_;
    if (r % Block == 0)
        for (int i = 0; i < blockColumns_; ++i)
            BlockSum(r / Block, i) = Vec{};
    const std::size_t front = FrontAt(r), kept = At(r), row = static_cast<std::size_t>(r) * width;
    for (int c = 0; c < width; ++c) {
        const ColorValue colour = ring_[kept + c];
        const DeviceCode code = codes[row + c];
        Vec want = {}, have = {};
        for (int k = 0; k < t_.channels; ++k) {
            const auto level = static_cast<std::size_t>((code >> t_.position[k]) & (t_.count[k] - 1u));
            want += columns_[k] * t_.linear[ChannelOf(colour, k)];
            have += levels_[k][level];
        }
        // The background stays as it is: its own error is none of the picture's edge to make up for.
        if (!area_.Inside(c, r))
            want = have;
        scratch_.target[front + c] = want;
        scratch_.error[front + c] = have - want;
        BlockSum(r / Block, c / Block) += have - want;
    }
}

// Row `r` of the blurred error, and the difference's weights at the blurred picture's colour there.
void EyeRefinement::BlurRow(int r) {
    const int width = width_;
    const Vec *target = scratch_.target.data(), *error = scratch_.error.data();
    const int dyFrom = std::max(-Radius, -r), dyTo = std::min(Radius, height_ - 1 - r);
    std::size_t rows[Side];
    for (int dy = dyFrom; dy <= dyTo; ++dy)
        rows[dy + Radius] = FrontAt(r + dy);
    const std::size_t kept = At(r);
    for (int c = 0; c < width; ++c) {
        const std::size_t n = kept + c;
        Vec taps;
        // The picture's blur is a mean over the taps within the logo, so that its edges do not darken.
        const Vec want = Blur(target, rows, dyFrom, dyTo, c, &taps);
        Weights(want / (taps + Vec{0, 0, 0, 1}), n);
        const Vec e = Blur(error, rows, dyFrom, dyTo, c, nullptr);
        scratch_.blurred[n] = e;
        scratch_.weighted[n] = Weighed(&scratch_.weight[n * 3], e);
        scratch_.settled[n] = 0;
    }
}

// The kernel over `in` around column c of `rows` (row dy's start at rows[dy + Radius]), taking rows
// dyFrom to dyTo and the columns within the logo; and, where asked, the sum of the taps taken.
Vec EyeRefinement::Blur(const Vec* in, const std::size_t (&rows)[Side], int dyFrom, int dyTo, int c,
                        Vec* taps) const {
    const int dxFrom = std::max(-Radius, -c), dxTo = std::min(Radius, width_ - 1 - c);
    if (dyFrom == -Radius && dyTo == Radius && dxFrom == -Radius && dxTo == Radius) {
        // Column by column, so that the additions overlap.
        Vec sum[Side] = {};
#pragma GCC unroll 5
        for (int dy = 0; dy < Side; ++dy) {
            const Vec* h = &model_.kernel[dy * Side];
            const Vec* g = &in[rows[dy] + c - Radius];
#pragma GCC unroll 5
            for (int dx = 0; dx < Side; ++dx)
                sum[dx] += h[dx] * g[dx];
        }
        if (taps)
            *taps = model_.sum;
        return (sum[0] + sum[1]) + (sum[2] + sum[3]) + sum[4];
    }
    Vec sum = {}, taken = {};
    for (int dy = dyFrom; dy <= dyTo; ++dy) {
        const Vec* h = &model_.kernel[(dy + Radius) * Side + Radius];
        const Vec* g = &in[rows[dy + Radius] + c];
        for (int dx = dxFrom; dx <= dxTo; ++dx) {
            sum += h[dx] * g[dx];
            taken += h[dx];
        }
    }
    if (taps)
        *taps = taken;
    return sum;
}

// The difference's weights at pixel n, linearised at the colour `opponent`.
void EyeRefinement::Weights(Vec opponent, std::size_t n) {
    static const auto cubeRoot = [] {
        std::array<float, 4097> table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<float>(std::cbrt(static_cast<double>(i) / 2048));
        return table;
    }();
    constexpr float White[3] = {0.9504700f, 1.0f, 1.0888300f};
    constexpr float Edge = 216.0f / 24389, Linear = 24389.0f / 3132;
    Vec f = {}, slope = {};
    for (int i = 0; i < 3; ++i) {
        const float xyz = std::clamp((model_.toXyz[i][0] * opponent[0] + model_.toXyz[i][1] * opponent[1] +
                                      model_.toXyz[i][2] * opponent[2]) /
                                         White[i],
                                     0.0f, 2.0f);
        if (xyz > Edge) {
            f[i] = cubeRoot[static_cast<std::size_t>(xyz * 2048)];
            slope[i] = 3 * f[i] * f[i] * White[i];
        } else {
            f[i] = Linear * xyz + 4.0f / 29;
            slope[i] = White[i] / Linear;
        }
    }
    slope = 1 / (slope + Vec{0, 0, 0, 1});
    const float lightness = 116 * f[1] - 16, a = 500 * (f[0] - f[1]), b = 200 * (f[1] - f[2]);
    const float chroma = std::sqrt(a * a + b * b);
    const float ca = chroma > 1e-3f ? a / chroma : 1, sa = chroma > 1e-3f ? b / chroma : 0;
    const float off = (lightness - 50) * (lightness - 50);
    // 1/SL, 1/SC and 1/SH of CIE94's lightness, chroma and hue.
    const Vec scale =
        1 / Vec{1 + 0.015f * off / std::sqrt(20 + off), 1 + 0.045f * chroma, 1 + 0.015f * chroma, 1};
    // Lightness, chroma and hue differences per opponent unit (model_.toXyz's rows are X, Y and Z).
    const Vec x = model_.xyzRows[0] * slope[0], y = model_.xyzRows[1] * slope[1],
              z = model_.xyzRows[2] * slope[2];
    const Vec da = 500 * (x - y), db = 200 * (y - z);
    const Vec lines[3] = {116 * std::numbers::sqrt2_v<float> * scale[0] * y, (ca * da + sa * db) * scale[1],
                          (ca * db - sa * da) * scale[2]};
    Vec column[3];
    for (int j = 0; j < 3; ++j)
        column[j] = lines[0] * lines[0][j] + lines[1] * lines[1][j] + lines[2] * lines[2][j];
    // The same per channel of the device, a level's move being a multiple of its channel's column: each
    // channel's own term and its term with the next channel, times the kernel's overlap.
    Vec own = {}, next = {};
    for (int k = 0; k < 3; ++k) {
        const Vec qc = column[0] * model_.overlap[0] * columns_[k][0] +
                       column[1] * model_.overlap[1] * columns_[k][1] +
                       column[2] * model_.overlap[2] * columns_[k][2];
        own[k] = Dot(columns_[k], qc);
        next[k] = Dot(columns_[(k + 1) % 3], qc);
    }
    // Twelve floats in three vectors: the diagonal, (w01, w12, w20) and the next channel's terms, with
    // the own terms in the spare lanes.
    Vec* weight = &scratch_.weight[n * 3];
    weight[0] = Vec{column[0][0], column[1][1], column[2][2], own[0]};
    weight[1] = Vec{column[1][0], column[2][1], column[0][2], own[1]};
    weight[2] = Vec{next[0], next[1], next[2], own[2]};
}

// What decides whether a move keeps the mean colour of the 24 x 24 pixels around within half a unit
// of difference of the picture's, or brings it nearer. The eye model alone would let a flat colour
// drift by several units where a quieter mix of other colours scores better.
EyeRefinement::Guard EyeRefinement::GuardAt(const std::vector<Vec>& columnSum, int rows, int c,
                                            std::size_t here) const {
    const int column = c / Block;
    Vec sum = {};
    int columns = 0;
    for (int i = std::max(column - 1, 0); i <= std::min(column + 1, blockColumns_ - 1); ++i) {
        sum += columnSum[static_cast<std::size_t>(i)];
        columns += std::min(Block, width_ - i * Block);
    }
    Guard guard;
    guard.weight = &scratch_.weight[here * 3];
    guard.share = 1.0f / static_cast<float>(rows * columns);
    guard.mean = sum * guard.share;
    guard.before = std::max(guard.Difference(guard.mean), 0.25f);
    return guard;
}

// Each pixel of the row in turn takes the move that lowers the difference most.
void EyeRefinement::SearchRow(int r, std::span<DeviceCode> codes) {
    const int width = width_, channels = t_.channels;
    Vec *blurred = scratch_.blurred.data(), *weighted = scratch_.weighted.data();
    const Vec* weights = scratch_.weight.data();
    std::uint8_t* settled = scratch_.settled.data();
    const int dyFrom = std::max(-Radius, -r), dyTo = std::min(Radius, height_ - 1 - r);
    std::size_t rows[Side];
    for (int dy = dyFrom; dy <= dyTo; ++dy)
        rows[dy + Radius] = At(r + dy);
    // The error's sums over the guard's block rows, by block column, and how many pixels they cover.
    const int blockRow = r / Block, lastBlockRow = (height_ - 1) / Block;
    std::vector<Vec>& columnSum = scratch_.columnSum;
    columnSum.assign(static_cast<std::size_t>(blockColumns_), Vec{});
    int guardRows = 0;
    for (int j = std::max(blockRow - 1, 0); j <= std::min(blockRow + 1, lastBlockRow); ++j) {
        guardRows += std::min(Block, height_ - j * Block);
        for (int i = 0; i < blockColumns_; ++i)
            columnSum[static_cast<std::size_t>(i)] += BlockSum(j, i);
    }
    for (int c = area_.left; c < area_.right; ++c) {
        const int dxFrom = std::max(-Radius, -c), dxTo = std::min(Radius, width - 1 - c);
        const std::size_t here = rows[Radius] + c;
        if (settled[here])
            continue;
        Vec b = Blur(weighted, rows, dyFrom, dyTo, c, nullptr);
        b += b;
        const std::size_t index = static_cast<std::size_t>(r) * width + c;
        const DeviceCode code = codes[index];
        // `b` is twice the blurred, weighed error around the pixel. A level's move in channel k changes the
        // logo by s times the channel's column c, and the difference by s (c . b) + s^2 (c Q c), Q the
        // weights times the kernel's overlap; two channels' moves together by 2 s t (c Q d) more. Each
        // lane below is one channel k, paired with the next, k + 1 (mod 3); a move past a channel's
        // ends, or in a channel a grey device lacks, is a step of 0 and gains nothing.
        const Vec* w = &weights[here * 3];
        const Vec own = {w[0][3], w[1][3], w[2][3], 0};
        int level[3] = {};
        Vec up = {}, down = {}, along = {};
        for (int k = 0; k < channels; ++k) {
            level[k] = static_cast<int>((code >> t_.position[k]) & (t_.count[k] - 1u));
            up[k] = up_[k][static_cast<std::size_t>(level[k])];
            down[k] = down_[k][static_cast<std::size_t>(level[k])];
            along[k] = Dot(columns_[k], b);
        }
        const Vec cross = 2 * w[2], nextUp = Next(up), nextDown = Next(down);
        const Vec singleUp = up * (along + up * own), singleDown = down * (along + down * own);
        const Vec nextSingleUp = Next(singleUp), nextSingleDown = Next(singleDown);
        // The candidates: each lane's step (up, down) in its own channel and in the next (none, up, down).
        Vec gain[6] = {singleUp,
                       singleDown,
                       singleUp + nextSingleUp + up * nextUp * cross,
                       singleUp + nextSingleDown + up * nextDown * cross,
                       singleDown + nextSingleUp + down * nextUp * cross,
                       singleDown + nextSingleDown + down * nextDown * cross};
        Vec least = gain[0];
        for (int i = 1; i < 6; ++i)
            least = least < gain[i] ? least : gain[i];
        if (std::min({least[0], least[1], least[2]}) >= 0) {
            settled[here] = 1;
            continue;
        }
        // The best that keeps the area's colour.
        const Guard guard = GuardAt(columnSum, guardRows, c, here);
        Vec a = {};
        DeviceCode moved = code;
        for (;;) {
            int best = -1;
            float bestGain = 0;
            for (int i = 0; i < 6; ++i)
                for (int k = 0; k < 3; ++k)
                    if (gain[i][k] < bestGain) {
                        bestGain = gain[i][k];
                        best = i * 3 + k;
                    }
            if (best < 0)
                break;
            const int i = best / 3, k = best % 3, l = (k + 1) % 3;
            const float own = i == 0 || i == 2 || i == 3 ? up[k] : down[k];
            const float next = i < 2 ? 0.0f : i == 2 || i == 4 ? nextUp[k] : nextDown[k];
            const Vec u = columns_[k] * own + columns_[l] * next;
            if (guard.Keeps(u)) {
                a = u;
                auto step = [&](int channel, float by) {
                    if (by == 0)
                        return;
                    const int to = level[channel] + (by > 0 ? 1 : -1);
                    moved = (moved & ~((t_.count[channel] - 1u) << t_.position[channel])) |
                            static_cast<DeviceCode>(to) << t_.position[channel];
                };
                step(k, own);
                step(l, next);
                break;
            }
            gain[i][k] = 0;
        }
        if (moved == code) {
            settled[here] = 1;
            continue;
        }
        codes[index] = moved;
        BlockSum(r / Block, c / Block) += a;
        columnSum[static_cast<std::size_t>(c / Block)] += a;
        for (int dy = dyFrom; dy <= dyTo; ++dy) {
            const Vec* h = &model_.kernel[(dy + Radius) * Side + Radius];
            const std::size_t row = rows[dy + Radius] + c;
            for (int dx = dxFrom; dx <= dxTo; ++dx) {
                blurred[row + dx] += h[dx] * a;
                weighted[row + dx] = Weighed(&weights[(row + dx) * 3], blurred[row + dx]);
            }
            std::fill_n(&settled[row + dxFrom], dxTo - dxFrom + 1, 0);
        }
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
    constexpr Vec LabWeight = {18, 1, 1, 0};
    // Bounds what error may build up where no device colour can pay it back.
    constexpr float CarryLimit = 0.25f;
    // Each corner's code beside the wanted colour's lower levels: corner bit k is a level up in channel k.
    const int corners = 1 << channels;
    DeviceCode offset[8] = {};
    for (int corner = 0; corner < corners; ++corner)
        for (int k = 0; k < channels; ++k)
            offset[corner] |= static_cast<DeviceCode>((corner >> k) & 1) << t.position[k];
    // Floyd-Steinberg's errors diffused to this row and the next, per channel, in linear light; one
    // pixel of margin either side.
    std::vector<Vec> here(static_cast<std::size_t>(width) + 2), next(here.size());
    EyeRefinement refinement(t, width, device.height, area);
    for (int r = 0; r < device.height; ++r) {
        refinement.Keep(
            r, colours.subspan(static_cast<std::size_t>(r) * width, static_cast<std::size_t>(width)));
        const int step = r % 2 == 0 ? 1 : -1;
        for (int i = 0; i < width; ++i) {
            const int c = step > 0 ? i : width - 1 - i;
            const std::size_t index = static_cast<std::size_t>(r) * width + c;
            const ColorValue colour = colours[index];
            if (!area.Inside(c, r)) {
                out[index] = NearestInLight(t, colour);
                continue;
            }
            // The error carried on may reach past the device's range, so a mix near black or white
            // keeps its mean; the choice is made within the range. Past the range, the error owed
            // must be paid back: only the end level will do.
            Vec picture = {};
            for (int k = 0; k < channels; ++k)
                picture[k] = t.linear[ChannelOf(colour, k)];
            const std::size_t at = static_cast<std::size_t>(c) + 1;
            Vec wanted = picture + here[at];
            wanted = wanted < -CarryLimit ? Vec{} - CarryLimit : wanted;
            wanted = wanted > 1 + CarryLimit ? Vec{} + (1 + CarryLimit) : wanted;
            Vec linear = wanted < 0 ? Vec{} : wanted;
            linear = linear > 1 ? Vec{} + 1 : linear;
            DeviceCode base = 0;
            int forced = 0, forcedUp = 0; // the corner bits the range fixes, and to what
            for (int k = 0; k < channels; ++k) {
                base |= static_cast<DeviceCode>(LevelBelow(t, k, linear[k])) << t.position[k];
                if (wanted[k] < 0 || wanted[k] > 1) {
                    forced |= 1 << k;
                    forcedUp |= (wanted[k] > 1) << k;
                }
            }
            float lab[3];
            {
                const float rgb[3] = {linear[0], channels == 1 ? linear[0] : linear[1],
                                      channels == 1 ? linear[0] : linear[2]};
                QuickLabOfLinear(rgb, lab);
            }
            const Vec wantedLab = {lab[0], lab[1], lab[2], 0};
            // The best of the device colours around the wanted one (eight, or two for grey).
            float cost[8];
            for (int corner = 0; corner < corners; ++corner) {
                const DeviceCode candidate = base + offset[corner];
                Vec own = {};
                if (t.labFloat.empty()) {
                    double wide[3];
                    LabOfCode(t, candidate, wide);
                    own = Vec{static_cast<float>(wide[0]), static_cast<float>(wide[1]),
                              static_cast<float>(wide[2]), 0};
                } else {
                    std::memcpy(&own, &t.labFloat[candidate * 4], sizeof own);
                }
                const Vec d = own - wantedLab;
                const Vec weighed = LabWeight * d * d;
                cost[corner] = (corner & forced) != forcedUp ? 3e38f : weighed[0] + weighed[1] + weighed[2];
            }
            // Chosen without branches: which corner wins is as good as random.
            float best = cost[0];
            int chosen = 0;
            for (int corner = 1; corner < corners; ++corner) {
                const bool better = cost[corner] < best;
                best = better ? cost[corner] : best;
                chosen = better ? corner : chosen;
            }
            const DeviceCode code = base + offset[chosen];
            out[index] = code;
            Vec shown = {};
            for (int k = 0; k < channels; ++k)
                shown[k] = t.level[k][(code >> t.position[k]) & (t.count[k] - 1u)];
            const Vec error = wanted - shown;
            // What would fall on the background is dropped, as at the logo's edges.
            if (area.Inside(c + step, r))
                here[at + step] += error * (7.0f / 16);
            if (area.Inside(c - step, r + 1))
                next[at - step] += error * (3.0f / 16);
            if (area.Inside(c, r + 1))
                next[at] += error * (5.0f / 16);
            if (area.Inside(c + step, r + 1))
                next[at + step] += error * (1.0f / 16);
        }
        std::swap(here, next);
        std::fill(next.begin(), next.end(), Vec{});
        refinement.Diffused(r, out);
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

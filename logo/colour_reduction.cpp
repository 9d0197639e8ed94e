// The ways a colour becomes a byte besides truncation. The dithers work in linear light: the eye
// averages neighbouring pixels as light, so a mix of device colours only matches a colour when its
// mean is taken there, not in sRGB values.
#include "logo.h"

#include <algorithm>
#include <array>
#include <cmath>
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
    // Made on first use, as only the choices other than truncation need them (a table of 65,536 takes
    // milliseconds): CIELAB of every code where there are no more than 65,536, and palettes of up to
    // 256 codes darkest first.
    mutable std::once_flag labMade;
    mutable std::vector<double> lab;
    mutable std::vector<double> chroma; // with lab: each code's CIELAB chroma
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
// the search arranges the mix so that what is left is finer than the eye resolves. It works in bands of rows,
// so a large device needs little memory.
class EyeRefinement {
public:
    EyeRefinement(const Tables& t, int width, int height, Area area);

    // The picture's row `r`, kept before the diffusion overwrites it (the codes may share its memory).
    void Keep(int r, std::span<const ColorValue> row) {
        std::copy(row.begin(), row.end(), ring_.begin() + static_cast<std::ptrdiff_t>(RingRow(r) * width_));
    }

    // Called once the diffusion has finished row `r`: refines each band whose surroundings are now known.
    // A band's search runs on into the next band's first rows, which the next search takes up again, so
    // that the rows where bands meet are arranged with their neighbours on both sides.
    void Diffused(int r, std::span<DeviceCode> codes) {
        while (done_ < height_) {
            const int bottom = std::min(done_ + band_, height_), searched = std::min(bottom + Block, height_);
            if (r != height_ - 1 && r < searched + 2 * Radius - 1)
                return;
            Refine(done_, searched, codes);
            done_ = bottom;
        }
    }

private:
    // Four floats, one per opponent channel and one spare, so that each step is one vector operation.
    using Vec = float __attribute__((vector_size(16)));
    static constexpr int Radius = 2, Side = 2 * Radius + 1, Taps = Side * Side, Passes = 2;
    static constexpr int BandPixels = 1 << 13, Block = 8;

    // The rows stored for a band: its own, the next band's first and the blur's reach either side.
    int StoredRows() const { return band_ + Block + 4 * Radius; }
    std::size_t RingRow(int r) const { return static_cast<std::size_t>(r % StoredRows()); }
    static float Dot(Vec a, Vec b) {
        const Vec p = a * b;
        return p[0] + p[1] + p[2];
    }
    // The blurred error as the difference weighs it.
    void Weigh(std::size_t n) {
        const Vec e = blurred_[n];
        const Vec* w = &weight_[n * 3];
        weighted_[n] = w[0] * e[0] + w[1] * e[1] + w[2] * e[2];
    }
    // What depends on neither the device nor the picture, made once: each channel's blur, its overlap
    // with itself per pair of channels, and the opponent channels back to XYZ (as rows, and as vectors).
    struct Model {
        Vec kernel[Taps] = {};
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
        float Difference(Vec e) const {
            return Dot(e, weight[0] * e[0] + weight[1] * e[1] + weight[2] * e[2]);
        }
        bool Keeps(Vec move) const { return Difference(mean + move * share) <= before; }
    };
    Guard GuardAt(int r, int c, std::size_t here) const;
    void Prepare(int top, int bottom, std::span<const DeviceCode> codes);
    void Refine(int top, int bottom, std::span<DeviceCode> codes);
    void SearchRow(int r, std::span<DeviceCode> codes);

    const Tables& t_;
    const int width_, height_;
    const Area area_;
    const int band_;
    int done_ = 0;
    int origin_ = 0, inner_ = 0, innerEnd_ = 0; // the band's first stored row, and the rows blurred
    int blockOrigin_ = 0, blockRows_ = 0, blockColumns_ = 0;
    const Model& model_ = TheModel();
    std::vector<Vec> levels_[3]; // each channel level's contribution to the opponent channels
    Vec columns_[3] = {};        // and each channel's per unit of light
    // Kept for the thread's next reduction: a preview frame should not wait for fresh pages.
    struct Scratch {
        std::vector<ColorValue, Unset<ColorValue>> ring;
        std::vector<Vec, Unset<Vec>> target, error, blurred, weighted, weight, quadratic;
        std::vector<Vec> blockSum;
        std::vector<int> blockCount;
        std::vector<std::uint8_t> settled;
    };
    static Scratch& ThisThreadsScratch() {
        thread_local Scratch scratch;
        return scratch;
    }
    Scratch& scratch_ = ThisThreadsScratch();
    std::vector<ColorValue, Unset<ColorValue>>& ring_ = scratch_.ring;
    // Per stored pixel: the blurred error, as weighed, the difference's weights (three columns) and, per
    // pair of device channels, those times the kernel's overlap.
    std::vector<Vec, Unset<Vec>>&blurred_ = scratch_.blurred, &weighted_ = scratch_.weighted,
                     &weight_ = scratch_.weight, &quadratic_ = scratch_.quadratic;
};

EyeRefinement::EyeRefinement(const Tables& t, int width, int height, Area area)
    : t_(t), width_(width), height_(height), area_(area),
      band_(std::clamp(BandPixels / std::max(width, 1) / Block * Block, Block, std::max(height, Block))) {
    const auto& m = ToOpponent;
    for (int k = 0; k < t.channels; ++k) {
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 3; ++c)
                if (t.channels == 1 || c == k)
                    columns_[k][o] += static_cast<float>(
                        m[o][0] * SrgbToXyz[0][c] + m[o][1] * SrgbToXyz[1][c] + m[o][2] * SrgbToXyz[2][c]);
        for (float level : t.level[k])
            levels_[k].push_back(columns_[k] * level);
    }
    const std::size_t pixels = static_cast<std::size_t>(StoredRows()) * static_cast<std::size_t>(width);
    for (auto* v : {&scratch_.target, &scratch_.error, &blurred_, &weighted_})
        v->resize(std::max(v->size(), pixels));
    weight_.resize(std::max(weight_.size(), pixels * 3));
    quadratic_.resize(std::max(quadratic_.size(), pixels * 2));
    ring_.resize(std::max(ring_.size(), pixels));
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
    for (const Vec& h : kernel)
        for (int j = 0; j < 3; ++j)
            overlap[j] += h * h[j];
}

// The blurred error and the difference's weights around a band.
void EyeRefinement::Prepare(int top, int bottom, std::span<const DeviceCode> codes) {
    const int width = width_;
    origin_ = top - 2 * Radius;
    const int first = std::max(origin_, 0), last = std::min(bottom + 2 * Radius, height_);
    inner_ = std::max(top - Radius, 0);
    innerEnd_ = std::min(bottom + Radius, height_);
    // The picture and the logo's error, in the opponent channels.
    auto &target = scratch_.target, &error = scratch_.error;
    for (int r = first; r < last; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t n = static_cast<std::size_t>(r - origin_) * width + c;
            const ColorValue colour = ring_[RingRow(r) * width + c];
            const DeviceCode code = codes[static_cast<std::size_t>(r) * width + c];
            Vec want = {}, have = {};
            for (int k = 0; k < t_.channels; ++k) {
                const auto level = static_cast<std::size_t>((code >> t_.position[k]) & (t_.count[k] - 1u));
                want += columns_[k] * t_.linear[ChannelOf(colour, k)];
                have += levels_[k][level];
            }
            // The background stays as it is: its own error is none of the picture's edge to make up for.
            if (!area_.Inside(c, r))
                want = have;
            target[n] = want;
            error[n] = have - want;
        }
    // The error's sum over blocks of the stored rows, for each area's mean colour.
    blockOrigin_ = first / Block;
    blockRows_ = (last - 1) / Block - blockOrigin_ + 1;
    blockColumns_ = (width + Block - 1) / Block;
    std::vector<Vec>& blockSum = scratch_.blockSum;
    std::vector<int>& blockCount = scratch_.blockCount;
    blockSum.assign(static_cast<std::size_t>(blockRows_ * blockColumns_), Vec{});
    blockCount.assign(blockSum.size(), 0);
    for (int r = first; r < last; ++r)
        for (int c = 0; c < width; ++c) {
            const auto block =
                static_cast<std::size_t>((r / Block - blockOrigin_) * blockColumns_ + c / Block);
            blockSum[block] += error[static_cast<std::size_t>(r - origin_) * width + c];
            ++blockCount[block];
        }
    static const auto cubeRoot = [] {
        std::array<float, 4097> table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<float>(std::cbrt(static_cast<double>(i) / 2048));
        return table;
    }();
    // Both blurred; the blurred picture waits in `weighted_` until its weights are made.
    for (int r = inner_; r < innerEnd_; ++r)
        for (int c = 0; c < width; ++c) {
            Vec e = {}, want = {}, sum = {};
            for (int dy = -Radius; dy <= Radius; ++dy) {
                const int y = r + dy;
                if (y < first || y >= last)
                    continue;
                for (int dx = -Radius; dx <= Radius; ++dx) {
                    const int x = c + dx;
                    if (x < 0 || x >= width)
                        continue;
                    const Vec h = model_.kernel[(dy + Radius) * Side + dx + Radius];
                    const std::size_t n = static_cast<std::size_t>(y - origin_) * width + x;
                    e += h * error[n];
                    want += h * target[n];
                    sum += h;
                }
            }
            const std::size_t n = static_cast<std::size_t>(r - origin_) * width + c;
            blurred_[n] = e;
            weighted_[n] = want / (sum + Vec{0, 0, 0, 1});
        }
    for (int r = inner_; r < innerEnd_; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t n = static_cast<std::size_t>(r - origin_) * width + c;
            const Vec opponent = weighted_[n];
            constexpr float White[3] = {0.9504700f, 1.0f, 1.0888300f};
            constexpr float Edge = 216.0f / 24389, Linear = 24389.0f / 3132;
            float f[3], slope[3];
            for (int i = 0; i < 3; ++i) {
                const float xyz =
                    std::clamp((model_.toXyz[i][0] * opponent[0] + model_.toXyz[i][1] * opponent[1] +
                                model_.toXyz[i][2] * opponent[2]) /
                                   White[i],
                               0.0f, 2.0f);
                if (xyz > Edge) {
                    f[i] = cubeRoot[static_cast<std::size_t>(xyz * 2048)];
                    slope[i] = 1 / (3 * f[i] * f[i]) / White[i];
                } else {
                    f[i] = Linear * xyz + 4.0f / 29;
                    slope[i] = Linear / White[i];
                }
            }
            const float lightness = 116 * f[1] - 16, a = 500 * (f[0] - f[1]), b = 200 * (f[1] - f[2]);
            const float chroma = std::sqrt(a * a + b * b);
            const float ca = chroma > 1e-3f ? a / chroma : 1, sa = chroma > 1e-3f ? b / chroma : 0;
            const float off = (lightness - 50) * (lightness - 50);
            const float sl = 1 + 0.015f * off / std::sqrt(20 + off), sc = 1 + 0.045f * chroma,
                        sh = 1 + 0.015f * chroma;
            // Lightness, chroma and hue differences per opponent unit (model_.toXyz's rows are X, Y and Z).
            const Vec x = model_.xyzRows[0] * slope[0], y = model_.xyzRows[1] * slope[1],
                      z = model_.xyzRows[2] * slope[2];
            const Vec da = 500 * (x - y), db = 200 * (y - z);
            const Vec rows[3] = {116 * std::numbers::sqrt2_v<float> * y / sl, (ca * da + sa * db) / sc,
                                 (ca * db - sa * da) / sh};
            Vec quadratic[3];
            for (int j = 0; j < 3; ++j) {
                const Vec column = rows[0] * rows[0][j] + rows[1] * rows[1][j] + rows[2] * rows[2][j];
                weight_[n * 3 + j] = column;
                quadratic[j] = column * model_.overlap[j];
            }
            // The same per channel of the device: a level's move is a multiple of its channel's column.
            Vec* channel = &quadratic_[n * 2];
            for (int k = 0; k < 3; ++k) {
                const Vec qc = quadratic[0] * columns_[k][0] + quadratic[1] * columns_[k][1] +
                               quadratic[2] * columns_[k][2];
                channel[0][k] = Dot(columns_[k], qc);
                channel[1][k] = Dot(columns_[(k + 1) % 3], qc);
            }
            Weigh(n);
        }
}

// What decides whether a move keeps the mean colour of the 24 x 24 pixels around within half a unit
// of difference of the picture's, or brings it nearer. The eye model alone would let a flat colour
// drift by several units where a quieter mix of other colours scores better.
EyeRefinement::Guard EyeRefinement::GuardAt(int r, int c, std::size_t here) const {
    const int row = r / Block - blockOrigin_, column = c / Block;
    Vec sum = {};
    int count = 0;
    for (int j = std::max(row - 1, 0); j <= std::min(row + 1, blockRows_ - 1); ++j)
        for (int i = std::max(column - 1, 0); i <= std::min(column + 1, blockColumns_ - 1); ++i) {
            sum += scratch_.blockSum[static_cast<std::size_t>(j * blockColumns_ + i)];
            count += scratch_.blockCount[static_cast<std::size_t>(j * blockColumns_ + i)];
        }
    Guard guard;
    guard.weight = &weight_[here * 3];
    guard.share = 1.0f / static_cast<float>(count);
    guard.mean = sum * guard.share;
    guard.before = std::max(guard.Difference(guard.mean), 0.25f);
    return guard;
}

void EyeRefinement::Refine(int top, int bottom, std::span<DeviceCode> codes) {
    Prepare(top, bottom, codes);
    // A pixel that found no better move is not tried again until something near it changes.
    scratch_.settled.assign(static_cast<std::size_t>(StoredRows()) * width_, 0);
    for (int pass = 0; pass < Passes; ++pass)
        for (int r = std::max(top, area_.top); r < std::min(bottom, area_.bottom); ++r)
            SearchRow(r, codes);
}

// Each pixel of the row in turn takes the move that lowers the difference most.
void EyeRefinement::SearchRow(int r, std::span<DeviceCode> codes) {
    const int width = width_, channels = t_.channels;
    std::vector<std::uint8_t>& settled = scratch_.settled;
    std::vector<Vec>& blockSum = scratch_.blockSum;
    const int dyFrom = std::max(-Radius, inner_ - r), dyTo = std::min(Radius, innerEnd_ - 1 - r);
    for (int c = area_.left; c < area_.right; ++c) {
        const int dxFrom = std::max(-Radius, -c), dxTo = std::min(Radius, width - 1 - c);
        const std::size_t here = static_cast<std::size_t>(r - origin_) * width + c;
        if (settled[here])
            continue;
        Vec b = {};
        for (int dy = dyFrom; dy <= dyTo; ++dy) {
            const Vec* h = &model_.kernel[(dy + Radius) * Side + Radius];
            const Vec* g = &weighted_[here + static_cast<std::ptrdiff_t>(dy) * width];
            for (int dx = dxFrom; dx <= dxTo; ++dx)
                b += h[dx] * g[dx];
        }
        b += b;
        const std::size_t index = static_cast<std::size_t>(r) * width + c;
        const DeviceCode code = codes[index];
        // `b` is twice the blurred, weighed error around the pixel. A level's move in channel k changes the
        // logo by s times the channel's column c, and the difference by s (c . b) + s^2 (c Q c), Q the
        // weights times the kernel's overlap; two channels' moves together by 2 s t (c Q d) more.
        const Vec* q = &quadratic_[here * 2];
        struct Single {
            float s, d;
            int channel, to;
        } singles[6];
        auto change = [&](const Single& s) { return columns_[s.channel] * s.s; };
        int count = 0;
        int level[3] = {};
        for (int k = 0; k < channels; ++k) {
            level[k] = static_cast<int>((code >> t_.position[k]) & (t_.count[k] - 1u));
            const float along = Dot(columns_[k], b);
            for (int to = level[k] - 1; to <= level[k] + 1; to += 2) {
                if (to < 0 || to >= t_.count[k])
                    continue;
                const float s = t_.level[k][static_cast<std::size_t>(to)] -
                                t_.level[k][static_cast<std::size_t>(level[k])];
                singles[count++] = {s, s * (along + s * q[0][k]), k, to};
            }
        }
        struct Move {
            float d;
            int first, second;
        } moves[18];
        int found = 0;
        for (int i = 0; i < count; ++i) {
            if (singles[i].d < 0)
                moves[found++] = {singles[i].d, i, -1};
            for (int j = i + 1; j < count; ++j) {
                const int k = singles[i].channel, l = singles[j].channel;
                if (k == l)
                    continue;
                // c Q d for channels k < l: (0, 1) and (1, 2) are stored at k, (0, 2) at 2.
                const float cross = l == k + 1 ? q[1][k] : q[1][2];
                const float d = singles[i].d + singles[j].d + 2 * singles[i].s * singles[j].s * cross;
                if (d < 0)
                    moves[found++] = {d, i, j};
            }
        }
        // The best that keeps the area's colour.
        int first = -1, second = -1;
        const Guard guard = found > 0 ? GuardAt(r, c, here) : Guard{};
        while (found > 0) {
            Move* best = std::min_element(moves, moves + found,
                                          [](const Move& x, const Move& y) { return x.d < y.d; });
            const Vec u =
                change(singles[best->first]) + (best->second >= 0 ? change(singles[best->second]) : Vec{});
            if (guard.Keeps(u)) {
                first = best->first;
                second = best->second;
                break;
            }
            *best = moves[--found];
        }
        if (first < 0) {
            settled[here] = 1;
            continue;
        }
        DeviceCode moved = code;
        Vec a = {};
        for (const int i : {first, second}) {
            if (i < 0)
                continue;
            const Single& s = singles[i];
            moved = (moved & ~((t_.count[s.channel] - 1u) << t_.position[s.channel])) |
                    static_cast<DeviceCode>(s.to) << t_.position[s.channel];
            a += change(s);
        }
        codes[index] = moved;
        blockSum[static_cast<std::size_t>((r / Block - blockOrigin_) * blockColumns_ + c / Block)] += a;
        for (int dy = dyFrom; dy <= dyTo; ++dy) {
            const Vec* h = &model_.kernel[(dy + Radius) * Side + Radius];
            const std::size_t row = here + static_cast<std::ptrdiff_t>(dy) * width;
            for (int dx = dxFrom; dx <= dxTo; ++dx) {
                blurred_[row + dx] += h[dx] * a;
                Weigh(row + dx);
                settled[row + dx] = 0;
            }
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
    constexpr double LightnessWeight = 18;
    // Bounds what error may build up where no device colour can pay it back.
    constexpr float CarryLimit = 0.25f;
    const int margin = 1, stride = (width + 2 * margin) * 3;
    // Floyd-Steinberg's errors diffused to this row and the next, per channel, in linear light.
    std::vector<float> here(static_cast<std::size_t>(stride)), next(static_cast<std::size_t>(stride));
    auto at = [&](std::vector<float>& row, int c, int k) -> float& {
        return row[static_cast<std::size_t>((c + margin) * 3 + k)];
    };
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

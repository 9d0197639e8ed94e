/*
 * Works out where a picture lands in the box once flipped, turned and shifted, and which part of
 * it a reader has to keep, then composes that part over the background. PlanView does the geometry
 * for both sides: PartToKeep uses it when a framed reader chooses its pixels, and ComposeFramed
 * when it draws them, so the two must agree on the same window. Windows are chosen in turned
 * coordinates and mapped back to the picture's own orientation by UnturnRect, while TurnImage
 * carries the pixels forward.
 */
#include "framing.h"

#include <algorithm>
#include <cmath>

namespace {

// A rotation other than 90, 180 or 270 counts as none, here and in the switches below.
bool SwapsSides(const TFraming& framing) {
    return framing.rotation == 90 || framing.rotation == 270;
}

TSize TurnedSize(TSize size, const TFraming& framing) {
    return SwapsSides(framing) ? TSize{size.Height, size.Width} : size;
}

} // namespace

// Flips come first, then the clockwise turn; `size` is the size before turning. In a 4 x 3 picture
// turned by 90, (0, 0) goes to (2, 0) and (3, 2) to (0, 3).
TPoint TurnPoint(TPoint p, TSize size, const TFraming& framing) {
    if (framing.flipHorizontal)
        p.X = size.Width - 1 - p.X;
    if (framing.flipVertical)
        p.Y = size.Height - 1 - p.Y;
    switch (framing.rotation) {
    case 90:
        return {size.Height - 1 - p.Y, p.X};
    case 180:
        return {size.Width - 1 - p.X, size.Height - 1 - p.Y};
    case 270:
        return {p.Y, size.Width - 1 - p.X};
    default:
        return p;
    }
}

TRect UnturnRect(TRect r, TSize size, const TFraming& framing) {
    // An empty rectangle has no last pixel to map back.
    if (r.Empty())
        return {};
    // Undo the rotation on the turned size, then the flips.
    const TSize turned = TurnedSize(size, framing);
    auto back = [&](TPoint p) {
        switch (framing.rotation) {
        case 90: // (x, y) came from (y, H − 1 − x)
            p = {p.Y, turned.Width - 1 - p.X};
            break;
        case 180:
            p = {turned.Width - 1 - p.X, turned.Height - 1 - p.Y};
            break;
        case 270: // (x, y) came from (W − 1 − y, x)
            p = {turned.Height - 1 - p.Y, p.X};
            break;
        default:
            break;
        }
        if (framing.flipHorizontal)
            p.X = size.Width - 1 - p.X;
        if (framing.flipVertical)
            p.Y = size.Height - 1 - p.Y;
        return p;
    };
    // Right and Bottom are the last pixels inside, hence the + 1 below. Turning can swap which
    // corner is leftmost or topmost, so both are sorted again: for a 4 x 3 picture turned by 90,
    // the turned rectangle at (0, 0), 1 x 2, has corners that map to (0, 2) and (1, 2), giving (0,
    // 2), 2 x 1.
    const TPoint a = back(r.TopLeft()), b = back({r.Right(), r.Bottom()});
    const int left = std::min(a.X, b.X), top = std::min(a.Y, b.Y);
    return TRect(left, top, std::max(a.X, b.X) - left + 1, std::max(a.Y, b.Y) - top + 1);
}

TView PlanView(std::int64_t width, std::int64_t height, TPlacement placement, const TFraming& framing,
               bool whole, TSize box) {
    TView view;
    if (width <= 0 || height <= 0)
        return view;
    const bool swaps = SwapsSides(framing);
    // The placement sees the turned sides, so a picture lying on its side is fitted by the shape
    // it will have in the box.
    const std::int64_t turnedWidth = swaps ? height : width, turnedHeight = swaps ? width : height;
    view.placed = PlaceInBox(turnedWidth, turnedHeight, placement, box);
    // Declared sizes are 64-bit; capping them keeps the narrowing to int in range.
    view.turned = TSize{static_cast<int>(std::min<std::int64_t>(turnedWidth, INT32_MAX)),
                        static_cast<int>(std::min<std::int64_t>(turnedHeight, INT32_MAX))};
    view.at = view.placed.offset + framing.offset;
    const TSize scaled = view.placed.scaled;
    const TRect all(TPoint{}, scaled);
    // Multiplied in 64 bits, since the product of two int sides may overflow an int. A picture
    // above WholeLimit falls back to the visible window.
    const bool keepAll = whole && std::int64_t{scaled.Width} * scaled.Height <= WholeLimit;
    // Subtracting `at` expresses the box in the scaled picture's coordinates. With `at` (-30, 10),
    // a 100 x 80 box and a 200 x 150 picture, the window starts at (30, 0) and is 100 x 70.
    view.turnedWindow = keepAll ? all : TRect(-view.at, box) & all;
    view.sourceScaled = swaps ? TSize{scaled.Height, scaled.Width} : scaled;
    view.sourceWindow = UnturnRect(view.turnedWindow, view.sourceScaled, framing);
    return view;
}

TRgbImage TurnImage(const TRgbImage& part, const TFraming& framing) {
    if (!framing.Turned())
        return part;
    // A window's corner lands on the turned window's corner: turning within the window is enough.
    TRgbImage turned(TurnedSize(part.Size(), framing));
    for (int y = 0; y < part.Height(); ++y) {
        const TRgb* line = part.Line(y);
        for (int x = 0; x < part.Width(); ++x) {
            const TPoint to = TurnPoint({x, y}, part.Size(), framing);
            turned.SetPixel(to.X, to.Y, line[x]);
        }
    }
    return turned;
}

std::array<std::uint8_t, 256> AdjustmentTable(const TFraming& framing) {
    std::array<std::uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        // Gamma above 1 lightens the middle tones and leaves 0 and 255 in place.
        const double c1 = 255.0 * std::pow(c / 255.0, 1.0 / framing.gamma);
        // Contrast is a percentage that stretches values away from 128, and brightness then shifts
        // them by 2.55 a unit. With gamma 1, contrast 50 and brightness 20, 100 becomes 86 and
        // then 137.
        const double c2 = (c1 - 128.0) * (100.0 + framing.contrast) / 100.0 + 128.0;
        const double c3 = c2 + 2.55 * framing.brightness;
        table[static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(std::clamp(std::floor(c3 + 0.5), 0.0, 255.0));
    }
    return table;
}

void AdjustColours(TRgbImage& image, const std::array<std::uint8_t, 256>& table) {
    for (int y = 0; y < image.Height(); ++y) {
        TRgb* line = image.Line(y);
        for (int x = 0; x < image.Width(); ++x) {
            const TRgb p = line[x];
            const unsigned a = AlphaOf(p);
            if (a == 0)
                continue;
            if (a == 255) {
                line[x] = RgbOf(table[RedOf(p)], table[GreenOf(p)], table[BlueOf(p)]);
                continue;
            }
            // Partly transparent pixels are stored multiplied by their alpha, but the table
            // expects straight colours, so the alpha is divided out with rounding and applied
            // again afterwards: 64 at alpha 128 is looked up as 128. The cap keeps a channel
            // larger than its alpha inside the table.
            auto straight = [a](unsigned c) { return std::min(255u, (c * 255 + a / 2) / a); };
            line[x] = Premultiplied(
                RgbOf(table[straight(RedOf(p))], table[straight(GreenOf(p))], table[straight(BlueOf(p))], a));
        }
    }
}

// ShownPart reads both values, so they have to be set before a reader asks it what to keep.
void TGraphic::SetFraming(std::shared_ptr<const TFraming> framing, bool whole) {
    framing_ = std::move(framing);
    whole_ = whole;
}

bool TGraphic::Framed() const {
    return whole_ || (framing_ && framing_->MovesPicture());
}

TRgb TGraphic::Background() const {
    return framing_ ? framing_->background | 0xFF000000u : ClBtnFace;
}

TPart PartToKeep(std::int64_t width, std::int64_t height, TPlacement placement, const TFraming* framing,
                 bool whole, TSize box) {
    // The same condition as TGraphic::Framed, which ComposeFramed relies on to know how the part
    // was positioned; change both together.
    if (!whole && (!framing || !framing->MovesPicture())) {
        const TBoxPlacement placed = PlaceInBox(width, height, placement, box);
        const TRect window = placed.Window();
        // Here the last member is the part's place in the box; in the framed case below it is the
        // place within the scaled, unturned picture, because the offset is applied when composing.
        return {placed.scaled, window, window.TopLeft() + placed.offset};
    }
    const TView view = PlanView(width, height, placement, framing ? *framing : TFraming{}, whole, box);
    return {view.sourceScaled, view.sourceWindow, view.sourceWindow.TopLeft()};
}

TGraphic::TShownPart TGraphic::ShownPart(std::int64_t width, std::int64_t height) const {
    const TPart part = PartToKeep(width, height, placement_, framing_.get(), whole_, box_);
    return {part.scaled, part.window, part.at};
}

TComposed ComposeFramed(TGraphic* graphic, const TFraming& framing, TSize box) {
    // A default framing still takes the long way if the reader was framed, since its part is then
    // not positioned for the box.
    if (!graphic || (framing.Default() && !graphic->Framed()))
        return ComposeShownKeepingError(graphic, framing.background, box);
    TComposed composed{TRgbImage(graphic->BoxSize(), framing.background | 0xFF000000u), nullptr};
    if (graphic->Empty())
        return composed;
    const TView view = PlanView(graphic->Width(), graphic->Height(), graphic->Placement(), framing,
                                graphic->KeepsWhole(), graphic->BoxSize());
    // The reader's part in its own orientation, alone (transparent elsewhere), then turned, adjusted
    // and laid over the background.
    TRgbImage part(view.sourceWindow.Size(), 0);
    // A reader without a framing of its own keeps its part where the placement puts it.
    const TPoint shift = view.sourceWindow.TopLeft() + (graphic->Framed() ? TPoint{} : view.placed.offset);
    try {
        // Moves the window's first pixel to (0, 0) of `part`. If drawing throws, whatever was
        // painted by then is still composed, and the error travels with the image.
        graphic->Draw(part, -shift);
    } catch (...) {
        composed.error = std::current_exception();
    }
    TRgbImage turned = TurnImage(part, framing);
    if (framing.AdjustsColours())
        AdjustColours(turned, AdjustmentTable(framing));
    // The turned window is relative to the scaled picture; adding `at` makes it relative to the
    // box.
    BlendOnto(composed.image, turned, view.at + view.turnedWindow.TopLeft());
    return composed;
}

TRect CoveredArea(const TGraphic* graphic, const TFraming& framing) {
    if (!graphic || graphic->Empty())
        return {};
    const TView view = PlanView(graphic->Width(), graphic->Height(), graphic->Placement(), framing, false,
                                graphic->BoxSize());
    // Clipped to the box: a 100 x 50 picture at (-20, 10) in a 176 x 132 box covers 80 x 50 from
    // (0, 10).
    return TRect(view.at, view.placed.scaled) & TRect(TPoint{}, graphic->BoxSize());
}

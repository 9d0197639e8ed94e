/*
 * Loads a picture by passing its bytes to a separate player program and checking the pixels that
 * come back. The placement, framing and box size go along as arguments, so they must be set before
 * loading. The reply is a width and a height followed by four bytes a pixel for the shown part
 * only, which Draw later blends into the box. Any failed check ends in the one refusal.
 */
#include "played_picture.h"

#include "exceptions.h"
#include "framing.h"
#include "messages.h"
#include "placement.h"
#include "player_process.h"
#include "reader_support.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char* PlacementWord(TPlacement placement) {
    switch (placement) {
    case TPlacement::Fit:
        return "fit";
    case TPlacement::Fill:
        return "fill";
    // Leaves the switch for the shared return, which also covers a value outside the enumeration.
    case TPlacement::ActualSize:
        break;
    }
    return "actual";
}

constexpr std::size_t ReplyHeaderSize = 8;

} // namespace

TPlayedPicture::TPlayedPicture(const char* kind, const char* name, const char* refusal)
    : kind_(kind), name_(name), refusal_(refusal) {}

// Always throws, so the code after a failed check may rely on that check having passed.
void TPlayedPicture::Refuse() const {
    throw EInvalidGraphic(refusal_);
}

void TPlayedPicture::LoadFromStream(TStream& stream) {
    const std::vector<std::uint8_t> bytes = ReadRemainingBytes(stream);
    if (bytes.empty())
        Refuse();
    TPlayerLimits limits;
    // Four bytes a pixel after the header: 5000 pixels allow 20008 bytes.
    limits.reply = ReplyHeaderSize +
                   4 * static_cast<std::size_t>(KeepsWhole() ? std::max<std::int64_t>(WholeLimit, BoxPixels())
                                                             : BoxPixels());
    // A crash, a limit overrun or a reply that is not what was asked for: all one refusal.
    std::vector<std::string> arguments{kind_, PlacementWord(placement_)};
    // These six values go by position, so unturned framing is still sent in full.
    if (Framed()) {
        const TFraming framing = Framing() ? *Framing() : TFraming{};
        for (const int value : {framing.rotation, int{framing.flipHorizontal}, int{framing.flipVertical},
                                framing.offset.X, framing.offset.Y, int{KeepsWhole()}})
            arguments.push_back(std::to_string(value));
    }
    // Led by the word "box" because the framing values before it may be absent.
    if (BoxSize() != DefaultBoxSize)
        for (const std::string& word :
             {std::string("box"), std::to_string(BoxSize().Width), std::to_string(BoxSize().Height)})
            arguments.push_back(word);
    const std::optional<std::vector<std::uint8_t>> reply =
        RunPlayer(MetafilePlayer(), arguments, bytes, limits);
    if (!reply)
        Refuse();
    const auto width = LittleEndianAt(*reply, 0, 4), height = LittleEndianAt(*reply, 4, 4);
    // A size above 2147483647 turns negative in the cast and is refused with zero.
    if (!width || !height || static_cast<std::int32_t>(*width) <= 0 ||
        static_cast<std::int32_t>(*height) <= 0)
        Refuse();
    const TShownPart part = ShownPart(*width, *height);
    const TRect window = part.window;
    TRgbImage shown(window.Size());
    // The length must match exactly: a 10 by 5 window needs 208 bytes. This is why the loop can
    // dereference each pixel read unchecked.
    if (reply->size() != ReplyHeaderSize + std::size_t{4} * static_cast<std::size_t>(window.Width) *
                                               static_cast<std::size_t>(window.Height))
        Refuse();
    std::size_t at = ReplyHeaderSize;
    for (int y = 0; y < shown.Height(); ++y) {
        TRgb* line = shown.Line(y);
        for (int x = 0; x < shown.Width(); ++x, at += 4) {
            const TRgb pixel = *LittleEndianAt(*reply, at, 4);
            // Premultiplied: no channel may exceed the alpha.
            const unsigned alpha = AlphaOf(pixel);
            if (RedOf(pixel) > alpha || GreenOf(pixel) > alpha || BlueOf(pixel) > alpha)
                Refuse();
            line[x] = pixel;
        }
    }
    // Members change only once every pixel has passed, so a refused load leaves the earlier
    // picture whole.
    shown_ = std::move(shown);
    width_ = static_cast<int>(*width);
    height_ = static_cast<int>(*height);
    shownAt_ = part.at;
}

void TPlayedPicture::Draw(TRgbImage& box, TPoint at) {
    BlendOnto(box, shown_, at + shownAt_);
}

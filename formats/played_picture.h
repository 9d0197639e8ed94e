#pragma once

#include "graphic.h"

// A picture played by the player program (metafiles, SVG): the file's bytes go to the program,
// which plays it under its limits and hands back, once, at load, the part the box can show; drawing
// then only lays those pixels over what lies beneath and cannot fail. Whatever goes wrong in the
// player (a crash, a limit, a reply that is not what was asked for) is the kind's one refusal.
class TPlayedPicture : public TGraphic {
public:
    void LoadFromStream(TStream& stream) override;
    bool Empty() const override { return shown_.Null(); }
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Draw(TRgbImage& box, TPoint at) override;

protected:
    // `kind`: the player's word for it ("wmf", "emf", "svg"); `name`: the kind as users know it;
    // `refusal`: the message every refusal raises (EInvalidGraphic).
    TPlayedPicture(const char* kind, const char* name, const char* refusal);

private:
    [[noreturn]] void Refuse() const;

    // The desktop passes the kind to the player; the page, which has none, names the kind instead.
    [[maybe_unused]] const char* kind_;
    [[maybe_unused]] const char* name_;
    const char* refusal_;
    int width_ = 0;
    int height_ = 0;
    // Premultiplied ARGB, transparent where the picture draws nothing; its corner at shownAt_.
    TRgbImage shown_;
    TPoint shownAt_;
};

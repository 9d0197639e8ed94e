#pragma once

#include "messages.h"
#include "played_picture.h"

// A Windows metafile (WMF, played by libwmf) or an enhanced metafile (EMF, played by libemf2svg), in
// the player program, which turns the file into SVG and rasterises the part the box can show.
//
// Natural size: an EMF's frame (in 0.01 mm), a WMF's placeable header (its bounding box in units of
// which the header says how many make an inch), both at 96 pixels per inch. A WMF without the
// placeable header has no frame: it shows the drawing's own bounding box as libwmf measures it, one
// logical unit to one pixel.
class TMetafile final : public TPlayedPicture {
public:
    explicit TMetafile(bool enhanced)
        : TPlayedPicture(enhanced ? "emf" : "wmf", enhanced ? "EMF" : "WMF", Msg::InvalidMetafile),
          enhanced_(enhanced) {}

    bool Enhanced() const { return enhanced_; }

private:
    bool enhanced_;
};

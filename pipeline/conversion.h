#pragma once

// A picture to a logo, the same for the window's Convert and Save, convert and the page: read it,
// turn it upright, frame and compose it as the box shows it, pack it into LogoBuffer, write the logo.
// Nothing here prints: what there is to say is handed back as words.

#include "file_io.h"
#include "framing.h"
#include "graphic.h"
#include "logo.h"
#include "output_formats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// How a picture becomes its logo: convert's options, the window's and the page's controls.
struct TConversion {
    TPlacement placement = TPlacement::ActualSize;
    TColourReduction colours = TColourReduction::Truncate;
    TFraming framing;
    bool followOrientation = false; // the photo's EXIF orientation before the framing
    TDevice device;                 // the logo's size and bytes; the box takes its size
};

// Puts into LogoBuffer what the window's Convert and Save writes for the picture file `name` at the
// design resolution: the picture read by the window's readers, drawn over the form's background as
// the image box draws it, sampled at SourceOrigin. Raises the reader's refusal, including a JPEG
// decoding error, which the window only shows after its paint. Returns the reader's warnings (what
// it made up for missing data).
std::vector<std::string> ConvertPictureFile(const std::string& name, const TConversion& conversion);
// The same for a picture held in memory, of the kind `kind` (an extension) names.
std::vector<std::string> ConvertPictureBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                             const std::string& kind, const TConversion& conversion);

// Packs the composed box `shown` into LogoBuffer as convert does, read the way the window's surface
// is read (the box's corner at SourceOrigin), its colours reduced `colours`; the dithers leave flat what
// the picture does not cover.
void PackShown(const TRgbImage& shown, const TGraphic* graphic, const TFraming& framing,
               TColourReduction colours, const TDevice& device = DefaultDevice());
// The same, the box's own memory reduced in place; `shown` is left empty.
void PackShown(TRgbImage&& shown, const TGraphic* graphic, const TFraming& framing, TColourReduction colours,
               const TDevice& device = DefaultDevice());

// A picture to convert: a file, or bytes already read (standard input) of a kind.
struct TPictureSource {
    std::string name; // the file; with bytes, what messages and the C output call the picture
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string kind; // with bytes: the extension their kind is read by
};

// Where a logo goes.
struct TLogoTarget {
    const TOutputFormat* format = nullptr;
    std::string name;      // the file; it also names the C output's array ("-": after the picture)
    std::string shownName; // what messages call it
    int descriptor = -1;   // written there instead of to the file `name` when not -1
};

// One picture converted and its logo written in full or not at all, as convert does for each picture
// it is given. What there is to say (the picture's warnings, a failure) goes to `say` as it happens,
// one line at a time in convert's words, without a line end. `strict`: a warning refuses the picture.
// A batch flushes its files at its end, else the logo is flushed at once. True when it was written.
bool ConvertAndWrite(const TPictureSource& picture, const TLogoTarget& logo, const TConversion& conversion,
                     bool strict, const std::function<void(const std::string& line)>& say,
                     TSyncBatch* batch = nullptr);

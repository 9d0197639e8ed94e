#pragma once

#include "framing.h"
#include "graphic.h"
#include "logo.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Puts into LogoBuffer what the window's Convert and Save writes for the picture file `name` at the
// design resolution: the picture read by the window's readers, drawn over the form's background as
// the image box draws it, sampled at SourceOrigin. Raises the reader's refusal, including a JPEG
// decoding error, which the window only shows after its paint. Returns the reader's warnings (what
// it made up for missing data). `followOrientation`: a photo turned upright by its EXIF block first.
std::vector<std::string> ConvertPictureFile(const std::string& name, TPlacement placement,
                                            TColourReduction colours, const TFraming& framing = TFraming{},
                                            bool followOrientation = false);

// Packs the composed box `shown` into LogoBuffer as convert does, read the way the window's surface
// is read (the box's corner at SourceOrigin), its colours reduced `colours`; the dithers leave flat what
// the picture does not cover.
void PackShown(const TRgbImage& shown, const TGraphic* graphic, const TFraming& framing,
               TColourReduction colours);

// The logo as C source: an array named after `outputName`, with `pictureName` in its comment.
std::vector<std::uint8_t> LogoAsC(std::span<const std::uint8_t> logo, const std::string& outputName,
                                  const std::string& pictureName);

// ovrix-logo-converter convert [options] PICTURE...
int RunConvert(int argc, char** argv);

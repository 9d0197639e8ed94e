#pragma once

#include "graphic.h"

#include <string>

// Puts into LogoBuffer what the window's Convert and Save writes for the picture file `name` at the
// design resolution: the picture read by the window's readers, drawn over the form's background as
// the image box draws it, sampled at SourceOrigin. Raises the reader's refusal, including a JPEG
// decoding error, which the window only shows after its paint.
void ConvertPictureFile(const std::string& name, TPlacement placement, bool dither);

// ovrix-logo-converter convert [options] PICTURE...
int RunConvert(int argc, char** argv);

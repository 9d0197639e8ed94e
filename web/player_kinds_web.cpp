// The kinds the desktop draws in its player program (metafiles, SVG), which a browser cannot start:
// in the page each says so and reads the picture no further.

#include "played_picture.h"

#include "exceptions.h"

TPlayedPicture::TPlayedPicture(const char* kind, const char* name, const char* refusal)
    : kind_(kind), name_(name), refusal_(refusal) {}

void TPlayedPicture::Refuse() const {
    throw EInvalidGraphic(refusal_);
}

void TPlayedPicture::LoadFromStream(TStream&) {
    throw EInvalidGraphic(
        FormatMessage("The web page does not read %s pictures: the desktop program reads them.", name_));
}

void TPlayedPicture::Draw(TRgbImage&, TPoint) {}

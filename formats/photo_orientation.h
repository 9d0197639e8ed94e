#pragma once

#include "file_io.h"
#include "framing.h"

#include <string>

// How a photo is to be turned upright, as its EXIF block (a JPEG's APP1 segment) says: 1 as stored,
// 2 mirrored, 3 turned half round, 4 upside down mirrored, 5 to 8 on its side (6: turn it a quarter
// clockwise). A block that says nothing keeps 1; a damaged one keeps 1 and says what is wrong.
struct TPhotoOrientation {
    int value = 1;
    std::string damage;
};

// Reads the segments before a JPEG's picture data from the stream's start, at most the first
// APP1 "Exif" block of them; leaves the stream at its start. Anything that is not a JPEG keeps 1.
TPhotoOrientation ReadPhotoOrientation(TStream& stream);

// The framing that turns the photo upright first and then as `framing` turns it.
TFraming OrientedFraming(const TFraming& framing, int orientation);

// The PNG module's one entry point; its calls into the core bind to the program, as the other
// module's do.
#include "raster_formats.h"

extern "C" __attribute__((visibility("default"))) const TPngCoder* OvrixPngCoder() {
    return &LinkedPngCoder();
}

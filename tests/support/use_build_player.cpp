// Linked into test programs that read pictures in-process: they find the player program and the
// modules of PNG, GIF, WebP and TIFF readers in the build tree, where they are not beside them.
#include "player_process.h"
#include "raster_formats.h"

namespace {

const bool HelpersSet = [] {
    SetMetafilePlayer(OVRIX_TEST_PLAYER);
    SetModulesFolder(OVRIX_TEST_MODULES);
    return true;
}();

} // namespace

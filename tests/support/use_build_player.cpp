// Linked into test programs that read pictures in-process: they find the player program in the
// build tree, where it is not beside them.
#include "player_process.h"

namespace {

const bool PlayerSet = [] {
    SetMetafilePlayer(OVRIX_TEST_PLAYER);
    return true;
}();

} // namespace

// Built into every test program (vn_add_test): whichever way it is started,
// its log lines never reach the user's own log.
#include "TestStateHome.h"

namespace {

[[maybe_unused]] const bool stateHomeSet = [] {
    useTestStateHome();
    return true;
}();

}  // namespace

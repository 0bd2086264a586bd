// What a test program's main (TestMain.cpp) returns: 0 when every test selected passed,
// non-zero when one failed (whatever else skipped), and kSkippedExitStatus when none failed
// and at least one skipped. ctest knows the code (SKIP_RETURN_CODE, cmake/LumoraTargets.cmake)
// and shows the test as skipped; a test that runs this program again reads it too.
#pragma once

namespace lumora::testing {

inline constexpr int kSkippedExitStatus = 77;

}  // namespace lumora::testing

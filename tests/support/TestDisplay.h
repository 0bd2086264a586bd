// The X display of the tests that show WebKit pages: the shared Xvfb of the ctest fixture
// (lumora_test(... WEBKIT)), else $DISPLAY as it is.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace lumora::testing {

// Points $DISPLAY at the fixture's server; false when there is no display at all.
inline bool useTestDisplay() {
    if (const char* file = std::getenv("LUMORA_DISPLAY_FILE"); file && *file) {
        std::ifstream in(file);
        std::string display;
        if (std::getline(in, display) && !display.empty()) setenv("DISPLAY", display.c_str(), 1);
    }
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

}  // namespace lumora::testing

// A private X server for one window test.
#pragma once

#include "tests/ui-core/XServer.h"

namespace window_test {

using XServer = uitest::Xvfb;

}  // namespace window_test

// The managers are process-wide singletons. Tests that run many cases in one process put
// them back into the state of a new manager between cases: each manager registers its
// reset when it is made, and resetAll() runs them, the newest manager first.
#pragma once

#include <functional>

namespace LMManagerReset {

void add(std::function<void()> reset);
void resetAll();

}  // namespace LMManagerReset

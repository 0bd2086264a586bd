// Event lines of the shell ("menu opened", "room entered", ...): what the `lumora`
// executable prints, one per line, so that a person or a script can follow a run. Nothing
// is written until a sink is set. Main thread.
#pragma once

#include <functional>
#include <string>

namespace LMShellEvents {

using Sink = std::function<void(const std::string& line)>;

// Returns the previous sink; an empty one stops the lines.
Sink setSink(Sink sink);
void post(const std::string& line);

}  // namespace LMShellEvents

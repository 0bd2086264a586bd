/*
 * Keeps one replaceable sink and hands it the posted lines; without a sink a line is dropped.
 */
#include "screenbase/LMShellEvents.h"

#include <utility>

namespace LMShellEvents {

namespace {
Sink& sink() {
    static Sink current;
    return current;
}
}  // namespace

Sink setSink(Sink next) { return std::exchange(sink(), std::move(next)); }

void post(const std::string& line) {
    if (sink()) sink()(line);
}

}  // namespace LMShellEvents

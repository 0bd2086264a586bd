/*
 * Supplies the two functions behind kAccountStyle: one labels a thread with its given name, the
 * other prints a failed start's error number.
 */
#include "omgSDK/OThreadGroup.h"

#include "RoomKernel/base/KernelConsole.h"

namespace {

// A null name gives an empty label, since std::string cannot be built from null.
std::string AccountLabel(unsigned, const char* name) { return name ? name : ""; }

void AccountStartFailed(int error) {
    KernelConsole("OMG    %s [Line %d] \nCOThreadGroup::StartThread \xE5\x88\x9B\xE5\xBB\xBA\xE7\xBA\xBF\xE7\xA8\x8B"
                  "\xE5\xA4\xB1\xE8\xB4\xA5\xE3\x80\x82\xE5\x8E\x9F\xE5\x9B\xA0:%d",
                  "bool COThreadGroup::StartThread(STRU_THREAD_CONTEXT *, ThreadFunc *)", 165, error);
}

}  // namespace

const CThreadGroup::Style COThreadGroup::kAccountStyle{&AccountLabel, &AccountStartFailed};

// The account kernel's thread group: the room kernel's starter with the account kernel's
// labels (the name as given) and its console line for a thread that did not start.
#pragma once

#include "RoomKernel/base/ThreadGroup.h"

class COThreadGroup : public CThreadGroup {
public:
    static const Style kAccountStyle;

    explicit COThreadGroup(CreateThread create = &pthread_create) : CThreadGroup(kAccountStyle, create) {}
};

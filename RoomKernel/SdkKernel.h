// Request interfaces of the room kernel that the application calls, and its entry point.
#pragma once

#include "RoomKernel/KernelSettings.h"
#include "RoomKernel/SdkProcess.h"

#include <cstdint>

class ISdkKernel {
public:
    virtual unsigned GetLastError() = 0;
    // 100 IBaseKernel, 200 IMediaKernel, 300 IValueAddedKernel, 400 IMpsKernel; other ids
    // store null and return false.
    virtual bool QueryInterface(int id, void** out) = 0;
    // Registers the root sink (null clears it) and asks it for the four service sinks.
    virtual void SetProcess(ISdkProcess* process) = 0;
    // Runs the posted tasks on the calling thread.
    virtual void RunTasks() = 0;
    virtual void SetUserInfo(int64_t userId, const char* userName, const char* password, uint16_t photoNumber) = 0;
    virtual void Release() = 0;

protected:
    ~ISdkKernel() = default;
};

class IMpsKernel {
public:
    // Connects (with a user set) to the push server at a dotted address or host name.
    virtual int Connect(const char* host, int port) = 0;
    virtual int Close() = 0;
    virtual void SetAppType(uint16_t appType) = 0;

protected:
    ~IMpsKernel() = default;
};

// Settings for the process-wide kernel; false once the kernel exists.
bool ConfigureSdkKernel(const RoomKernelSettings& settings);
// The process-wide kernel (made on first use); every call returns the same object.
ISdkKernel* CreateSdkKernel(ISdkKernel** out);

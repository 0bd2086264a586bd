// Blocking socket steps with a time limit, shared by the proxy and relay carriers.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens an IPv4 TCP socket; -1 on failure.
int AvsOpenTcp();
// Connects fd to addr:port (network-order address) within timeoutMs; the socket stays
// blocking. True when connected.
bool AvsConnectWithin(int fd, uint32_t addrNetOrder, uint16_t port, int timeoutMs);
// Waits until fd is readable; false on time-out or error.
bool AvsWaitReadable(int fd, int timeoutMs);
// Receives exactly n bytes before the time limit; false on time-out, error or end of stream.
bool AvsRecvExact(int fd, void* buf, size_t n, int timeoutMs);
// Sends all n bytes; false when a send fails.
bool AvsSendAll(int fd, const void* data, size_t n);
// The local address of a connected socket as dotted text (at least 16 bytes) and port.
bool AvsLocalAddress(int fd, char* text, size_t size, uint16_t* port);
void AvsCloseFd(int fd);

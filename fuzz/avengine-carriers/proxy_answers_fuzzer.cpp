// What proxies and relays answer, read through the carriers' own entries on real sockets:
// an HTTP proxy's answer to CONNECT (AvsReadHttpAnswer), one relay frame and its record
// (AvsReadRelayRecord), and a SOCKS5 proxy's answers to the greeting, the user name and
// password and the request (AvsSocks5Client's CONNECT, BIND and UDP association).
//
// Input: a selector byte (value mod 5: HTTP answer, relay frame, SOCKS CONNECT, BIND, UDP
// association; bit 3: a user name and password are offered), then the peer's bytes.
#include "avengine/net/AvsRelaySocket.h"
#include "avengine/net/AvsSocks5.h"
#include "fuzz/support/LoopbackAnswer.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const uint8_t* rest = data + 1;
    const size_t n = size - 1;
    switch (selector % 5) {
    case 0: {
        const int fd = fuzz_support::SocketReading(rest, n);
        if (AvsReadHttpAnswer(fd, 200) < 0)
            std::abort();
        close(fd);
        return 0;
    }
    case 1: {
        const int fd = fuzz_support::SocketReading(rest, n);
        std::vector<uint8_t> record;
        AvsReadRelayRecord(fd, 200, &record);
        close(fd);
        return 0;
    }
    default:
        break;
    }
    static fuzz_support::LoopbackAnswer proxy;
    std::thread serving = proxy.Serve(rest, n);
    AvsSocks5Client client;
    const bool credentials = selector & 8;
    client.SetProxy("127.0.0.1", proxy.port(), credentials ? "user" : "", credentials ? "secret" : "");
    uint16_t port = 0;
    switch (selector % 5) {
    case 2:
        client.Connect("10.1.2.3", 80);
        break;
    case 3:
        if (client.Bind("relay.example", &port) == 1)
            client.AcceptBind(200);
        break;
    default:
        if (client.CreateSockets() == 1)
            client.UdpAssociate("0.0.0.0", &port);
        break;
    }
    client.Close();
    serving.join();
    return 0;
}

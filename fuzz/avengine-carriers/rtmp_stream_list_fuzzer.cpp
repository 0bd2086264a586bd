// The RTMP player's stream-list query through its real entry: RtmpHttpGet against a local
// server that answers with the input and closes, then the description parsed from the body
// it kept (at most 1024 bytes, as the player asks).
#include "avengine/rtmp/RtmpSdp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace {

struct Listener {
    int fd = -1;
    uint16_t port = 0;
    Listener()
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            std::abort();
        port = ntohs(address.sin_port);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Listener listener;
    std::thread server([&] {
        const int client = accept(listener.fd, nullptr, nullptr);
        if (client < 0)
            return;
        char request[512];
        (void)!recv(client, request, sizeof request, 0);
        size_t sent = 0;
        while (sent < size) {
            const ssize_t n = send(client, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        close(client);
    });
    std::string body;
    if (RtmpHttpGet("127.0.0.1", listener.port, "/interface/inf_tms_hall.php?hall=1&entry=0", 1024, &body)) {
        if (body.size() > 1024)
            std::abort();
        RtmpSdp sdp;
        if (RtmpParseSdp(body, &sdp))
            for (int mic = 0; mic < 3; ++mic)
                RtmpUrlForMic(sdp, mic);
    }
    server.join();
    return 0;
}

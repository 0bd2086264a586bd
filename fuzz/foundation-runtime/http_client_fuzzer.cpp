// The HTTP client's reading of an answer through its real entry: a request to a local
// server that answers with the input (status line, header fields, body, chunked or not)
// and closes; libcurl hands the header fields and the body to the client's callbacks.
#include "fuzz/support/LoopbackAnswer.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz_support::LoopbackAnswer server;
    static foundation::RunLoop loop;
    static foundation::HttpClient client(loop);
    static bool quiet = (foundation::setLogSink([](std::string_view) {}), true);
    (void)quiet;
    std::thread serving = server.Serve(data, size);
    foundation::HttpRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api.php?a=1";
    request.timeout = 2;
    request.maxResponseBytes = 16384;  // answers past it are refused, not kept
    const foundation::HttpResponse response = client.sendSynchronously(request);
    if (response.body.size() > request.maxResponseBytes)
        std::abort();
    for (const auto& field : response.headers)
        if (field.first.find('\n') != std::string::npos)
            std::abort();
    serving.join();
    return 0;
}

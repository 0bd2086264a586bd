// URLs the WeChat client opens: any bytes after the registered id's scheme.
#include "platform/kits/WeChat.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
struct Heard : kits::WXApiDelegate {
    int calls = 0;
    void onReq(const kits::WXBaseReq&) override { ++calls; }
    void onResp(const kits::WXBaseResp&) override { ++calls; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string kId = "wx0123456789abcdef";
    kits::WeChat kit;
    kit.registerApp(kId, "page");
    const std::string tail(reinterpret_cast<const char*>(data), size);
    Heard heard;
    const bool handled = kit.handleOpenURL(kId + "://" + tail, &heard);
    // An answer that was taken reaches the delegate once; one refused, never.
    if (handled != (heard.calls == 1)) std::abort();
    kits::WeChat::parseURL(tail, kId);
    return 0;
}

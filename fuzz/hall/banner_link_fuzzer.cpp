// An activity's link as the banner gets it from the service. The first byte picks the web
// domain (the simulated service's address or the bundle's domain), the rest is the link. A
// link the banner opens inside the application is on that domain both as our URL reader
// reads it and as the in-app web view's engine (WebKit) reads the address the web page
// screen loads.
#include "LumoraModel/model/LMServiceConfig.h"
#include "account/purse/LMWebPageRules.h"
#include "hall/XXYBannerView.h"
#include "platform/foundation/Url.h"

#include <webkit2/webkit2.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// The main site of the simulated service the seeds were taken from.
void prepare() {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "lumora-banner-link-fuzz";
    std::filesystem::create_directories(root);
    foundation::Json config;
    config["roots"]["main"] = "http://127.0.0.1:35193/main/";
    LMServiceConfig::write(root / "services.json", config);
    LMServiceConfig::useFile(root / "services.json");
}

// The host WebKit would load `url` from; nullopt when it reads no web address.
std::optional<std::string> webKitHost(const std::string& url) {
    WebKitURIRequest* request = webkit_uri_request_new(url.c_str());
    const gchar* read = webkit_uri_request_get_uri(request);
    std::optional<foundation::Url> parsed = foundation::Url::parse(read ? read : "");
    g_object_unref(request);
    if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https")) return std::nullopt;
    return parsed->host;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static const bool ready = (prepare(), true);
    (void)ready;
    if (size < 1) return 0;
    const std::string domain = bytes[0] % 2 == 0 ? "127.0.0.1" : "lumora.example";
    const std::string url(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    if (url.find('\0') != std::string::npos) return 0;  // a JSON text holds no NUL the banner could see
    if (!XXYBannerView::opensInApp(url, domain)) return 0;

    const std::optional<foundation::Url> ours = foundation::Url::parse(url);
    if (!ours || !ours->hostInDomain(domain)) __builtin_trap();
    // What the web page screen loads: the link with the page's language added on the
    // service's own sites.
    const std::string loaded =
        LMWebPageRules::startUrlWithLanguage(url, LMWebPageRules::Sites::configured(), std::nullopt);
    const std::optional<std::string> host = webKitHost(loaded);
    if (!host) __builtin_trap();
    foundation::Url engine;
    engine.host = *host;
    if (!engine.hostInDomain(domain)) __builtin_trap();
    return 0;
}

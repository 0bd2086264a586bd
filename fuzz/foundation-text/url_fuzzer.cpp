// URLs from scanned codes, pages and answers: parse, compare origins, domains and paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/Url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // Two URLs separated by a line break: the second is compared with the first.
    const std::size_t split = text.find('\n');
    std::string_view first = text.substr(0, split);
    std::string_view second = split == std::string_view::npos ? first : text.substr(split + 1);
    const auto url = foundation::Url::parse(first);
    if (url) {
        if (url->port < 0 || url->port > 65535) std::abort();
        if (!url->sameOrigin(*url)) std::abort();
        for (char c : url->scheme + url->host) {
            if (c >= 'A' && c <= 'Z') std::abort();  // names are lower-cased
        }
    }
    const bool same = foundation::Url::sameOrigin(first, second);
    if (same != foundation::Url::sameOrigin(second, first)) std::abort();
    const auto other = foundation::Url::parse(second);
    if (url && other) {
        if (url->isWithin(*other) && !same) std::abort();  // never within another origin
        std::string_view domain = other->host;
        if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);  // ".example" is "example"
        if (url->hostInDomain(other->host) && url->host != domain && url->host.size() <= domain.size()) {
            std::abort();  // a name under a domain is longer than the domain
        }
        if (!url->host.empty() && url->host.front() != '.' && !url->hostInDomain(url->host)) std::abort();
    }
    return 0;
}

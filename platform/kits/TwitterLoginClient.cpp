#include "platform/kits/TwitterLoginClient.h"

#include "platform/foundation/Text.h"

namespace kits {

TwitterLoginClient::TwitterLoginClient(std::string consumerKey, std::string consumerSecret, TwitterTokenStore* store)
    : consumerKey_(std::move(consumerKey)), consumerSecret_(std::move(consumerSecret)), store_(store) {}

void TwitterLoginClient::authorize(std::function<void(bool authorized)> completion) {
    service_.request(token_, "twitter/authorize",
                     {{"consumer_key", consumerKey_}, {"consumer_secret", consumerSecret_}},
                     [this, completion = std::move(completion)](const AuthorizationAnswer& answer) {
                         if (answer.outcome != AuthorizationAnswer::Outcome::Success) {
                             completion(false);
                             return;
                         }
                         const std::string body = foundation::HttpClient::formBody({
                             {"oauth_token", answer.text("oauth_token")},
                             {"oauth_token_secret", answer.text("oauth_token_secret")},
                             {"oauth_verifier", answer.text("oauth_verifier")},
                             {"user_id", answer.text("user_id")},
                         });
                         if (store_ != nullptr) store_->storeAccessToken(body);
                         completion(true);
                     });
}

std::string TwitterLoginClient::field(std::string_view name) const {
    const std::optional<std::string> stored = store_ != nullptr ? store_->loadAccessToken() : std::nullopt;
    if (!stored) return {};
    std::string_view rest = *stored;
    while (!rest.empty()) {
        const size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return foundation::percentDecodeBytes(pair.substr(equals + 1));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

}  // namespace kits

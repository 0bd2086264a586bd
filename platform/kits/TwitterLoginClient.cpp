/*
 * Obtains a Twitter access token through the outside authorization service and posts tweets with
 * it. A successful answer is packed into one form-encoded text and handed to the token store; the
 * accessors and the posting code read it back from there, so the client holds no copy of the
 * token. Both tweet overloads meet in post, which puts the token in front of the fields and waits
 * for the answer. Without a store the client counts as unauthorized.
 */
#include "platform/kits/TwitterLoginClient.h"

#include "platform/foundation/Text.h"

namespace kits {

TwitterLoginClient::TwitterLoginClient(std::string consumerKey, std::string consumerSecret, TwitterTokenStore* store)
    : consumerKey_(std::move(consumerKey)), consumerSecret_(std::move(consumerSecret)), store_(store) {}

void TwitterLoginClient::authorize(std::function<void(bool authorized)> completion) {
    // The callback reaches store_ through this, so it must not run after the client is gone.
    service_.request(token_, "twitter/authorize",
                     {{"consumer_key", consumerKey_}, {"consumer_secret", consumerSecret_}},
                     [this, completion = std::move(completion)](const AuthorizationAnswer& answer) {
                         if (answer.outcome != AuthorizationAnswer::Outcome::Success) {
                             completion(false);
                             return;
                         }
                         // accessTokenKey, tokenSecret and verifier look these names up again, so
                         // renaming one here makes its accessor return "".
                         const std::string body = foundation::HttpClient::formBody({
                             {"oauth_token", answer.text("oauth_token")},
                             {"oauth_token_secret", answer.text("oauth_token_secret")},
                             {"oauth_verifier", answer.text("oauth_verifier")},
                             {"user_id", answer.text("user_id")},
                         });
                         // Stored before the completion runs, so that a completion calling
                         // accessTokenKey can already find the new token.
                         if (store_ != nullptr) store_->storeAccessToken(body);
                         completion(true);
                     });
}

std::string TwitterLoginClient::field(std::string_view name) const {
    const std::optional<std::string> stored = store_ != nullptr ? store_->loadAccessToken() : std::nullopt;
    return stored ? tokenField(*stored, name) : std::string();
}

// Returns the first match: in "a=1&b=x%20y" the name "b" passes over "a=1" and gives "x y". Names
// are compared as they stand, undecoded, and a pair without '=' is skipped.
std::string TwitterLoginClient::tokenField(std::string_view body, std::string_view name) {
    std::string_view rest = body;
    while (!rest.empty()) {
        const size_t end = rest.find('&');
        const std::string_view pair = rest.substr(0, end);
        const size_t equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name)
            return foundation::percentDecodeBytes(pair.substr(equals + 1));
        // npos + 1 wraps round to 0, so without this exit the last pair would be examined again
        // without end.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::optional<TwitterLoginClient::Error> TwitterLoginClient::postTweet(const std::string& text) {
    return post("twitter/statuses/update", {{"status", text}});
}

std::optional<TwitterLoginClient::Error> TwitterLoginClient::postTweet(const std::string& text,
                                                                      const std::string& imageData,
                                                                      const std::string& inReplyToId) {
    foundation::HttpRequest::Fields fields{{"status", text}, {"media", imageData}};
    if (!inReplyToId.empty()) fields.emplace_back("in_reply_to_status_id", inReplyToId);
    return post("twitter/statuses/update_with_media", std::move(fields));
}

std::optional<TwitterLoginClient::Error> TwitterLoginClient::post(const std::string& path,
                                                                  foundation::HttpRequest::Fields fields) {
    const std::string token = accessTokenKey();
    // Fails locally, before a request goes out, in the same Error form as a refusal by the
    // service.
    if (token.empty()) return Error{89, "not authorized"};
    foundation::HttpRequest::Fields signed_{{"oauth_token", token}};
    signed_.insert(signed_.end(), fields.begin(), fields.end());
    const AuthorizationAnswer answer = service_.postSynchronously(path, signed_);
    if (answer.outcome == AuthorizationAnswer::Outcome::Success) return std::nullopt;
    return Error{answer.code, answer.reason};
}

}  // namespace kits

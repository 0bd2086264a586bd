// The Twitter login client: authorization on Twitter's page (the service's stand-in,
// OutsideAuthorization.h, page "twitter/authorize") gives an access token, its secret and a
// verifier. The client keeps them only through its token store: the answer text
// ("oauth_token=...&oauth_token_secret=...&oauth_verifier=...&user_id=...") is handed to
// storeAccessToken, and every accessor reads loadAccessToken again.
//
//   kits::TwitterLoginClient twitter(consumerKey, consumerSecret, &store);
//   twitter.authorize([&](bool authorized) { ... twitter.accessTokenKey() ... });
//
// The store is not owned. The completion runs on the main thread.
//
// Tweets (POST <root>twitter/statuses/update: status, oauth_token[, in_reply_to_status_id];
// twitter/statuses/update_with_media adds the picture's bytes as "media") block the calling
// thread until the service answers; they are meant for a background thread.
#pragma once

#include "platform/kits/OutsideAuthorization.h"

#include <functional>
#include <optional>
#include <string>

namespace kits {

class TwitterTokenStore {
public:
    virtual ~TwitterTokenStore() = default;
    virtual void storeAccessToken(const std::string& body) = 0;
    virtual std::optional<std::string> loadAccessToken() = 0;
};

class TwitterLoginClient {
public:
    struct Error {
        int code = 0;
        std::string description;
    };

    TwitterLoginClient(std::string consumerKey, std::string consumerSecret, TwitterTokenStore* store);
    TwitterLoginClient(const TwitterLoginClient&) = delete;
    TwitterLoginClient& operator=(const TwitterLoginClient&) = delete;

    OutsideAuthorization& service() { return service_; }

    void authorize(std::function<void(bool authorized)> completion);

    // Fields of the stored token text ("" when absent).
    bool isAuthorized() const { return !accessTokenKey().empty(); }
    std::string accessTokenKey() const { return field("oauth_token"); }
    std::string tokenSecret() const { return field("oauth_token_secret"); }
    std::string verifier() const { return field("oauth_verifier"); }

    // Posts a tweet; none when posted. Any thread; blocks until the answer. An empty
    // in-reply-to id sends none.
    std::optional<Error> postTweet(const std::string& text);
    std::optional<Error> postTweet(const std::string& text, const std::string& imageData, const std::string& inReplyToId);

    // A field of a stored token text ("name=value&..."), percent-decoded; "" when absent.
    static std::string tokenField(std::string_view body, std::string_view name);

private:
    std::string field(std::string_view name) const;
    std::optional<Error> post(const std::string& path, foundation::HttpRequest::Fields fields);

    std::string consumerKey_;
    std::string consumerSecret_;
    TwitterTokenStore* store_;
    OutsideAuthorization service_;
    foundation::OwnerToken token_;
};

}  // namespace kits

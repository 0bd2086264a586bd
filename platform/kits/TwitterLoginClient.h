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

private:
    std::string field(std::string_view name) const;

    std::string consumerKey_;
    std::string consumerSecret_;
    TwitterTokenStore* store_;
    OutsideAuthorization service_;
    foundation::OwnerToken token_;
};

}  // namespace kits

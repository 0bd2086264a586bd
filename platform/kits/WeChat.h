// The WeChat client kit, as far as the program uses it: the application registers its id
// and download page, and the WeChat client answers by opening the URL
// "<id>://<kind>?<fields>", which the application hands to handleOpenURL with its
// delegate. Kinds: "sendresp" (the answer to a share: errCode, errStr) and "req" (a
// request from WeChat: type, openID). Main thread.
//
//   kits::WeChat::shared().registerApp("wx0123456789abcdef", "http://example/phonedownload.html");
//   bool handled = kits::WeChat::shared().handleOpenURL(url, &delegate);   // delegate.onResp(...)
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kits {

struct WXBaseReq {
    int type = 0;
    std::string openID;
};

struct WXBaseResp {
    enum class Kind { SendMessage, Other };
    Kind kind = Kind::Other;
    // 0 success, -1 common failure, -2 cancelled, -3 send failed, -4 refused, -5 not
    // supported.
    int errCode = 0;
    std::string errStr;
};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const WXBaseReq& /*request*/) {}
    virtual void onResp(const WXBaseResp& /*response*/) {}
};

class WeChat {
public:
    static WeChat& shared();

    // The id must be "wx" and 16 lowercase hexadecimal digits; false (nothing kept)
    // otherwise.
    bool registerApp(const std::string& appId, const std::string& pageUrl);
    const std::string& appId() const { return appId_; }
    const std::string& pageUrl() const { return pageUrl_; }

    // True when the URL is an answer of the WeChat client for the registered id; the
    // delegate hears it.
    bool handleOpenURL(const std::string& url, WXApiDelegate* delegate) const;

    // What an opened URL holds (nullopt for a URL that is not one of WeChat's for `appId`).
    struct Message {
        std::optional<WXBaseReq> request;
        std::optional<WXBaseResp> response;
    };
    static std::optional<Message> parseURL(std::string_view url, std::string_view appId);
    // The URL WeChat opens after a share (tests and the simulated client).
    static std::string shareResponseURL(const std::string& appId, int errCode, const std::string& errStr = {});

    static bool isValidAppId(std::string_view appId);

    void reset();

private:
    std::string appId_;
    std::string pageUrl_;
};

}  // namespace kits

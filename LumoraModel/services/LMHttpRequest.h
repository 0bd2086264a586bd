// One web request of the request core (LMWebClientManager): what was asked, and once it
// ended, the answer. The core makes it; reply handlers read it from the notification:
//
//   void MyManager::receiveData(const foundation::Notification& n) {
//       std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(n);
//       std::optional<std::string> text = request->responseString(foundation::TextEncoding::Gb18030);
//       ...
//   }
//
// What was asked never changes after the core made it; the answer is set once, on the
// main thread, before the reply notification is posted.
#pragma once

#include "platform/foundation/Encoding.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LMWebClientManager;
class LMWebClientHTTPDelegate;
struct LMWebRequest;

class LMHttpRequest {
public:
    using Fields = foundation::HttpRequest::Fields;

    // The request a reply notification carries (its userInfo); null for any other.
    static std::shared_ptr<const LMHttpRequest> of(const foundation::Notification& notification);

    // The URL text as the caller passed it: the reply's notification name.
    const std::string& name() const { return reply_.name; }
    // The URL that was requested (escaped).
    const std::string& url() const { return urlIsName_ ? reply_.name : url_; }
    const std::string& method() const { return method_; }
    // The field dictionary; nullopt when the caller gave none.
    const std::optional<Fields>& fields() const { return fields_; }
    const std::optional<foundation::HttpCookie>& cookie() const { return cookie_; }
    // A body the caller encoded itself (it replaces the fields on the wire).
    const std::optional<std::string>& body() const { return body_; }

    // Same URL, method, fields (none and an empty dictionary alike) and body.
    bool isEqualTo(const LMHttpRequest& other) const;

    // --- The answer (main thread, once ended) ------------------------------------------------

    bool ended() const { return ended_; }
    // Transport failure, time-out, or a status other than 2xx.
    bool failed() const;
    int status() const { return response_.status; }
    foundation::HttpError error() const { return response_.error; }
    // Why it failed ("HTTP 500", "no progress for 10 s", ...); empty on success.
    std::string errorText() const;
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return response_.headers; }
    // The body bytes as received.
    const std::string& responseData() const { return response_.body; }
    // The body as text in the charset of its Content-Type, UTF-8 when it names none;
    // nullopt when the bytes are not valid text in it or the charset is unknown.
    std::optional<std::string> responseString() const;
    // The body decoded as `encoding`; nullopt when it is not valid text in it.
    std::optional<std::string> responseString(foundation::TextEncoding encoding) const;

    // The text of `body` as responseString() reads it, for a Content-Type header value
    // (nullopt when there was no such header).
    static std::optional<std::string> decodeText(const std::optional<std::string>& contentType, std::string_view body);
    // The charset parameter of a Content-Type value ("text/xml; charset=GB18030" -> "GB18030").
    static std::optional<std::string> charsetOf(std::string_view contentType);

    // A reply target the core bound to a request, with its liveness.
    struct Target {
        LMWebClientHTTPDelegate* delegate;
        std::weak_ptr<void> alive;
    };
    // The targets of a request in the order they were bound; the first is kept in place
    // (most requests have one).
    class Targets {
    public:
        void add(Target target) {
            if (count_ == 0)
                first_ = std::move(target);
            else
                more_.push_back(std::move(target));
            ++count_;
        }
        bool contains(const LMWebClientHTTPDelegate* delegate) const {
            if (count_ > 0 && first_.delegate == delegate) return true;
            for (const Target& target : more_) {
                if (target.delegate == delegate) return true;
            }
            return false;
        }
        template <class Visit>
        void forEach(Visit visit) const {
            if (count_ == 0) return;
            visit(first_);
            for (const Target& target : more_) visit(target);
        }

    private:
        Target first_{nullptr, {}};
        std::vector<Target> more_;
        size_t count_ = 0;
    };

    LMHttpRequest(std::string name, std::string url, std::string method, std::optional<Fields> fields,
                  std::optional<foundation::HttpCookie> cookie, std::optional<std::string> body,
                  std::string contentType);

private:
    friend class LMWebClientManager;
    // The URL is the name (nothing to escape): the request core's one string for both.
    struct UrlIsName {
        explicit UrlIsName() = default;
    };

public:
    // What a send asked (moved from), sent with `method` to its URL text as it is.
    LMHttpRequest(UrlIsName, LMWebRequest&& asked, std::string method);

private:
    foundation::HttpRequest wireRequest(double timeout) const;

    // The success reply: named by the caller's URL text, sent by this request; the core
    // sets userInfo while it posts it.
    foundation::Notification reply_;
    const bool urlIsName_;
    const std::string url_;  // empty when urlIsName_
    const std::string method_;
    const std::optional<Fields> fields_;
    const std::optional<foundation::HttpCookie> cookie_;
    const std::optional<std::string> body_;
    const std::string contentType_;
    const size_t urlHash_;  // the request core's key for the duplicate check

    bool ended_ = false;
    foundation::HttpResponse response_;

    // Request core's list lock.
    Targets targets_;
    mutable bool listed_ = false;
    uint64_t listedOrder_ = 0;  // the core's count of listed requests when this one was listed
    uint64_t sentGeneration_ = 0;  // the core's reset generation when it was sent
    bool answered_ = false;        // its completion ran
};

// LMOMGWebClientManager: the account services that are web requests, and the routing of
// their answers (the outside-login bridges' answers too).
#include "LumoraModel/model/LMCurrentUserItem.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/LMUitily.h"
#include "LumoraModel/model/illegal/LMCheckIllegalManager.h"
#include "LumoraModel/services/LMAccountLinks.h"
#include "LumoraModel/services/LMOMGWebClientManager.h"
#include "LumoraModel/services/LMQueryBuilder.h"
#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"
#include "platform/kits/ApplicationPresenter.h"
#include "platform/kits/ImageScaler.h"

#include <charconv>

namespace {

// Builds the web requests for registration, photo upload, feedback, purchase records, QR login,
// push token, password change and card recharge, and gives the answers to the methods that read
// them. Requests leave through sendAccountRequest and come back at receiveData or receiveErro,
// which choose the reader by the request's name, so an address changed at the sender must be
// changed in the routing too. Only userRegisterPhone runs its own HTTP request with its own
// callback. Readers turn unusable text into a failure value, update the current user where needed
// and then tell the screen. QRLoginUrl_ links submitQRLogin with the routing.
constexpr double kRegisterPhoneTimeout = 3;
// Photo numbers from 32000 up belong to uploaded pictures; uploadPhotoImageWithData uses both
// limits to choose the next number.
constexpr int32_t kFirstUploadedPhoto = 32000;
constexpr int32_t kLastUploadedPhoto = 32768;

bool webOffline() { return LMUitily::defaultUitily().examineNetWorkStatus() == 0; }

std::shared_ptr<LMCurrentUserItem> webCurrentUser() { return LMWebClientManager::defaultWebClient().currentUserItem(); }

// Gives an empty text when there is no current user, so the callers can put it into a request
// without a test of their own.
std::string currentIdString() {
    const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
    return current ? current->idString() : std::string();
}

// Accepts any kind of JSON value, because the purchase list arrives as an array. Absent text and
// text that does not parse both give nullopt.
std::optional<foundation::Json> parsedJson(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    foundation::Outcome<foundation::Json> parsed = foundation::json::parse(*text);
    if (!parsed) return std::nullopt;
    return std::move(parsed.value());
}

// A photo number the service answered: decimal digits only, within 32 bits.
std::optional<int32_t> photoNumberOf(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    int32_t value = 0;
    // from_chars accepts no blanks or plus sign and reports an overflow as an error, and the
    // comparison of the end refuses trailing characters. "32001" gives 32001, while "32001x" and
    // "4294967296" give nullopt. It would accept a minus sign, which is why negative values are
    // tested as well.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
    return value;
}

bool routeContains(const std::string& name, const std::string& part) {
    // find reports position 0 for an empty part, so without the first test an empty route would
    // match any name.
    return !part.empty() && name.find(part) != std::string::npos;
}

}  // namespace

void LMOMGWebClientManager::sendAccountRequest(LMWebRequest request) {
    // Passing this makes the manager the receiver of the answer, which then arrives at receiveData
    // or receiveErro.
    LMWebClientManager::defaultWebClient().send(std::move(request), this);
}

// --- Registration ---------------------------------------------------------------------------------

int LMOMGWebClientManager::userRegisterWithName(const std::string& name, const std::string& password,
                                                const std::string& nickName, const std::string& vcode,
                                                const foundation::HttpCookie& httpCookie,
                                                const std::string& phonenumber) {
    // 1001 means offline and 1002 a nickname the word filter refuses; only the nickname is tested.
    // 1 says no more than that the request was sent, and the outcome follows through
    // registerResult.
    if (webOffline()) return 1001;
    if (LMCheckIllegalManager::checkIllegalManager()->checkIllegalWordWithString(nickName)) return 1002;
    // account has to stay the first parameter, because receiveData looks for
    // "ios_reg_2.php?account=" in the name. The caller's cookie travels with this request; the
    // overload without a cookie uses another address.
    sendAccountRequest({.url = LMQueryBuilder(LMServiceConfig::passportRoot() + "ios_reg_2.php")
                                   .add("account", name)
                                   .add("nick_nm", nickName)
                                   .add("password", password)
                                   .add("pid", int64_t{kProductId})
                                   .add("vcode", vcode)
                                   .add("type", "vcode")
                                   .add("source", "ios")
                                   .add("mobile", phonenumber)
                                   .url(),
                        .cookie = httpCookie});
    return 1;
}

int LMOMGWebClientManager::userRegisterWithName(const std::string& name, const std::string& password,
                                                const std::string& nickName, const std::string& vcode,
                                                const std::string& phonenumber) {
    if (webOffline()) return 1001;
    if (LMCheckIllegalManager::checkIllegalManager()->checkIllegalWordWithString(nickName)) return 1002;
    // The address ends in a question mark, and receiveData recognises it in just that form,
    // "ios_reg_v3.php?". The type and source parameters of the other overload are not sent here.
    sendAccountRequest({.url = LMQueryBuilder(LMServiceConfig::passportRoot() + "ios_reg_v3.php?")
                                   .add("account", name)
                                   .add("nick_nm", nickName)
                                   .add("password", password)
                                   .add("pid", int64_t{kProductId})
                                   .add("vcode", vcode)
                                   .add("mobile", phonenumber)
                                   .url()});
    return 1;
}

void LMOMGWebClientManager::userRegisterPhone(const std::string& phonenumber) {
    // Goes directly to the HTTP client with a timeout of 3, so the answer comes to the lambda
    // below and does not pass through receiveData. The lambda captures this and is started under
    // token_.
    foundation::HttpRequest request;
    request.url = LMQueryBuilder(LMServiceConfig::passportRoot() + "ios_mobile_code.php?")
                      .add("mobile", phonenumber)
                      .add("step", "x000x001")
                      .url();
    request.timeout = kRegisterPhoneTimeout;
    foundation::HttpClient::shared().start(
        token_, std::move(request), [this](const foundation::HttpResponse& response) {
            // Only a completed response with a body is evaluated and reported.
            if (!response.completed() || response.body.empty()) return;
            // The body is used only if it is valid UTF-8. Anything else, like text that is no
            // JSON, continues as a default JSON value, so the screen still gets a result, with no
            // message.
            const std::optional<std::string> text =
                foundation::isValidUtf8(response.body) ? std::optional<std::string>(response.body) : std::nullopt;
            const foundation::Json answer = parsedJson(text).value_or(foundation::Json());
            const foundation::Json* message = foundation::json::member(answer, "message");
            if (LMOMGWebClientDelegate* screen = delegate_)
                screen->OnRegisterPhoneResult(foundation::json::longLongValue(answer, "code"),
                                              message != nullptr && !message->is_null()
                                                  ? std::optional<std::string>(foundation::json::stringValue(*message))
                                                  : std::nullopt);
        });
}

void LMOMGWebClientManager::registerResult(const std::optional<std::string>& text) {
    LMOMGWebClientDelegate* screen = delegate_;
    // A screen need not offer OnRegisterResult, so it is asked first; without the method the text
    // is not even parsed. Both registration addresses end here.
    if (screen == nullptr || !screen->implements(LMOMGWebClientDelegate::Selector::OnRegisterResult)) return;
    const foundation::Json answer = parsedJson(text).value_or(foundation::Json());
    // An absent message and a JSON null are passed on as nullopt, which lets the screen tell "no
    // message" from an empty one.
    const foundation::Json* message = foundation::json::member(answer, "message");
    screen->OnRegisterResult(foundation::json::longLongValue(answer, "code"),
                             message != nullptr && !message->is_null()
                                 ? std::optional<std::string>(foundation::json::stringValue(*message))
                                 : std::nullopt);
}

// --- Photo upload ----------------------------------------------------------------------------------

void LMOMGWebClientManager::uploadPhotoImageWithData(const std::string& imageData) {
    // The failure is posted, so the screen gets its 0 in a later turn of the main loop and not
    // while it is still inside this call.
    const auto fail = [this] {
        foundation::RunLoop::main().post(token_, [this] {
            if (LMOMGWebClientDelegate* screen = delegate_) screen->OnChgUserPhoto(0);
        });
    };
    const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
    const std::shared_ptr<kits::ImageScaler> scaler = kits::ImageScaler::current();
    // Tested before the scaling, so no picture is worked on that could not be sent anyway.
    if (!current || !scaler || webOffline()) return fail();
    // Whatever size the picture has, a PNG made for kPhotoSize by kPhotoSize is what gets
    // uploaded. Data the scaler cannot turn into one ends as a failure.
    const std::optional<std::string> png = scaler->scaledPNG(imageData, kPhotoSize, kPhotoSize);
    if (!png) return fail();

    const int32_t photo = current->phoneNum();
    // A number already in the upload range is raised by one, and any other starts the range: 32001
    // leads to 32002, 12 leads to 32000. A new picture thus gets a new file name.
    const int32_t next =
        (photo >= kFirstUploadedPhoto && photo <= kLastUploadedPhoto) ? photo + 1 : kFirstUploadedPhoto;
    // User 7 with number 32001 gets "7_32001.png". The number is not stored yet; uploadPhotoResult
    // does that once the service has answered with a name.
    const std::string fileName = std::to_string(current->ID()) + "_" + std::to_string(next) + ".png";
    const std::string size = std::to_string(png->size());
    // The check value covers id, size, file name and salt in this order. The size is that of the
    // scaled PNG, the bytes really sent, and not that of imageData.
    const std::string code =
        LMStringCategory::MD5(std::to_string(current->ID()) + size + fileName + LMServiceConfig::uploadSalt());
    sendAccountRequest({.url = LMQueryBuilder(LMServiceConfig::clientRoot() + "FlashImageCropper/upload.php")
                                   .add("uid", current->ID())
                                   .add("size", size)
                                   .add("name", fileName)
                                   .add("code", code)
                                   .url(),
                        .method = "POST",
                        .body = *png,
                        .contentType = "image/png"});
}

// Gives the screen 1 for a stored photo, 5 for the answer "num=5" and 0 for everything else,
// missing text included.
void LMOMGWebClientManager::uploadPhotoResult(const std::optional<std::string>& text) {
    int result = 0;
    if (text) {
        const size_t png = text->find(".png");
        if (png != std::string::npos) {
            // The number is what stands between the first underscore and the first ".png":
            // "7_32001.png" gives 32001. With an earlier underscore, as in "a_b/7_32001.png", the
            // part would be "b/7_32001", which photoNumberOf refuses, so the result stays 0.
            const std::string_view before = std::string_view(*text).substr(0, png);
            const size_t underscore = before.find('_');
            const std::optional<int32_t> number =
                underscore != std::string_view::npos ? photoNumberOf(before.substr(underscore + 1)) : std::nullopt;
            if (number) {
                // The number is taken from the service's answer, so the stored photo is the one
                // the service named.
                if (const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser()) current->setPhoneNum(*number);
                result = 1;
            }
        }
        if (result == 0 && *text == "num=5") result = 5;
    }
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnChgUserPhoto(result);
}

// --- Feedback and reports --------------------------------------------------------------------------

int LMOMGWebClientManager::sendFeedBackContent(const std::string& text) {
    if (webOffline()) return 0;
    // The device model is added in brackets after 来自 ("from"). A text given straight to
    // sendReportContent goes without it; both use the same address, so both answers end in
    // feedBackResult.
    const std::string content = text + " [来自" + kits::ApplicationPresenter::current()->deviceModel() + "]";
    return sendReportContent(content);
}

int LMOMGWebClientManager::sendReportContent(const std::string& text) {
    // Here 0 means offline and 1 sent, unlike registration and QR login, which return 1001 when
    // offline.
    if (webOffline()) return 0;
    sendAccountRequest({.url = LMQueryBuilder(LMServiceConfig::clientRoot() + "show/response.api.php")
                                   .add("uid", currentIdString())
                                   .add("content", text)
                                   .add("ver", kClientVersion)
                                   .add("ac", "response")
                                   .url()});
    return 1;
}

void LMOMGWebClientManager::feedBackResult(const std::optional<std::string>& text, bool isSuc) {
    bool success = false;
    // Success needs an answer whose type is 1. receiveErro calls this with isSuc false and no
    // text, which gives the screen the same false as a refusal.
    if (isSuc && text) {
        const foundation::Json answer = parsedJson(text).value_or(foundation::Json());
        success = foundation::json::intValue(answer, "type") == 1;
    }
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnFeedBackResult(success);
}

// --- Purchase records -------------------------------------------------------------------------------

int LMOMGWebClientManager::getPurchaseRecordList(bool fromFirstPage) {
    if (webOffline()) return 0;
    const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
    if (!current) return 0;
    // Month and pay time are sent below as the place from which to go on. They are cleared
    // together with the list, because records left in it would stand beside the same ones loaded
    // again.
    if (fromFirstPage) {
        current->setRechargeListMonth("");
        current->setRechargePay_time("");
        current->setPurchaseList({});
    }
    const std::string name = current->name().value_or("");
    // The salt stands between id and name here, not at the end as in the other check values. A
    // missing name counts as empty both in the sign and in the username field, so the two agree.
    const std::string sign =
        LMStringCategory::MD5(std::to_string(current->ID()) + LMServiceConfig::rechargeSalt() + name);
    sendAccountRequest({.url = LMServiceConfig::payRoot() + "wireRegList.php",
                        .fields = LMHttpRequest::Fields{{"username", name},
                                                        {"userid", current->idString()},
                                                        {"sign", sign},
                                                        {"pid", std::to_string(kProductId)},
                                                        {"month", current->rechargeListMonth()},
                                                        {"pay_time", current->rechargePay_time()}}});
    return 1;
}

void LMOMGWebClientManager::OnGetPurchaseList(const std::optional<std::string>& text) {
    bool lastPage = false;
    const std::optional<foundation::Json> answer = parsedJson(text);
    // Only a page of records can be the last one; an error page is not.
    if (answer && answer->is_array()) {
        const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
        if (!answer->empty() && current) {
            // The page is added to the user's list first, and then the whole list is archived, so
            // the file holds all pages loaded so far and not just the latest.
            current->addPurchaseValueWithList(*answer);
            foundation::Json all = foundation::Json::array();
            for (const foundation::Json& record : current->purchaseList()) all.push_back(record);
            LMUitily::defaultUitily().recodeListAtDocuments(foundation::ArchiveValue::fromJson(all), kPurchaseListFile);
        }
        // A page shorter than kPurchasePageSize is the last one. If the records end exactly with a
        // full page, one more request is needed; it brings an empty array, whose size 0 then gives
        // true.
        lastPage = answer->size() < static_cast<size_t>(kPurchasePageSize);
    }
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnGetPurchaseList(lastPage);
}

// --- QR login ------------------------------------------------------------------------------------

int LMOMGWebClientManager::submitQRLogin(const std::string& scannedText) {
    if (webOffline()) return 1001;
    // The password goes only to the passport service, whatever the code says.
    if (!foundation::Url::sameOrigin(scannedText, LMServiceConfig::passportRoot())) {
        LUMORA_LOG("QR login refused: %s is not the passport service", foundation::redactUrl(scannedText).c_str());
        // The refusal is posted as nullopt and 1 is returned as for a request that was sent, so
        // the screen learns either outcome through OnSubmitQRLoginResult.
        foundation::RunLoop::main().post(token_, [this] {
            if (LMOMGWebClientDelegate* screen = delegate_) screen->OnSubmitQRLoginResult(std::nullopt);
        });
        return 1;
    }
    const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
    // The complete address is kept because it comes from the scanned code and matches no fixed
    // route; receiveData and receiveErro compare names with it to recognise the answer.
    QRLoginUrl_ = LMQueryBuilder(scannedText)
                      .add("user_id", current ? current->ID() : int64_t{0})
                      .add("password", current ? current->password().value_or("") : std::string())
                      .url();
    sendAccountRequest({.url = *QRLoginUrl_});
    return 1;
}

void LMOMGWebClientManager::OnSubmitQRLoginResult(const std::optional<std::string>& text) {
    // An answer that is no JSON reaches the screen as nullopt, just like a refused address. The
    // error text that receiveErro passes in is parsed in the same way.
    const std::optional<foundation::Json> answer = parsedJson(text);
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnSubmitQRLoginResult(answer);
}

// --- Push token -------------------------------------------------------------------------------------

int LMOMGWebClientManager::submitPushDeviceToken() {
    if (webOffline()) return 0;
    const std::optional<std::vector<uint8_t>> token = LMWebClientManager::defaultWebClient().getDeviceToken();
    const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
    // Nothing is sent without a device token, without a user or for a guest; the caller gets 0 as
    // when offline.
    if (!token || !current || current->isGuest()) return 0;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(token->size() * 2);
    // Each byte gives exactly two digits, high half first and with leading zeros kept: 0x3F
    // becomes "3f" and 0x0A becomes "0a". The text is thus twice as long as the token, the length
    // reserved above.
    for (uint8_t byte : *token) {
        hex.push_back(kHex[byte >> 4]);
        hex.push_back(kHex[byte & 0x0F]);
    }
    // The service's answer to this is not read; receiveData has no branch for the address and only
    // removes the request.
    sendAccountRequest({.url = LMQueryBuilder(LMServiceConfig::clientRoot() + "sendupoint/www/interface/token.api.php")
                                   .add("ac", "token")
                                   .add("user_id", current->idString())
                                   .add("pid", int64_t{kProductId})
                                   .add("token", hex)
                                   .url()});
    return 1;
}

// --- Password change and phone-card recharge ------------------------------------------------------------

void LMOMGWebClientManager::changePassword(const std::string& newPassword, const std::string& oldPassword) {
    if (webOffline()) return;
    const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser();
    if (!current) return;
    // The new password is put on the user item before the request leaves, because the answer is
    // just a number; OnChangePassword calls changePasswordSuc when that number is 2.
    current->setNnewPassword(newPassword);
    // The same text goes into the check value and into the ip field, so the two agree even when no
    // host address is known and both are empty.
    const std::string hostIP = current->hostIP().value_or("");
    const std::string m = LMStringCategory::MD5(std::to_string(current->ID()) + oldPassword + hostIP +
                                                LMServiceConfig::passwordChangeSalt());
    // The values travel as fields, so the address carries no query; the routing compares the name
    // with it as a whole.
    sendAccountRequest({.url = LMServiceConfig::loginRoot() + "api/chkpwd.php",
                        .fields = LMHttpRequest::Fields{{"user", current->idString()},
                                                        {"pw", oldPassword},
                                                        {"npw", newPassword},
                                                        {"entry", "lumora"},
                                                        {"m", m},
                                                        {"umd", "1"},
                                                        {"pcp", "1"},
                                                        {"ip", hostIP}}});
}

void LMOMGWebClientManager::OnChangePassword(const std::optional<std::string>& text) {
    // The answer is a bare number. 2 is the accepted change, for which the user item and the
    // account links are updated before the screen is told. A failed request arrives as "-2", so
    // the screen sees -2.
    const int result = foundation::intValue(text.value_or(""));
    if (result == 2) {
        if (const std::shared_ptr<LMCurrentUserItem> current = webCurrentUser()) current->changePasswordSuc();
        LMAccountLinks::current()->setUserInfo();
    }
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnChangePassword(result);
}

void LMOMGWebClientManager::rechargeCardNum(const std::string& cardNum, const std::string& cardPassword,
                                            const std::string& amount) {
    // The amount is sent twice, as entered in paymoney and converted by exchangeRMBToU in u. The
    // address has no query, and the routing compares it whole here too.
    sendAccountRequest({.url = LMServiceConfig::payRoot() + "phonepay.php",
                        .fields = LMHttpRequest::Fields{{"userid", currentIdString()},
                                                        {"u", LMStringCategory::exchangeRMBToU(amount)},
                                                        {"paymoney", amount},
                                                        {"paytype", "card"},
                                                        {"cardnum", cardNum},
                                                        {"cardpwd", cardPassword}}});
}

void LMOMGWebClientManager::OnRecharge(const std::optional<std::string>& text) {
    // The number in the answer is passed on unchanged; -2 is what receiveErro puts in for a
    // request that failed.
    if (LMOMGWebClientDelegate* screen = delegate_) screen->OnRecharge(foundation::intValue(text.value_or("")));
}

// --- Reply routing ----------------------------------------------------------------------------------

void LMOMGWebClientManager::receiveData(const foundation::Notification& reply) {
    // Gives the last branch below a value to dereference. Until a QR login has been submitted this
    // is an empty text, which routeContains refuses, so that branch stays closed.
    if (!QRLoginUrl_) QRLoginUrl_ = "";
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(reply);
    if (!request) return;
    const std::string& name = reply.name;
    // Answers are decoded as GB18030, which leaves plain ASCII unchanged. Two branches do not use
    // this text: the microblog password login passes the raw data on, and the photo upload is
    // decoded as UTF-8.
    const std::optional<std::string> text = request->responseString(foundation::TextEncoding::Gb18030);
    const std::string passport = LMServiceConfig::passportRoot();
    const std::string client = LMServiceConfig::clientRoot();
    const std::string pay = LMServiceConfig::payRoot();

    // The first two addresses are compared whole, the others are searched for inside the name,
    // where parameters may follow. The QR address comes last, because a scanned code can hold any
    // address of the passport service; a fixed route then wins.
    if (name == pay + "phonepay.php") {
        OnRecharge(text);
    } else if (name == LMServiceConfig::loginRoot() + "api/chkpwd.php") {
        OnChangePassword(text);
    } else if (routeContains(name, client + "show/response.api.php")) {
        feedBackResult(text, true);
    } else if (routeContains(name, pay + "wireRegList.php")) {
        OnGetPurchaseList(text);
    } else if (routeContains(name, passport + "ios_reg_v3.php?")) {
        registerResult(text);
    } else if (routeContains(name, passport + "ios_reg_2.php?account=")) {
        registerResult(text);
    } else if (routeContains(name, passport + "chirplet/clientsso.php")) {
        getChirpletInfoResult(request->responseData());
    } else if (routeContains(name, passport + "chirplet/IosApi.php")) {
        getChirpletSSOInfoResult(text);
    } else if (routeContains(name, passport + "facebook/faceb_reg.php")) {
        getFBSSOInfoResult(text);
    } else if (routeContains(name, passport + "twitter/twitter_reg.php")) {
        getTTLoginInfoResult(text);
    } else if (routeContains(name, LMServiceConfig::qqBridgeRoot() + "qqApp/mInterface.php?openid=")) {
        getQQLoginInfoResult(text);
    } else if (routeContains(name, client + "FlashImageCropper/upload.php")) {
        uploadPhotoResult(request->responseString(foundation::TextEncoding::Utf8));
    } else if (routeContains(name, *QRLoginUrl_)) {
        OnSubmitQRLoginResult(text);
    }
    // Done for unmatched names as well, or requests such as the push token would stay registered.
    // The local shared pointer keeps the request alive while its reader runs.
    LMWebClientManager::defaultWebClient().removeRequest(request);
}

void LMOMGWebClientManager::receiveErro(const foundation::Notification& failure) {
    const std::shared_ptr<const LMHttpRequest> request = LMHttpRequest::of(failure);
    if (!request) return;
    // The name is taken from the request itself, whereas receiveData uses the name of the
    // notification.
    const std::string& name = request->name();
    const std::string passport = LMServiceConfig::passportRoot();
    const std::string client = LMServiceConfig::clientRoot();
    // Passed as text because the password and recharge readers take their number out of a text:
    // "-2" becomes -2.
    const std::string failed = std::to_string(-2);

    if (name == LMServiceConfig::loginRoot() + "api/chkpwd.php") {
        OnChangePassword(failed);
    } else if (name == LMServiceConfig::payRoot() + "phonepay.php") {
        OnRecharge(failed);
    } else if (routeContains(name, passport + "chirplet/IosApi.php")) {
        // Without a text, tokenBridgeResult reports 105 for the microblog, Facebook and Twitter;
        // the QQ reader reports 107 in the same case.
        getChirpletSSOInfoResult(std::nullopt);
    } else if (routeContains(name, passport + "facebook/faceb_reg.php")) {
        getFBSSOInfoResult(std::nullopt);
    } else if (routeContains(name, passport + "twitter/twitter_reg.php")) {
        getTTLoginInfoResult(std::nullopt);
    } else if (routeContains(name, LMServiceConfig::qqBridgeRoot() + "qqApp/mInterface.php?openid=")) {
        getQQLoginInfoResult(std::nullopt);
    } else if (QRLoginUrl_ && routeContains(name, *QRLoginUrl_)) {
        OnSubmitQRLoginResult(request->errorText());
    } else if (routeContains(name, client + "show/response.api.php")) {
        feedBackResult(std::nullopt, false);
    } else if (routeContains(name, LMServiceConfig::payRoot() + "wireRegList.php")) {
        // Without a text the reader reports lastPage as false, so a failed request is not taken
        // for the end of the records.
        OnGetPurchaseList(std::nullopt);
    } else if (routeContains(name, passport + "chirplet/clientsso.php")) {
        // A failed microblog password login is reported, as the login screen expects.
        tellLoginResultNow(102, 0, std::nullopt);
    } else if (routeContains(name, client + "FlashImageCropper/upload.php")) {
        // The same 0 the screen gets for an upload answer that cannot be read; the stored photo
        // number stays as it was.
        if (LMOMGWebClientDelegate* screen = delegate_) screen->OnChgUserPhoto(0);
    }
}

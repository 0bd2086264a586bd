// The social share kit: the application key, the platforms it shares to (each with its
// display name), the share sheet a screen asks for, and targets of the program's own with
// a handler given the presenting screen. A share to a platform is a record of text,
// picture and WeChat message type, posted to the share service at the root the application
// sets (nothing is sent while it is empty). No view lives here: the sheet is its list of
// entries, and a test (or a host) taps one. Main thread; completions run on the main run
// loop.
//
//   auto& kit = kits::ShareKit::shared();
//   kit.setAppKey(key);
//   kit.registerTarget(foundation::Json("savephoto"), "保存相册", "savephoto", "savephoto",
//                      [](const std::any& presenter) { ... });
//   kit.presentSheet(screen, {.text = "...", .picture = png, .wxMessageType = 2},
//                    {kits::ShareKit::kQzone, kits::ShareKit::kWechatSession, "savephoto"});
//   kit.tapTarget("qzone");   // POST <root>share: appkey, platform, text, picture, wxtype
#pragma once

#include "platform/foundation/Json.h"
#include "platform/foundation/Outcome.h"
#include "platform/foundation/RunLoop.h"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kits {

class ShareKit {
public:
    // Platform identifiers.
    static constexpr const char* kChirplet = "chirplet";
    static constexpr const char* kTencentWeibo = "tencent";
    static constexpr const char* kQzone = "qzone";
    static constexpr const char* kRenren = "renren";
    static constexpr const char* kWechatSession = "wxsession";
    static constexpr const char* kWechatTimeline = "wxtimeline";
    static constexpr const char* kFacebook = "facebook";
    static constexpr const char* kTwitter = "twitter";

    struct Record {
        std::string text{};
        std::vector<uint8_t> picture{};  // PNG or JPEG bytes; empty for none
        int wxMessageType = 2;
    };

    // The answer of a share: true when the service took it; otherwise the reason.
    using Completion = std::function<void(bool shared, const std::string& error)>;
    // An own target's action, with the screen that presents the sheet.
    using Handler = std::function<void(const std::any& presenter)>;

    struct Target {
        std::string name;
        std::string displayName;
        std::string smallIcon;
        std::string largeIcon;
        Handler handler;
    };

    struct Sheet {
        std::any presenter;
        Record record;
        std::vector<std::string> entries;
        Completion completion;
    };

    static ShareKit& shared();

    void setAppKey(std::string key);
    const std::string& appKey() const { return appKey_; }
    // A URL ending in "/".
    void setServiceRoot(std::string root);
    void setTimeout(double seconds) { timeout_ = seconds; }

    // The platforms, in the kit's order, and their display names (nullopt for an unknown
    // identifier).
    static const std::vector<std::string>& platforms();
    static std::optional<std::string> displayNameOf(const std::string& platform);

    // Registers (or replaces) an own target; fails when the name is not a non-empty text.
    foundation::Outcome<bool> registerTarget(const foundation::Json& name, std::string displayName,
                                             std::string smallIcon, std::string largeIcon, Handler handler);
    const Target* target(const std::string& name) const;

    // Posts a record for a platform; the completion hears the service's answer.
    void share(const std::string& platform, const Record& record, Completion completion = {});

    // Shows the sheet (replacing one shown); entries that are neither a platform nor a
    // registered target are left out.
    void presentSheet(std::any presenter, Record record, std::vector<std::string> entries, Completion completion = {});
    const std::optional<Sheet>& sheet() const { return sheet_; }
    void dismissSheet() { sheet_.reset(); }
    // A tap on an entry of the shown sheet (tests and hosts): a platform shares the
    // sheet's record, an own target runs its handler with the presenter. False when no
    // sheet shows or it has no such entry.
    bool tapTarget(const std::string& name);

    void reset();

    // What an answer body of the share service says: accepted, or the reason it was not.
    static bool answerAccepted(std::string_view body, std::string& reason);

private:
    std::string appKey_;
    std::string root_;
    double timeout_ = 10;
    std::map<std::string, Target> targets_;
    std::optional<Sheet> sheet_;
    foundation::OwnerToken token_;
};

}  // namespace kits

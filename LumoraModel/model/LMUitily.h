// The process-wide utility: persisted switches and remembered values (user defaults), the
// bundle settings list `lumoraSetting`, local files and keyed archives in Documents and the
// temporary folder, GB18030/Big5 text conversion, dates and relative times, device
// identifiers, the province table, chat-face names, RSA of passwords and the network state.
//
// Every setter writes the user defaults and synchronises them. Passwords ("Password",
// "chirpletPassword") live in the defaults' owner-only secrets file and are never logged.
// Files and archives are addressed by a name relative to their folder; a name that is
// empty, absolute or holds a "." or ".." component is refused.
#pragma once

#include "RoomKernel/KernelSettings.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Outcome.h"
#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Posted on the main thread with the new network type (int: 0 none, 1 Wi-Fi, 2 mobile
// data) as userInfo once the change notifier runs.
inline constexpr const char* kMYReachabilityChangedNotification = "MYReachabilityChangedNotification";

class LMUitily {
public:
    using Date = std::chrono::system_clock::time_point;

    static LMUitily& defaultUitily();

    LMUitily();
    ~LMUitily();
    LMUitily(const LMUitily&) = delete;
    LMUitily& operator=(const LMUitily&) = delete;

    // --- Network state -------------------------------------------------------------------

    // YES while the notifier last reported mobile data.
    bool isWWANStatu() const { return isWWANStatu_.load(); }
    void setIsWWANStatu(bool value) { isWWANStatu_.store(value); }
    // 0 none, 1 reachable, 2 mobile data (notifier only).
    int32_t networkType() const { return networkType_.load(); }
    void setNetworkType(int32_t value) { networkType_.store(value); }

    // 1 when a network is reachable (stored as the network type), else 0.
    int examineNetWorkStatus();
    // Starts / stops the change notifier (nothing starts it on its own). Changes arrive as
    // postReachabilityChangedNotification on the main thread.
    bool detectionReachabilityChanged();
    bool startNotifier();
    void stopNotifier();
    // Posts kMYReachabilityChangedNotification, closes/opens the media manager's
    // mobile-data period, vibrates on entering mobile data when "soundTipWhenWWAN" is set,
    // tells the web manager's delegate of a change, stores the type. Main thread.
    void postReachabilityChangedNotification(int networkType);

    // --- Switches and remembered values (user defaults) ----------------------------------

    bool getAppIsFirstLanuch();                     // "isFirstLAUNCH"
    void setAppIsFirstLanuch();
    bool getUserSwitchViedoIndex();                 // "switchVedio"
    void setUserSwitchViedoIndex(bool on);          // not synchronised: writes no file
    bool getUserSwitchAudioIndex();                 // "switchAudio"
    void setUserSwitchAudioIndex(int value);
    bool getUserTipUnReadSetting();                 // "tipUnread"
    void setUserTipUnReadSetting(bool on);
    bool getSaveUserLogin();                        // "saveUserInfo"
    // YES also saves the current user's account; NO forgets the remembered account
    // ("UDID", "Password").
    void setSaveUserLogin(bool on);
    bool getSoundTipWhenWWAN();                     // "soundTipWhenWWAN"
    void setSoundTipWhenWWAN(bool on);
    bool getMessageTipWhenWWAN();                   // "messageTipWhenWWAN"
    void setMessageTipWhenWWAN(bool on);
    bool getStopReceiveVideoWhenWWAN();             // "stopReceiveVideoWhenWWAN"
    void setStopReceiveVideoWhenWWAN(bool on);
    bool getLimitGiftShow();                        // "limitGiftShow"
    void setLimitGiftShow(bool on);
    // Stores the first preferred language as "localizedString".
    void loadLocalizedString();

    std::optional<std::string> getSaveChirpletUserName();      // "chirpletUserName"
    std::optional<std::string> getSaveChirpletUserPassword();  // "chirpletPassword"

    // --- Settings list and fixed values ---------------------------------------------------

    // The cached user default, else the settings list's value (then cached).
    std::optional<std::string> getLumoraFatherChannelID();
    std::optional<std::string> getLumoraSonChannelID();
    // "KUAIYONG_IS_PAY" when "iS_KUAIYONG" is set, else the settings list's "isCrack".
    bool getLumoraIsCrack();
    int lumoraProductID() const { return 12; }
    // The room kernel's settings: the built-in values, with the start of the service's
    // identity-verification links from the settings list's text "verifyLinkPrefix" ("" when
    // absent or not a text: no broadcast is taken for a link).
    RoomKernelSettings roomKernelSettings();
    // Analytics tracking key (32 hexadecimal digits) and share-kit key (24).
    std::string trackingAppKey();
    std::string shareAppKey();
    // The store page of the application, and opening it, its review page or any URL.
    std::string appLicationURL();
    bool upgradeApplication();
    bool openAppStoreScoreURL();
    bool openApplicationURL(const std::string& url);

    // --- Local files ----------------------------------------------------------------------

    // Documents/<name>; nullopt for a refused name.
    std::optional<std::filesystem::path> pathListWithName(std::string_view name);
    // Archives `object` as Documents/<name> (nil writes nothing); false on failure.
    bool recodeListAtDocuments(const foundation::ArchiveValue& object, std::string_view name);
    // The archive's root; nil when missing or unreadable.
    foundation::ArchiveValue localListWithFileName(std::string_view name);

    bool recodeProductListAtDocuments(const foundation::ArchiveValue& list);       // "path_productList"
    foundation::ArchiveValue localProductList();
    bool recodeTransactionListAtDocuments(const foundation::ArchiveValue& list);   // "path_tansactionList"
    foundation::ArchiveValue localTransactionList();
    // An empty list writes nothing.
    bool recodeGiftListAtDocuments(const foundation::ArchiveValue& list);          // "path_giftList"
    foundation::ArchiveValue localGiftList();
    bool recodeSaveFlowNumItemAtDocuments(const foundation::ArchiveValue& item);   // "path_flowNumItem"
    foundation::ArchiveValue localFlowNumItem();

    // Replaces Documents/<name> with `data`; whether it was written.
    bool saveFileAtDocmuent(std::string_view data, std::string_view name);
    // The path when such a regular file exists (never anything else in its place, a FIFO or a
    // folder): Documents/<name>, Documents/userPhoto/<name>, tmp/RoomPic/<name>.
    std::optional<std::filesystem::path> PathAtDocument(std::string_view name);
    std::optional<std::filesystem::path> PathAtDocumentUserPhoto(std::string_view name);
    std::optional<std::filesystem::path> PathAtTemporary(std::string_view name);
    // True also when there was no such file.
    bool deleteFileAtDocmuent(std::string_view name);
    // Creates the folder Documents/<name> (with intermediate folders) unless it exists.
    bool createFileAtDocmentWithName(std::string_view name);
    // Moves `source` to Documents/<name> unless a file of that name exists there.
    bool moveFileToDocmuentWithPath(const std::optional<std::filesystem::path>& source, std::string_view name);
    // Writes tmp/RoomPic/<name>; first marks the start of the clean-up period.
    bool saveFileAtTemporary(std::string_view data, std::string_view name);
    // Removes tmp/RoomPic once more than 86400 s have passed since the period began, and
    // begins a new period; the first call only marks the start.
    void deleteFileAtTemporary();

    // --- Text conversion ---------------------------------------------------------------------

    foundation::TextEncoding encGB() const { return foundation::TextEncoding::Gb18030; }
    // Decodes bytes; null or undecodable bytes give "".
    std::string exchangeString(const char* bytes, foundation::TextEncoding encoding);
    std::string exchangeString(std::string_view bytes, foundation::TextEncoding encoding);
    // GB18030 bytes decoded, HTML flattened.
    std::string exchangeString(const char* gb18030);
    std::string exchangeString(std::string_view gb18030);
    // The GB18030 bytes of a text (a character GB18030 lacks becomes '?').
    std::string exchangeC(std::string_view text);
    std::string exchangeCWithInt(int value);
    bool exchageboolToBOOL(bool value) const { return value; }
    // "%X" (255 -> "FF").
    std::string exchangeTenToSixteen(unsigned value);
    // The dotted address in network byte order read as a signed 32-bit number ("1.0.0.0"
    // -> "1"); "-1" for a text that is no address.
    std::string exchangeIpToLongValue(std::string_view dotted);
    // GB18030 bytes through the table to Big5, decoded; Big5 bytes to GB2312, decoded.
    std::string gbToBig5(std::string_view gbBytes);
    std::string big5ToGb(std::string_view big5Bytes);

    // --- Dates ----------------------------------------------------------------------------

    std::string currentDate();       // "yyyy-MM-dd HH:mm:ss"
    std::string currentDate2();      // "yyyy-MM-dd"
    std::string currentDateMonth();  // "yyyy-MM"
    std::string currentTime();       // "HH:mm:ss"
    // "刚刚", "N分钟前", "N小时前", "N天前", "N月前", "N年前" for a text of seconds since
    // 1970; "未知时间" for an empty text.
    std::string timeStringWithTimeStamp(std::string_view timeStamp);
    std::string timeStringWithTimeStamp(std::string_view timeStamp, Date now);

    // --- Device ---------------------------------------------------------------------------

    // The first IPv4 address of an interface that is up and not loopback; "" when none.
    std::string deviceIPAdress();
    // The wireless (else first) interface's hardware address "AA:BB:..."; nullopt when none.
    std::optional<std::string> macaddress();
    // The advertising identifier, or "".
    std::string getDeviceIDFA();

    // --- Texts for users, chat faces --------------------------------------------------------

    std::string peerLevelTitle(int level);
    // The system senders 0, 8001-8003 and 9001-9003.
    bool isNotUserItem(int64_t userId) const;
    // "Icon_notFound" when no face has that code.
    std::string chatFaceImageNameWithStringExpress(std::string_view code);
    bool isExistChatFaceAtChatFaceList(std::string_view imageName);
    std::optional<std::string> getChatFaceStringExpressWithImageName(std::string_view imageName);
    // Saves an encoded image to the photo album; the room manager's delegate hears
    // savePhotosAlbumSuc with the outcome.
    void savePhotosAlbum(std::vector<uint8_t> image);

    // --- RSA of passwords (key file "pubkeynew.cer") -----------------------------------------

    // The current user's password, enciphered, percent-escaped as a form value.
    foundation::Outcome<std::string> getCurrentPassRSApass();
    foundation::Outcome<std::string> getRSApass(std::string_view text);

    // --- Province table ------------------------------------------------------------------------

    // [{province: [city, ...]}, ...] in the script of "localizedString".
    foundation::Json getAdressConfigList();
    // Positions in that table; 0 when absent.
    int indexOfProvinceName(std::string_view name);
    int indexOfCityName(std::string_view name, int provinceIndex);

private:
    void onReachabilityChanged(const foundation::Notification& notification);

    std::atomic<bool> isWWANStatu_{false};
    std::atomic<int32_t> networkType_{0};
    std::mutex notifierMutex_;
    bool notifierStarted_ = false;
    foundation::NotificationCenter::Observation reachabilityObservation_;
    foundation::OwnerToken token_;  // last: posted work for this object dies with it
};

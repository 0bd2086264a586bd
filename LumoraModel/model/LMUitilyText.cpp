// LMUitily: text conversion, dates and relative times, device identifiers, chat faces,
// RSA of passwords and the province table.
#include "LumoraModel/model/LMUitily.h"

#include "LumoraModel/model/DeviceAddress.h"
#include "LumoraModel/model/GbBig5Table.h"
#include "LumoraModel/model/LMBundleFiles.h"
#include "LumoraModel/model/LMDateCategory.h"
#include "LumoraModel/model/LMServices.h"
#include "LumoraModel/model/LMStringCategory.h"
#include "LumoraModel/model/RsaBase64.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace {

#include "LumoraModel/model/ProvinceTable.inc"

std::string format(const char* pattern, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string format(const char* pattern, int value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

// --- Calendar differences in the local time zone --------------------------------------------

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {  // month 0-11
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && isLeapYear(year) ? 29 : kDays[month];
}

std::tm localOf(std::time_t t) {
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// `base` moved on by whole months (the day kept, or the month's last day when shorter)
// and days, at the same wall-clock time.
std::time_t shifted(const std::tm& base, long long months, int days) {
    std::tm t = base;
    const long long total = static_cast<long long>(t.tm_year) * 12 + t.tm_mon + months;
    long long year = total / 12, month = total % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    t.tm_year = static_cast<int>(year);
    t.tm_mon = static_cast<int>(month);
    t.tm_mday = std::min(t.tm_mday, daysInMonth(static_cast<int>(year) + 1900, static_cast<int>(month)));
    t.tm_mday += days;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Whole calendar days from `from` to `to` (from <= to).
int wholeDays(std::time_t from, std::time_t to) {
    const std::tm base = localOf(from);
    int days = static_cast<int>((to - from) / 86400);
    while (days > 0 && shifted(base, 0, days) > to) --days;
    while (shifted(base, 0, days + 1) <= to) ++days;
    return days;
}

// Whole calendar months from `from` to `to` (from <= to).
int wholeMonths(std::time_t from, std::time_t to) {
    const std::tm base = localOf(from), end = localOf(to);
    long long months = (static_cast<long long>(end.tm_year) - base.tm_year) * 12 + (end.tm_mon - base.tm_mon);
    while (months > 0 && shifted(base, months, 0) > to) --months;
    while (shifted(base, months + 1, 0) <= to) ++months;
    return static_cast<int>(std::max(0LL, months));
}

std::string relativeTime(double elapsed, std::time_t then, std::time_t now) {
    if (elapsed < 60) return "刚刚";
    if (elapsed < 3600) return format("%.0f分钟前", elapsed / 60);
    if (elapsed < 86400) return format("%.0f小时前", elapsed / 3600);
    const int days = wholeDays(then, now);
    if (days < 30) return format("%d天前", days);
    const int months = wholeMonths(then, now);
    if (days > 364 && months >= 12) return format("%d年前", months / 12);
    if (months >= 1) return format("%d月前", months);
    return format("%d天前", days);  // 30 days that make no whole month yet
}

// --- Province table ----------------------------------------------------------------------------

const foundation::Json& provinceTable(bool traditional) {
    static const foundation::Json simplified =
        foundation::json::member(*foundation::json::parse(kProvinceTableSimplified), "data")->get<foundation::Json>();
    static const foundation::Json traditionalTable =
        foundation::json::member(*foundation::json::parse(kProvinceTableTraditional), "data")->get<foundation::Json>();
    return traditional ? traditionalTable : simplified;
}

bool traditionalChosen() {
    return foundation::UserDefaults::standard().stringForKey("localizedString") == "zh-Hant";
}

}  // namespace

// --- Text conversion ---------------------------------------------------------------------------

std::string LMUitily::exchangeString(const char* bytes, foundation::TextEncoding encoding) {
    if (bytes == nullptr) return {};
    return exchangeString(std::string_view(bytes), encoding);
}

std::string LMUitily::exchangeString(std::string_view bytes, foundation::TextEncoding encoding) {
    foundation::ConversionResult decoded = foundation::decodeText(bytes, encoding);
    return decoded.ok() ? std::move(decoded.text) : std::string();
}

std::string LMUitily::exchangeString(const char* gb18030) {
    if (gb18030 == nullptr) return {};
    return exchangeString(std::string_view(gb18030));
}

std::string LMUitily::exchangeString(std::string_view gb18030) {
    return LMStringCategory::flattenHTML(exchangeString(gb18030, foundation::TextEncoding::Gb18030));
}

std::string LMUitily::exchangeC(std::string_view text) {
    return foundation::encodeText(text, foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy).text;
}

std::string LMUitily::exchangeCWithInt(int value) { return std::to_string(value); }

std::string LMUitily::exchangeTenToSixteen(unsigned value) { return LMStringCategory::hexUpper(value); }

std::string LMUitily::exchangeIpToLongValue(std::string_view dotted) {
    const in_addr_t address = inet_addr(std::string(dotted).c_str());
    int32_t value;
    std::memcpy(&value, &address, sizeof value);
    return std::to_string(value);
}

std::string LMUitily::gbToBig5(std::string_view gbBytes) {
    return foundation::decodeText(GBToBig5(gbBytes), foundation::TextEncoding::Big5, foundation::ConversionMode::Lossy).text;
}

std::string LMUitily::big5ToGb(std::string_view big5Bytes) {
    return foundation::decodeText(Big5ToGB(big5Bytes), foundation::TextEncoding::Gb18030, foundation::ConversionMode::Lossy)
        .text;
}

// --- Dates -------------------------------------------------------------------------------------

std::string LMUitily::currentDate() { return LMDateCategory::dateString(std::chrono::system_clock::now()); }
std::string LMUitily::currentDate2() { return LMDateCategory::dateDayString(std::chrono::system_clock::now()); }
std::string LMUitily::currentDateMonth() { return LMDateCategory::dateMonthString(std::chrono::system_clock::now()); }
std::string LMUitily::currentTime() { return LMDateCategory::timeString(std::chrono::system_clock::now()); }

std::string LMUitily::timeStringWithTimeStamp(std::string_view timeStamp) {
    return timeStringWithTimeStamp(timeStamp, std::chrono::system_clock::now());
}

std::string LMUitily::timeStringWithTimeStamp(std::string_view timeStamp, Date now) {
    if (timeStamp.empty()) return "未知时间";
    const double then = foundation::doubleValue(timeStamp);
    const double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    const double elapsed = nowSeconds - then;
    if (!std::isfinite(elapsed) || elapsed < 86400)
        return relativeTime(std::isfinite(elapsed) ? elapsed : 0, 0, 0);
    // Calendar days and months only for years 1-9999: a stamp beyond cannot be placed.
    constexpr double kFirstSecond = -62135596800.0, kLastSecond = 253402300799.0;
    if (then < kFirstSecond || then > kLastSecond) return "未知时间";
    return relativeTime(elapsed, static_cast<std::time_t>(std::floor(then)),
                        static_cast<std::time_t>(std::floor(nowSeconds)));
}

// --- Device ------------------------------------------------------------------------------------

std::string LMUitily::deviceIPAdress() {
    ClearDeviceAddresses();
    CollectDeviceAddresses();
    for (const DeviceAddressEntry& entry : DeviceAddresses()) {
        if (!entry.loopback) return entry.addressText;
    }
    return {};
}

std::optional<std::string> LMUitily::macaddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        foundation::debugLine("Error: sysctl, take 1/n");
        return std::nullopt;
    }
    std::optional<std::string> chosen;
    bool chosenIsWireless = false;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_halen != 6) continue;
        std::error_code error;
        const bool wireless =
            std::filesystem::exists(std::filesystem::path("/sys/class/net") / entry->ifa_name / "wireless", error);
        if (chosen && (chosenIsWireless || !wireless)) continue;
        char text[18];
        std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", link->sll_addr[0], link->sll_addr[1],
                      link->sll_addr[2], link->sll_addr[3], link->sll_addr[4], link->sll_addr[5]);
        chosen = text;
        chosenIsWireless = wireless;
    }
    freeifaddrs(list);
    if (!chosen) foundation::debugLine("Error: if_nametoindex error/n");
    return chosen;
}

std::string LMUitily::getDeviceIDFA() { return LMServices::current()->advertisingIdentifier().value_or(""); }

// --- Texts for users, chat faces --------------------------------------------------------------

std::string LMUitily::peerLevelTitle(int level) {
    switch (level) {
    case 1: return LUMORA_LOCALIZED("PEER_LEVEL_TITLE1", "紫金皇冠");
    case 2: return LUMORA_LOCALIZED("PEER_LEVEL_TITLE2", "黄金皇冠");
    case 3: return LUMORA_LOCALIZED("PEER_LEVEL_TITLE3", "宝石皇冠");
    case 4: return LUMORA_LOCALIZED("PEER_LEVEL_TITLE4", "钻石皇冠");
    case 5: return LUMORA_LOCALIZED("PEER_LEVEL_TITLE5", "王者皇冠");
    default: return {};
    }
}

bool LMUitily::isNotUserItem(int64_t userId) const {
    return userId == 0 || (userId >= 8001 && userId <= 8003) || (userId >= 9001 && userId <= 9003);
}

std::string LMUitily::chatFaceImageNameWithStringExpress(std::string_view code) {
    for (const auto& face : *LMBundleFiles::chatFaceList()) {
        if (face.code == code) return face.imageName;
    }
    return "Icon_notFound";
}

bool LMUitily::isExistChatFaceAtChatFaceList(std::string_view imageName) {
    return getChatFaceStringExpressWithImageName(imageName).has_value();
}

std::optional<std::string> LMUitily::getChatFaceStringExpressWithImageName(std::string_view imageName) {
    for (const auto& face : *LMBundleFiles::chatFaceList()) {
        if (face.imageName == imageName) return face.code;
    }
    return std::nullopt;
}

void LMUitily::savePhotosAlbum(std::vector<uint8_t> image) {
    LMServices::current()->saveImageToPhotoAlbum(
        std::move(image), [](bool saved) { LMServices::current()->roomDelegateSavePhotosAlbumSuc(saved); });
}

// --- RSA of passwords ----------------------------------------------------------------------------

foundation::Outcome<std::string> LMUitily::getRSApass(std::string_view text) {
    const std::optional<std::filesystem::path> key = foundation::paths::pathForResource("pubkeynew", "cer");
    if (!key) return foundation::Outcome<std::string>::failure("the key file pubkeynew.cer is missing");
    return rsaPublicEncryptBase64(key->string(), text);
}

foundation::Outcome<std::string> LMUitily::getCurrentPassRSApass() {
    const std::optional<std::string> password = LMServices::current()->currentUserPassword();
    if (!password) return foundation::Outcome<std::string>::failure("no current user");
    auto enciphered = getRSApass(*password);
    if (!enciphered) return enciphered;
    return foundation::Outcome<std::string>::success(
        foundation::percentEscape(*enciphered, foundation::PercentEscapeSet::Component));
}

// --- Province table ---------------------------------------------------------------------------

foundation::Json LMUitily::getAdressConfigList() { return provinceTable(traditionalChosen()); }

int LMUitily::indexOfProvinceName(std::string_view name) {
    const foundation::Json& table = provinceTable(traditionalChosen());
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].contains(name)) return static_cast<int>(i);
    }
    return 0;
}

int LMUitily::indexOfCityName(std::string_view name, int provinceIndex) {
    const foundation::Json& table = provinceTable(traditionalChosen());
    if (provinceIndex < 0 || static_cast<std::size_t>(provinceIndex) >= table.size()) return 0;
    const foundation::Json& cities = table[static_cast<std::size_t>(provinceIndex)].begin().value();
    for (std::size_t i = 0; i < cities.size(); ++i) {
        if (cities[i].get<std::string>() == name) return static_cast<int>(i);
    }
    return 0;
}

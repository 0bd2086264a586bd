// What the in-app pages may do, decided from parsed addresses: which pages are the
// service's own sites (they get the page bridge and the language parameter), which
// navigations are the pay service's result pages, and which links ask for a room or the
// recharge centre. Matching is by scheme, host, port and path, never by a substring, so
// another site cannot pass for the pay service or the service's sites.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace LMWebPageRules {

// The addresses the rules are decided against.
struct Sites {
    std::string mainSite;         // roots.main ("http://host/path/")
    std::string backpackSite;     // roots.backpack
    std::string payRoot;          // roots.pay: the result pages live under it
    std::string developmentHost;  // hosts.development ("host" or "host:port")

    // From the service configuration.
    static Sites configured();
};

// The address lies on the main or backpack site (same origin, under the site's path).
bool isWithinServiceSite(std::string_view url, const Sites& sites);
// The address has the origin of the main or backpack site: its documents get the bridge.
bool hasServiceSiteOrigin(std::string_view url, const Sites& sites);

// The page may read the member's scrambled password through the bridge: it is served over
// https, or from a loopback address (127.0.0.0/8, [::1]), which no one on the path sees.
bool mayReadPassword(std::string_view url);

// The start address of an in-app page: on the service's sites the language parameter is
// added ("LANG=zh_tw" when `localizedString` is "zh-Hant", else "LANG=zh_cn"), with "?"
// or, after a query, "&", before any fragment. Other addresses are kept.
std::string startUrlWithLanguage(std::string_view url, const Sites& sites,
                                 const std::optional<std::string>& localizedString);

// The pay service's result page "<pay root>phonepay.php?result=<value>...": the value of
// its first query field when that field is "result" (value "" without "="); nullopt for
// any other address.
std::optional<std::string> payResultValue(std::string_view url, std::string_view payRoot);
// The pay service's "<pay root>wiresucc.php" itself: no query, no fragment.
bool isWireSuccessPage(std::string_view url, std::string_view payRoot);

// What the web payment screen does with a navigation. A result page and the wire-success
// page count only on a page of the pay service (`currentPage` under the pay root or the
// recharge root, where the order form opens); elsewhere, a foreign page or a foreign site
// redirecting to them, they are refused and do nothing.
enum class RechargePageAction {
    Load,        // an ordinary page
    Succeeded,   // result "succ": order again, success tip
    Failed,      // any other result: order again, failure tip
    OrderAgain,  // the wire-success page: order again, no tip
    Ignore,      // a result or the wire-success page from another page: refused, nothing else
};
RechargePageAction rechargePageAction(std::string_view url, std::string_view currentPage, std::string_view payRoot,
                                      std::string_view rechargeRoot);

// "enterChatRoom://<id>,<anything>" (scheme in any case). Malformed: the scheme is there
// but no "," follows, or the id is not a positive 64-bit decimal number.
struct ChatRoomLink {
    bool isLink = false;
    std::optional<int64_t> roomId;  // set when well-formed
};
ChatRoomLink chatRoomLink(std::string_view url);

// "enter://RechargeCenter" (scheme and host in any case).
bool isRechargeCenterLink(std::string_view url);

// "http://<development host>/enterRoom.html?roomId=<id>": the address is one (its host
// and port those of the development host); `roomId` is set when the text after "roomId="
// (up to "&" or "#") is a positive 64-bit decimal number.
struct DevelopmentRoomLink {
    bool isLink = false;
    std::optional<int64_t> roomId;
};
DevelopmentRoomLink developmentRoomLink(std::string_view url, std::string_view developmentHost);

// What the in-app web page does with a navigation, in this order: a successful result
// page, the development room page, a failed result page ("fail" or "error"), a chat-room
// link, the recharge-centre link, anything else loads. A result page, successful or failed,
// counts only on a page of the pay service (`currentPage` under the pay root), room and
// recharge links only on a page of the service's sites; elsewhere, and when malformed,
// they are refused and do nothing.
struct PageAction {
    enum class Kind { Load, PaySucceeded, PayFailed, EnterRoomOfTree, EnterRoom, OpenRecharge, Ignore };
    Kind kind = Kind::Load;
    int64_t roomId = 0;  // EnterRoomOfTree: 0 when the id was not a positive number
};
PageAction pageAction(std::string_view url, std::string_view currentPage, const Sites& sites);

// A positive 64-bit decimal number made of digits only.
std::optional<int64_t> positiveId(std::string_view text);

}  // namespace LMWebPageRules

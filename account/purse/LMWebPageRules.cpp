/*
 * Decides from addresses alone what a web page's navigation means: load it, drop it, or turn it
 * into an action such as a payment result, entering a room or opening the recharge centre. The
 * small parsers recognise one kind of address each, and rechargePageAction and pageAction combine
 * them with the page that asked. An address that is recognised but asked for by a page outside the
 * expected sites is ignored, not loaded. The functions keep no state; the sites are passed in, and
 * Sites::configured fills them from the service configuration.
 */
#include "account/purse/LMWebPageRules.h"

#include "LumoraModel/model/LMServiceConfig.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

#include <charconv>

namespace LMWebPageRules {

namespace {

constexpr std::string_view kChatRoomScheme = "enterChatRoom://";

// Empty and unreadable text both give nullopt, and the helpers below turn that into false. A site
// that is not configured therefore matches no page.
std::optional<foundation::Url> parsed(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return foundation::Url::parse(text);
}

bool within(const foundation::Url& url, std::string_view root) {
    const auto site = parsed(root);
    return site && url.isWithin(*site);
}

// Compares the origin only, whereas within also depends on the root's path.
bool sameOrigin(const foundation::Url& url, std::string_view root) {
    const auto site = parsed(root);
    return site && url.sameOrigin(*site);
}

// The path of a page named `file` directly under the root (same origin).
bool isPageUnder(const foundation::Url& url, std::string_view root, std::string_view file) {
    // The slash is added only where it is missing, so the roots "/pay" and "/pay/" both expect
    // "/pay/phonepay.php". The comparison is exact: a page in a deeper folder does not match.
    const auto site = parsed(root);
    if (!site || !url.sameOrigin(*site)) return false;
    std::string expected = site->path;
    if (expected.empty() || expected.back() != '/') expected += '/';
    expected += file;
    return url.path == expected;
}

}  // namespace

Sites Sites::configured() {
    return Sites{.mainSite = LMServiceConfig::mainSite(),
                 .backpackSite = LMServiceConfig::backpackSite(),
                 .payRoot = LMServiceConfig::payRoot(),
                 .developmentHost = LMServiceConfig::developmentHost()};
}

// Accepts plain decimal digits with a value above zero. "007" gives 7, while "0", "+5", "-5", "5a"
// and a number too large for int64_t give nullopt.
std::optional<int64_t> positiveId(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // Needed besides from_chars, which would accept a leading minus sign itself.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

bool isWithinServiceSite(std::string_view url, const Sites& sites) {
    const auto page = parsed(url);
    return page && (within(*page, sites.mainSite) || within(*page, sites.backpackSite));
}

bool hasServiceSiteOrigin(std::string_view url, const Sites& sites) {
    const auto page = parsed(url);
    return page && (sameOrigin(*page, sites.mainSite) || sameOrigin(*page, sites.backpackSite));
}

bool mayReadPassword(std::string_view url) {
    const auto page = parsed(url);
    if (!page) return false;
    if (page->scheme == "https") return true;
    if (page->host == "[::1]") return true;
    // Hosts are normalised: an IPv4 address is four decimal parts.
    const std::string& host = page->host;
    if (host.rfind("127.", 0) != 0) return false;
    // Starts at 1 because the dots separate the parts: three dots make four.
    int parts = 1;
    for (const char c : host) {
        if (c == '.') {
            ++parts;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return parts == 4;
}

std::string startUrlWithLanguage(std::string_view url, const Sites& sites,
                                 const std::optional<std::string>& localizedString) {
    std::string start(url);
    // Addresses outside the service sites are returned unchanged, so other sites never receive the
    // parameter.
    if (!isWithinServiceSite(url, sites)) return start;
    const std::string language = localizedString && *localizedString == "zh-Hant" ? "zh_tw" : "zh_cn";
    const size_t fragment = start.find('#');
    // The parameter has to go before the fragment to be part of the query: "/a?b=1#top" becomes
    // "/a?b=1&LANG=zh_cn#top", and "/a" becomes "/a?LANG=zh_cn".
    const size_t end = fragment == std::string::npos ? start.size() : fragment;
    // A question mark inside the fragment lies past end and does not count as a query; if there is
    // none, find returns npos, which is not below end either.
    const bool hasQuery = start.find('?') < end;
    start.insert(end, std::string(hasQuery ? "&" : "?") + "LANG=" + language);
    return start;
}

std::optional<std::string> payResultValue(std::string_view url, std::string_view payRoot) {
    const auto page = parsed(url);
    if (!page || !page->query || !isPageUnder(*page, payRoot, "phonepay.php")) return std::nullopt;
    const std::string_view query = *page->query;
    // Only the first parameter counts. "result=succ&id=5" gives "succ", while "id=5&result=succ"
    // gives nullopt. A bare "result" gives an empty string, which callers still see as a result.
    const std::string_view first = query.substr(0, query.find('&'));
    const size_t equals = first.find('=');
    if (first.substr(0, equals) != "result") return std::nullopt;
    return std::string(equals == std::string_view::npos ? std::string_view() : first.substr(equals + 1));
}

bool isWireSuccessPage(std::string_view url, std::string_view payRoot) {
    const auto page = parsed(url);
    // A query or a fragment makes it a different page, so only the bare address counts.
    return page && !page->query && !page->fragment && isPageUnder(*page, payRoot, "wiresucc.php");
}

RechargePageAction rechargePageAction(std::string_view url, std::string_view currentPage, std::string_view payRoot,
                                      std::string_view rechargeRoot) {
    const std::optional<std::string> result = payResultValue(url, payRoot);
    const bool wireSuccess = !result && isWireSuccessPage(url, payRoot);
    // Everything that is not one of the two result pages loads, whoever asked for it; the asking
    // page matters only from here on.
    if (!result && !wireSuccess) return RechargePageAction::Load;
    const auto page = parsed(currentPage);
    if (!page || !(within(*page, payRoot) || within(*page, rechargeRoot))) return RechargePageAction::Ignore;
    if (wireSuccess) return RechargePageAction::OrderAgain;
    // Every value except "succ" counts as a failure here, even an empty one. pageAction differs:
    // there only "fail" and "error" do.
    return *result == "succ" ? RechargePageAction::Succeeded : RechargePageAction::Failed;
}

ChatRoomLink chatRoomLink(std::string_view url) {
    ChatRoomLink link;
    if (url.size() < kChatRoomScheme.size() ||
        !foundation::equalsCaseInsensitive(url.substr(0, kChatRoomScheme.size()), kChatRoomScheme))
        return link;
    link.isLink = true;
    const std::string_view rest = url.substr(kChatRoomScheme.size());
    const size_t comma = rest.find(',');
    // The room number must be closed by a comma: "123,x" after the prefix gives room 123. Without
    // the comma it is still a link but has no room, and pageAction ignores it.
    if (comma == std::string_view::npos) return link;
    link.roomId = positiveId(rest.substr(0, comma));
    return link;
}

bool isRechargeCenterLink(std::string_view url) {
    const auto page = parsed(url);
    return page && page->scheme == "enter" && foundation::equalsCaseInsensitive(page->host, "RechargeCenter");
}

DevelopmentRoomLink developmentRoomLink(std::string_view url, std::string_view developmentHost) {
    DevelopmentRoomLink link;
    // An empty host switches these links off altogether.
    if (developmentHost.empty()) return link;
    const auto page = parsed(url);
    // The configured host is wrapped into a full address so that the origins can be compared, port
    // included. A value that brings its own path fails the "/" test below.
    const auto host = parsed("http://" + std::string(developmentHost) + "/");
    if (!page || !host || host->path != "/" || !page->sameOrigin(*host) || page->path != "/enterRoom.html" ||
        !page->query)
        return link;
    static constexpr std::string_view kKey = "roomId=";
    const std::string_view query = *page->query;
    // The room has to be the first parameter. "roomId=12&x=1" gives room 12; "roomId=abc" is still
    // a link, only without a room.
    if (query.substr(0, kKey.size()) != kKey) return link;
    link.isLink = true;
    const std::string_view value = query.substr(kKey.size());
    link.roomId = positiveId(value.substr(0, value.find('&')));
    return link;
}

PageAction pageAction(std::string_view url, std::string_view currentPage, const Sites& sites) {
    using Kind = PageAction::Kind;
    // The first rule that matches wins, and an address that matches none loads. Payment results
    // must be asked for by a page within the pay service, room and recharge links by one with a
    // service site's origin; otherwise the answer is Ignore.
    const std::optional<std::string> result = payResultValue(url, sites.payRoot);
    const auto fromPayService = [&] {
        const auto page = parsed(currentPage);
        return page && within(*page, sites.payRoot);
    };
    if (result && *result == "succ") return {fromPayService() ? Kind::PaySucceeded : Kind::Ignore};
    const bool fromServiceSite = hasServiceSiteOrigin(currentPage, sites);
    if (const DevelopmentRoomLink room = developmentRoomLink(url, sites.developmentHost); room.isLink) {
        if (!fromServiceSite) return {Kind::Ignore};
        // A development link without a valid number still enters, with 0 as the room, unlike the
        // chat room link below, which is then ignored.
        return {Kind::EnterRoomOfTree, room.roomId.value_or(0)};
    }
    // Other result values fall through to the rules below and usually end in Load.
    if (result && (*result == "fail" || *result == "error")) return {fromPayService() ? Kind::PayFailed : Kind::Ignore};
    if (const ChatRoomLink room = chatRoomLink(url); room.isLink) {
        if (!fromServiceSite || !room.roomId) return {Kind::Ignore};
        return {Kind::EnterRoom, *room.roomId};
    }
    if (isRechargeCenterLink(url)) return {fromServiceSite ? Kind::OpenRecharge : Kind::Ignore};
    return {Kind::Load};
}

}  // namespace LMWebPageRules

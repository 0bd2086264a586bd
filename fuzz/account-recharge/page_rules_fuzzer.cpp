// Navigation decisions of the in-app pages: "<address>\n<page it comes from>". Room and
// recharge links count only from the service's sites, room ids are positive, result pages
// lie on the pay service's origin, and the language parameter goes only to the sites.
#include "account/purse/LMWebPageRules.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Aborts instead of returning a failure, so the fuzzer keeps the input that broke a rule.
void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace LMWebPageRules;
    // Each root has a port of its own, so no two of them share an origin and a rule that mixes
    // them up shows.
    static const Sites sites{.mainSite = "http://127.0.0.1:8001/main/",
                             .backpackSite = "http://127.0.0.1:8002/bag/",
                             .payRoot = "http://127.0.0.1:8003/pay/",
                             .developmentHost = "127.0.0.1:8004"};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\n');
    // Without a line feed split is npos: the whole input is the address and the page it comes from
    // is empty.
    const std::string_view url = input.substr(0, split);
    const std::string_view from = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const bool fromSite = hasServiceSiteOrigin(from, sites);
    const PageAction action = pageAction(url, from, sites);
    using Kind = PageAction::Kind;
    switch (action.kind) {
        case Kind::EnterRoom:
            check(fromSite && action.roomId > 0);
            // The scheme with its "://" is 16 characters long; a shorter address gives a shorter
            // substr, which fails the comparison.
            check(foundation::equalsCaseInsensitive(url.substr(0, 16), "enterChatRoom://"));
            break;
        case Kind::EnterRoomOfTree:
        case Kind::OpenRecharge: check(fromSite); break;
        case Kind::PaySucceeded:
        case Kind::PayFailed: {
            check(payResultValue(url, sites.payRoot).has_value());
            check(foundation::Url::sameOrigin(url, sites.payRoot));
            check(foundation::Url::sameOrigin(from, sites.payRoot));
            break;
        }
        case Kind::Load:
        case Kind::Ignore: break;
    }

    const ChatRoomLink room = chatRoomLink(url);
    // An id implies a link, but a link may come without an id.
    check(!room.roomId || (room.isLink && *room.roomId > 0));
    const DevelopmentRoomLink tree = developmentRoomLink(url, sites.developmentHost);
    check(!tree.roomId || (tree.isLink && *tree.roomId > 0));
    if (const auto id = positiveId(url)) check(*id > 0);

    const std::string rechargeRoot = "http://127.0.0.1:8005/recharge/";
    const RechargePageAction recharge = rechargePageAction(url, from, sites.payRoot, rechargeRoot);
    const bool resultPage = payResultValue(url, sites.payRoot).has_value();
    const bool wirePage = isWireSuccessPage(url, sites.payRoot);
    // On bools <= reads as "implies": it fails only for true <= false, an outcome reported for an
    // address that is no result page.
    check((recharge == RechargePageAction::Succeeded || recharge == RechargePageAction::Failed) <= resultPage);
    // Holds both ways: a result or wire page is never simply loaded, and any other address always
    // is.
    check((recharge == RechargePageAction::Load) == !(resultPage || wirePage));
    if (recharge == RechargePageAction::Succeeded || recharge == RechargePageAction::Failed ||
        recharge == RechargePageAction::OrderAgain)
        check(foundation::Url::sameOrigin(from, sites.payRoot) || foundation::Url::sameOrigin(from, rechargeRoot));
    if (recharge != RechargePageAction::Load) check(foundation::Url::sameOrigin(url, sites.payRoot));

    const bool onSite = isWithinServiceSite(url, sites);
    // One way only: an address may have a site's origin and still lie outside the site.
    if (onSite) check(hasServiceSiteOrigin(url, sites));
    const std::string start = startUrlWithLanguage(url, sites, std::string("zh-Hant"));
    if (onSite) {
        // The 11 added characters are the ten of "LANG=zh_tw" and one separator before them.
        check(start.size() == url.size() + 11 && start.find("LANG=zh_tw") != std::string::npos);
    } else {
        check(start == url);
    }
    return 0;
}

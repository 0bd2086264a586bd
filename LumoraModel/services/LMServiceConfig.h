// The service configuration: where the client finds the service's web roots, hosts and
// ports, and the salts, ids and keys it signs and reports with. One JSON file:
//
//   1. the file given to useFile() (tests),
//   2. else the file named by $LUMORA_SERVICES (scripts/demo writes one),
//   3. else the bundle's "lumoraServices.json" (the deployment's values; the checked-in one
//      holds placeholders on *.lumora.example).
//
// Keys (the only table of them; a new key is added here, with its accessor, never in a
// second file, and a role that has a key keeps it):
//
// | key                          | value                         | used for                                   |
// |------------------------------|-------------------------------|--------------------------------------------|
// | roots.statistics             | URL ending in "/"             | install and online-time reports            |
// | roots.passport               | URL ending in "/"             | registration, QR login, captcha and terms  |
// | roots.pay                    | URL ending in "/"             | the payment service                        |
// | roots.main                   | URL ending in "/"             | the service's main web site                |
// | roots.backpack               | URL ending in "/"             | the backpack web site                      |
// | roots.analytics              | URL ending in "/"             | analytics kit: start, events, online conf. |
// | roots.install                | URL ending in "/"             | the distribution store's install reporter  |
// | roots.pushRegistration       | URL ending in "/"             | push kit: device tokens and deliveries     |
// | roots.store                  | URL ending in "/"             | store kit: products and purchases          |
// | roots.gift                   | URL ending in "/"             | the rooms' gift catalogues                 |
// | hosts.webDomain              | host name                     | pages on the service's own web domain      |
// | hosts.development            | host name, ":port" optional   | the development host                       |
// | push.host, push.port         | host name; 1-65535 (5000)     | the push-message server                    |
// | testRoom.id                  | room id (800000)              | the room manager's fixed test login        |
// | testRoom.host, testRoom.port | host name; 1-65535 (6119)     | its chat-room server                       |
// | httpTimeout                  | seconds > 0 (10)              | no-progress limit of every web request     |
// | salts.promotion              | text (21 characters)          | signature "m" of the online-time report    |
// | values.promotionInstallNumber| 19 decimal digits             | last field of the install report           |
// | salts.payA                   | text (32 characters)          | signatures of the payment-service requests |
// | salts.payB                   | text (31 characters)          | signature of the card-payment order        |
//
// A root that is not an http(s) URL ending in "/" reads as "" (with a console line); a
// missing or unreadable file reads as empty, so every root is "" and the numbers take the
// defaults in brackets.
//
// Writing one for the simulated service: forSimulatedService() takes the address line that
// `python3 -m peers` prints, whose "web" entry lists a root per role ("roots"), and gives
// the bundle's values with every such root, the hosts and the push address replaced.
#pragma once

#include "platform/foundation/Json.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace LMServiceConfig {

// --- Which file ------------------------------------------------------------------------

// The file is read once, on first use. useFile() reads `file` from now on (nullopt: back
// to $LUMORA_SERVICES or the bundle), at once, also when the path is unchanged.
void useFile(std::optional<std::filesystem::path> file);
// The whole configuration as read (an empty object when there is none).
foundation::Json values();

// --- Keys ------------------------------------------------------------------------------

// "roots.<role>", or "" when missing or not a valid root.
std::string root(std::string_view role);
std::string statisticsRoot();
std::string passportRoot();
std::string payRoot();
std::string mainSite();
std::string backpackSite();
std::string analyticsRoot();
std::string installRoot();
std::string pushRegistrationRoot();
std::string storeRoot();
std::string giftRoot();

std::string webDomain();
std::string developmentHost();
std::string pushHost();
int pushPort();
int64_t testRoomId();
std::string testRoomHost();
int testRoomPort();

double httpTimeout();

std::string promotionSalt();
std::string promotionInstallNumber();
std::string paySaltA();
std::string paySaltB();

// --- Writing ---------------------------------------------------------------------------

// The bundle's configuration pointed at the simulated service described by its address
// line (see above).
foundation::Json forSimulatedService(const foundation::Json& addressLine);
// Writes `config` atomically; false (with a console line) when it could not.
bool write(const std::filesystem::path& file, const foundation::Json& config);

}  // namespace LMServiceConfig

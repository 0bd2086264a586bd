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
// | roots.pay                    | URL ending in "/"             | the pay service: purchase records,         |
// |                              |                               | phone-card recharge, the web recharge's    |
// |                              |                               | result pages                               |
// | roots.payment                | URL ending in "/"             | the payment service: pay state, purchase   |
// |                              |                               | checks, receipts, card-payment orders and  |
// |                              |                               | the card-payment plug-in                   |
// | roots.main                   | URL ending in "/"             | the service's main web site                |
// | roots.backpack               | URL ending in "/"             | the backpack web site                      |
// | roots.analytics              | URL ending in "/"             | analytics kit: start, events, online conf. |
// | roots.install                | URL ending in "/"             | the distribution store's install reporter  |
// | roots.pushRegistration       | URL ending in "/"             | push kit: device tokens and deliveries     |
// | roots.client                 | URL ending in "/"             | feedback, photo upload, push-token report, |
// |                              |                               | anchors' pay checks                        |
// | roots.login                  | URL ending in "/"             | password change                            |
// | roots.qqBridge               | URL ending in "/"             | QQ login bridge                            |
// | roots.outsideLogin           | URL ending in "/"             | outside-login kits' authorization pages    |
// | gateway.hosts                | up to 3 host names            | the account gateway, tried in turn         |
// | gateway.port                 | 1-65535 (4001)                | the account gateway's port                 |
// | roots.store                  | URL ending in "/"             | store kit: products and purchases          |
// | roots.tracking               | URL ending in "/"             | the analytics vendor's install ping        |
// | roots.share                  | URL ending in "/"             | share kit: shares to the social networks   |
// | roots.images                 | URL ending in "/"             | rooms' activity pictures (upload/...)      |
// | roots.gift                   | URL ending in "/"             | the rooms' gift catalogues                 |
// | hosts.webDomain              | host name                     | pages on the service's own web domain      |
// | hosts.development            | host name, ":port" optional   | the development host                       |
// | hosts.emotionImage           | host name, ":port" optional   | emotion pictures: http://<host>/kq/...     |
// | push.host, push.port         | host name; 1-65535 (5000)     | the push-message server                    |
// | testRoom.id                  | room id (800000)              | the room manager's fixed test login        |
// | testRoom.host, testRoom.port | host name; 1-65535 (6119)     | its chat-room server                       |
// | streamList.host,             | host name or dotted address;  | the stream player's stream descriptions    |
// |   streamList.port            |   1-65535 (80)                |                                            |
// | httpTimeout                  | seconds > 0 (10)              | no-progress limit of every web request     |
// | salts.promotion              | text (21 characters)          | signature "m" of the online-time report    |
// | values.promotionInstallNumber| 19 decimal digits             | last field of the install report           |
// | salts.recharge               | text (35 characters)          | "sign" of the web recharge order and of    |
// |                              |                               | the purchase-record pages                  |
// | salts.qqBridge               | text (32 hexadecimal digits)  | "sign" of the QQ login bridge              |
// | salts.outsideLogin           | text (32 hexadecimal digits)  | "chk" of the microblog, Facebook, Twitter  |
// |                              |                               | login bridges                              |
// | salts.chirpletPassword       | text (8 letters)              | "chk" of the microblog password login      |
// | salts.upload                 | text (8 lower-case letters)   | "code" of the photo upload                 |
// | salts.passwordChange         | text (32 hexadecimal digits)  | "m" of the password change                 |
// | values.qqAppId               | text                          | QQ application id (client and bridge)      |
// | keys.chirpletAppKey,         | texts                         | the microblog login client                 |
// |   keys.chirpletAppSecret,    |                               |                                            |
// |   values.chirpletRedirect    |                               |                                            |
// | keys.twitterConsumerKey,     | texts                         | the Twitter login client                   |
// |   keys.twitterConsumerSecret |                               |                                            |
// | salts.payA                   | text (32 characters)          | signatures of the payment-service requests |
// | salts.payB                   | text (31 characters)          | signature of the card-payment order        |
// | roots.roomList               | URL ending in "/"             | room list, address and search lookups      |
// | roots.mediaAddress           | URL ending in "/"             | a room's media-server addresses            |
// | roots.roomInfo               | URL ending in "/"             | a room's microphone configuration          |
// | roots.carrier                | URL ending in "/"             | the carrier of the device's network        |
// | roots.anchor                 | URL ending in "/"             | anchor classes, pages, search, bookmarks   |
// | roots.popularAnchor          | URL ending in "/"             | popular anchors                            |
// | roots.update                 | URL ending in "/"             | the newest application version             |
// | roots.staticFiles            | URL ending in "/"             | activities, recommended apps and rooms     |
// | roots.wordFile               | URL ending in "/"             | the current word-list file                 |
// | roots.recharge               | URL ending in "/"             | the web recharge order page                |
// | roots.space                  | URL ending in "/"             | personal spaces of the show wall           |
// | roots.portal                 | URL ending in "/"             | ranking and start-image descriptions       |
// | roots.roomWeb                | URL ending in "/"             | egg game and top lists                     |
// | roots.rose                   | URL ending in "/"             | rose figures, giving and bidding           |
// | salts.egg                    | text (29 characters)          | signature "md" of the egg requests         |
// | values.wechatAppId           | "wx" + 16 hexadecimal digits  | the WeChat kit's application id            |
// | camera.device                | path of a V4L2 capture device | the barcode reader's camera (QR login)     |
// | camera.pictures              | list of PNG file paths        | the reader's frames when no device is named|
// | roots.dictation              | URL ending in "/"             | speech kit: the dictation service          |
// | values.dictationAppId        | 8 lower-case hexadecimal      | application id given to the dictation kit  |
// | pictures.avatarHost          | "http(s)://host[:port]"       | numbered avatars: <host>/kq/client/3.0/    |
// |                              |                               | face/80/<n>.png                            |
// | pictures.uploadHost          | "http(s)://host[:port]"       | uploaded photos: <host>/upload/uploadimg/..|
// | pictures.activityBase        | URL ending in                 | rooms' activity pictures:                  |
// |                              |   "/upload/activities/"       |   <base><room id>.jpg                      |
// | pictures.roomOldHost,        | host names (":port" optional) | room pictures of the room lists that name  |
// |   pictures.roomHost          |                               | the old host are moved to the current one  |
// | pictures.themeIconBase       | URL ending in "/"             | theme icons: <base>mobile<icon>.png        |
// | pictures.giftFolder          | URL ending in "/"             | gift pictures: <folder><id>_a_t.png        |
// | pictures.chatFaceFolder      | URL ending in "/"             | flowers and cheers: <folder><n>.gif        |
//
// A root or picture folder that is not an http(s) URL ending in "/", or a picture host that
// is not an http(s) URL without a path, reads as "" (with a console line); a missing or
// unreadable file (or one that is not a regular file, never opened) reads as empty, with a
// console line whatever the log level, so every root is "" and the numbers take the defaults
// in brackets.
//
// Writing one for the simulated service: forSimulatedService() takes the address line that
// `python3 -m peers` prints, whose "web" entry lists a root per role ("roots"), and gives
// the bundle's values with every such root, the hosts, the push address and the gateway
// addresses replaced, and the picture addresses it names ("pictures") taken. (Its role "kq", the emotion pictures' folder, is copied as roots.kq,
// which nothing reads: the client reaches it through hosts.emotionImage; likewise its role
// "development", an origin of its own with pages at its root, becomes hosts.development.)
#pragma once

#include "platform/foundation/Json.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
std::string paymentRoot();
std::string mainSite();
std::string backpackSite();
std::string analyticsRoot();
std::string installRoot();
std::string pushRegistrationRoot();
std::string clientRoot();
std::string loginRoot();
std::string qqBridgeRoot();
std::string outsideLoginRoot();
std::string storeRoot();
std::string trackingRoot();
std::string shareRoot();
std::string imagesRoot();
std::string giftRoot();

std::string webDomain();
std::string developmentHost();
std::string emotionImageHost();
std::string pushHost();
int pushPort();
int64_t testRoomId();
std::string testRoomHost();
int testRoomPort();
std::string streamListHost();
int streamListPort();

double httpTimeout();

// The configured gateway hosts ("" for a missing one) and port.
std::array<std::string, 3> gatewayHosts();
int gatewayPort();

std::string promotionSalt();
std::string promotionInstallNumber();
std::string rechargeSalt();
std::string qqBridgeSalt();
std::string outsideLoginSalt();
std::string chirpletPasswordSalt();
std::string uploadSalt();
std::string passwordChangeSalt();
std::string qqAppId();
std::string chirpletAppKey();
std::string chirpletAppSecret();
std::string chirpletRedirect();
std::string twitterConsumerKey();
std::string twitterConsumerSecret();
std::string paySaltA();
std::string paySaltB();

std::string roomListRoot();
std::string mediaAddressRoot();
std::string roomInfoRoot();
std::string carrierRoot();
std::string anchorRoot();
std::string popularAnchorRoot();
std::string updateRoot();
std::string staticFilesRoot();
std::string wordFileRoot();
std::string rechargeRoot();
std::string spaceRoot();
std::string portalRoot();
std::string roomWebRoot();
std::string roseRoot();
std::string eggSalt();
std::string wechatAppId();
// The camera of the barcode reader ("" when none), and the pictures it reads in turn when
// there is no device (paths as written; none when missing).
std::string cameraDevice();
std::vector<std::filesystem::path> cameraPictures();
std::string dictationRoot();
std::string dictationAppId();

// Picture addresses.
std::string avatarImageHost();
std::string uploadImageHost();
std::string activityPictureBase();
std::string roomPictureOldHost();
std::string roomPictureHost();
std::string themeIconBase();
std::string giftImageFolder();
std::string chatFaceImageFolder();

// --- Writing ---------------------------------------------------------------------------

// The bundle's configuration pointed at the simulated service described by its address
// line (see above).
foundation::Json forSimulatedService(const foundation::Json& addressLine);
// Writes `config` atomically; false (with a console line) when it could not.
bool write(const std::filesystem::path& file, const foundation::Json& config);

}  // namespace LMServiceConfig

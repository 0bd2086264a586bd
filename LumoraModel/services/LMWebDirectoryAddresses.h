// Addresses of the web manager's directory services: each a root of the service
// configuration followed by its path. The reply routing tells requests apart by these
// texts, so sending and routing use the same functions.
#pragma once

#include "LumoraModel/services/LMHttpRequest.h"
#include "LumoraModel/model/LMServiceConfig.h"

#include <string>
#include <string_view>

namespace lm_web_directory {

// Room-list service: "<root>fcgi-bin/get_listinfo.fcgi?p_id=12&ver=0.0.0.0" + a selector.
inline std::string roomListPrefix() { return LMServiceConfig::roomListRoot() + "fcgi-bin/get_listinfo.fcgi?p_id="; }
inline std::string roomListBase() { return roomListPrefix() + "12&ver=0.0.0.0"; }
inline std::string mediaAddressPrefix() {
    return LMServiceConfig::mediaAddressRoot() + "fcgi_bin/get_multavs_crs_info.fcgi?id=";
}
inline std::string roomInfoPrefix() { return LMServiceConfig::roomInfoRoot() + "fcgi_bin/get_hall_info.fcgi?id"; }
inline std::string carrierUrl() { return LMServiceConfig::carrierRoot() + "cgi-bin/query_isp.fcgi"; }
inline std::string anchorPrefix() { return LMServiceConfig::anchorRoot() + "fcgi_bin/"; }
inline std::string popularAnchorPrefix() {
    return LMServiceConfig::popularAnchorRoot() + "fcgi_bin/get_hot_anchors.fcgi?product=";
}
inline std::string updatePrefix() { return LMServiceConfig::updateRoot() + "cgi-bin/get_update_info.fcgi?"; }
inline std::string recommendedAppsUrl() { return LMServiceConfig::staticFilesRoot() + "xml/iphone_recommend_app.xml"; }
inline std::string activitiesUrl() { return LMServiceConfig::staticFilesRoot() + "xml/client_event_12.json"; }
inline std::string recommendedRoomsUrl() { return LMServiceConfig::staticFilesRoot() + "xml/recommend_hall_12.json"; }
inline std::string wordFileUrl() { return LMServiceConfig::wordFileRoot() + "kq_interface/down_policy/Word_410.kqw"; }
inline std::string rechargeUrl() { return LMServiceConfig::rechargeRoot() + "apppay.php"; }

inline bool contains(const std::string& text, const std::string& part) {
    return !part.empty() && text.find(part) != std::string::npos;
}

// The value of the first form field `key` a request was sent with; "" when it has none.
inline std::string formValue(const LMHttpRequest& request, std::string_view key) {
    if (!request.fields()) return {};
    for (const auto& [name, value] : *request.fields()) {
        if (name == key) return value;
    }
    return {};
}

}  // namespace lm_web_directory

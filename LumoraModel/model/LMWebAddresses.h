// Web addresses of the service that the directory items build picture URLs from. They are
// settings (the "webAddresses" object of the settings list `lumoraSetting`); a missing
// value reads as "".
#pragma once

#include <string>

namespace LMWebAddresses {

// Rooms' activity pictures: "<base><room id>.jpg"; ends with "/upload/activities/".
std::string activityPictureBase();
// Room pictures of directory replies still naming the old picture host are moved to the
// current one.
std::string roomPictureOldHost();
std::string roomPictureHost();
// Theme icons: "<base>mobile<icon>.png".
std::string themeIconBase();

}  // namespace LMWebAddresses

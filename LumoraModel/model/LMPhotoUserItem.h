// A member of the photo show wall with the personal-space data. The show-wall service sends
// numbers as texts and the item keeps them so. A plain value; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LMPhotoItem;

class LMPhotoUserItem {
public:
    // initdata: texts "", flags NO, an empty photo list.
    LMPhotoUserItem() { photoArray.reserve(10); }
    // initWithWithSpaceID:spaceNick:spaceAcatar:isSpace:
    LMPhotoUserItem(std::string spaceID, std::string spaceNick, std::string spaceAcatar, bool isSpace);

    std::string space_uid;
    std::string space_nick;
    std::string space_acatar;  // avatar address
    bool isspace = false;      // the member has a personal space
    std::string rose_amount;
    std::vector<std::shared_ptr<LMPhotoItem>> photoArray;
    std::string space_rid;  // the member's room
    std::string space_signature;
    int32_t space_user_type = 0;
    std::string space_pnum;  // number of photos
    std::string space_fans;  // number of followers
    bool isfollow = false;
    bool isPraised = false;
};

// One photo of the show wall: the user who uploaded it with the photo's identifiers and
// counts. The show-wall manager fills it from its replies; the screens read it.
#pragma once

#include "LumoraModel/model/LMUserItem.h"

#include <string>

class LMPhotoItem : public LMUserItem {
public:
    std::string photo_id;
    std::string album_id;
    std::string photo_path;  // image path or URL
    std::string photo_time;  // upload time
    bool ispraised = false;  // the current user has praised it
};

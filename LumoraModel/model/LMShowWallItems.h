// Personal-space values of the show wall: a message or comment and a dynamic. The
// show-wall manager fills them from its JSON replies; the screens read them and update the
// counts after the user comments or praises. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LMPhotoItem;

class LMPhotoMessagesItem {
public:
    std::string message_id;
    std::string space_user_id;    // owner of the personal space
    std::string space_user_nick;
    std::string space_user_avatar;
    std::string user_id;          // the writer
    std::string user_nick;
    std::string user_avatar;
    // The user replied to; a reply_uid whose integer value is 0 (also "") is no reply.
    std::string reply_uid;
    std::string reply_uid_nick;
    std::string reply_user_avatar;
    std::string message;
    std::string message_type;  // board messages only
    std::string publish_dt;
};

class LMPhtotDynamicsItem {
public:
    static constexpr int32_t kPhotoDynamic = 2;

    LMPhtotDynamicsItem() { dinamic_content.reserve(10); }

    int32_t dinamic_type = 0;
    std::string dinamic_id;
    // For a photo dynamic its photos (the screens show at most 9).
    std::vector<std::shared_ptr<LMPhotoItem>> dinamic_content;
    // For a text dynamic its text.
    std::string dinamic_text;
    std::string dinamic_time;
    std::string dinamic_cnum;  // comment count
    std::string dinamic_pnum;  // praise count
    bool ispraised = false;
};

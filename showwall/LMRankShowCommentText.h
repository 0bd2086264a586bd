// Texts of the show wall's comment and message rows: which fields a row shows, the row's
// text line, a diary entry's line breaks, and the image names of face markup. Main thread.
#pragma once

#include <string>
#include <string_view>

class LMPhotoMessagesItem;

// The screen a row is shown on: the photo or diary detail, or a space's message board.
enum class LMRankShowRowScreen { Detail, Board };

// What a row shows: a reply row (reply_uid's integer value not 0) names the replier and
// addresses the comment's writer; any other row names the writer and addresses the owner.
struct LMRankShowRow {
    bool isReply = false;
    std::string name;
    std::string avatar;
    std::string text;  // the markup given to updateWithMessageItem1
};

LMRankShowRow LMRankShowRowFor(const LMPhotoMessagesItem& item, LMRankShowRowScreen screen);

// The 64-bit id of a comment's author: reply_uid when its value is not 0, else user_id.
long long LMRankShowAuthorId(const LMPhotoMessagesItem& item);

// A diary entry's text: every backslash followed by "n" becomes a line break, then every
// run of line breaks becomes one.
std::string LMRankShowDiaryText(std::string_view content);

// The last path component of a path or URL (trailing slashes ignored; "/" for slashes only).
std::string LMRankShowLastPathComponent(std::string_view path);

// Row height for a text line of content height c: c + 40, plus 5 above 60, else 60.
double LMRankShowRowHeight(double contentHeight);

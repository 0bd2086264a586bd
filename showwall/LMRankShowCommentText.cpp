/*
 * Turns comment records and raw strings into what the rows display, without keeping any state. The
 * row's names and the author id both hinge on whether reply_uid has a non-zero value, so the two
 * tests must stay alike.
 */
#include "showwall/LMRankShowCommentText.h"

#include "LumoraModel/model/LMShowWallItems.h"
#include "screenbase/LMLocalized.h"
#include "platform/foundation/Text.h"

LMRankShowRow LMRankShowRowFor(const LMPhotoMessagesItem& item, LMRankShowRowScreen screen) {
    LMRankShowRow row;
    row.isReply = foundation::longLongValue(item.reply_uid) != 0;
    row.name = row.isReply ? item.reply_uid_nick : item.user_nick;
    row.avatar = row.isReply ? item.reply_user_avatar : item.user_avatar;
    const std::string& addressee = row.isReply ? item.user_nick : item.space_user_nick;
    if (screen == LMRankShowRowScreen::Detail) {
        // Addressee "A" and message "hi" give "对(A)说:hi". Tags inside the message pass through
        // unchanged.
        row.text = "对(" + addressee + ")说:" + item.message;
    } else {
        row.text = LMLocalizedString("FLOWER_MESSAGE1", "对") + "(" + addressee + ")" +
                   LMLocalizedString("FLOWER_MESSAGE2", "说") + ":" + item.message;
    }
    return row;
}

long long LMRankShowAuthorId(const LMPhotoMessagesItem& item) {
    const long long replier = foundation::longLongValue(item.reply_uid);
    return replier != 0 ? replier : foundation::longLongValue(item.user_id);
}

std::string LMRankShowDiaryText(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    bool lastWasBreak = false;
    for (size_t i = 0; i < content.size(); ++i) {
        bool isBreak = content[i] == '\n';
        // Skips both characters of the pair. A backslash at the very end, or before another
        // letter, is copied as it is.
        if (content[i] == '\\' && i + 1 < content.size() && content[i + 1] == 'n') {
            isBreak = true;
            ++i;
        }
        if (isBreak) {
            // Only the first break of a run is written, whichever form the others have.
            if (!lastWasBreak) out.push_back('\n');
            lastWasBreak = true;
        } else {
            out.push_back(content[i]);
            lastWasBreak = false;
        }
    }
    return out;
}

std::string LMRankShowLastPathComponent(std::string_view path) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return path.empty() ? std::string() : std::string("/");
    // end is above 0 here, so end - 1 is valid. For "a/b/" end is 3, the slash is found at 1 and
    // "b" is returned.
    const size_t slash = path.rfind('/', end - 1);
    const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(path.substr(start, end - start));
}

double LMRankShowRowHeight(double contentHeight) {
    // The height jumps at the limit: content of 20 gives 60, content of 21 gives 66.
    const double h = contentHeight + 40;
    return h > 60 ? h + 5 : 60;
}

// A comment or board message from the space service through its row: the row rule, the
// markup split into the text line with its face images (last path components), the diary
// entry's line breaks, and the cell's measuring. Image locations are placeholders of the
// text, the diary text keeps no run of breaks, the height is finite and the separator
// follows it.
//
// Input: one byte choosing reply/plain and the screen, then the server's text.
#include "LumoraModel/model/LMShowWallItems.h"
#include "richtext/YXAttribution.h"
#include "richtext/YXTextStyleLabel.h"
#include "platform/foundation/Text.h"
#include "showwall/LMRankShowCommentText.h"
#include "showwall/LMRankShowCommentsCell.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    const uint8_t settings = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string diary = LMRankShowDiaryText(text);
    if (diary.find("\n\n") != std::string::npos || diary.find("\\n") != std::string::npos) std::abort();
    if (diary.size() > text.size()) std::abort();

    LMPhotoMessagesItem item;
    item.reply_uid = (settings & 1) ? "900003" : "0";
    item.user_nick = "a";
    item.reply_uid_nick = "b";
    item.space_user_nick = "c";
    item.message = text;
    const auto screen = (settings & 2) ? LMRankShowRowScreen::Board : LMRankShowRowScreen::Detail;
    const LMRankShowRow row = LMRankShowRowFor(item, screen);

    static LMRankShowCommentsCell comment(ui::TableViewCellStyle::Default, "ImageViewCell0");
    static LMRankShowRaviewCell board(ui::TableViewCellStyle::Default, "ImageViewCell0");
    LMRankShowCommentsCell& cell = screen == LMRankShowRowScreen::Board ? board : comment;
    const double c = cell.updateWithMessageItem1(row.text);
    if (!std::isfinite(c) || c < 0) std::abort();
    if (!std::isfinite(LMRankShowRowHeight(c)) || LMRankShowRowHeight(c) < 60) std::abort();
    const double line = cell.theImageViewLine()->frame().y();
    if (line != 59 && line < c + 39) std::abort();

    if (screen == LMRankShowRowScreen::Detail && cell.styleLabel()->attributionList()) {
        const std::u16string units = foundation::toUtf16(cell.styleLabel()->text().value_or(""));
        for (const auto& attribution : *cell.styleLabel()->attributionList()) {
            auto* image = dynamic_cast<YXAttributionImage*>(attribution.get());
            if (image == nullptr) continue;
            const uint32_t at = image->range().location;
            if (at >= units.size() || units[at] != 0x0002) std::abort();
            if (image->imagePath().value_or("").find('/') != std::string::npos &&
                image->imagePath().value_or("") != "/")
                std::abort();
        }
    }
    return 0;
}

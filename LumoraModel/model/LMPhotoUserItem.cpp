/*
 * Delegates to the default constructor first, so the photo list is reserved before the four space
 * fields are filled.
 */
#include "LumoraModel/model/LMPhotoUserItem.h"

LMPhotoUserItem::LMPhotoUserItem(std::string spaceID, std::string spaceNick, std::string spaceAcatar, bool isSpace)
    : LMPhotoUserItem() {
    space_uid = std::move(spaceID);
    space_nick = std::move(spaceNick);
    space_acatar = std::move(spaceAcatar);
    isspace = isSpace;
}

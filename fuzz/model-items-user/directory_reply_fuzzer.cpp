// Directory and login-bridge replies and image URLs: XML replies read by the application
// list and bridge parsers and turned into rooms and themes, JSON objects into rooms and
// applications, and any URL into a stored file name that stays inside its folder.
#include "LumoraModel/model/LMDownImageOperation.h"
#include "LumoraModel/model/LMParseChirpletAmountItem.h"
#include "LumoraModel/model/LMRecommentAppItem.h"
#include "LumoraModel/model/LMRecommentAppListParseItem.h"
#include "LumoraModel/model/LMRoomItem.h"
#include "LumoraModel/model/LMRoomThemeItem.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Xml.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A name has 32 characters, alone or with up to 65 more, so 97 at most. The length check comes
// first, so front() has a character to read. With no slash and no leading dot, the name can't be
// ".." or lead into another folder; a NUL would cut it short in a C file call.
void checkFileName(std::string_view url) {
    const std::string name = LMDownImageOperation::localFileNameForUrl(url);
    if (name.size() < 32 || name.size() > 32 + 1 + 64) __builtin_trap();
    if (name.front() == '.' || name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
        __builtin_trap();
}

void readXml(const std::string& text) {
    LMRecommentAppListParseItem apps(text);
    apps.parse();
    // The list may be absent after a parse, but a list that exists holds no null entries.
    if (apps.appList)
        for (const auto& app : *apps.appList)
            if (!app) __builtin_trap();
    LMParseChirpletAmountItem bridge(text);
    bridge.parse();

    auto document = foundation::XmlDocument::parse(text);
    if (!document) return;
    // Selects every element in document order, so the root comes first and is the one the theme is
    // built from.
    auto found = document->query("//*");
    if (!found) return;
    std::vector<foundation::XmlNode> elements = *found;
    // Bounds the work for one input; the elements kept are the earliest in the document.
    if (elements.size() > 64) elements.erase(elements.begin() + 64, elements.end());
    LMRoomThemeItem theme(elements.front());
    for (const auto& element : elements) {
        LMRoomItem recommended(element);
        LMRoomItem listed(element, &element);
        (void)recommended.description();
        (void)listed.roomcurUserNumAndMaxNumUser();
    }
    // Half as many pictures as rooms, rounded down: five elements give two pictures, a single one
    // gives none. The theme thus meets lists of unequal length.
    std::vector<foundation::XmlNode> pictures(elements.begin(), elements.begin() + elements.size() / 2);
    theme.setRoomListArrayPic(pictures);
    theme.setRoomListArray(elements);
    theme.setRoomAnyamicInfoArray(elements);
    theme.sortRoomList();
    (void)theme.lockFirstIndex();
    theme.updateOnlinePeopleNum();
}

void readJson(const std::string& text) {
    auto parsed = foundation::json::parse(text);
    if (!parsed) return;
    std::vector<foundation::Json> objects;
    if (parsed->is_array()) {
        // Entries are taken whatever their kind, so rooms and applications are also built from
        // numbers, strings and nulls.
        for (const auto& entry : *parsed)
            if (objects.size() < 64) objects.push_back(entry);
    } else {
        objects.push_back(*parsed);
    }
    for (const auto& object : objects) {
        LMRoomItem room(object);
        // The room is updated from the same value it was built from.
        room.setValuesWithAnyamicDic(object);
        LMRecommentAppItem app(object);
        (void)app.description();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    static bool ready = [] {
        foundation::setLogSink([](std::string_view) {});
        foundation::paths::setHomeOverride(std::filesystem::temp_directory_path() / "lumora-directory-fuzz");
        foundation::RunLoop::main().bindToCurrentThread();
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    // The whole input serves as the URL, so slashes, dots and NULs reach the naming code
    // unfiltered.
    checkFileName(text);
    readXml(text);
    readJson(text);
    // The theme was a local of readXml and is gone by now, so a notice run here can't rely on it.
    // Running them now also keeps them from piling up over inputs.
    foundation::RunLoop::main().runUntilIdle();  // the screen notices the theme posted
    return 0;
}

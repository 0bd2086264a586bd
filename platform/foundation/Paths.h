// The application home and the bundle resources.
//
// Home: $LUMORA_HOME, else ~/.local/share/lumora, with the sub-folders
//   Documents/  Library/  Library/Caches/  Library/Preferences/  tmp/
// each created when first asked for. Documents (the account files) and Preferences (the
// defaults and their secrets) are the owner's only (mode 0700, tightened when found
// looser); what is written there is 0600.
// Resources: $LUMORA_RESOURCES, else the first "resources" folder found walking up from
// the executable's folder, else the source tree's resources/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace foundation::paths {

std::filesystem::path home();
std::filesystem::path documents();
std::filesystem::path library();
std::filesystem::path caches();
std::filesystem::path preferences();
std::filesystem::path temporary();
// The device's photo album (pictures the application saves; the image picker's library);
// not created here.
std::filesystem::path photoAlbum();

// Tests give every test its own home and resource folder; nullopt returns to the
// environment's choice.
void setHomeOverride(std::optional<std::filesystem::path> home);
void setResourcesOverride(std::optional<std::filesystem::path> folder);

// A count that every change of either override moves on.
uint64_t overrideGeneration();

std::filesystem::path resources();
// The bundle file "<name>.<type>" ("<name>" when type is empty), or nullopt when it does
// not exist. Names holding a '/' are refused.
std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type);

}  // namespace foundation::paths

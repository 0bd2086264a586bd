// Where the application's bundle files (images, fonts) are read from.
#pragma once

#include <string>

namespace ui {

// The bundle folder: LUMORA_RESOURCE_DIR when set, else the repository's resources/ folder
// (LUMORA_SOURCE_DIR/resources, or the one the build was made from).
std::string resourceDirectory();
void setResourceDirectory(const std::string& path);
// Full path of a bundle file, looked up in the bundle folder and its images/ folder;
// "" when there is none. Names with a path separator or ".." are refused.
std::string resourcePath(const std::string& fileName);

}  // namespace ui

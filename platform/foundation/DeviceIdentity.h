// The device identifier sent to the services: a random UUID ("8-4-4-4-12", upper-case
// hex) made on first use and kept in <home>/Library/device-id, readable by the owner
// only. Stable across restarts; a damaged file is set aside and a new identifier made.
#pragma once

#include <string>
#include <string_view>

namespace foundation {

std::string deviceIdentifier();
bool isUuidText(std::string_view text);

}  // namespace foundation

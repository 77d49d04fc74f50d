// Integer settings written to the INI settings file.
#pragma once

#include <string_view>

// Writes value in decimal under section and key of the INI file at path.
// Returns false when the file cannot be written.
bool WriteProfileInt(std::string_view section, std::string_view key, long value, std::string_view path);

// Routine Z: zips a file for sending, or unzips, extracts the first entry of,
// or lists a received archive, through the zip wrapper.
#pragma once

#include <string>
#include <string_view>

struct RunState;

// The archive's full name: an absolute path as it stands, any other name
// inside current_directory; ".zip" appended when none of the name's last four
// characters is ".".
std::string ResolveArchiveName(std::string_view name, std::string_view current_directory);

// Runs routine Z on the parsed call. Returns 0, 1 (nothing done or found),
// 2 (a file or the zip operation failed) or 3 (invalid arguments).
int RunZip(RunState& state);

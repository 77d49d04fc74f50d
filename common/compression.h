// The two-operation compression interface of the send and receive paths:
// a file into a single-entry zip archive, and such an archive back into a
// file. Both return 0 on success and a nonzero code otherwise (the zip
// wrapper's detailed results, common/zip_results.h); neither leaves a partial
// file under the output's name.
#pragma once

#include <string_view>

// Writes archive anew holding source, named after the source's file name.
int CompressFile(std::string_view source, std::string_view archive);

// Writes target with the expanded bytes of the archive's entry number entry
// (callers pass 0, the first entry).
int ExpandFile(std::string_view archive, int entry, std::string_view target);

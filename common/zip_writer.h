// Building and changing zip archives: the files of a directory that a
// pattern list selects are added (or, on request, the entries it selects are
// deleted). Archives grow to zip64 by themselves beyond 4 GiB or 65535
// entries. The archive on disk is replaced only once the new one is
// complete; a failure leaves it as it was.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/zip_callbacks.h"

struct ZipOptions {
  int level = 6;                   // 0 stores, 1 to 9 deflate
  bool keep_directories = false;   // names keep their directory parts
  bool directory_entries = false;  // the directories of stored names get entries
  bool recurse = false;            // patterns are matched in every subdirectory
  bool move = false;               // source files are deleted once the archive is written
  bool update = false;             // only files newer than their entries (or new ones)
  bool quiet = true;               // no notes, only error messages
  bool check_structure = false;    // an existing archive must be consistent
  bool delete_entries = false;     // delete the entries the patterns select
};

// Adds to archive (created when missing) the regular files that patterns
// select under root ("" is the current directory), or deletes entries.
// A pattern's last part is matched against file names (see MatchZipName),
// the part before it names a directory relative to root. The archive itself
// is never added. Returns a detailed result (common/zip_results.h):
// kZipOk, kZipNothingToDo, or a failure of the archive code.
int ZipFiles(std::string_view archive, std::string_view root, std::span<const std::string> patterns,
             const ZipOptions& options, const ZipCallbacks& callbacks);

// Writes archive anew with one entry: source stored as entry_name.
int ZipSingleFile(std::string_view archive, std::string_view source, std::string_view entry_name, int level);

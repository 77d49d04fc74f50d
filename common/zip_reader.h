// Extracting, testing and listing zip archives (zip64 included). Every file
// is written under a temporary name and renamed once complete, and no entry
// name ("..", "/", "\") ever leads outside the target directory.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/zip_callbacks.h"
#include "common/zip_patterns.h"

// Which messages of the archive code are printed.
inline constexpr int kUnzipShowAll = 0;  // notes, warnings and errors
inline constexpr int kUnzipShowWarnings = 1;     // warnings and errors
inline constexpr int kUnzipShowErrors = 2;

struct UnzipOptions {
  bool list = false;                  // listing lines instead of extracting
  bool test = false;                  // read and check every entry, write nothing
  bool recreate_directories = false;  // without it every file goes straight into the target
  bool newer_only = false;            // skip an entry not newer than the existing file
  bool ask_replace = false;           // ask before overwriting an existing file
  int quiet = kUnzipShowErrors;
  std::string_view only_name;  // not empty: the one entry of exactly this name
};

// Extracts into directory (created when missing; "" is the current
// directory), tests or lists the entries that selection (or only_name)
// selects. An entry that fails does not stop the others. Returns a detailed
// result (common/zip_results.h): kZipOk, kZipNothingFound, or the first
// failure.
int UnzipFiles(std::string_view archive, std::string_view directory, const UnzipSelection& selection,
               const UnzipOptions& options, const UnzipCallbacks& callbacks);

// Expands the entry at index of archive into the file target.
int ExpandEntry(std::string_view archive, std::uint64_t index, std::string_view target);

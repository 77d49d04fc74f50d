// The zip and unzip operations behind CMyZip: one flag word becomes the
// option record of the archive code, the callback tables send what the
// archive code reports to the operator's view (common/zip_report.h), and the
// archive path and file specification are checked before anything runs.
#pragma once

#include <string>
#include <string_view>

#include "common/zip_callbacks.h"
#include "common/zip_reader.h"
#include "common/zip_report.h"
#include "common/zip_writer.h"

// Zip flags.
inline constexpr unsigned kZipNewArchive = 0x01;      // delete an existing archive while nothing was counted yet
inline constexpr unsigned kZipKeepPaths = 0x02;       // directory parts and directory entries; no root from the pattern
inline constexpr unsigned kZipLevel9 = 0x04;
inline constexpr unsigned kZipStore = 0x08;           // wins over kZipLevel9; neither: level 6
inline constexpr unsigned kZipRecurse = 0x10;         // patterns matched in every subdirectory
inline constexpr unsigned kZipMove = 0x20;            // delete each source once the archive is written
inline constexpr unsigned kZipUpdate = 0x40;          // only files newer than their entries
inline constexpr unsigned kZipVerbose = 0x80;         // the archive code's messages are printed
inline constexpr unsigned kZipCheckStructure = 0x100;
inline constexpr unsigned kZipDeleteEntries = 0x200;

// Unzip flags.
inline constexpr unsigned kUnzipList = 0x01;
inline constexpr unsigned kUnzipRecreateDirectories = 0x02;
inline constexpr unsigned kUnzipTest = 0x08;
inline constexpr unsigned kUnzipFirstEntry = 0x10;    // only the entry named by the first local header
inline constexpr unsigned kUnzipNewerOnly = 0x40;
inline constexpr unsigned kUnzipVerbose = 0x80;       // warnings too, and the messages are printed
inline constexpr unsigned kUnzipAllMessages = 0x100;  // notes too, when no entry lines are printed
inline constexpr unsigned kUnzipAskReplace = 0x200;   // without it existing files are overwritten

class CInfoZip {
 public:
  explicit CInfoZip(ZipReportState& report) : report_(report) {}

  // Fill the callback tables.
  void InitZip();
  void InitUnzip();

  // Both return the detailed result (common/zip_results.h). An absent
  // directory or specification is passed empty.
  int Zip(std::string_view archive, std::string_view directory, std::string_view specification, unsigned flags);
  int Unzip(std::string_view archive, std::string_view directory, std::string_view specification, unsigned flags);

 private:
  void SetLibraryMessages(bool on);

  ZipReportState& report_;
  ZipCallbacks zip_callbacks_;
  UnzipCallbacks unzip_callbacks_;
  ZipOptions zip_options_;
  UnzipOptions unzip_options_;
  std::string first_entry_;  // the name unzip_options_ may point at
};

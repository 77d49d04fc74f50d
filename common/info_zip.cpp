// Flag words, specifications and callback tables of the zip and unzip
// operations.
#include "common/info_zip.h"

#include <unistd.h>

#include <array>

#include "common/zip_entry_info.h"
#include "common/zip_patterns.h"
#include "common/zip_results.h"

namespace {

constexpr std::string_view kEverything = "*.*";

constexpr int ZipLevel(unsigned flags) {
  if (flags & kZipStore) return 0;
  return (flags & kZipLevel9) ? 9 : 6;
}

}  // namespace

void CInfoZip::InitZip() {
  // The lambdas capture this, so the tables stay usable only while this object stays at its
  // address; they reach the shared report through report_.
  zip_callbacks_.print = [this](std::string_view text) { ReportZipMessage(report_, text); };
  zip_callbacks_.service = [this](std::string_view name, std::uint64_t size) { ReportZipEntry(report_, name, size); };
}

void CInfoZip::InitUnzip() {
  unzip_callbacks_.print = [this](std::string_view text) { ReportZipMessage(report_, text); };
  unzip_callbacks_.replace = [this](std::string_view path) { return AskZipReplace(report_, path); };
  unzip_callbacks_.listing = [this](const ZipListingLine& line) { ReportZipListing(report_, line); };
  unzip_callbacks_.service = [this](std::string_view name, std::uint64_t size) {
    ReportZipEntry(report_, name, size);
  };
}

// The bit lives in the shared report and persists between calls, so each Zip and Unzip sets it to
// match its own verbose flag.
void CInfoZip::SetLibraryMessages(bool on) {
  if (on)
    report_.print_mode |= kZipLibraryMessages;
  else
    report_.print_mode &= ~kZipLibraryMessages;
}

int CInfoZip::Zip(std::string_view archive, std::string_view directory, std::string_view specification,
                  unsigned flags) {
  if (specification.empty()) specification = kEverything;
  ZipSelection selection;
  // With no directory and no kZipKeepPaths, the parser may take a root directory from the pattern,
  // and that root is used below.
  bool take_root = directory.empty() && !(flags & kZipKeepPaths);
  if (archive.empty() || ParseZipSpecification(specification, take_root, selection) != 0) return kZipBadArguments;
  // entry_count belongs to the shared report, so an old archive is removed only while no operation
  // has counted anything yet.
  if ((flags & kZipNewArchive) && report_.entry_count == 0) ::unlink(std::string(archive).c_str());
  // Keeping paths or recursing both store directory parts and write directory entries.
  bool paths = flags & (kZipKeepPaths | kZipRecurse);
  zip_options_ = {.level = ZipLevel(flags),
                  .keep_directories = paths,
                  .directory_entries = paths,
                  .recurse = (flags & kZipRecurse) != 0,
                  .move = (flags & kZipMove) != 0,
                  .update = (flags & kZipUpdate) != 0,
                  .quiet = !(flags & kZipVerbose),
                  .check_structure = (flags & kZipCheckStructure) != 0,
                  .delete_entries = (flags & kZipDeleteEntries) != 0};
  SetLibraryMessages(flags & kZipVerbose);
  std::string_view root = directory.empty() ? std::string_view(selection.root) : directory;
  return ZipFiles(archive, root, selection.patterns, zip_options_, zip_callbacks_);
}

int CInfoZip::Unzip(std::string_view archive, std::string_view directory, std::string_view specification,
                    unsigned flags) {
  std::array<char, kZipInfoNameMax + 1> first{};
  // The first entry is read before anything else, so an unreadable archive fails here. A negative
  // result r becomes r - 20 (-1 gives -21), and a positive one becomes -r - 10 (2 gives -12).
  int header = ReadZipEntryInfo64(archive, kZipInfoName, first);
  if (header < 0) return header - 20;
  if (header > 0) return -header - 10;
  UnzipSelection selection;
  // Cleared on every call, so only_name never carries the previous name. With kUnzipFirstEntry the
  // specification is ignored and the selection keeps its defaults.
  first_entry_.clear();
  if (flags & kUnzipFirstEntry) {
    first_entry_ = first.data();
  } else {
    if (specification.empty()) specification = kEverything;
    if (ParseUnzipSpecification(specification, !directory.empty(), selection) != 0) return kZipBadArguments;
  }
  int quiet = kUnzipShowErrors;
  if (flags & kUnzipVerbose) quiet = kUnzipShowWarnings;
  // The default shows errors only, and kUnzipVerbose adds warnings; kUnzipAllMessages overrides
  // both, but only when the report prints no entry lines.
  if ((flags & kUnzipAllMessages) && (report_.print_mode & kZipLineBits) == kZipLineNone) quiet = kUnzipShowAll;
  unzip_options_ = {.list = (flags & kUnzipList) != 0,
                    .test = (flags & kUnzipTest) != 0,
                    .recreate_directories = (flags & kUnzipRecreateDirectories) != 0,
                    .newer_only = (flags & kUnzipNewerOnly) != 0,
                    .ask_replace = (flags & kUnzipAskReplace) != 0,
                    .quiet = quiet,
                    .only_name = first_entry_};
  SetLibraryMessages(flags & kUnzipVerbose);
  std::string_view target = directory.empty() ? std::string_view(selection.directory) : directory;
  return UnzipFiles(archive, target, selection, unzip_options_, unzip_callbacks_);
}

// Arbitrary archive bytes through the first-header readers and every way the
// programs unpack an archive: the unzip operation, the zip wrapper's unzip,
// and the expansion of a received file.
// Input: a flags byte, a byte choosing the name buffer's size, then the
// archive. Beyond not crashing: the readers' name stays in its buffer and
// their sizes are the header's fields; every file extracted lands inside the
// target directory with the size reported for it, no temporary file is left
// behind, and an expansion that fails leaves no file under the target's name.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/compression.h"
#include "common/console_status.h"
#include "common/info_zip.h"
#include "common/my_zip.h"
#include "common/zip_entry_info.h"
#include "common/zip_entry_names.h"
#include "common/zip_reader.h"
#include "common/zip_report.h"
#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kRecreate = 0x01;
constexpr unsigned kTest = 0x02;
constexpr unsigned kList = 0x04;
constexpr unsigned kNewerOnly = 0x08;
constexpr unsigned kWrapper = 0x10;
constexpr unsigned kFirstEntry = 0x20;

// /dev/shm/fuzz-zip-XXXXXX holding the archive and, two levels down, the
// target directory, so that a name climbing out of the target is seen.
class Scratch {
 public:
  Scratch() {
    archive_ = root_ / "archive.zip";
    target_ = root_ / "a" / "b" / "target";
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& root() const { return root_; }
  const fs::path& archive() const { return archive_; }
  const fs::path& target() const { return target_; }

  void Reset() const {
    std::error_code ignored;
    fs::remove_all(root_ / "a", ignored);
    fs::create_directories(target_);
  }

 private:
  FuzzScratch scratch_{"zip"};
  fs::path root_{scratch_.root()}, archive_, target_;
};

bool Inside(const fs::path& path, const fs::path& directory) {
  const std::string text = path.string();
  const std::string prefix = directory.string() + "/";
  return text.starts_with(prefix);
}

// Nothing but the archive and the target's way down lies outside the
// target, and no temporary file is left anywhere (unless the archive's own
// names look like one: the fuzzer learns the prefix from this very check).
void CheckTree(const Scratch& scratch, bool names_like_temporary) {
  const fs::path a = scratch.root() / "a";
  const fs::path b = a / "b";
  const std::string temporary = ".~uz" + std::to_string(::getpid()) + ".";
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(scratch.root(), error); !error && it != fs::end(it);
       it.increment(error)) {
    const fs::path& path = it->path();
    if (!names_like_temporary && path.filename().string().starts_with(temporary)) std::abort();
    if (path == scratch.archive() || path == a || path == b || path == scratch.target()) continue;
    if (!Inside(path, scratch.target())) std::abort();
  }
  if (error) std::abort();
}

void CheckReaders(const Scratch& scratch, std::span<const std::uint8_t> archive, std::size_t name_size) {
  const std::string path = scratch.archive().string();
  std::vector<char> name(name_size, '#');
  std::vector<char> name64(name_size, '#');
  std::uint32_t size = 0xDEADBEEF;
  const int result = ReadZipEntryInfo(path, kZipInfoName | kZipInfoUncompressedSize, name, size);
  const int result64 = ReadZipEntryInfo64(path, kZipInfoName, name64);
  if (result != result64) std::abort();
  if (result != kZipInfoIsZip && result != kZipInfoNotZip && result != kZipInfoTooShort) std::abort();
  if (result != kZipInfoIsZip) return;
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(archive[at]) | static_cast<std::uint32_t>(archive[at + 1]) << 8 |
           static_cast<std::uint32_t>(archive[at + 2]) << 16 | static_cast<std::uint32_t>(archive[at + 3]) << 24;
  };
  if (size != le32(22)) std::abort();
  std::uint32_t compressed = 0;
  ReadZipEntryInfo(path, kZipInfoCompressedSize, {}, compressed);
  if (compressed != le32(18)) std::abort();
  if (name_size == 0) return;
  const void* end = std::memchr(name.data(), '\0', name.size());
  if (end == nullptr) std::abort();
  const std::size_t length = static_cast<const char*>(end) - name.data();
  const std::size_t declared = static_cast<std::size_t>(archive[26]) | static_cast<std::size_t>(archive[27]) << 8;
  if (length > declared || length > kZipInfoNameMax) std::abort();
  if (std::memcmp(name.data(), archive.data() + 30, length) != 0) std::abort();
  if (std::memcmp(name.data(), name64.data(), length + 1) != 0) std::abort();
}

// The unzip operation itself: every file reported extracted has the size
// reported for it, at the place its name gives inside the target.
void Unzip(const Scratch& scratch, unsigned flags) {
  UnzipOptions options;
  options.recreate_directories = (flags & kRecreate) != 0;
  options.test = (flags & kTest) != 0;
  options.list = (flags & kList) != 0;
  options.newer_only = (flags & kNewerOnly) != 0;
  std::map<std::string, std::uint64_t> extracted;
  UnzipCallbacks callbacks;
  callbacks.listing = [](const ZipListingLine&) {};
  callbacks.service = [&](std::string_view name, std::uint64_t size) {
    if (!options.test) extracted[SafeEntryPath(name, options.recreate_directories)] = size;
  };
  UnzipFiles(scratch.archive().string(), scratch.target().string(), {}, options, callbacks);
  for (const auto& [relative, size] : extracted) {
    if (relative.empty()) std::abort();
    std::error_code error;
    const fs::path file = scratch.target() / relative;
    if (!fs::is_regular_file(fs::symlink_status(file, error)) || fs::file_size(file, error) != size) std::abort();
  }
}

void Wrapper(const Scratch& scratch, unsigned flags) {
  static ConsoleState console{std::fopen("/dev/null", "w")};
  static ZipReportState report(console);
  unsigned unzip_flags = 0;
  if (flags & kRecreate) unzip_flags |= kUnzipRecreateDirectories;
  if (flags & kTest) unzip_flags |= kUnzipTest;
  if (flags & kList) unzip_flags |= kUnzipList;
  if (flags & kNewerOnly) unzip_flags |= kUnzipNewerOnly;
  if (flags & kFirstEntry) unzip_flags |= kUnzipFirstEntry;
  const int result = ZipOrUnzip(report, kZipDirectionUnzip, scratch.archive().string(), scratch.target().string(), {},
                                unzip_flags);
  if (result != kZipDone && result != kZipNothing && result != kZipFailed) std::abort();
}

// A failed expansion leaves nothing under the target's name.
void Expand(const Scratch& scratch) {
  const fs::path target = scratch.target() / "expanded";
  const int result = ExpandFile(scratch.archive().string(), 0, target.string());
  std::error_code error;
  if (fs::exists(fs::symlink_status(target, error)) != (result == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch scratch;
  if (size < 2) return 0;
  const unsigned flags = data[0];
  const std::size_t name_sizes[] = {0, 1, 8, 64, kZipInfoNameMax, kZipInfoNameMax + 1, 300, 512};
  const std::size_t name_size = name_sizes[data[1] % std::size(name_sizes)];
  const std::span<const std::uint8_t> archive(data + 2, size - 2);
  {
    std::ofstream out(scratch.archive(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  scratch.Reset();
  CheckReaders(scratch, archive, name_size);
  bool names_like_temporary = false;
  UnzipOptions list;
  list.list = true;
  UnzipCallbacks listing;
  listing.listing = [&](const ZipListingLine& line) {
    names_like_temporary = names_like_temporary || line.name.find(".~uz") != std::string_view::npos;
  };
  UnzipFiles(scratch.archive().string(), scratch.target().string(), {}, list, listing);
  if (flags & kWrapper)
    Wrapper(scratch, flags);
  else
    Unzip(scratch, flags);
  CheckTree(scratch, names_like_temporary);
  Expand(scratch);
  CheckTree(scratch, names_like_temporary);
  return 0;
}

// Extracting, testing and listing zip archives over libzip.
#include "common/zip_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "common/libzip_archive.h"
#include "common/zip_entry_names.h"
#include "common/zip_output_file.h"
#include "common/zip_results.h"

namespace {

// A 1 MiB buffer per run, reused for every entry that is copied or tested.
constexpr std::size_t kCopyBufferSize = 1 << 20;

// An empty directory means ".", and a "/" is added only when missing: ("out", "a/b") gives
// "out/a/b" and ("/", "x") gives "/x".
std::string Join(std::string_view directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + name.size() + 2);
  path.append(directory.empty() ? std::string_view(".") : directory);
  if (path.back() != '/') path.push_back('/');
  return path.append(name);
}

// Whether a directory that already exists may be reached through a symbolic
// link: the operator's target path may; a path an archive names may not, so
// that a link planted in the target cannot carry its entries elsewhere.
enum class ExistingLinks { kFollow, kRefuse };

// Makes every missing directory of relative under base; 0 or an errno.
int MakeDirectories(std::string_view base, std::string_view relative, ExistingLinks links) {
  // Each prefix is made in turn: "a/b/c" tries base/a, then base/a/b, then base/a/b/c.
  for (std::size_t start = 0; start < relative.size();) {
    std::size_t end = std::min(relative.find('/', start), relative.size());
    std::string current = Join(base, relative.substr(0, end));
    if (::mkdir(current.c_str(), 0777) != 0) {
      // An existing entry is accepted only when it is a directory. With kRefuse, lstat sees a
      // symbolic link as itself, so the call fails with ENOTDIR.
      if (errno != EEXIST) return errno;
      struct stat st {};
      const int found = links == ExistingLinks::kFollow ? ::stat(current.c_str(), &st) : ::lstat(current.c_str(), &st);
      if (found != 0) return errno;
      if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    }
    start = end + 1;
  }
  return 0;
}

// The target directory, made when missing; 0 or an errno.
int PrepareTarget(const std::string& directory) {
  struct stat st {};
  // stat follows links, so the operator's target may itself be a link to a directory.
  if (::stat(directory.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // Only a missing target is made; any other stat error is returned.
  if (errno != ENOENT) return errno;
  bool absolute = directory.starts_with('/');
  // An absolute path is made from "/", and a relative one from the working directory.
  return MakeDirectories(absolute ? "/" : ".", std::string_view(directory).substr(absolute ? 1 : 0), ExistingLinks::kFollow);
}

bool Encrypted(const zip_stat_t& entry) {
  // An entry counts as encrypted only when libzip marks its encryption method as valid.
  return (entry.valid & ZIP_STAT_ENCRYPTION_METHOD) && entry.encryption_method != ZIP_EM_NONE;
}

bool IsDirectoryEntry(std::string_view name) {
  return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

ZipListingLine ListingLine(const zip_stat_t& entry) {
  ZipListingLine line;
  line.uncompressed = entry.size;
  line.compressed = static_cast<std::int64_t>(entry.comp_size);
  // Percent saved, rounded: 1000 bytes stored in 250 give 75, and stored in 1100 give -10. An
  // empty entry keeps 0.
  if (entry.size > 0)
    line.ratio = static_cast<int>(std::lround(100.0 * (static_cast<double>(entry.size) - static_cast<double>(entry.comp_size)) /
                                              static_cast<double>(entry.size)));
  std::tm local{};
  std::time_t modified = entry.mtime;
  // When the time cannot be converted, the date and time stay 0.
  if (localtime_r(&modified, &local) != nullptr) {
    line.month = static_cast<unsigned>(local.tm_mon + 1);
    line.day = static_cast<unsigned>(local.tm_mday);
    line.year = static_cast<unsigned>(local.tm_year % 100);
    line.hour = static_cast<unsigned>(local.tm_hour);
    line.minute = static_cast<unsigned>(local.tm_min);
  }
  line.flag = Encrypted(entry) ? '*' : ' ';
  // The line's name views the entry's name without copying it.
  line.name = entry.name;
  return line;
}

// Why a copy failed: the system's reason for a write, else libzip's.
std::string FailureReason(int result) {
  // A write failure reads errno, so this must run before anything else can change errno. Any other
  // result is taken as kZipLibraryFailure plus libzip's code.
  return result == kZipFailedWrite ? std::strerror(errno) : LibzipErrorText(result - kZipLibraryFailure);
}

// Reads the entry to its end, which checks its CRC, writing it to out when
// given. A detailed result. The data must also come to the size the
// directory gives: libzip does not check that of a compressed entry, and the
// size is what the entry's line reports.
int CopyEntry(zip_t* archive, const zip_stat_t& entry, ZipOutputFile* out, std::span<char> buffer) {
  ZipEntryPtr file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return LibzipFailure(zip_get_error(archive));
  zip_uint64_t copied = 0;
  for (;;) {
    // Reads whole buffers until zip_fread returns 0 at the end of the data.
    zip_int64_t n = zip_fread(file.get(), buffer.data(), buffer.size());
    if (n < 0) return LibzipFailure(zip_file_get_error(file.get()));
    if (n == 0) break;
    copied += static_cast<zip_uint64_t>(n);
    // Testing passes no out, so the data is only read and counted.
    if (out != nullptr && !out->Write(buffer.first(static_cast<std::size_t>(n)))) return kZipFailedWrite;
  }
  // Checked only when libzip gives the size; a mismatch is reported as libzip's inconsistency
  // error.
  if ((entry.valid & ZIP_STAT_SIZE) && copied != entry.size) return LibzipFailure(ZIP_ER_INCONS);
  return kZipOk;
}

// Extracts, tests or lists one archive per Run. It keeps references to options and callbacks, so
// both must outlive it. first_failure_ carries the first failing result across entries.
class Reader {
 public:
  Reader(const UnzipOptions& options, const UnzipCallbacks& callbacks) : options_(options), callbacks_(callbacks) {}

  int Run(std::string_view archive_path, std::string_view directory, const UnzipSelection& selection) {
    archive_path_ = archive_path;
    int error = 0;
    // archive owns the handle for the whole run; archive_ is a plain copy that is valid only while
    // Run executes.
    ZipArchivePtr archive(zip_open(archive_path_.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
      Message(kUnzipShowErrors, "unzip error", archive_path_, LibzipErrorText(error));
      return LibzipFailure(error);
    }
    archive_ = archive.get();
    target_ = directory.empty() ? std::string(".") : std::string(directory);
    // Listing and testing write nothing, so no target directory is made for them.
    if (!options_.list && !options_.test) {
      if (int e = PrepareTarget(target_); e != 0) return Fail(kZipFailedOpen, target_, std::strerror(e));
    }
    if (!options_.list) buffer_.resize(kCopyBufferSize);
    bool found = false;
    zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t entry;
      // An entry whose details cannot be read is reported, and the loop moves on to the next
      // entry.
      if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &entry) != 0) {
        Fail(LibzipFailure(zip_get_error(archive_)), archive_path_, zip_strerror(archive_));
        continue;
      }
      std::string_view name = entry.name;
      // When only_name is set, it replaces the patterns with an exact, case-sensitive comparison.
      if (options_.only_name.empty() ? !UnzipSelects(selection, name) : name != options_.only_name) continue;
      found = true;
      if (options_.list) {
        if (callbacks_.listing) callbacks_.listing(ListingLine(entry));
      } else if (!IsDirectoryEntry(name) && Encrypted(entry)) {
        Fail(kZipFailedEncrypted, name, LibzipErrorText(ZIP_ER_ENCRNOTSUPP));
      } else if (options_.test) {
        Test(entry);
      } else {
        Extract(entry);
      }
    }
    // With no matching entry, the result is the first failure, or kZipNothingFound if there was
    // none. Otherwise it is the first failure, or kZipOk when every entry worked.
    if (!found) return first_failure_ != 0 ? first_failure_ : kZipNothingFound;
    return first_failure_;
  }

 private:
  void Test(const zip_stat_t& entry) {
    // Directory entries hold no data to check.
    if (IsDirectoryEntry(entry.name)) return;
    if (int r = CopyEntry(archive_, entry, nullptr, buffer_); r != kZipOk) {
      Fail(r, entry.name, FailureReason(r));
      return;
    }
    Note("testing OK", entry.name);
    Done(entry);
  }

  void Extract(const zip_stat_t& entry) {
    std::string_view name = entry.name;
    std::string relative = SafeEntryPath(name, options_.recreate_directories);
    // Empty for a directory entry when directories are not recreated, so nothing is written.
    if (relative.empty()) return;
    // When parts of the name were cut or changed, the warning shows the name as it will be
    // written, as "dir\file" becoming "dir/file".
    if (options_.recreate_directories && relative != StoredEntryName(name))
      Message(kUnzipShowWarnings, "unzip warning", name, "unsafe parts of the name dropped: " + relative);
    // A directory entry only makes its directories, refusing links on the way.
    if (IsDirectoryEntry(name)) {
      if (int e = MakeDirectories(target_, relative, ExistingLinks::kRefuse); e != 0) Fail(kZipFailedOpen, name, std::strerror(e));
      return;
    }
    if (auto slash = relative.rfind('/'); slash != std::string::npos) {
      // Parent directories inside the target are made with links refused, so an entry cannot be
      // written through a link found there.
      if (int e = MakeDirectories(target_, std::string_view(relative).substr(0, slash), ExistingLinks::kRefuse); e != 0) {
        Fail(kZipFailedOpen, name, std::strerror(e));
        return;
      }
    }
    std::string path = Join(target_, relative);
    struct stat existing {};
    // lstat does not follow a link at path, and the rename at commit replaces the link itself
    // rather than writing where it points.
    if (::lstat(path.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode)) {
        Fail(kZipFailedExists, path, "a directory has this name");
        return;
      }
      // The existing file is kept unless the entry's time is later than its own.
      if (options_.newer_only && entry.mtime <= existing.st_mtime) {
        Note("not newer, kept", path);
        return;
      }
      // When asking is on and there is no replace callback, an existing file is always kept.
      if (options_.ask_replace && !(callbacks_.replace && callbacks_.replace(path))) {
        Note("kept", path);
        return;
      }
    }
    // On any early return, out's destructor removes the temporary file, so a partial file never
    // appears under path.
    ZipOutputFile out;
    if (!out.Create(path)) {
      Fail(kZipFailedOpen, path, std::strerror(errno));
      return;
    }
    if (int r = CopyEntry(archive_, entry, &out, buffer_); r != kZipOk) {
      Fail(r, path, FailureReason(r));
      return;
    }
    // Commit gives the file the entry's modification time before renaming it into place.
    if (!out.Commit(entry.mtime)) {
      Fail(kZipFailedRename, path, std::strerror(errno));
      return;
    }
    Note("extracting", name);
    Done(entry);
  }

  void Done(const zip_stat_t& entry) {
    if (callbacks_.service) callbacks_.service(entry.name, entry.size);
  }

  // Every failure is printed, but only the first one sets the run's result.
  int Fail(int result, std::string_view what, std::string_view reason) {
    Message(kUnzipShowErrors, "unzip error", what, reason);
    if (first_failure_ == 0) first_failure_ = result;
    return result;
  }

  void Note(std::string_view what, std::string_view name) {
    // Progress notes show only at the kUnzipShowAll level or below, and only when a print callback
    // exists.
    if (options_.quiet > kUnzipShowAll || !callbacks_.print) return;
    std::string text(what);
    text.append(": ").append(name).push_back('\n');
    callbacks_.print(text);
  }

  void Message(int level, std::string_view what, std::string_view path, std::string_view reason) {
    // A message shows when its level is at least the quiet setting.
    if (level >= options_.quiet && callbacks_.print) callbacks_.print(ZipMessage(what, path, reason));
  }

  const UnzipOptions& options_;
  const UnzipCallbacks& callbacks_;
  std::string archive_path_;
  zip_t* archive_ = nullptr;
  std::string target_;
  std::vector<char> buffer_;
  int first_failure_ = kZipOk;
};

}  // namespace

int UnzipFiles(std::string_view archive, std::string_view directory, const UnzipSelection& selection,
               const UnzipOptions& options, const UnzipCallbacks& callbacks) {
  // A fresh Reader is made for each call, so no state carries over from one archive to the next.
  return Reader(options, callbacks).Run(archive, directory, selection);
}

// Expands one entry, chosen by index, straight to target, with no messages, no patterns and no
// directory making. A directory entry gets libzip's no-such-entry error.
int ExpandEntry(std::string_view archive, std::uint64_t index, std::string_view target) {
  int error = 0;
  ZipArchivePtr zip(zip_open(std::string(archive).c_str(), ZIP_RDONLY, &error));
  if (!zip) return LibzipFailure(error);
  zip_stat_t entry;
  if (zip_stat_index(zip.get(), index, ZIP_FL_ENC_RAW, &entry) != 0) return LibzipFailure(zip_get_error(zip.get()));
  if (IsDirectoryEntry(entry.name)) return LibzipFailure(ZIP_ER_NOENT);
  if (Encrypted(entry)) return kZipFailedEncrypted;
  std::vector<char> buffer(kCopyBufferSize);
  ZipOutputFile out;
  // The temporary file is made beside target, so target's directory must already exist.
  if (!out.Create(std::string(target))) return kZipFailedOpen;
  if (int r = CopyEntry(zip.get(), entry, &out, buffer); r != kZipOk) return r;
  return out.Commit(entry.mtime) ? kZipOk : kZipFailedRename;
}

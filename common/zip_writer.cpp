// Building and changing zip archives over libzip.
#include "common/zip_writer.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>
#include <vector>

#include "common/libzip_archive.h"
#include "common/zip_entry_names.h"
#include "common/zip_patterns.h"
#include "common/zip_results.h"

namespace {

// One file chosen by the scan, carrying the stat values taken when it was found.
struct Candidate {
  std::string path;  // where the file is read
  std::string name;  // what the archive calls it
  std::uint64_t size = 0;
  std::time_t modified = 0;
};

// Identity of the archive file on disk, used to keep the scan from adding the archive to itself.
// known stays false when the archive did not exist yet.
struct FileId {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// An unreadable directory yields an empty list. Sorting gives a fixed scan order, which decides
// which file wins when two give the same stored name.
std::vector<std::string> SortedNames(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Join(const std::string& directory, std::string_view name) {
  std::string path = directory;
  // A slash is added only when missing, so "src/" and "src" both join with "a.c" as "src/a.c".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path.append(name);
}

// The files the patterns select, each stored name once, in directory order.
class FileScan {
 public:
  FileScan(const ZipOptions& options, FileId archive) : options_(options), archive_(archive) {}

  void AddPattern(std::string_view root, std::string_view pattern) {
    auto slash = pattern.rfind('/');
    std::string directory = slash == std::string_view::npos ? std::string()
                            : slash == 0                    ? std::string("/")
                                                            : std::string(pattern.substr(0, slash));
    std::string_view name_pattern = slash == std::string_view::npos ? pattern : pattern.substr(slash + 1);
    std::string base;
    // A directory part starting with "/" ignores root. An empty root takes the directory part as
    // it stands.
    if (directory.starts_with('/') || root.empty())
      base = directory.empty() ? std::string(".") : directory;
    else
      base = directory.empty() ? std::string(root) : Join(std::string(root), directory);
    // Stored names keep the pattern's directory part as typed, never the root.
    std::string prefix = options_.keep_directories && !directory.empty() ? directory + "/" : std::string();
    Scan(base, prefix, name_pattern);
  }

  std::vector<Candidate>& files() { return files_; }

 private:
  void Scan(const std::string& directory, const std::string& prefix, std::string_view pattern) {
    for (const std::string& entry : SortedNames(directory)) {
      std::string path = Join(directory, entry);
      struct stat st {};
      // stat follows symbolic links, so a link to a regular file is added under the link's name.
      // Entries that cannot be stat'ed are skipped.
      if (::stat(path.c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        // Linked directories are not followed, so a link cannot make a cycle.
        struct stat link {};
        // lstat tells a real directory from a link to one. Each level of recursion lengthens the
        // prefix by that directory's name.
        if (options_.recurse && ::lstat(path.c_str(), &link) == 0 && !S_ISLNK(link.st_mode))
          Scan(path, prefix + entry + "/", pattern);
        continue;
      }
      // The pattern is matched against the bare file name, not its path.
      if (!S_ISREG(st.st_mode) || !MatchZipName(pattern, entry)) continue;
      // Comparing device and inode catches the archive under any path or link.
      if (archive_.known && st.st_dev == archive_.device && st.st_ino == archive_.inode) continue;
      std::string name = StoredEntryName(options_.keep_directories ? prefix + entry : entry);
      // names_ is shared by every pattern of the call, so the first file to claim a stored name
      // keeps it. A name that StoredEntryName reduces to empty is dropped.
      if (name.empty() || !names_.insert(name).second) continue;
      files_.push_back({std::move(path), std::move(name), static_cast<std::uint64_t>(st.st_size), st.st_mtime});
    }
  }

  const ZipOptions& options_;
  FileId archive_;
  std::vector<Candidate> files_;
  std::set<std::string> names_;
};

bool AddFile(zip_t* archive, const Candidate& file, int level) {
  // Offset 0 and length -1 take the whole file. libzip reads the data only at zip_close, so the
  // source must still exist then.
  zip_source_t* source = zip_source_file(archive, file.path.c_str(), 0, -1);
  if (source == nullptr) return false;
  zip_int64_t index = zip_file_add(archive, file.name.c_str(), source, ZIP_FL_OVERWRITE);
  // On a failed zip_file_add libzip does not take the source, so it is freed here.
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  // Level 0 stores the data; any other level deflates at that level.
  auto method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method,
                                  static_cast<zip_uint32_t>(level)) == 0;
}

// Entries for the directories of name that the archive lacks.
bool AddDirectories(zip_t* archive, std::string_view name, std::set<std::string>& done) {
  // Each slash ends one directory level. "a/b/c.txt" yields "a/" and then "a/b/". done spares
  // later files the lookup for levels already handled.
  for (auto slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
    std::string directory(name.substr(0, slash + 1));
    if (!done.insert(directory).second) continue;
    if (zip_name_locate(archive, directory.c_str(), ZIP_FL_ENC_RAW) >= 0) continue;
    if (zip_dir_add(archive, directory.c_str(), 0) < 0) return false;
  }
  return true;
}

// Whether file is newer than its entry (DOS times keep even seconds only).
bool NewerThanEntry(zip_t* archive, const Candidate& file) {
  // The lookup ignores case. A missing entry, or one without a modification time, counts as older,
  // so the file is added.
  zip_int64_t index = zip_name_locate(archive, file.name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_RAW);
  if (index < 0) return true;
  zip_stat_t entry;
  zip_stat_init(&entry);
  if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &entry) != 0 || !(entry.valid & ZIP_STAT_MTIME))
    return true;
  // Clearing the low bit drops the odd second that DOS times cannot hold. A file at 1001 against
  // an entry at 1000 compares as 1000 and is skipped.
  return (file.modified & ~static_cast<std::time_t>(1)) > entry.mtime;
}

class Writer {
 public:
  Writer(std::string_view archive, const ZipOptions& options, const ZipCallbacks& callbacks)
      : path_(archive), options_(options), callbacks_(callbacks) {}

  int Open(int flags) {
    struct stat st {};
    // A missing archive is not an error here; ZIP_CREATE, when set, lets zip_open create it.
    if (::stat(path_.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) return Fail(ZIP_ER_OPEN);
      archive_id_ = {true, st.st_dev, st.st_ino};
    }
    int error = 0;
    archive_.reset(zip_open(path_.c_str(), flags, &error));
    return archive_ ? kZipOk : Fail(error);
  }

  int Add(std::span<const std::string> patterns, std::string_view root) {
    FileScan scan(options_, archive_id_);
    for (const std::string& pattern : patterns) scan.AddPattern(root, pattern);
    std::set<std::string> directories;
    for (const Candidate& file : scan.files()) {
      // Any failure returns before Close, so zip_close is never reached and nothing is written.
      if (options_.update && !NewerThanEntry(archive_.get(), file)) continue;
      if (options_.directory_entries && !AddDirectories(archive_.get(), file.name, directories)) return Fail();
      if (!AddFile(archive_.get(), file, options_.level)) return Fail();
      Note("adding", file.name);
      // Entries are reported only after the archive is written, so a failed write reports none of
      // them.
      done_.push_back({file.name, file.size});
      if (options_.move) moved_.push_back(file.path);
    }
    return Close();
  }

  int Delete(std::span<const std::string> patterns) {
    zip_int64_t count = zip_get_num_entries(archive_.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t entry;
      if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &entry) != 0) return Fail();
      std::string_view name = entry.name;
      // An entry is deleted when any pattern matches its whole stored name, directory parts
      // included.
      if (std::none_of(patterns.begin(), patterns.end(), [&](const std::string& p) { return MatchZipName(p, name); }))
        continue;
      if (zip_delete(archive_.get(), static_cast<zip_uint64_t>(i)) != 0) return Fail();
      Note("deleting", name);
      done_.push_back({std::string(name), entry.size});
    }
    return Close();
  }

 private:
  struct Done {
    std::string name;
    std::uint64_t size;
  };

  // Writes the archive and reports what went into it.
  int Close() {
    // With nothing added or deleted, the archive is not written at all, so a missing archive is
    // not created either.
    if (done_.empty()) return kZipNothingToDo;
    if (zip_close(archive_.get()) != 0) return Fail();
    // A successful zip_close frees the handle, so releasing it avoids a second free.
    archive_.release();
    for (const Done& entry : done_)
      if (callbacks_.service) callbacks_.service(entry.name, entry.size);
    // Sources are removed only after the archive holding their data is safely written. unlink
    // failures are ignored.
    for (const std::string& path : moved_) ::unlink(path.c_str());
    return kZipOk;
  }

  // Takes an error code from before an archive handle existed. The overload without a code reads
  // the open handle's last error instead.
  int Fail(int libzip_code) {
    Print(ZipMessage("zip error", path_, LibzipErrorText(libzip_code)));
    return LibzipFailure(libzip_code);
  }
  int Fail() {
    Print(ZipMessage("zip error", path_, zip_strerror(archive_.get())));
    return LibzipFailure(zip_get_error(archive_.get()));
  }

  void Note(std::string_view what, std::string_view name) {
    if (options_.quiet) return;
    std::string text(what);
    text.append(": ").append(name).push_back('\n');
    Print(text);
  }
  void Print(std::string_view text) {
    if (callbacks_.print) callbacks_.print(text);
  }

  std::string path_;
  const ZipOptions& options_;
  const ZipCallbacks& callbacks_;
  FileId archive_id_;
  ZipArchivePtr archive_;
  std::vector<Done> done_;
  std::vector<std::string> moved_;
};

}  // namespace

int ZipFiles(std::string_view archive, std::string_view root, std::span<const std::string> patterns,
             const ZipOptions& options, const ZipCallbacks& callbacks) {
  if (archive.empty()) return kZipBadArguments;
  Writer writer(archive, options, callbacks);
  // Delete mode does not create a missing archive, so it fails at open.
  int flags = (options.delete_entries ? 0 : ZIP_CREATE) | (options.check_structure ? ZIP_CHECKCONS : 0);
  if (int result = writer.Open(flags); result != kZipOk) return result;
  return options.delete_entries ? writer.Delete(patterns) : writer.Add(patterns, root);
}

int ZipSingleFile(std::string_view archive, std::string_view source, std::string_view entry_name, int level) {
  struct stat st {};
  std::string source_path(source);
  // The source is checked before the arguments. A missing file maps to ZIP_ER_NOENT, any other
  // stat failure to ZIP_ER_OPEN.
  if (::stat(source_path.c_str(), &st) != 0) return LibzipFailure(errno == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN);
  if (!S_ISREG(st.st_mode)) return LibzipFailure(ZIP_ER_OPEN);
  if (archive.empty() || entry_name.empty()) return kZipBadArguments;
  int error = 0;
  // ZIP_TRUNCATE drops any entries the existing archive held, leaving only the one added here.
  ZipArchivePtr zip(zip_open(std::string(archive).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!zip) return LibzipFailure(error);
  Candidate file{source_path, std::string(entry_name), static_cast<std::uint64_t>(st.st_size), st.st_mtime};
  // On failure the handle is still open, so its error code can be read before the pointer disposes
  // of it.
  if (!AddFile(zip.get(), file, level) || zip_close(zip.get()) != 0) return LibzipFailure(zip_get_error(zip.get()));
  zip.release();
  return kZipOk;
}

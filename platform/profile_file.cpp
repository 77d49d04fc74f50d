// Private-profile (INI) files: the line scanner shared by reading and writing,
// and the whole-file rewrite of a write.
#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Only spaces and tabs count as blanks; a name or value that ends in another kind of whitespace
// keeps it.
constexpr std::string_view kBlanks = " \t";

// Case folding of code page 1252: ASCII, the Latin-1 letters and the few
// letters of 0x80-0x9F that have case pairs.
unsigned char FoldCase(unsigned char c) {
  // ASCII capitals sit 32 below their small letters, so 'K' (0x4B) becomes 'k' (0x6B).
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // The Latin-1 capitals 0xC0-0xDE also sit 32 below their small forms; 0xD7 is the multiplication
  // sign, which has no case and is left alone.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  switch (c) {
    case 0x8A: return 0x9A;  // S caron
    case 0x8C: return 0x9C;  // OE
    case 0x8E: return 0x9E;  // Z caron
    case 0x9F: return 0xFF;  // Y diaeresis
    default: return c;
  }
}

// Compares byte by byte after folding, so lengths must match exactly: "Values" matches "VALUES",
// but "Values " does not, which is why callers trim first.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A line of blanks only gives an empty view, which the scanner treats as a blank line.
std::string_view Trim(std::string_view text) {
  auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Where a key stands in a file's text, or where it would go.
struct KeyLocation {
  bool section_found = false;
  bool key_found = false;
  std::size_t line_start = 0;    // the key's line
  std::size_t line_end = 0;      // before its line end
  std::string_view key_in_file;  // the key as the file spells it
  std::string_view value;
  // Points before that line's end, so an insert must begin with a line end. It stays at the
  // header's end when the section has no non-blank lines.
  std::size_t insert_at = 0;     // end of the last non-blank line of the first matching section
};

// Walks the text line by line and stops at the first matching key line in any section of that
// name. Offsets and views point into text, so text must outlive the result.
KeyLocation FindKey(std::string_view text, std::string_view section, std::string_view key) {
  KeyLocation where;
  bool in_section = false;
  bool in_first_section = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    // next skips past the '\n' and end drops a '\r' before it, so LF and CR LF files scan alike;
    // the last line may have no line end.
    std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
    std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    if (end > start && text[end - 1] == '\r') --end;
    std::string_view line = Trim(text.substr(start, end - start));
    // The name runs to the first ']', or to the line's end when there is none, so "[Values" still
    // opens Values.
    if (!line.empty() && line.front() == '[') {
      std::string_view name = line.substr(1);
      name = Trim(name.substr(0, name.find(']')));
      in_section = SameName(name, section);
      // Only the first section of a name moves insert_at; later repeats are still searched for the
      // key, but new keys go into the first one.
      in_first_section = in_section && !where.section_found;
      if (in_first_section) {
        where.section_found = true;
        where.insert_at = end;
      }
    } else if (in_section && !line.empty()) {
      // Comment lines are non-blank and move insert_at too, so a new key lands after the section's
      // trailing comments but before its trailing blank lines.
      if (in_first_section) where.insert_at = end;
      auto equals = line.find('=');
      // The key is everything before the first '=', so "a=b=c" has key "a" and value "b=c". A line
      // that starts with ';' never matches, even when it holds '='.
      if (line.front() != ';' && equals != std::string_view::npos && SameName(Trim(line.substr(0, equals)), key)) {
        where.key_found = true;
        where.line_start = start;
        where.line_end = end;
        where.key_in_file = Trim(line.substr(0, equals));
        where.value = Trim(line.substr(equals + 1));
        // Stopping here makes the earliest duplicate win, and a write changes only that line.
        return where;
      }
    }
    start = next;
  }
  return where;
}

// The whole file, or false when it cannot be read (errno says why).
bool ReadWholeFile(const std::string& path, std::string& text) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    // An interrupted read is retried and is not an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close may overwrite errno, so the read's errno is saved for the caller.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write counts as failure, so the loop cannot spin forever.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Writes text to a new file beside path and renames it over path. The file
// keeps the mode of the one it replaces, less what owner_only takes away.
bool ReplaceFile(const std::string& path, std::string_view text, const struct stat* old_status, bool owner_only) {
  // Shared by all calls and threads. Together with the process id, it keeps temporary names apart.
  static std::atomic<unsigned> counter{0};
  auto slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // A hidden name in the same directory keeps the rename on one file system. For example,
    // "/etc/app.ini" with pid 1234 gives "/etc/.app.ini.1234.0".
    temporary = directory + "." + base + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // O_EXCL never reuses an existing file. On EEXIST the next name is tried, up to 100 times; any
    // other error stops at once with errno set.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, owner_only ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // With owner_only, an old mode of 0644 becomes 0600. Otherwise every mode bit is copied,
  // including setuid, setgid and sticky. A new file keeps its umask-narrowed creation mode.
  const mode_t kept = owner_only ? 0600 : 07777;
  // The chain short-circuits, so a failed fchmod skips the write. fsync runs before the rename so
  // the renamed file already holds the data.
  bool ok = (old_status == nullptr || ::fchmod(fd, old_status->st_mode & kept) == 0) && WriteAll(fd, text) &&
            ::fsync(fd) == 0;
  // close runs even after a failure, and a failing close fails the write too.
  ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  // On any failure the temporary is removed and path is left as it was.
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool HasLineEnd(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

bool ReadProfileValue(std::string_view path, std::string_view section, std::string_view key, std::string& value) {
  value.clear();
  std::string text;
  if (!ReadWholeFile(std::string(path), text)) return false;
  // Names in the file are trimmed before comparison, so the asked names are trimmed too.
  KeyLocation where = FindKey(text, Trim(section), Trim(key));
  if (!where.key_found) return false;
  value.assign(where.value);
  return true;
}

std::size_t ReadProfileString(std::string_view path, std::string_view section, std::string_view key,
                              std::string_view default_value, std::span<char> buffer) {
  // An empty buffer has no room even for the NUL.
  if (buffer.empty()) return 0;
  std::string value;
  std::string_view chosen = ReadProfileValue(path, section, key, value) ? std::string_view(value) : default_value;
  // For example, the value "abcdef" with a 4-byte buffer copies "abc" and returns 3.
  std::size_t count = std::min(chosen.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), chosen.data(), count);
  buffer[count] = '\0';
  return count;
}

int ReadProfileInt(std::string_view path, std::string_view section, std::string_view key, int default_value) {
  std::string value;
  if (!ReadProfileValue(path, section, key, value) || value.empty()) return default_value;
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long number = 0;
  // The limit is INT_MAX + 1 so that "-2147483648" negates to exactly INT_MIN. Capping each step
  // keeps any number of digits from overflowing long long.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = std::min(number * 10 + (value[i] - '0'), kLimit);
  if (negative) number = -number;
  return static_cast<int>(std::clamp<long long>(number, INT_MIN, INT_MAX));
}

bool WriteProfileString(std::string_view path, std::string_view section, std::string_view key, std::string_view value,
                        ProfileAccess access) {
  section = Trim(section);
  key = Trim(key);
  value = Trim(value);
  // These are refused because they would read back differently: a key starting with ';' reads as a
  // comment, one starting with '[' as a header, '=' would split the key, and ']' would end the
  // section name early.
  if (section.empty() || key.empty() || HasLineEnd(section) || HasLineEnd(key) || HasLineEnd(value) ||
      section.find(']') != std::string_view::npos || key.find('=') != std::string_view::npos || key.front() == ';' ||
      key.front() == '[')
    return false;

  // Write through a symbolic link to the file it names, as an in-place write would.
  std::string target(path);
  // realpath fails for a file that does not exist yet; path is then used as given.
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  std::string text;
  struct stat old_status {};
  bool exists = ReadWholeFile(target, text);
  // Only a missing file (ENOENT) is written afresh. Any other read failure stops here, so an
  // unreadable file is not replaced by one holding just the new key.
  if (!exists && errno != ENOENT) return false;
  if (exists && ::stat(target.c_str(), &old_status) != 0) return false;

  std::size_t newline = text.find('\n');
  // The style comes from the first line: LF, unless that line ends in CR LF. Text with no '\n' at
  // all, empty or a single line, gets CR LF.
  std::string_view line_end = newline == std::string::npos || (newline > 0 && text[newline - 1] == '\r') ? "\r\n" : "\n";

  KeyLocation where = FindKey(text, section, key);
  std::string updated;
  updated.reserve(text.size() + section.size() + key.size() + value.size() + 8);
  // Keeps the file's spelling of the key and the line's own ending, since copying resumes at
  // line_end; blanks before the key are dropped.
  if (where.key_found) {
    updated.append(text, 0, where.line_start);
    updated.append(where.key_in_file).append("=").append(value);
    updated.append(text, where.line_end);
  } else if (where.section_found) {
    updated.append(text, 0, where.insert_at);
    // insert_at lies before a line end, so the new line is prefixed with one and the old line end
    // follows it.
    updated.append(line_end).append(key).append("=").append(value);
    updated.append(text, where.insert_at);
  } else {
    updated = text;
    // The new section goes at the end, after adding a line end when the last line lacks one.
    if (!updated.empty() && updated.back() != '\n') updated.append(line_end);
    updated.append("[").append(section).append("]").append(line_end);
    updated.append(key).append("=").append(value).append(line_end);
  }
  // A new file gets no old status, so no fchmod is done on it.
  return ReplaceFile(target, updated, exists ? &old_status : nullptr, access == ProfileAccess::kOwnerOnly);
}

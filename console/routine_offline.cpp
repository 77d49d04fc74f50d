// Routine O: the time shown, a text appended to a log with a time stamp, or
// the SHA-1 hash of a file written to or checked against a hash file.
#include "console/routine_offline.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <span>

#include "common/cp1252_literal.h"
#include "common/file_status.h"
#include "common/sha1_file.h"
#include "common/zip_output_file.h"
#include "console/exit_codes.h"
#include "console/report_message.h"
#include "console/run_state.h"

namespace {

// The text of -T is cut to this many characters before its trailing spaces are dropped.
constexpr std::size_t kMaxLogText = 254;
// Only this many bytes of the second file are read, so any longer content is silently left out.
constexpr std::size_t kMaxFileText = 255;

// Bits of the time stamp form of -F.
constexpr int kFormUtc = 0x1;
constexpr int kFormMilliseconds = 0x2;
// OfflineTimeStamp keeps the date only for forms of this value or more, so form 2 gives
// "hh:mm:ss:mmm" and form 6 gives the date with milliseconds.
constexpr int kFormWithDate = 4;  // this value and above carry the date
constexpr int kDefaultForm = 4;
// Each step is clamped, so "99999999" gives 1000000; its low two bits are clear, which means local
// time without milliseconds.
constexpr int kMaxForm = 1000000;  // more digits change nothing but must not overflow

enum class OfflineMode { kShowTime, kWriteText, kCalculateHash, kCheckHash };

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// -F read up to its first non-digit; absent or empty gives the default.
int FormOf(const OptionEntry& option) {
  if (option.value.empty()) return kDefaultForm;
  int form = 0;
  for (char c : option.value) {
    // Reading stops at the first non-digit, so "6x" gives 6 and "x" gives 0, which is local time
    // without the date.
    if (c < '0' || c > '9') break;
    form = std::min(form * 10 + (c - '0'), kMaxForm);
  }
  return form;
}

struct StampTime {
  std::tm time{};
  int millisecond = 0;
};

// The UTC flag chooses between gmtime_r and localtime_r; both work on the same clock reading.
StampTime Now(bool utc) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  StampTime stamp;
  if (utc)
    gmtime_r(&now.tv_sec, &stamp.time);
  else
    localtime_r(&now.tv_sec, &stamp.time);
  // The nanoseconds become milliseconds from 0 to 999, e.g. 123456789 gives 123.
  stamp.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  return stamp;
}

// The first 255 bytes of a file without their trailing line ends.
bool ReadFileText(const std::string& path, std::string& text) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return false;
  std::array<char, kMaxFileText> bytes{};
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // A short read at end of file is accepted; only a stream error fails.
  if (std::ferror(file.get())) return false;
  while (got > 0 && (bytes[got - 1] == '\r' || bytes[got - 1] == '\n')) --got;
  text.assign(bytes.data(), got);
  return true;
}

std::string TextOfOptionT(const OptionEntry& option) {
  std::string text = option.value.substr(0, kMaxLogText);
  // For a text of only spaces, find_last_not_of gives npos and npos + 1 wraps to 0, so the text
  // becomes empty and RunOffline rejects the call.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool AppendLogLine(const std::string& path, const std::string& line) {
  File file(std::fopen(path.c_str(), "a"));
  if (!file) return false;
  bool written = std::fwrite(line.data(), 1, line.size(), file.get()) == line.size();
  // The result of fclose is checked as well as fwrite's, since buffered bytes are flushed only at
  // close.
  return std::fclose(file.release()) == 0 && written;
}

// The hash file holds the 40 digits and nothing else; it appears whole or not at all.
bool WriteHashFile(const std::string& path, const std::string& hash) {
  ZipOutputFile file;
  // The && chain stops at the first failing step, so Commit runs only after Create and Write
  // succeed.
  return file.Create(path) && file.Write(hash) && file.Commit(std::time(nullptr));
}

// The date is always shown; only the millisecond bit of the form is kept, and the UTC bit picks
// the clock, e.g. form 3 gives the UTC date and time with milliseconds.
int ShowTime(RunState& state, int form) {
  bool utc = form & kFormUtc;
  StampTime now = Now(utc);
  std::string stamp = OfflineTimeStamp(now.time, now.millisecond, kFormWithDate | (form & kFormMilliseconds));
  FormatMessageText(state, "Horário %s = %s."_cp.data(), utc ? "UTC" : "Local", stamp.c_str());
  return kExitDone;
}

int WriteText(RunState& state, const std::string& log, const std::string& text, int form) {
  StampTime now = Now(form & kFormUtc);
  // The form is used unchanged here, so a form below 4 writes lines without a date.
  std::string line = OfflineTimeStamp(now.time, now.millisecond, form);
  line.append(" ").append(text).append("\n");
  if (!AppendLogLine(log, line)) {
    FormatMessageText(state, "Impossível a gravação de %s."_cp.data(), log.c_str());
    return kExitFailure;
  }
  FormatMessageText(state, "Atualizado o log %s.", log.c_str());
  return kExitDone;
}

int HashWork(RunState& state, OfflineMode mode, const std::string& file, const std::string& hash_file,
             const std::string& expected) {
  bool check = mode == OfflineMode::kCheckHash;
  // In check mode the expected digits go in; when calculating, the string starts empty and
  // receives them.
  std::string hash = check ? expected : std::string();
  int result = HashFile(state, file, hash, check);
  if (result == kHashMismatch) {
    SetMessageText(state, "Hash não confere."_cp);
    return kExitNotice;
  }
  // HashFile has already set the message for a missing, unreadable or interrupted file.
  if (result != kHashDone) return kExitFailure;
  if (check) {
    FormatMessageText(state, "Conferido OK o Hash SHA1 de %s.", file.c_str());
  } else if (hash_file == "*") {
    FormatMessageText(state, "Hash calculado de %s = %s.", file.c_str(), hash.c_str());
  } else if (!WriteHashFile(hash_file, hash)) {
    FormatMessageText(state, "Erro ao gravar o arquivo de hash %s.", hash_file.c_str());
    return kExitFailure;
  } else {
    FormatMessageText(state, "Gravado o Hash calculado de %s em %s.", file.c_str(), hash_file.c_str());
  }
  return kExitDone;
}

}  // namespace

std::string OfflineTimeStamp(const std::tm& time, int millisecond, int form) {
  std::array<char, 64> text{};
  // tm counts months from 0 and years from 1900, hence the corrections.
  int length = std::snprintf(text.data(), text.size(), "%02d/%02d/%04d %02d:%02d:%02d", time.tm_mday,
                             time.tm_mon + 1, time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
  // The milliseconds are written at the end of the 19-character base, right after the seconds.
  if (form & kFormMilliseconds)
    std::snprintf(text.data() + length, text.size() - static_cast<std::size_t>(length), ":%03d", millisecond);
  std::string stamp = text.data();
  // Without the date the stamp is the same text from the time on.
  return form < kFormWithDate ? stamp.substr(11) : stamp;
}

int HashFile(RunState& state, const std::string& path, std::string& text, bool check) {
  int kind = 0;
  std::int64_t size = 0;
  // An empty file is reported as not found, the same as a missing one.
  if (GetFileStatus64(path, 0, &kind, &size) != kPathExists || size <= 0) {
    FormatMessageText(state, "Arquivo %s não encontrado."_cp.data(), path.c_str());
    return kHashMissing;
  }
  // The file is opened only to test that it can be read; the temporary File closes it at once.
  if (!File(std::fopen(path.c_str(), "rb"))) {
    FormatMessageText(state, "Impossível ler o arquivo %s."_cp.data(), path.c_str());
    return kHashUnreadable;
  }
  FormatMessageText(state, "%s o hash SHA1 de %s.", check ? "Verificando" : "Calculando", path.c_str());
  std::string report = state.message_text;  // the pipe may replace MessageText with its own failure
  // A negative answer, whether an operator stop or a pipe failure, ends the work before any
  // hashing.
  if (ReportMessage(state, kReportInformative, report) < 0) return kHashInterrupted;

  // The buffer is allocated on first use and kept in the run state for later calls.
  if (state.work_buffer.empty()) state.work_buffer.assign(kWorkBufferSize, 0);
  std::array<char, kSha1TextDigits> digits{};
  if (Sha1FileText(path, state.work_buffer, digits) != kSha1FileDone) {
    FormatMessageText(state, "Impossível ler o arquivo %s."_cp.data(), path.c_str());
    return kHashUnreadable;
  }
  std::string_view computed(digits.data(), digits.size());
  if (!check) {
    text.assign(computed);
    return kHashDone;
  }
  // Only the first 40 characters of the text are compared, so extra text after them still matches,
  // while a shorter text fails.
  return text.size() >= computed.size() && text.compare(0, computed.size(), computed) == 0 ? kHashDone
                                                                                            : kHashMismatch;
}

int RunOffline(RunState& state) {
  const RoutineCall& call = state.call;
  const PositionalArguments& positional = call.positional;
  bool write_text = OptionPresent(call, 'T');
  bool calculate = OptionPresent(call, 'H');
  bool check = OptionPresent(call, 'C');
  // Any two of -T, -H and -C together make the call invalid.
  if (write_text + calculate + check > 1) return kExitInvalidCall;
  OfflineMode mode = write_text ? OfflineMode::kWriteText
                     : calculate ? OfflineMode::kCalculateHash
                     : check     ? OfflineMode::kCheckHash
                                 : OfflineMode::kShowTime;
  int form = FormOf(OptionOf(call, 'F'));

  std::string text;
  if (write_text)
    text = TextOfOptionT(OptionOf(call, 'T'));
  else if (positional.count == 2 && mode != OfflineMode::kCalculateHash && !ReadFileText(positional.values[1], text))
    return kExitInvalidCall;
  // Without positionals the target is the run's log file; the hash modes always have one, since
  // they require two.
  const std::string& file = positional.count > 0 ? positional.values[0] : state.files.log;

  if ((mode == OfflineMode::kCalculateHash && positional.count < 2) ||
      (mode == OfflineMode::kCheckHash && (positional.count < 2 || text.empty())) ||
      (mode == OfflineMode::kWriteText && text.empty()))
    return kExitInvalidCall;

  switch (mode) {
    case OfflineMode::kShowTime:
      // The routine's own message is no event of the log.
      state.run_flags |= kRunNoLog;
      return ShowTime(state, form);
    case OfflineMode::kWriteText:
      // kRunNoLog keeps ReportMessage from appending the final message to the log file.
      state.run_flags |= kRunNoLog;
      return WriteText(state, file, text, form);
    case OfflineMode::kCalculateHash:
    case OfflineMode::kCheckHash:
      break;
  }
  // In check mode the hash file name is passed but not used, because the expected digits already
  // came from it.
  return HashWork(state, mode, file, positional.count == 2 ? positional.values[1] : std::string(), text);
}

// Lists and details of routine R: record fields, the session, the detail's
// post-processing.
#include "console/engine/list_routine.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "common/cp1252_literal.h"
#include "common/number_text.h"
#include "common/text_field.h"
#include "common/user_id.h"
#include "console/engine/receive_routine.h"
#include "console/engine/receive_sink.h"
#include "console/engine/result_message.h"
#include "console/engine/session.h"
#include "console/exit_codes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"

namespace {

namespace fs = std::filesystem;

inline constexpr RecordField kRecListSuppress{162, 1};  // -C: origin protocol instead of the institution code
inline constexpr RecordField kRecListLetter{163, 1};    // the summary letter less 16: "1" to "8"
// Eight-digit line count at offset 88: the -T digits, or "99999999" set by PutLimits.
inline constexpr RecordField kRecLineCount{88, 8};
inline constexpr RecordField kRecSummaryBlanks{1, 5};
inline constexpr RecordField kRecDetailDigest{194, 40};  // in a received detail

inline constexpr std::int64_t kMinutesOfADay = 1440;
// Largest accepted detail file. ReadWhole asks for one byte more, so a larger file shows up as a
// size above this limit.
inline constexpr std::size_t kDetailMax = 1048576;
// Short form of detail X: the 16 bytes at 988 move to 922, ending at 938. The tail from 1054 then
// moves to 938, so the file shrinks by 1054 - 938 = 116 bytes.
inline constexpr std::size_t kDetailShortFrom = 988;
inline constexpr std::size_t kDetailShortTo = 922;
inline constexpr std::size_t kDetailShortWidth = 16;
inline constexpr std::size_t kDetailTailFrom = 1054;
inline constexpr std::size_t kDetailTailTo = 938;

// Letters A to H are the summary lists. Each maps to operation 43 and to list letter "1" to "8"
// ('A' is 65, less 16 gives 49, which is '1').
bool IsSummary(char letter) { return letter >= 'A' && letter <= 'H'; }

int Refuse(RunState& state, std::string_view text) {
  SetMessageText(state, text);
  return kExitRefused;
}

// Writes a single character at a field's offset; used for the one-character fields.
void PutChar(ControlRecord& record, std::size_t offset, char c) { record[offset] = c; }

// "yyyymmddhhmm" of a local time.
std::string MinuteText(std::time_t time) {
  // std::localtime returns shared static storage, so the result is copied at once.
  struct tm local = *std::localtime(&time);
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return text;
}

// A valid "yyyymmddhhmm" as a local time; false otherwise.
bool ParseMinute(std::string_view text, std::time_t& time) {
  if (text.size() != 12 || !AllDigits(text)) return false;
  struct tm local {};
  // mktime normalizes out-of-range fields, so the fields are compared afterwards. Day 31 of month
  // 04 becomes day 1 of month 05, and the mismatch rejects it. tm_isdst -1 lets mktime choose
  // daylight saving.
  local.tm_year = ParseDecimal(text.substr(0, 4), 4) - 1900;
  local.tm_mon = ParseDecimal(text.substr(4, 2), 2) - 1;
  local.tm_mday = ParseDecimal(text.substr(6, 2), 2);
  local.tm_hour = ParseDecimal(text.substr(8, 2), 2);
  local.tm_min = ParseDecimal(text.substr(10, 2), 2);
  local.tm_isdst = -1;
  struct tm checked = local;
  time = std::mktime(&checked);
  return time != static_cast<std::time_t>(-1) && checked.tm_year == local.tm_year && checked.tm_mon == local.tm_mon &&
         checked.tm_mday == local.tm_mday && checked.tm_hour == local.tm_hour && checked.tm_min == local.tm_min;
}

// -L: the limit date at 56, the start of the period at 68, and with a
// period of at most a day and -T without a value, all lines.
int PutLimits(RunState& state, ControlRecord& record, std::time_t now) {
  const RoutineCall& call = state.call;
  if (!OptionPresent(call, 'L')) return kExitDone;
  // The limit starts as all nines. Only a value whose first 12 characters form a real date-time
  // replaces it.
  PutText(record, kRecLimitDate, "999999999999");
  const std::string& value = OptionOf(call, 'L').value;
  auto invalid = [&] {
    FormatMessageText(state, "Informação de limite [%s] inválida."_cp.data(), value.c_str());
    return kExitRefused;
  };
  std::time_t reference = now;
  std::int64_t minutes = kMinutesOfADay;
  // An empty -L keeps a period of one day back from now.
  if (value.empty()) {
  } else if (value.size() <= 5) {
    if (!AllDigits(value)) return invalid();
    minutes = ParseDecimal64(value, static_cast<int>(value.size()));
  } else {
    // For 6 to 11 characters the head is the whole value. Unless it is all zeros or all nines,
    // ParseMinute then fails on its length and the value is refused.
    std::string_view head = std::string_view(value).substr(0, 12);
    bool zeros = head.find_first_not_of('0') == std::string_view::npos;
    bool nines = head.find_first_not_of('9') == std::string_view::npos;
    if (zeros || nines) {
      // The 18-digit cap keeps the count of minutes within a 64-bit integer.
      if (!AllDigits(value) || value.size() > 18) return invalid();
      minutes = ParseDecimal64(value, static_cast<int>(value.size()));
    } else {
      PutText(record, kRecLimitDate, head);
      if (!ParseMinute(head, reference)) return invalid();
      std::string_view rest = std::string_view(value).substr(head.size());
      // A date-time with nothing after it gives 0 minutes, so no period start is written.
      minutes = 0;
      if (!rest.empty()) {
        if (!AllDigits(rest) || rest.size() > 12) return invalid();  // a sign makes it negative: refused
        minutes = ParseDecimal64(rest, static_cast<int>(rest.size()));
      }
    }
  }
  // The start is the reference time less minutes × 60 seconds. For example, a date-time followed
  // by "90" starts 90 minutes before it.
  if (minutes >= 1) {
    PutText(record, kRecShortName, MinuteText(reference - static_cast<std::time_t>(minutes) * 60));
    const OptionEntry& lines = OptionOf(call, 'T');
    // PrepareListRecord calls PutLimits last, so "99999999" overrides any line count stored from
    // -T. It applies only when -T is present with no value and the period is at most 1440 minutes.
    if (minutes <= kMinutesOfADay && lines.option_class > kOptionAbsent && lines.value.empty())
      PutText(record, kRecLineCount, "99999999");
  }
  return kExitDone;
}

std::size_t ReadWhole(const std::string& path, std::vector<unsigned char>& bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::fopen(path.c_str(), "rb"), std::fclose};
  // A file that cannot be opened gives size 0, which always fails the caller's minimum-size check.
  if (!file) return 0;
  bytes.resize(kDetailMax + 1);
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  bytes.resize(got);
  return got;
}

bool WriteWhole(const std::string& path, std::span<const unsigned char> bytes) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::fopen(path.c_str(), "wb"), std::fclose};
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // The handle is released and closed explicitly so that a failing fclose counts as a failed
  // write.
  return std::fclose(file.release()) == 0 && written;
}

}  // namespace

int ListOperationOf(char letter) {
  switch (letter) {
    case '1':
      return kOperationListWaiting;
    case '3':
      return kOperationListThird;
    case '4':
      return kOperationListFourth;
    case 'P':
      return kOperationListProtocol;
    case 'S':
    case 'X':
    case 'Y':
      return kOperationDetail;
    default:
      // Any letter not listed, including the default '2' of RunListRoutine, asks for the whole
      // list.
      return IsSummary(letter) ? kOperationListSummary : kOperationListAll;
  }
}

int PrepareListRecord(RunState& state, ControlRecord& record, char letter, std::time_t now) {
  const RoutineCall& call = state.call;
  const int operation = ListOperationOf(letter);
  const bool summary = IsSummary(letter);
  const bool administration = OptionPresent(call, 'G');
  const std::string& institution = OptionOf(call, 'I').value;

  const std::string& event = OptionOf(call, 'E').value;
  // A non-numeric or over-long -E gives 0 and selects no event; only letter G refuses a missing
  // event.
  int event_code = AllDigits(event) && event.size() <= 2 ? ParseDecimal(event, static_cast<int>(event.size())) : 0;
  if (letter == 'G' && (event_code < 1 || event_code > 98))
    return Refuse(state, "Evento a selecionar omitido ou inválido."_cp);
  if (event_code >= 1 && event_code <= 98) PutDigits(record, kRecSelector, event_code);

  // A, E, F, G and Y always need level 1. B, C, D and H need it only with -I or -G.
  bool needs_level = letter == 'A' || letter == 'E' || letter == 'F' || letter == 'G' || letter == 'Y' ||
                     ((letter == 'B' || letter == 'C' || letter == 'D' || letter == 'H') &&
                      (OptionPresent(call, 'I') || administration));
  if (needs_level && !AuthorizedFor(state, 1)) {
    SetMessageText(state, "Usuário não autorizado para operações de administração."_cp);
    return kExitFailure;
  }

  if (letter == 'H') {
    const std::string& origin = OptionOf(call, 'O').value;
    std::int64_t number = AllDigits(origin) && origin.size() <= 8
                              ? ParseDecimal64(origin, static_cast<int>(origin.size()))
                              : 0;
    // Letter H needs an origin protocol of 1 to 99999998 of at most eight digits.
    if (number < 1 || number > 99999998) return Refuse(state, "Protocolo origem omitido ou inválido."_cp);
    PutDigits(record, kRecOriginProtocol, number);
  }

  const std::string& control = OptionOf(call, 'F').value;
  // The waiting list takes both -F characters: qualifier (default '1') and compression (default
  // '3'). Other lists take only the second character, and only when it is above '0'.
  if (operation == kOperationListWaiting) {
    PutChar(record, kRecQualifier.offset, control.size() >= 1 ? control[0] : '1');
    PutChar(record, kRecCompression.offset, control.size() >= 2 ? control[1] : '3');
  } else if (control.size() >= 2 && control[1] > '0') {
    PutChar(record, kRecCompression.offset, control[1]);
  }
  const std::string& lines = OptionOf(call, 'T').value;
  if (AllDigits(lines) && lines.size() <= 8)
    PutDigits(record, kRecLineCount, ParseDecimal64(lines, static_cast<int>(lines.size())));
  if (!institution.empty()) {
    std::array<char, 20> internal{};
    if (NormalizeUserId(internal, UpperCasedAscii(institution), 0) >= 0)
      PutText(record, kRecSecondUser, std::string_view(internal.data(), internal.size()));
    else
      PutText(record, kRecSecondUser, UpperCasedAscii(institution));
  }
  // A detail D whose qualifier was left blank by the steps above gets qualifier '1' and
  // compression '3'.
  if (letter == 'D' && record[kRecQualifier.offset] == ' ') {
    PutChar(record, kRecQualifier.offset, '1');
    PutChar(record, kRecCompression.offset, '3');
  }
  // For a summary such as 'C', the list letter becomes '3' and the summary blanks are written.
  if (summary) {
    PutChar(record, kRecListLetter.offset, static_cast<char>(letter - 16));
    PutText(record, kRecSummaryBlanks, "");
    bool own_institution = (letter == 'B' || letter == 'C' || letter == 'D' || letter == 'H') && !administration;
    // The second user becomes "*" unless a full institution (five or more characters) was given,
    // or the letter is B, C, D or H without -G.
    if (institution.size() < 5 && !own_institution) PutText(record, kRecSecondUser, "*");
    // A second -F character of '2' or above wins. Otherwise D gets '3'; other letters get '9'
    // without -G and keep their earlier value with -G.
    if (control.size() >= 2 && control[1] >= '2')
      PutChar(record, kRecCompression.offset, control[1]);
    else if (letter == 'D' || !administration)
      PutChar(record, kRecCompression.offset, letter == 'D' ? '3' : '9');
    const OptionEntry& suppress = OptionOf(call, 'C');
    char c = '0';
    // -C absent gives '0' and -C without a value gives '1'. A value starting above '9' (such as a
    // letter) is kept as is, and one starting with a digit gives '0'.
    if (suppress.option_class > kOptionAbsent) c = suppress.value.empty() ? '1' : (suppress.value[0] > '9' ? suppress.value[0] : '0');
    PutChar(record, kRecListSuppress.offset, c);
  }
  // After every other write, a compression of '1' is sent as 'A', for all list letters.
  if (record[kRecCompression.offset] == '1') PutChar(record, kRecCompression.offset, 'A');
  return PutLimits(state, record, now);
}

int PostProcessDetail(RunState& state, const std::string& path, char letter, int& detail_status) {
  if (letter != 'X' && letter != 'S') return kExitDone;
  std::vector<unsigned char> bytes;
  std::size_t size = ReadWhole(path, bytes);
  // X needs at least 1054 bytes for its tail move. S needs the 234 bytes that end the digest (194
  // + 40).
  std::size_t needed = letter == 'X' ? kDetailTailFrom : kRecDetailDigest.offset + kRecDetailDigest.width;
  if (size < needed || size > kDetailMax) {
    SetMessageText(state, "Erro na recuperação do arquivo de detalhamento."_cp);
    return kExitFailure;
  }
  bool rewritten = true;
  if (letter == 'X') {
    std::copy_n(bytes.begin() + kDetailShortFrom, kDetailShortWidth, bytes.begin() + kDetailShortTo);
    // The destination lies before the source, so a forward copy moves the overlapping tail
    // correctly. For example, 2000 bytes become 2000 - 116 = 1884.
    std::copy(bytes.begin() + kDetailTailFrom, bytes.end(), bytes.begin() + kDetailTailTo);
    bytes.resize(size - (kDetailTailFrom - kDetailTailTo));
    rewritten = WriteWhole(path, bytes);
  } else {
    std::string_view digest(reinterpret_cast<const char*>(bytes.data()) + kRecDetailDigest.offset,
                            kRecDetailDigest.width);
    // A digest made only of blanks and NULs counts as none. The file is then removed, any removal
    // error is ignored, and the status is 11.
    if (digest.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos) {
      std::error_code error;
      fs::remove(path, error);
      detail_status = 11;
    } else {
      // Otherwise the file is replaced by just the 40 digest bytes, with status 10.
      rewritten = WriteWhole(path, std::span(bytes).subspan(kRecDetailDigest.offset, kRecDetailDigest.width));
      detail_status = 10;
    }
  }
  if (!rewritten) {
    SetMessageText(state, "Erro na regravação do arquivo de detalhamento."_cp);
    return kExitFailure;
  }
  return kExitDone;
}

int RunListRoutine(RunState& state, RoutineRun& run) {
  const RoutineCall& call = state.call;
  const std::string& selection = OptionOf(call, 'R').value;
  // No -R means letter '2', the whole list; the letter is upper-cased before mapping.
  const char letter = selection.empty() ? '2' : UpperAscii(selection[0]);
  run.operation = ListOperationOf(letter);
  run.compression_mode = 1;

  ReceiveTarget target;
  if (int resolved = ResolveReceiveTarget(state, target); resolved != kExitDone) return resolved;
  // When the target is a directory, the list is written as "<stem>.rec" inside it.
  if (target.directory) target.path = (fs::path(target.path) / (state.stem + ".rec")).string();
  std::int64_t protocol = 0;
  if (int read = ReceiveProtocolNumber(state, 0, protocol); read != kExitDone) return read;
  const std::string& control = OptionOf(call, 'F').value;
  // Two -F characters must not decrease: "31" is refused, while "13" and "33" pass.
  if (control.size() == 2 && control[1] < control[0]) {
    FormatMessageText(state, "Opção de controle -F%s"_cp.data(), control.c_str());
    return kExitRefused;
  }
  PutDigits(run.record, kRecProtocol, protocol);
  // The current time is the reference for -L periods counted back from now.
  if (int prepared = PrepareListRecord(state, run.record, letter, std::time(nullptr)); prepared != kExitDone)
    return prepared;
  PutText(run.record, kRecTransaction, TransactionOfOperation(state.configuration, run.operation));
  run.opening_detail = 0;
  run.local_file = target.path;

  ReceiptPlan plan = ZippedListPlan(run.operation, target.path, state.files.volume);
  FileReceipt receipt(state, run, plan);
  run.sink = &receipt;
  int result = RunSession(state, run);
  // The receipt is local to this call, so the sink is cleared before it goes out of scope.
  run.sink = nullptr;
  if (result == kSessionDone && run.operation == kOperationDetail) {
    int detail_status = 0;
    // Post-processing runs only after a completed detail session. Its failure returns here,
    // keeping its own message instead of the session result message.
    if (int processed = PostProcessDetail(state, target.path, letter, detail_status); processed != kExitDone)
      return processed;
    if (detail_status != 0) {
      // A detail status of 10 or 11 replaces the header's detail, so ResultMessage reports it, and
      // is kept in state for later use.
      run.messages.header.detail = detail_status;
      state.last_detail = detail_status;
    }
  }
  SetMessageText(state, ResultMessage(state, run));
  // A reservation result is reported as a failed session, as in the other routines.
  return result == kSessionReservation ? kSessionFailed : result;
}

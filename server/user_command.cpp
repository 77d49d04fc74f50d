// The user administration command over the store.
#include "server/user_command.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/date_text.h"
#include "common/secure_wipe.h"
#include "common/text_field.h"
#include "common/user_id.h"
#include "server/data_directory.h"
#include "server/operations.h"
#include "server/password_hash.h"
#include "server/serve_options.h"

namespace {

constexpr std::string_view kUsage =
    "usage: golmd user add USER PASSWORD [--flags N] [--expiry YYYYMMDD|never] [--transactions LIST]\n"
    "       golmd user passwd USER PASSWORD\n"
    "       golmd user flags USER N\n"
    "       golmd user expiry USER YYYYMMDD|never\n"
    "       golmd user transactions USER LIST\n"
    "each with --db FILE or --data DIR; a PASSWORD of - is read from standard input\n";

// The parsed command line. A repeated option keeps its last value, and RunUserCommand accepts
// flags, expiry and transactions only with add.
struct UserArguments {
  std::string_view verb;
  std::vector<std::string_view> positional;
  std::string db;
  std::string data_dir = "golmd-data";
  std::string_view flags;
  std::string_view expiry;
  std::string_view transactions;
};

bool SplitArguments(std::span<const std::string_view> args, UserArguments& parsed) {
  if (args.empty()) return false;
  parsed.verb = args[0];
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (!arg.starts_with("--")) {
      parsed.positional.push_back(arg);
      continue;
    }
    // An option takes the next argument as its value, so "--db" as the last argument, or an
    // unknown option, refuses the command. For example, add X pw --flags 3 gives positionals X and
    // pw, and flags 3.
    if (i + 1 == args.size()) return false;
    const std::string_view value = args[++i];
    if (arg == "--db") parsed.db = value;
    else if (arg == "--data") parsed.data_dir = value;
    else if (arg == "--flags") parsed.flags = value;
    else if (arg == "--expiry") parsed.expiry = value;
    else if (arg == "--transactions") parsed.transactions = value;
    else return false;
  }
  return true;
}

bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The internal form of a typed user whose unit has the service's shape: 5
// letters, or 9 letters and digits beginning with a digit. Empty otherwise.
std::string InternalUser(std::string_view typed) {
  std::array<char, kUserIdSize> internal{};
  // A typed name longer than the internal form, or one that NormalizeUserId scores below 3, is
  // refused.
  if (typed.size() > kUserIdSize || NormalizeUserId(internal, typed, 0) < 3) return {};
  // The unit is the first 10 characters of the internal form with trailing blanks trimmed. "ABCDE"
  // passes as letters, and a 9-character code must start with a digit.
  const std::string_view unit = Trimmed(std::string_view(internal.data(), 10));
  const bool letters = unit.size() == 5 && std::all_of(unit.begin(), unit.end(), IsLetter);
  const bool code = unit.size() == 9 && IsDigit(unit[0]) &&
                    std::all_of(unit.begin(), unit.end(), [](char c) { return IsLetter(c) || IsDigit(c); });
  if (!letters && !code) return {};
  return std::string(internal.data(), internal.size());
}

// "never" or a valid yyyymmdd date; empty when neither.
std::string ExpiryOf(std::string_view text) {
  // "never" becomes kNeverExpires and is stored like any other date.
  if (text == "never") return std::string(kNeverExpires);
  std::int64_t time = 0;
  // The date must be exactly 8 digits and parse as a timestamp, so "2024-12-31" and "2024123" are
  // both refused.
  if (text.size() != 8 || !std::all_of(text.begin(), text.end(), IsDigit) ||
      ParseTimestamp(time, text, 8) != kTimestampOk)
    return {};
  return std::string(text);
}

bool FlagsOf(std::string_view text, std::int64_t& flags) {
  long long value = 0;
  // 0 to 99999999 is the range that eight digits can hold.
  if (!ParseWholeInt(text, 0, 99999999, value)) return false;
  flags = value;
  return true;
}

// Transaction names upper-cased, one blank between them; "*" for all.
std::string TransactionsOf(std::string_view text) {
  std::string list;
  for (char c : text) {
    if (c == ' ') {
      // A blank is added only after a name, so runs of blanks collapse: "  ab   cd " gives "AB
      // CD". Only ' ' separates names; any other character becomes part of a name.
      if (!list.empty() && list.back() != ' ') list += ' ';
    } else {
      list += UpperAscii(c);
    }
  }
  // A list of blanks alone ends up empty, which the caller refuses.
  if (!list.empty() && list.back() == ' ') list.pop_back();
  return list;
}

// A password typed on standard input, zeroed when done with.
struct PasswordLine {
  // fgets keeps at most 63 characters plus the terminator, so a longer line is cut short and then
  // refused.
  std::array<char, 64> bytes{};
  PasswordLine() = default;
  PasswordLine(const PasswordLine&) = delete;
  PasswordLine& operator=(const PasswordLine&) = delete;
  // The bytes are wiped when RunUserCommand returns, whichever path it takes.
  ~PasswordLine() { SecureWipeObject(bytes); }
};

// One line of in, without its line end; false when there is none or it is
// longer than any password.
bool ReadPasswordLine(std::FILE* in, PasswordLine& line, std::string_view& password) {
  // fgets returns null at end of file when nothing was read.
  if (std::fgets(line.bytes.data(), static_cast<int>(line.bytes.size()), in) == nullptr) return false;
  // password points into line.bytes, so line must outlive every use of it.
  password = std::string_view(line.bytes.data());
  // A line with no line end is either the input's last line, which is accepted, or a line longer
  // than the buffer, which is refused. "secret\r\n" yields secret.
  if (password.empty() || password.back() != '\n') return std::feof(in) && !password.empty();
  password.remove_suffix(1);
  if (!password.empty() && password.back() == '\r') password.remove_suffix(1);
  return true;
}

int Report(std::FILE* stream, int code, const std::string& text) {
  std::fprintf(stream, "%s\n", text.c_str());
  return code;
}

int StoreResult(int result, std::FILE* out, std::FILE* err, const std::string& user, std::string_view done) {
  // Store codes become messages: kStoreOk reports success on out, kStoreExists and kStoreNotFound
  // are refusals, and anything else is a failure.
  switch (result) {
    case kStoreOk:
      return Report(out, kUserCommandDone, "user " + user + " " + std::string(done));
    case kStoreExists:
      return Report(err, kUserCommandRefused, "user " + user + " exists already");
    case kStoreNotFound:
      return Report(err, kUserCommandRefused, "user " + user + " not found");
    default:
      return Report(err, kUserCommandFailed, "the database refused the change for " + user);
  }
}

}  // namespace

int RunUserCommand(std::span<const std::string_view> args, std::FILE* in, std::FILE* out, std::FILE* err) {
  UserArguments parsed;
  const bool split = SplitArguments(args, parsed);
  // Every known verb takes two positional arguments, the user and a value; an unknown or empty
  // verb gives 0 and so prints the usage text.
  const std::size_t wanted = parsed.verb == "add" || parsed.verb == "passwd" || parsed.verb == "flags" ||
                                     parsed.verb == "expiry" || parsed.verb == "transactions"
                                 ? 2
                                 : 0;
  const bool add_options = !parsed.flags.empty() || !parsed.expiry.empty() || !parsed.transactions.empty();
  // The failed split is checked here as well, because verb may already be set when the split
  // stops.
  if (!split || wanted == 0 || parsed.positional.size() != wanted || (add_options && parsed.verb != "add")) {
    std::fputs(kUsage.data(), err);
    return kUserCommandUsage;
  }
  // Messages name the user as typed, while the store gets the internal form.
  const std::string typed(parsed.positional[0]);
  const std::string user = InternalUser(typed);
  if (user.empty()) return Report(err, kUserCommandUsage, "bad user " + typed);
  std::string_view value = parsed.positional[1];

  UserRecord record;
  record.user = user;
  const bool with_password = parsed.verb == "add" || parsed.verb == "passwd";
  PasswordLine typed_password;
  // With "-", the password is read from in, and value then points into typed_password.
  if (with_password && value == "-" && !ReadPasswordLine(in, typed_password, value))
    return Report(err, kUserCommandUsage, "no password line on standard input");
  if (with_password && !PasswordShapeOk(value))
    return Report(err, kUserCommandUsage, "a password has 6 to 8 characters, no blanks");
  if (parsed.verb == "flags" || (parsed.verb == "add" && !parsed.flags.empty())) {
    if (!FlagsOf(parsed.verb == "flags" ? value : parsed.flags, record.flags))
      return Report(err, kUserCommandUsage, "flags are a number of at most 8 digits");
  }
  if (parsed.verb == "expiry" || (parsed.verb == "add" && !parsed.expiry.empty())) {
    record.expiry = ExpiryOf(parsed.verb == "expiry" ? value : parsed.expiry);
    if (record.expiry.empty()) return Report(err, kUserCommandUsage, "an expiry is a date YYYYMMDD or never");
  }
  if (parsed.verb == "transactions" || (parsed.verb == "add" && !parsed.transactions.empty())) {
    record.transactions = TransactionsOf(parsed.verb == "transactions" ? value : parsed.transactions);
    if (record.transactions.empty()) return Report(err, kUserCommandUsage, "the transaction list is empty");
  }
  // HashPassword returns empty when it gets no random bytes; this is reported as a failure rather
  // than a usage error.
  if (with_password) {
    record.password_hash = HashPassword(value);
    if (record.password_hash.empty()) return Report(err, kUserCommandFailed, "no random bytes for the password");
  }

  // Every value is checked and the password hashed before the store is opened, so a bad argument
  // never touches the database.
  std::string error;
  const auto store = OpenStoreIn(parsed.db, parsed.data_dir, error);
  if (!store) return Report(err, kUserCommandFailed, error);
  // add writes every field of record, defaults included: no expiry, all transactions, flags 0 and
  // no logon yet.
  if (parsed.verb == "add") return StoreResult(store->AddUser(record), out, err, typed, "added");
  if (parsed.verb == "passwd")
    return StoreResult(store->SetPassword(user, record.password_hash), out, err, typed, "has a new password");
  if (parsed.verb == "flags") return StoreResult(store->SetFlags(user, record.flags), out, err, typed, "has new flags");
  if (parsed.verb == "expiry")
    return StoreResult(store->SetExpiry(user, record.expiry), out, err, typed, "has a new expiry");
  // After the checks above, transactions is the only verb left.
  return StoreResult(store->SetTransactions(user, record.transactions), out, err, typed, "has new transactions");
}

// Settling the run's settings from the configuration, the settings file and
// the options, with the write-backs into the settings file.
#include "console/startup_settings.h"

#include <array>
#include <cstdio>

#include "common/builtin_server.h"
#include "common/hex.h"
#include "common/number_text.h"
#include "common/profile_int.h"
#include "common/text_field.h"
#include "platform/profile_file.h"

namespace {

// Section of the settings file that every key here is read from and written to.
inline constexpr std::string_view kMain = "Main";
// Each configured half of the public modulus is cut to 128 characters, so the joined text is at
// most 256.
inline constexpr std::size_t kModulusHalf = 128;

// A number of the configuration: its leading digits; the default when the
// key is missing.
std::int64_t ConfigNumber(const Configuration& config, std::string_view key, std::int64_t absent) {
  std::string_view value = ConfigValue(config, key);
  return value.empty() ? absent : ParseDecimal64(value, -1);
}

std::string BuiltInModulusText() {
  // The text is sized to two hexadecimal digits per byte before HexEncode fills it.
  std::string text(2 * kBuiltInModulus.size(), '0');
  HexEncode(text, kBuiltInModulus);
  return text;
}

// An option's value when it has one.
std::string_view ValueOf(const RoutineCall& call, char letter) { return OptionOf(call, letter).value; }

void ReadConfigurationKeys(const Configuration& config, StartupSettings& s) {
  std::string_view transactions = ConfigValue(config, "TabTrans");
  CopyField(s.transactions, transactions.empty() ? kDefaultTransactions : transactions, kTransactionsWidth,
            kFieldPad | kFieldUpper);

  std::string_view first = ConfigValue(config, "ChPub1");
  std::string_view second = ConfigValue(config, "ChPub2");
  // Both halves must be present; if either is missing the built-in modulus is used.
  if (first.empty() || second.empty())
    s.public_modulus = BuiltInModulusText();
  else
    s.public_modulus = std::string(first.substr(0, kModulusHalf)).append(second.substr(0, kModulusHalf));

  s.seq_key = static_cast<int>(ConfigNumber(config, "SeqKey", kDefaultSeqKey));
  if (s.seq_key < 1) s.seq_key = kDefaultSeqKey;
  // A largest volume of 0 or less would leave no usable volume size.
  s.max_volume = ConfigNumber(config, "MaxTamVol", kDefaultMaxVolume);
  if (s.max_volume < 1) s.max_volume = kDefaultMaxVolume;
  // Unlike the other two numbers, min_volume is taken as given, without a correction.
  s.min_volume = ConfigNumber(config, "MinVolume", kDefaultMinVolume);
}

void SettleVolumeSize(const RoutineCall& call, std::string_view path, StartupSettings& s) {
  std::string_view option = ValueOf(call, 'V');
  // For routines D and T, -V is ignored and the size comes from the settings file's TamVolume.
  bool from_option = !option.empty() && call.routine_letter != 'D' && call.routine_letter != 'T';
  s.volume_size = from_option ? ParseDecimal64(option, static_cast<int>(option.size()))
                              : ReadProfileInt(path, kMain, "TamVolume", 0);
  // An out-of-range size is replaced by the maximum, not the minimum; for example, a missing
  // TamVolume (0) with the defaults becomes 999999800.
  if (s.volume_size < s.min_volume || s.volume_size > s.max_volume) s.volume_size = s.max_volume;
  // Only a size that came from -V is written back, and it is written after the correction.
  if (from_option) WriteProfileInt(kMain, "TamVolume", static_cast<long>(s.volume_size), path);
}

void SettleBuffer(const RoutineCall& call, std::string_view path, StartupSettings& s) {
  std::string_view option = ValueOf(call, 'B');
  int value = option.empty() ? ReadProfileInt(path, kMain, "Buffer", 0)
                             : ParseDecimal(option, static_cast<int>(option.size()));
  // Sizes are rounded up to a multiple of 8: 1001 gives 1008, and 0 stays 0. Values out of range
  // become 8192.
  int settled = value == 0 || (value >= kMinBuffer && value <= kMaxBuffer) ? (value + 7) / 8 * 8 : kDefaultBuffer;
  // The value is written back when -B appears (even without a value) or when the rounding changed
  // it; a stored 0 stays 0 while the run uses the default.
  if (OptionPresent(call, 'B') || settled != value) WriteProfileInt(kMain, "Buffer", settled, path);
  s.buffer_size = settled == 0 ? kDefaultBuffer : settled;
}

void ReadRecovery(std::string_view path, StartupSettings& s) {
  std::array<char, kRecoverySize + 1> text{};
  std::size_t length = ReadProfileString(path, kMain, "Recover", "*", text);
  std::string_view record(text.data(), length);
  // A pending recovery needs a positive number in the first 8 characters and a session key that
  // decodes from offset 33; std::min keeps substr from throwing on a shorter record.
  s.recovery_pending = ParseDecimal(record, 8) > 0 &&
                       HexDecode(s.recovery_session_key, record.substr(std::min(record.size(), kRecoveryKeyOffset))).ok;
  // A record whose session key cannot be read cannot resume anything.
  if (s.recovery_pending) {
    // The record is copied over blanks, so any unused tail stays blank.
    s.recovery.fill(' ');
    std::copy(record.begin(), record.end(), s.recovery.begin());
  } else {
    // With nothing pending, the record becomes all '0' and the session key is zeroed.
    s.recovery.fill('0');
    s.recovery_session_key.fill(0);
  }
}

void SettleServer(const Configuration& config, const RoutineCall& call, std::string_view path, StartupSettings& s) {
  // Precedence runs from the built-in server, to the configuration, to the settings file, unless
  // the Opcoes bit blocks the settings file.
  s.server_host = kBuiltInServerHost;
  s.server_port = kBuiltInServerPort;
  std::string_view host = ConfigValue(config, "ServDNS");
  if (!host.empty()) s.server_host = host.substr(0, kServerHostMax);
  std::string_view port = ConfigValue(config, "Porta");
  if (!port.empty()) s.server_port = ParseDecimal(port, -1);

  std::string_view option = ValueOf(call, 'H');
  if (!option.empty()) {
    // "*" sets the bit; any other value is stored as host[:port], so "name:4000" writes Porta 4000
    // and Servidor "name", and a value without a colon writes Porta 0.
    if (option == "*") {
      s.options |= kOptionConfiguredServer;
    } else {
      std::size_t colon = option.find(':');
      int option_port = colon == std::string_view::npos ? 0 : ParseDecimal(option.substr(colon + 1), -1);
      WriteProfileInt(kMain, "Porta", option_port, path);
      WriteProfileString(path, kMain, "Servidor", option.substr(0, std::min(colon, kServerHostMax)));
      s.options &= ~kOptionConfiguredServer;
    }
    WriteProfileInt(kMain, "Opcoes", s.options, path);
  }

  // Depends on Opcoes having been read before this call in ReadStartupSettings.
  if (s.options & kOptionConfiguredServer) return;
  int settings_port = ReadProfileInt(path, kMain, "Porta", 0);
  if (settings_port > 0) s.server_port = settings_port;
  std::array<char, kServerHostMax + 1> settings_host{};
  std::size_t length = ReadProfileString(path, kMain, "Servidor", "", settings_host);
  // A stored host of one character or fewer is ignored.
  if (length > 1) s.server_host.assign(settings_host.data(), length);
}

}  // namespace

void ReadConfigurationVersion(const Configuration& config, StartupSettings& settings) {
  std::string_view version = ConfigValue(config, "Vercfg");
  settings.configuration_version = version.empty() ? kUnknownConfigurationVersion : version;
}

void ReadStartupSettings(const Configuration& config, const RoutineCall& call, std::string_view settings_path,
                         StartupSettings& settings) {
  ReadConfigurationKeys(config, settings);
  SettleVolumeSize(call, settings_path, settings);
  SettleBuffer(call, settings_path, settings);
  settings.compression = ReadProfileInt(settings_path, kMain, "Compressao", 0);
  settings.timecon = ReadProfileInt(settings_path, kMain, "Timecon", 0);
  settings.options = ReadProfileInt(settings_path, kMain, "Opcoes", 0);
  ReadRecovery(settings_path, settings);
  // Must come after Opcoes is read on the line above, since the server step tests and rewrites
  // that bit.
  SettleServer(config, call, settings_path, settings);
}

std::string_view TransactionOfOperation(const Configuration& config, int operation) {
  std::array<char, 8> key{};
  // Only the last two digits of the operation are used, so 105 and 5 both look up "TrnR05".
  std::snprintf(key.data(), key.size(), "TrnR%02d", operation % 100);
  std::string_view value = ConfigValue(config, key.data()).substr(0, 8);
  // A value beginning with '*' marks the operation as having no transaction.
  return value.starts_with('*') ? std::string_view{} : value;
}

// The settings of a run, settled once at start from the configuration, the
// INI settings file and the options -V, -B and -H: server and its public key,
// protocol constants, volume and buffer sizes, compression, and the record
// of an interrupted transfer. Values that the options or the rules correct
// are written back to the settings file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/configuration.h"
#include "console/option_table.h"

inline constexpr std::string_view kDefaultTransactions = "GOLM300 GOLM310";
inline constexpr int kDefaultSeqKey = 111;
inline constexpr std::int64_t kDefaultMaxVolume = 999999800;
inline constexpr std::int64_t kDefaultMinVolume = 65536;
inline constexpr int kDefaultBuffer = 8192;
inline constexpr int kMinBuffer = 568;
inline constexpr int kMaxBuffer = 1048576;
// Kept when the configuration has no "Vercfg".
inline constexpr std::string_view kUnknownConfigurationVersion = "0";

// Opcoes bit: the settings file's Servidor and Porta are ignored.
inline constexpr int kOptionConfiguredServer = 0x1;

inline constexpr std::size_t kTransactionsWidth = 32;
inline constexpr std::size_t kRecoverySize = 81;
inline constexpr std::size_t kRecoveryKeyOffset = 33;
inline constexpr std::size_t kSessionKeySize = 24;
inline constexpr std::size_t kServerHostMax = 254;

struct StartupSettings {
  // From the configuration.
  std::string configuration_version;  // Vercfg
  std::array<char, kTransactionsWidth> transactions{};  // TabTrans, blank padded, upper case
  std::string public_modulus;  // 256 hexadecimal digits
  int seq_key = kDefaultSeqKey;
  std::int64_t max_volume = kDefaultMaxVolume;
  std::int64_t min_volume = kDefaultMinVolume;

  // From the settings file and the options.
  std::string server_host;
  int server_port = 0;
  std::int64_t volume_size = 0;
  int buffer_size = kDefaultBuffer;
  int compression = 0;  // Compressao
  int timecon = 0;      // Timecon: read and kept
  int options = 0;      // Opcoes
  std::array<char, kRecoverySize> recovery{};  // Recover; 81 "0" when nothing is pending
  bool recovery_pending = false;
  std::array<unsigned char, kSessionKeySize> recovery_session_key{};
};

// Vercfg of the configuration (also after a configuration was received).
void ReadConfigurationVersion(const Configuration& config, StartupSettings& settings);

// The start-up steps after the configuration text is in place: the keys of
// the configuration, then volume size, transfer buffer, Compressao, Timecon,
// Opcoes, Recover and the server, from the settings file at settings_path and
// the options of the call.
void ReadStartupSettings(const Configuration& config, const RoutineCall& call, std::string_view settings_path,
                         StartupSettings& settings);

// The server transaction of an operation: key "TrnR" and the operation number
// in two digits, cut to 8 characters; empty when the key is missing or its
// value begins with "*".
std::string_view TransactionOfOperation(const Configuration& config, int operation);

/*
 * Checks ReadStartupSettings: each case writes a settings file with lines under [Main], builds a
 * configuration text and a routine call with chosen options, then runs the start-up step. The
 * results are checked both in the returned StartupSettings and in the values written back to the
 * settings file. The settings file is named per process, rewritten by every Settle and removed
 * after each test. Covered are the transfer buffer, the volume size, the server host and port with
 * option H, the configuration keys with their defaults, the recovery record with its session key,
 * and TransactionOfOperation.
 */
#include "console/startup_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/builtin_server.h"
#include "platform/profile_file.h"

namespace {

using Options = std::vector<std::pair<char, std::string>>;

class StartupSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes off each other's file.
    ini_ = (std::filesystem::temp_directory_path() / ("settings_" + std::to_string(getpid()) + ".INI")).string();
  }
  void TearDown() override { std::filesystem::remove(ini_); }

  // Runs the start-up steps with a settings file holding `ini` lines under
  // [Main] and a configuration holding `main` lines under [Main].
  StartupSettings Settle(const std::string& main, const std::string& ini, const Options& options = {},
                         char routine = 'E') {
    // Truncating rewrites the whole file, so values written back in one case never reach the next.
    std::ofstream(ini_, std::ios::trunc) << "[Main]\r\n" << ini;
    RoutineCall call;
    call.routine_letter = routine;
    for (const auto& [letter, value] : options) {
      // Options are indexed by letter minus 'A'; an empty value makes a bare letter option, and
      // any other value a text option.
      auto& entry = call.options[static_cast<std::size_t>(letter - 'A')];
      entry.option_class = value.empty() ? kOptionLetterValue : kOptionText;
      entry.length = static_cast<std::int32_t>(value.size());
      entry.value = value;
    }
    StartupSettings settings;
    ReadStartupSettings(Configuration{"[Main]\r\n" + main}, call, ini_, settings);
    return settings;
  }

  // "(absent)" tells a missing key apart from an empty value.
  std::string Ini(std::string_view key) {
    std::string value;
    return ReadProfileValue(ini_, "Main", key, value) ? value : "(absent)";
  }

  std::string ini_;
};

}  // namespace

// The buffer is rounded up to a multiple of 8 (601 becomes 608) and written back. 567 and 2000000
// fall to 8192 and are written; 0 gives 8192 but stays 0 in the file; an absent key stays absent.
// -B overrides the file, an empty -B keeps the setting, and "12x" gives 8192.
TEST_F(StartupSettingsTest, TransferBufferIsRoundedAndWrittenBack) {
  struct Case {
    std::string ini;
    Options options;
    int buffer;
    std::string written;
  } cases[] = {
      {"Buffer=600\r\n", {}, 600, "600"},
      {"Buffer=601\r\n", {}, 608, "608"},
      {"Buffer=567\r\n", {}, 8192, "8192"},
      {"Buffer=2000000\r\n", {}, 8192, "8192"},
      {"Buffer=1048576\r\n", {}, 1048576, "1048576"},
      {"Buffer=0\r\n", {}, 8192, "0"},
      {"", {}, 8192, "(absent)"},
      {"Buffer=601\r\n", {{'B', "1400"}}, 1400, "1400"},   // -B written even when unchanged
      {"Buffer=601\r\n", {{'B', ""}}, 608, "608"},         // -B without a value: the setting
      {"Buffer=601\r\n", {{'B', "12x"}}, 8192, "8192"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Settle("", c.ini, c.options).buffer_size, c.buffer) << c.ini;
    EXPECT_EQ(Ini("Buffer"), c.written) << c.ini;
  }
}

// TamVolume 0 uses the maximum, 999999800 by default, without changing the file; a -V below the
// minimum also takes the maximum and writes it. -V counts for E but not for D, and an empty -V
// keeps the setting. MaxTamVol caps the size in use while the file keeps 600000, MinVolume lowers
// the floor to 1000, and MaxTamVol 0 keeps the default maximum.
TEST_F(StartupSettingsTest, VolumeSizeFromOptionOrSettingWithinTheLimits) {
  struct Case {
    std::string main;
    std::string ini;
    Options options;
    char routine;
    std::int64_t volume;
    std::string written;
  } cases[] = {
      {"", "TamVolume=0\r\n", {}, 'E', 999999800, "0"},
      {"", "TamVolume=70000\r\n", {}, 'E', 70000, "70000"},
      {"", "", {{'V', "100000"}}, 'E', 100000, "100000"},
      {"", "", {{'V', "1000"}}, 'E', 999999800, "999999800"},
      {"", "TamVolume=70000\r\n", {{'V', "100000"}}, 'D', 70000, "70000"},  // not for D and T
      {"", "TamVolume=70000\r\n", {{'V', ""}}, 'E', 70000, "70000"},
      {"MaxTamVol=500000\r\nMinVolume=1000\r\n", "TamVolume=600000\r\n", {}, 'E', 500000, "600000"},
      {"MaxTamVol=500000\r\nMinVolume=1000\r\n", "TamVolume=1000\r\n", {}, 'E', 1000, "1000"},
      {"MaxTamVol=0\r\n", "", {}, 'E', 999999800, "(absent)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Settle(c.main, c.ini, c.options, c.routine).volume_size, c.volume) << c.main << c.ini;
    EXPECT_EQ(Ini("TamVolume"), c.written) << c.main << c.ini;
  }
}

TEST_F(StartupSettingsTest, ServerFromConfigurationSettingsAndOptionH) {
  const std::string configured = "ServDNS=golm.exemplo\r\nPorta=2000\r\n";
  // With no ServDNS the built-in host is used, and with no Porta the port is 1024; the second case
  // takes port 9 from PortaX=9, which comes before Porta=2000.
  struct Case {
    std::string main;
    std::string ini;
    Options options;
    std::string host;
    int port;
    std::string servidor, porta, opcoes;  // the settings file afterwards
  } cases[] = {
      {"", "", {}, std::string(kBuiltInServerHost), 1024, "(absent)", "(absent)", "(absent)"},
      {"PortaX=9\r\nPorta=2000\r\n", "", {}, std::string(kBuiltInServerHost), 9, "(absent)", "(absent)", "(absent)"},
      {configured, "Servidor=outro\r\nPorta=3000\r\n", {}, "outro", 3000, "outro", "3000", "(absent)"},
      {configured, "Servidor=x\r\nPorta=0\r\n", {}, "golm.exemplo", 2000, "x", "0", "(absent)"},
      {configured, "Servidor=outro\r\nPorta=3000\r\n", {{'H', "*"}}, "golm.exemplo", 2000, "outro", "3000", "1"},
      {configured, "Opcoes=1\r\nServidor=outro\r\n", {}, "golm.exemplo", 2000, "outro", "(absent)", "1"},
      {configured, "Opcoes=3\r\nPorta=3000\r\n", {{'H', "novo:4000"}}, "novo", 4000, "novo", "4000", "2"},
      {configured, "Porta=3000\r\n", {{'H', "novo"}}, "novo", 2000, "novo", "0", "0"},
  };
  // Servidor and Porta from the settings file override the configuration unless Porta is 0, which
  // falls back to the configured pair. -H "*" or Opcoes=1 selects the configuration and leaves
  // Opcoes at 1. -H host:port sets both and writes them with Opcoes 2, while -H host alone keeps
  // the configured port and writes Porta 0 and Opcoes 0.
  for (const auto& c : cases) {
    StartupSettings s = Settle(c.main, c.ini, c.options);
    EXPECT_EQ(s.server_host, c.host) << c.main << c.ini;
    EXPECT_EQ(s.server_port, c.port) << c.main << c.ini;
    EXPECT_EQ(Ini("Servidor"), c.servidor) << c.main << c.ini;
    EXPECT_EQ(Ini("Porta"), c.porta) << c.main << c.ini;
    EXPECT_EQ(Ini("Opcoes"), c.opcoes) << c.main << c.ini;
  }
}

// With nothing configured: GOLM300 and GOLM310 in 8-character slots, SeqKey 111, volume limits
// 999999800 and 65536, and the modulus from the built-in key.
TEST_F(StartupSettingsTest, ConfigurationKeysAndTheirDefaults) {
  std::string half1(128, 'A'), half2(128, 'B');
  StartupSettings s = Settle("", "");
  EXPECT_EQ(std::string(s.transactions.data(), 32), "GOLM300 GOLM310                 ");
  EXPECT_EQ(s.seq_key, 111);
  EXPECT_EQ(s.max_volume, 999999800);
  EXPECT_EQ(s.min_volume, 65536);
  ASSERT_EQ(s.public_modulus.size(), 256u);
  EXPECT_EQ(s.public_modulus.substr(0, 8), "E02976F4");

  // TabTrans is upper-cased and only the first four names fill the 32 characters; SeqKey 0 falls
  // back to 111.
  s = Settle("TabTrans=golm300 quel310 golm310 golm320 golm330 x\r\nSeqKey=0\r\nChPub1=" + half1 + "\r\n", "");
  EXPECT_EQ(std::string(s.transactions.data(), 32), "GOLM300 QUEL310 GOLM310 GOLM320 ");
  EXPECT_EQ(s.seq_key, 111);
  EXPECT_EQ(s.public_modulus.substr(0, 8), "E02976F4");  // ChPub1 without ChPub2: the built-in key whole

  // With both halves present the modulus is half1 followed by half2; Compressao and Timecon come
  // from the settings file, not the configuration.
  s = Settle("SeqKey=222\r\nChPub1=" + half1 + "\r\nChPub2=" + half2 + "\r\n", "Compressao=2\r\nTimecon=30\r\n");
  EXPECT_EQ(s.seq_key, 222);
  EXPECT_EQ(s.public_modulus, half1 + half2);
  EXPECT_EQ(s.compression, 2);
  EXPECT_EQ(s.timecon, 30);
}

TEST_F(StartupSettingsTest, RecoveryRecordAndItsSessionKey) {
  const std::string key = "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF";
  // 8 protocol digits, 25 characters and 48 hex key digits make 81. A longer value is cut to 81,
  // while "*", an all-zero protocol or a value too short for the whole key mean nothing is pending
  // and leave 81 zeros.
  const std::string pending = "00001234" + std::string(25, '1') + key;
  struct Case {
    std::string recover;
    bool pending;
    std::string kept;
  } cases[] = {
      {pending, true, pending},
      {pending + "EXTRA WINDOWED", true, pending},  // the windowed program's longer record: 81 read
      {"*", false, std::string(81, '0')},
      {"00000000" + pending.substr(8), false, std::string(81, '0')},
      {pending.substr(0, 60), false, std::string(81, '0')},  // no whole session key
  };
  for (const auto& c : cases) {
    StartupSettings s = Settle("", "Recover=" + c.recover + "\r\n");
    EXPECT_EQ(s.recovery_pending, c.pending) << c.recover;
    EXPECT_EQ(std::string(s.recovery.data(), s.recovery.size()), c.kept) << c.recover;
    // The key is read as hex, so its first byte is 0x01 and its 24th 0xEF; with nothing pending it
    // stays zero.
    EXPECT_EQ(s.recovery_session_key[0], c.pending ? 0x01 : 0x00) << c.recover;
    EXPECT_EQ(s.recovery_session_key[23], c.pending ? 0xEF : 0x00) << c.recover;
  }
  EXPECT_EQ(Settle("", "").recovery_pending, false);
}

// The key is TrnR plus the operation in two digits (1 gives TrnR01). "*" and a missing key give
// empty text, and a longer value keeps its first 8 characters.
TEST(TransactionOfOperation, TwoDigitKeyAndStarMeansNone) {
  Configuration config{"[Main]\r\nTrnR01=GOLM300\r\nTrnR72=*\r\nTrnR35=GOLM310XYZ\r\n"};
  EXPECT_EQ(TransactionOfOperation(config, 1), "GOLM300");
  EXPECT_EQ(TransactionOfOperation(config, 72), "");
  EXPECT_EQ(TransactionOfOperation(config, 35), "GOLM310X");
  EXPECT_EQ(TransactionOfOperation(config, 2), "");
}

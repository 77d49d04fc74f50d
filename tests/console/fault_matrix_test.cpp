// The console program against the reference server under faults: the
// connection dropped at each phase of a send, a send in volumes, a receipt
// and a configuration download; a silent server; a refused connection; a
// full temporary directory; the program killed in the middle of a send.
// Every case records the return code, the message shown, what stays on
// disk, and that a retry or a resume then ends with the very bytes; the
// cases are printed as one table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/cipher_file.h"
#include "common/file_key.h"
#include "common/hex.h"
#include "tests/console/background_process.h"
#include "tests/console/golmd_server.h"
#include "tests/console/online_world.h"
#include "tests/console/tervosk_process.h"

namespace {

namespace fs = std::filesystem;

enum class Transfer { kSend, kVolumes, kReceipt, kConfiguration };
enum class Fault { kDrop, kSilent, kRefused, kFullTemporary, kKilled };

struct FaultCase {
  Transfer transfer;
  Fault fault;
  std::string phase;
  std::vector<std::string> switches;  // golmd's failure switches
  int faulty_connection;              // the connection whose last message received is checked (0: none)
  int last_code;                      // that message's code: the phase the fault hit
  int exit_code;
  std::string message;                // a part of what the program shows last
  std::vector<std::string> options;   // added to the routine's call
};

std::vector<std::string> Drop(int message, int connection) {
  return {"--close-after", std::to_string(message), "--on-connection", std::to_string(connection)};
}

const std::string kOlderCopy = "an older copy of the received file";
const std::string kReceiveFailed = "Falha na recepção de mensagem do servidor (erro 0).";

// Chunks of 8192 bytes. A send of 20000 bytes takes three 120 messages, so
// its 190 is message 5; so does the last of three volumes of 150000 bytes
// cut at 65536, and a raw receipt of 20000 bytes asks three times with 130;
// the configuration of some 13000 bytes comes in two chunks. The logon is
// the server's first connection; volume k of a send is connection k + 1.
const std::vector<FaultCase>& Cases() {
  static const std::vector<FaultCase> cases = {
      {Transfer::kSend, Fault::kDrop, "before the first answer", Drop(1, 2), 2, 111, 2, kReceiveFailed, {}},
      {Transfer::kSend, Fault::kDrop, "after the first answer", Drop(2, 2), 2, 120, 2, kReceiveFailed, {}},
      {Transfer::kSend, Fault::kDrop, "after chunk 1", Drop(3, 2), 2, 120, 2, kReceiveFailed, {}},
      {Transfer::kSend, Fault::kDrop, "before the 191", Drop(5, 2), 2, 190, 2, kReceiveFailed, {}},
      {Transfer::kVolumes, Fault::kDrop, "vol 2/3, before the first answer", Drop(1, 3), 3, 111, 2, kReceiveFailed, {}},
      {Transfer::kVolumes, Fault::kDrop, "vol 2/3, after the first answer", Drop(2, 3), 3, 120, 2, kReceiveFailed, {}},
      {Transfer::kVolumes, Fault::kDrop, "vol 2/3, after chunk 1", Drop(3, 3), 3, 120, 2, kReceiveFailed, {}},
      {Transfer::kVolumes, Fault::kDrop, "vol 3/3, before the 191", Drop(5, 4), 4, 190, 2, kReceiveFailed, {}},
      {Transfer::kReceipt, Fault::kDrop, "before the first answer", Drop(1, 2), 2, 111, 2, kReceiveFailed, {"-S"}},
      {Transfer::kReceipt, Fault::kDrop, "after the first answer", Drop(2, 2), 2, 130, 2, kReceiveFailed, {"-S"}},
      {Transfer::kReceipt, Fault::kDrop, "after chunk 1", Drop(3, 2), 2, 130, 2, kReceiveFailed, {"-S"}},
      {Transfer::kReceipt, Fault::kDrop, "before the 191", Drop(5, 2), 2, 190, 2, kReceiveFailed, {"-S"}},
      {Transfer::kConfiguration, Fault::kDrop, "before the first answer", Drop(1, 2), 2, 111, 2, kReceiveFailed, {}},
      {Transfer::kConfiguration, Fault::kDrop, "after the first answer", Drop(2, 2), 2, 130, 2, kReceiveFailed, {}},
      {Transfer::kConfiguration, Fault::kDrop, "after chunk 1", Drop(3, 2), 2, 130, 2, kReceiveFailed, {}},
      {Transfer::kConfiguration, Fault::kDrop, "before the 191", Drop(4, 2), 2, 190, 2, kReceiveFailed, {}},
      {Transfer::kSend, Fault::kSilent, "silent after the first answer", {"--silent-after", "2", "--on-connection", "2"},
       2, 120, 2, kReceiveFailed, {}},
      {Transfer::kSend, Fault::kRefused, "connection refused", {}, 0, 0, 2, "Falha na conexão ao servidor", {}},
      {Transfer::kSend, Fault::kFullTemporary, "temporary directory full", {}, 0, 0, 2, "Impossível gravar", {}},
      // The zip that arrives fills the temporary directory; its last write
      // fails at the close, and the client abandons the session with 190.
      {Transfer::kReceipt, Fault::kFullTemporary, "temporary directory full", {}, 2, 190, 2, "na gravação do arquivo",
       {}},
      {Transfer::kVolumes, Fault::kKilled, "kill -9 in vol 2/3, after chunk 1",
       {"--silent-after", "3", "--on-connection", "3"}, 3, 120, -SIGKILL, "", {}},
  };
  return cases;
}

const char* TransferName(Transfer transfer) {
  switch (transfer) {
    case Transfer::kSend:
      return "send E";
    case Transfer::kVolumes:
      return "send E, 3 volumes";
    case Transfer::kReceipt:
      return "receipt R";
    case Transfer::kConfiguration:
      return "configuration L -C";
  }
  return "";
}

std::string ReadWhole(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  std::string text;
  char buffer[8192];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// The sample configuration with another version: a download that replaced
// the program's copy shows it.
std::string ServedConfiguration() {
  std::string text = ReadWhole(kSampleConfiguration);
  std::size_t version = text.find("Vercfg=3.1.07");
  if (version != std::string::npos) text.replace(version, 13, "Vercfg=3.2.15");
  return text;
}

// The names in a directory with their sizes, sorted; "-" when there are none.
std::string Listing(const std::string& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
    names.push_back(entry.path().filename().string() + "(" + std::to_string(entry.file_size(error)) + ")");
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text.empty() ? "-" : text;
}

// Each protocol of golmd's database with its state, in number order.
std::string ProtocolStates(const std::string& database) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT number, state FROM protocols ORDER BY number", -1, &select, nullptr) ==
        SQLITE_OK) {
      while (sqlite3_step(select) == SQLITE_ROW) {
        if (!text.empty()) text += ", ";
        text += std::to_string(sqlite3_column_int64(select, 0));
        text += ' ';
        text += reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
      }
    }
    sqlite3_finalize(select);
  }
  sqlite3_close(db);
  return text.empty() ? "-" : text;
}

// What the program showed last, before the line with its run time.
std::string LastMessage(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && !line.starts_with(">>")) lines.push_back(line);
  }
  return lines.empty() ? "" : lines.back();
}

// How the server's trace begins a message received on a connection.
std::string ReceivedMark(int connection) {
  std::string mark = "[";
  mark += std::to_string(connection);
  mark += "] received ";
  return mark;
}

// The code of the last message the server received on a connection.
int LastCodeReceived(const std::string& trace, int connection) {
  const std::string mark = ReceivedMark(connection);
  int code = 0;
  for (std::size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1))
    code = std::atoi(trace.c_str() + at + mark.size());
  return code;
}

// Waits until the server has ended a connection: it traces that once the
// session has put away what it left.
void AwaitConnectionEnd(const GolmdServer& server, int connection) {
  std::string mark = "[";
  mark += std::to_string(connection);
  mark += "] closed";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!Contains(server.Trace(), mark) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int MessagesReceived(const std::string& trace, int connection) {
  const std::string mark = ReceivedMark(connection);
  int count = 0;
  for (std::size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1)) ++count;
  return count;
}

// The temporary directory made full: a tmpfs of 16 KiB mounted over it, or,
// where mounting is not allowed, every file the program writes capped at
// that size.
class FullTemporaryDirectory {
 public:
  explicit FullTemporaryDirectory(const std::string& directory) : directory_(directory) {
    fs::create_directories(directory_);
    mounted_ = mount("tmpfs", directory_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k,mode=0700") == 0;
  }
  ~FullTemporaryDirectory() {
    if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  }
  FullTemporaryDirectory(const FullTemporaryDirectory&) = delete;
  FullTemporaryDirectory& operator=(const FullTemporaryDirectory&) = delete;

  long FileSizeLimit() const { return mounted_ ? 0 : kSize; }
  std::string How() const { return mounted_ ? "tmpfs 16k" : "RLIMIT_FSIZE 16k"; }

 private:
  static constexpr long kSize = 16384;
  std::string directory_;
  bool mounted_ = false;
};

struct MatrixRow {
  std::string transfer, phase, code, message, on_disk, retry;
};

// The console in its sandbox and golmd with its data directory, the
// operator logged on; the file each transfer moves.
class FaultWorld {
 public:
  explicit FaultWorld(const FaultCase& c) : case_(c) {}

  bool Start() {
    if (server_.User({"add", kUser, kPassword, "--flags", "6"}) != 0) return false;
    std::string config = kSampleConfiguration;
    if (case_.transfer == Transfer::kConfiguration) {
      served_ = ServedConfiguration();
      server_directory_.WriteFile("novo.cfg", served_);
      config = server_directory_.Path("novo.cfg");
    }
    if (!server_.Start(config, case_.switches)) return false;
    PointAt(server_.port());
    if (program_.Run({"L", "-U" + kUser, "-S" + kPassword}).exit_code != 0) return false;
    switch (case_.transfer) {
      case Transfer::kSend:
        content_ = Noise(20000, 1);
        program_.WriteFile("dados.bin", content_);
        break;
      case Transfer::kVolumes:
        content_ = Noise(150000, 2);
        program_.WriteFile("dados.bin", content_);
        break;
      case Transfer::kReceipt:
        content_ = Noise(20000, 3);
        protocol_ = Publish(server_directory_, "retorno.bin", content_);
        if (protocol_.empty()) return false;
        program_.WriteFile("recebido.bin", kOlderCopy);
        break;
      case Transfer::kConfiguration:
        content_ = served_;
        break;
    }
    configuration_before_ = program_.ReadFile("MARLUNE.CFC");
    return true;
  }

  void PointAt(int port) const {
    program_.WriteFile("MARLUNE.INI", "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(port) +
                                          "\r\nBuffer=8192\r\n");
  }

  std::vector<std::string> Call() const {
    std::vector<std::string> call;
    switch (case_.transfer) {
      case Transfer::kSend:
        call = {"E", "dados.bin", "-D4020", "-S"};
        break;
      case Transfer::kVolumes:
        call = {"E", "dados.bin", "-D4020", "-V65536"};
        break;
      case Transfer::kReceipt:
        call = {"R", "-N" + protocol_, "recebido.bin"};
        break;
      case Transfer::kConfiguration:
        call = {"L", "-U" + kUser, "-S" + kPassword, "-C"};
        break;
    }
    call.insert(call.end(), case_.options.begin(), case_.options.end());
    return call;
  }

  // A send pending in the settings: the resume; else the same call again.
  std::vector<std::string> RetryCall() const {
    if (PendingVolume() > 0 && case_.transfer != Transfer::kReceipt) return {"E", "dados.bin", "-R"};
    return Call();
  }

  ProcessResult Run(const std::vector<std::string>& call) const { return program_.Run(call); }

  // The volume the settings' pending record resumes at; 0 without one.
  int PendingVolume() const {
    std::string record = Recover();
    if (record.size() < 17 || record.substr(0, 8) == "00000000") return 0;
    return std::atoi(record.substr(9, 4).c_str());
  }
  std::string Recover() const { return RecoverOf(program_.Path("MARLUNE.INI")); }

  // Whether the transfer's file arrived whole where it belongs, after a
  // successful run.
  bool ArrivedWhole() const {
    switch (case_.transfer) {
      case Transfer::kSend:
      case Transfer::kVolumes:
        return server_directory_.ReadFile("files/" + program_.ReadFile("AERVOSK.NUM").substr(0, 8)) == content_;
      case Transfer::kReceipt:
        return program_.ReadFile("recebido.bin") == content_;
      case Transfer::kConfiguration:
        return DecipheredConfiguration() == content_;
    }
    return false;
  }

  // What a failed run left on disk.
  std::string OnDisk() const {
    std::string text = "TEMP " + Listing(program_.Path("TEMP"));
    if (int volume = PendingVolume(); volume > 0) text += "; Recover " + Recover().substr(0, 8) + " vol " + std::to_string(volume);
    if (program_.Exists("dados.bin.TMP")) text += "; dados.bin.TMP";
    if (program_.Exists("AERVOSK.NUM")) text += "; AERVOSK.NUM " + program_.ReadFile("AERVOSK.NUM").substr(0, 8);
    if (case_.transfer == Transfer::kReceipt) {
      const std::string target = program_.ReadFile("recebido.bin");
      if (target == kOlderCopy)
        text += "; older copy kept";
      else if (!program_.Exists("recebido.bin"))
        text += "; older copy LOST";
      else
        text += target == content_ ? "; target whole" : "; target PARTIAL";
    }
    if (case_.transfer == Transfer::kConfiguration)
      text += program_.ReadFile("MARLUNE.CFC") == configuration_before_ ? "; CFC kept" : "; CFC CHANGED";
    text += "; server " + ServerFiles();
    return text;
  }

  // After a good retry: nothing of the transfer is left behind.
  std::string Leftovers() const {
    std::string text;
    if (Listing(program_.Path("TEMP")) != "-") text += " TEMP " + Listing(program_.Path("TEMP"));
    if (PendingVolume() > 0) text += " Recover " + Recover();
    if (program_.Exists("dados.bin.TMP")) text += " dados.bin.TMP";
    return text;
  }

  // golmd's files/ and the state of each protocol.
  std::string ServerFiles() const {
    return "files/ " + Listing(server_directory_.Path("files")) + ", protocols " +
           ProtocolStates(server_directory_.Path("golmd.db"));
  }
  const TervoskSandbox& program() const { return program_; }
  const GolmdServer& server() const { return server_; }

 private:
  std::string DecipheredConfiguration() const {
    std::array<unsigned char, 24> key{};
    HexDecode(key, kFileKeyHex);
    std::vector<char> buffer(content_.size() + 16);
    int length = CipherFile(kCipherFileRead, program_.Path("MARLUNE.CFC"), buffer, static_cast<int>(buffer.size()),
                            key, std::span(key).first(8));
    return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
  }

  const FaultCase& case_;
  TervoskSandbox program_;
  ScratchDirectory server_directory_;
  GolmdServer server_{server_directory_.directory()};
  std::string content_;
  std::string served_;
  std::string protocol_;
  std::string configuration_before_;
};

// The faulty run of a case: the program's exit code and output. A full
// temporary directory stays full until full is reset.
ProcessResult RunWithFault(const FaultCase& c, FaultWorld& world, std::optional<FullTemporaryDirectory>& full) {
  switch (c.fault) {
    case Fault::kDrop:
      return world.Run(world.Call());
    case Fault::kSilent: {
      setenv("VELTRANE_SOCKET_TIMEOUT", "1", 1);
      ProcessResult result = world.Run(world.Call());
      unsetenv("VELTRANE_SOCKET_TIMEOUT");
      return result;
    }
    case Fault::kRefused: {
      world.PointAt(ClosedLoopbackPort());
      ProcessResult result = world.Run(world.Call());
      world.PointAt(world.server().port());
      return result;
    }
    case Fault::kFullTemporary: {
      full.emplace(world.program().Path("TEMP"));
      BackgroundProcess run(world.program().Path("tervosk"), world.Call(), world.program().directory(),
                            full->FileSizeLimit());
      ProcessResult result;
      result.exit_code = run.Wait();
      result.out = run.Output();
      return result;
    }
    case Fault::kKilled: {
      BackgroundProcess run(world.program().Path("tervosk"), world.Call(), world.program().directory());
      // The faulty connection has had its opening and first chunk answered
      // and waits on the second chunk.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (MessagesReceived(world.server().Trace(), c.faulty_connection) < 3 &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      run.Kill(SIGKILL);
      ProcessResult result;
      result.exit_code = run.Wait();
      result.out = run.Output();
      return result;
    }
  }
  return {};
}

// Columns padded to their widest cell, counting UTF-8 characters.
void PrintMatrix(const std::vector<MatrixRow>& rows) {
  auto width = [](const std::string& text) {
    std::size_t count = 0;
    for (unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
  };
  std::vector<std::array<std::string, 6>> cells = {{"case", "phase", "code", "message", "on disk", "retry/resume"}};
  for (const MatrixRow& r : rows) cells.push_back({r.transfer, r.phase, r.code, r.message, r.on_disk, r.retry});
  std::array<std::size_t, 6> widths{};
  for (const auto& line : cells)
    for (std::size_t i = 0; i < 6; ++i) widths[i] = std::max(widths[i], width(line[i]));
  std::string table;
  for (std::size_t n = 0; n < cells.size(); ++n) {
    for (std::size_t i = 0; i < 6; ++i) {
      table += "| ";
      table += cells[n][i];
      table.append(widths[i] - width(cells[n][i]) + 1, ' ');
    }
    table += "|\n";
    if (n == 0) {
      for (std::size_t i = 0; i < 6; ++i) {
        table += '|';
        table.append(widths[i] + 2, '-');
      }
      table += "|\n";
    }
  }
  std::printf("\nFault matrix\n%s\n", table.c_str());
  std::fflush(stdout);
}

TEST(FaultMatrix, EveryFaultIsReportedAndARetryEndsWithTheSameBytes) {
  std::vector<MatrixRow> rows;
  for (const FaultCase& c : Cases()) {
    SCOPED_TRACE(std::string(TransferName(c.transfer)) + ", " + c.phase);
    FaultWorld world(c);
    const bool started = world.Start();
    EXPECT_TRUE(started) << "server, logon or file not ready";
    if (!started) continue;
    MatrixRow row{TransferName(c.transfer), c.phase, "", "", "", ""};

    std::optional<FullTemporaryDirectory> full;
    ProcessResult failed = RunWithFault(c, world, full);
    row.code = std::to_string(failed.exit_code);
    row.message = c.fault == Fault::kKilled ? "(killed; last shown: " + LastMessage(failed.out) + ")"
                                            : LastMessage(failed.out);
    if (c.faulty_connection > 0) AwaitConnectionEnd(world.server(), c.faulty_connection);
    row.on_disk = world.OnDisk();
    if (full) row.phase += " (" + full->How() + ")";
    full.reset();
    EXPECT_EQ(failed.exit_code, c.exit_code) << failed.out;
    EXPECT_TRUE(Contains(failed.out, c.message)) << failed.out;
    if (c.faulty_connection > 0) {
      EXPECT_EQ(LastCodeReceived(world.server().Trace(), c.faulty_connection), c.last_code) << world.server().Trace();
    }
    // A failed transfer never leaves a part of the file under its real name.
    EXPECT_FALSE(Contains(row.on_disk, "PARTIAL")) << row.on_disk;
    EXPECT_FALSE(Contains(row.on_disk, "LOST")) << row.on_disk;
    EXPECT_FALSE(Contains(row.on_disk, "AERVOSK.NUM")) << row.on_disk;  // no protocol number for a failed send
    EXPECT_FALSE(Contains(row.on_disk, "CFC CHANGED")) << row.on_disk;
    const int pending = world.PendingVolume();
    if (c.transfer == Transfer::kVolumes && c.faulty_connection >= 3) {
      EXPECT_EQ(pending, c.faulty_connection - 1) << world.Recover();  // the volume that failed
    }

    ProcessResult retried = world.Run(world.RetryCall());
    const bool whole = retried.exit_code == 0 && world.ArrivedWhole();
    row.retry = (pending > 0 ? "resume -R from vol " + std::to_string(pending) : std::string("retry")) + ": code " +
                std::to_string(retried.exit_code) + (whole ? ", identical" : ", DIFFERENT");
    if (c.transfer == Transfer::kSend || c.transfer == Transfer::kVolumes)
      row.retry += ", protocol " + world.program().ReadFile("AERVOSK.NUM").substr(0, 8);
    const std::string left = world.Leftovers();
    row.retry += left.empty() ? ", nothing left" : "; left:" + left;
    if (c.transfer == Transfer::kSend || c.transfer == Transfer::kVolumes || c.transfer == Transfer::kReceipt)
      row.retry += "; server " + world.ServerFiles();
    EXPECT_EQ(retried.exit_code, 0) << retried.out;
    if (pending > 0) {  // the volumes already in are not sent again
      EXPECT_TRUE(Contains(retried.out, "Iniciando o envio do volume " + std::to_string(pending) + "/3")) << retried.out;
      EXPECT_FALSE(Contains(retried.out, "volume 1/3")) << retried.out;
    }
    EXPECT_TRUE(whole) << retried.out;
    EXPECT_EQ(left, "");
    EXPECT_FALSE(Contains(world.ServerFiles(), ".part")) << world.ServerFiles();
    rows.push_back(row);
  }
  PrintMatrix(rows);
}

}  // namespace

// Routine E run as tervosk against the reference server on a free loopback
// port: what the server keeps must be the input byte for byte, whether the
// file travels compressed or not, in one volume or several, or in a resumed
// send after the connection dropped in a volume; and the local refusals
// never reach the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "tests/console/golmd_server.h"
#include "tests/console/online_world.h"
#include "tests/console/tervosk_process.h"

namespace {

namespace fs = std::filesystem;

// Records of document 4016 (60 bytes: header with the document and the CNPJ
// base, a detail, the finalizer; the sequence at 55-60).
std::string Records4016() {
  // Each record is start padded with spaces to 54 characters plus a six-digit sequence, so 60
  // bytes; the 8-byte buffer holds those six digits and the terminating NUL. For example,
  // record("TRL", 3) gives "TRL", 51 spaces, then "000003"; three records make the 180 bytes the
  // verification case expects.
  auto record = [](std::string start, int sequence) {
    start.resize(54, ' ');
    char digits[8];
    std::snprintf(digits, sizeof digits, "%06d", sequence);
    return start + digits;
  };
  return record("HDR401612345678", 1) + record("DETALHE", 2) + record("TRL", 3);
}

// Unlike the receive fixture, SetUp here starts no server, so each test calls Serve itself, with
// the switches that test needs.
class OnlineSend : public ::testing::Test {
 protected:
  // The operator must exist before the server starts and before the logon in Serve.
  void SetUp() override { ASSERT_EQ(server_.User({"add", kUser, kPassword, "--flags", "6"}), 0); }

  // Serves the sample configuration with the switches; the logon that the
  // sends rely on is the server's first connection.
  void Serve(const std::vector<std::string>& switches = {}) {
    ASSERT_TRUE(server_.Start(kSampleConfiguration, switches));
    // The settings file points the console at the loopback address and at the port the started
    // server reports, so it is written only after Start.
    program_.WriteFile("MARLUNE.INI",
                       "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(server_.port()) + "\r\n");
    ProcessResult logon = Run({"L", "-U" + kUser, "-S" + kPassword});
    ASSERT_EQ(logon.exit_code, 0) << logon.out;
  }

  ProcessResult Run(const std::vector<std::string>& arguments) const { return program_.Run(arguments); }
  // The server keeps each accepted file under files/ named by its eight-digit protocol, which lets
  // the tests compare it byte for byte with the input.
  std::string ServerFile(const std::string& protocol) const {
    return server_directory_.ReadFile("files/" + protocol);
  }
  // The cleared record reads back as 81 zeros, which several tests compare against.
  std::string Recover() const { return RecoverOf(program_.Path("MARLUNE.INI")); }
  // Writing the record directly lets a test plant a pending send before running E.
  void SetRecover(const std::string& value) const {
    ASSERT_TRUE(WriteProfileString(program_.Path("MARLUNE.INI"), "Main", "Recover", value));
  }
  // Only a single digit is formatted, so this holds for volumes 1 to 9; volume 2 checks
  // "TEMP/AERV0002.TMC".
  bool TransferFile(int volume) const { return program_.Exists("TEMP/AERV000" + std::to_string(volume) + ".TMC"); }
  // Tests take this count before and after a run; an unchanged count means the run never
  // connected.
  int Connections() const { return ConnectionsIn(server_.Trace()); }

  TervoskSandbox program_;
  ScratchDirectory server_directory_;
  GolmdServer server_{server_directory_.directory()};
};

// The expected protocols assume the server numbers the files it accepts from 10000001 upward, one
// per send, so the order of the cases matters.
TEST_F(OnlineSend, SingleVolumeArrivesWholeCompressedOrNot) {
  Serve();
  std::string text;
  for (int line = 0; text.size() < 200000; ++line) text += "Linha " + std::to_string(line) + " do balancete\r\n";
  // The zip local-header signature makes content look like an archive; 4 bytes plus 96 gives the
  // 100-byte case.
  const std::string zip_signature("PK\x03\x04", 4);
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> options;
    bool compressed;
  } cases[] = {
      {"texto.txt", text, {}, true},
      {"texto.txt", text, {"-S", "-Pnumero.txt"}, false},
      {"pacote.zip", zip_signature + Noise(5000, 7), {}, false},  // already a zip archive: sent as it is
      {"curto.zip", zip_signature + std::string(96, 'z'), {}, true},  // 100 bytes are no archive
  };
  // Advanced once per case, in step with the server's numbering.
  int protocol = 10000001;
  for (const Case& c : cases) {
    program_.WriteFile(c.name, c.content);
    std::vector<std::string> arguments = {"E", c.name, "-D4020"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ProcessResult run = Run(arguments);
    const std::string number = std::to_string(protocol++);
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(Contains(run.out, "Compactando o arquivo"), c.compressed) << c.name << run.out;
    EXPECT_TRUE(Contains(run.out, "Arquivo enviado ao Veltrane com o protocolo " + number + ".")) << run.out;
    EXPECT_EQ(ServerFile(number), c.content) << c.name;
    // Only the second case has two options, and its -P names the file that receives the protocol;
    // the other cases expect AERVOSK.NUM. Either way the number is followed by a newline.
    EXPECT_EQ(program_.ReadFile(c.options.size() == 2 ? "numero.txt" : "AERVOSK.NUM"), number + "\n");
    // No transfer file of the first volume may remain after a successful send.
    EXPECT_FALSE(TransferFile(1));
  }
}

// 65536 bytes fit one volume of 65536; 65537 leaves 1 byte for volume 2/2; with 65535 the volume
// size falls back to the largest, so 65537 goes in one volume.
TEST_F(OnlineSend, VolumeSizeBoundaries) {
  Serve();
  struct Case {
    std::size_t size;
    std::string volume_size;
    std::string shown;
  } cases[] = {
      {65536, "-V65536", "Iniciando o envio do Arquivo."},
      {65537, "-V65536", "Preparando volume 2/2, com 1 bytes."},
      {65537, "-V65535", "Iniciando o envio do Arquivo."},  // below the smallest volume: the largest
  };
  int protocol = 10000001;
  for (const Case& c : cases) {
    // Seeding with the size gives each case different bytes.
    const std::string content = Noise(c.size, static_cast<unsigned>(c.size));
    program_.WriteFile("dados.bin", content);
    ProcessResult run = Run({"E", "dados.bin", "-D4020", c.volume_size});
    ASSERT_EQ(run.exit_code, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, c.shown)) << run.out;
    EXPECT_EQ(ServerFile(std::to_string(protocol++)), content);
  }
}

// The kUser operator is refused the internal destination with exit 3. A second operator, added
// without flags, then logs on, and the same send succeeds.
TEST_F(OnlineSend, InternalDestinationOnlyForAUnitOperator) {
  Serve();
  program_.WriteFile("dados.bin", Noise(3000, 17));
  // After C++ escapes this is -A\\arquivo\interno.
  const std::string destination = "-A\\\\arquivo\\interno";
  ProcessResult run = Run({"E", "dados.bin", destination});
  EXPECT_EQ(run.exit_code, 3) << run.out;  // an institution's operator
  EXPECT_TRUE(Contains(run.out, "Destinação inválida ou não autorizada.")) << run.out;

  ASSERT_EQ(server_.User({"add", "VELTR.OPER1", kPassword}), 0);
  // Later runs go as VELTR.OPER1.
  ASSERT_EQ(Run({"L", "-UVELTR.OPER1", "-S" + kPassword}).exit_code, 0);
  run = Run({"E", "dados.bin", destination});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Arquivo enviado à destinação interna com o protocolo 10000001.")) << run.out;
  EXPECT_EQ(ServerFile("10000001"), program_.ReadFile("dados.bin"));
  // A send to the internal destination writes no AERVOSK.NUM.
  EXPECT_FALSE(program_.Exists("AERVOSK.NUM"));
}

// 150000 bytes in 65536-byte volumes make three: 65536, 65536 and 18928. The refusal stops the run
// while volume 2 is being prepared, and only the logon connection is counted, so no volume was
// sent yet.
TEST_F(OnlineSend, InterruptedWhilePreparingVolumes) {
  Serve();
  program_.WriteFile("dados.bin", Noise(150000, 19));
  // The controller refuses message 5: the request for arguments, the digest,
  // then the first volume's two lines come before the second volume's.
  ProcessResult run = RunProcess(BuiltProgram("tools/tervoskctl"),
                                 {"--refuse", "5", "ENVIO", "E dados.bin -D4020 -V65536", "--",
                                  program_.Path("tervosk"), "-WENVIO"},
                                 program_.directory());
  EXPECT_EQ(run.exit_code, 6) << run.out;
  EXPECT_TRUE(Contains(run.out, "Preparando volume 2/3, com 65536 bytes.")) << run.out;
  EXPECT_EQ(Connections(), 1);  // the logon only
}

TEST_F(OnlineSend, ThreeVolumesArriveWholeAndLeaveNothingBehind) {
  Serve();
  const std::string content = Noise(150000, 3);
  program_.WriteFile("dados.bin", content);
  // A pending send of the console is given up: its transfer files are rewritten.
  SetRecover("00077777" "1" "0002" "0004" "000000400000" "0058" + std::string(48, 'A'));
  ProcessResult run = Run({"E", "dados.bin", "-D4020", "-V65536"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Abandonado o envio interrompido do protocolo 00077777.")) << run.out;
  EXPECT_TRUE(Contains(run.out, "Iniciando o envio do volume 3/3 do Arquivo.")) << run.out;
  EXPECT_EQ(ServerFile("10000001"), content);
  EXPECT_EQ(Recover(), std::string(81, '0'));
  for (int volume = 1; volume <= 3; ++volume) EXPECT_FALSE(TransferFile(volume));
  // Nor may a dados.bin.TMP remain beside the input.
  EXPECT_FALSE(program_.Exists("dados.bin.TMP"));
  EXPECT_EQ(program_.ReadFile("AERVOSK.NUM"), "10000001\n");
}

TEST_F(OnlineSend, DropInVolumeTwoThenResumeCompletesTheFile) {
  // Connection 1 is the logon, 2 the first volume: the second volume's
  // connection closes at its second chunk.
  Serve({"--close-after", "3", "--on-connection", "3"});
  const std::string content = Noise(150000, 5);
  program_.WriteFile("dados.bin", content);
  ProcessResult run = Run({"E", "dados.bin", "-D4020", "-V65536"});
  ASSERT_EQ(run.exit_code, 2) << run.out;
  // The drop leaves a pending record, all three transfer files and no AERVOSK.NUM.
  const std::string record = Recover();
  ASSERT_EQ(record.size(), 81u) << record;
  char header_length[8];  // the digest and the input's path
  // For example, a 30-character input path gives 40 + 30 = 70, written as "0070".
  std::snprintf(header_length, sizeof header_length, "%04zu", 40 + program_.Path("dados.bin").size());
  // The first 33 characters are 8+1+4+4+12+4: protocol, a flag, volume 2, three volumes, the
  // 150000-byte size and the header length.
  EXPECT_EQ(record.substr(0, 33), std::string("10000001" "1" "0002" "0003" "000000150000") + header_length);
  for (int volume = 1; volume <= 3; ++volume) EXPECT_TRUE(TransferFile(volume)) << volume;
  EXPECT_FALSE(program_.Exists("AERVOSK.NUM"));
  // Volumes 2 and 3 are copied out of TEMP because the successful resume deletes them; the second
  // resume below needs them back.
  for (const char* name : {"AERV0002.TMC", "AERV0003.TMC"}) fs::copy_file(program_.Path("TEMP/") + name, program_.Path(name));

  // The resume is given neither -D nor -V; it still sends volume 2/3, and the file arrives whole.
  run = Run({"E", "dados.bin", "-R"});
  ASSERT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Iniciando o envio do volume 2/3 do Arquivo.")) << run.out;
  // The volumes after the resumed one go as a normal send again.
  EXPECT_TRUE(Contains(run.out, "Arquivo enviado ao Veltrane com o protocolo 10000001.")) << run.out;
  EXPECT_EQ(ServerFile("10000001"), content);
  EXPECT_EQ(Recover(), std::string(81, '0'));
  for (int volume = 1; volume <= 3; ++volume) EXPECT_FALSE(TransferFile(volume)) << volume;
  EXPECT_EQ(program_.ReadFile("AERVOSK.NUM"), "10000001\n");

  // Resumed again, the server holds the file already: the record and the
  // transfer files go.
  SetRecover(record);
  // The saved volumes go back into TEMP under their original names.
  for (const char* name : {"AERV0002.TMC", "AERV0003.TMC"}) fs::rename(program_.Path(name), program_.Path("TEMP/") + name);
  run = Run({"E", "dados.bin", "-R"});
  // Exit 2 reports the file as already sent, and the record and transfer file are still cleared.
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, "Arquivo já enviado anteriormente com o protocolo 10000001.")) << run.out;
  EXPECT_EQ(Recover(), std::string(81, '0'));
  EXPECT_FALSE(TransferFile(2));
}

TEST_F(OnlineSend, VerificationAndRefusalsNeverConnect) {
  Serve();
  program_.WriteFile("registros.txt", Records4016());
  program_.WriteFile("ruim.txt", "xxxxx");
  program_.WriteFile("dados.bin", Noise(1000, 9));
  fs::create_directory(program_.Path("pasta"));
  // The file is created empty and then extended. 9999 * 65536 + 1 = 655294465 bytes, which is 9999
  // full volumes and a 10000th volume of 1 byte.
  std::ofstream(program_.Path("enorme.bin")).close();
  fs::resize_file(program_.Path("enorme.bin"), 9999ull * 65536 + 1);  // sparse: 10000 volumes
  // 32 characters are accepted, as the last send shows; the case with one more 'o' is refused.
  const std::string thirty_two(32, 'o');
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    std::string text;
  } cases[] = {
      {{"E", "registros.txt", "-D4016", "-V"}, 1, "Arquivo OK com 3 registros e 180 bytes."},
      {{"E", "dados.bin", "-D4020", "-V"}, 1, "Arquivo verificado com 1000 bytes."},
      {{"E", "ruim.txt", "-D4016"}, 3, "Posições 001-003 diferentes de \"HDR\""},
      {{"E", "dados.bin", "-D9999"}, 3, "Código de documento 9999 inválido."},
      {{"E", "dados.bin", "-D4020", "-O" + thirty_two + "o"}, 3, "Observação inválida ou excede 32 caracteres."},
      {{"E", "pasta", "-D4020"}, 3, "Arquivo de entrada inválido ou não especificado."},
      {{"E", "/dev/null", "-D4020"}, 3, "Arquivo de entrada inválido ou não especificado."},
      {{"E", "-D4020"}, 3, "Arquivo de entrada inválido ou não especificado."},
      {{"E", "enorme.bin", "-D4020", "-V65536"}, 2, "muito grande."},
  };
  // The baseline already includes the logon connection.
  const int connections = Connections();
  for (const Case& c : cases) {
    ProcessResult run = Run(c.arguments);
    // For the case with no input file, arguments[1] is "-D4020".
    EXPECT_EQ(run.exit_code, c.exit_code) << c.arguments[1] << run.out;
    EXPECT_TRUE(Contains(run.out, c.text)) << run.out;
  }
  // No case, not even the oversized file, reaches the server.
  EXPECT_EQ(Connections(), connections);
  // This accepted send does connect, so it runs after the count is checked.
  EXPECT_EQ(Run({"E", "dados.bin", "-D4020", "-O" + thirty_two}).exit_code, 0);
}

TEST_F(OnlineSend, ResumeNeedsAConsoleSendRecordAndTheWindowedOneStays) {
  Serve();
  program_.WriteFile("dados.bin", Noise(1000, 11));
  // 48 characters, the same length as the key part of the other records.
  const std::string key = "0123456789ABCDEF1032547698BADCFE0123456789ABCDEF";
  // Its extra 12-digit field makes 93 characters instead of 81.
  const std::string windowed = "00077777" "1" "0002" "0004" "000000400000" "000000100000" "0058" + key;
  const std::string refused("Arquivo base para recuperação do envio incompatível com opção acionada.");
  // The first record has "3" where console records have "1"; the windowed one is longer; the
  // all-zero one records no pending send. Each is refused with exit 3 and left unchanged.
  for (const std::string& record : {"00077777" "3" "0002" "0004" "000000400000" "0058" + key, windowed,
                                    std::string(81, '0')}) {
    SetRecover(record);
    ProcessResult run = Run({"E", "dados.bin", "-R"});
    EXPECT_EQ(run.exit_code, 3) << run.out;
    EXPECT_TRUE(Contains(run.out, refused)) << run.out;
    EXPECT_EQ(Recover(), record);
  }

  // A send of several volumes leaves the windowed program's record alone.
  SetRecover(windowed);
  // 70000 bytes in 65536-byte volumes make two volumes, 65536 and 4464, so the console would
  // normally write its own record here.
  program_.WriteFile("grande.bin", Noise(70000, 23));
  ProcessResult run = Run({"E", "grande.bin", "-D4020", "-V65536"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Recover de outro programa mantido")) << run.out;
  EXPECT_EQ(Recover(), windowed);
}

TEST_F(OnlineSend, UnwritableTemporaryDirectory) {
  Serve();
  fs::remove_all(program_.Path("TEMP"));
  // A plain file named TEMP makes the directory impossible to create.
  program_.WriteFile("TEMP", "not a directory");
  program_.WriteFile("dados.bin", Noise(1000, 13));
  const int connections = Connections();
  // Even an uncompressed send writes volume 1's transfer file before it connects, so the failure
  // comes with exit 2 and no new connection.
  ProcessResult run = Run({"E", "dados.bin", "-D4020", "-S"});
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, std::string("Impossível gravar o arquivo ") + program_.Path("TEMP/AERV0001.TMC"))) << run.out;
  EXPECT_EQ(Connections(), connections);
}

}  // namespace

// Routine L and the logon step of the other routines, run as tervosk
// against the reference server on a free loopback port.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/cipher_file.h"
#include "common/file_key.h"
#include "common/hex.h"
#include "common/my_sock.h"
#include "protocol/control_record.h"
#include "protocol/credentials.h"
#include "tests/console/golmd_server.h"
#include "tests/console/online_world.h"
#include "tests/console/tervosk_process.h"

namespace {

// The file key as bytes, for reading and writing the sandbox's credentials and enciphered
// configuration.
std::array<unsigned char, 24> FileKey() {
  std::array<unsigned char, 24> key{};
  HexDecode(key, kFileKeyHex);
  return key;
}

// A missing file reads as an empty string.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class OnlineLogon : public ::testing::Test {
 protected:
  void SetUp() override {
    // Users are added before the server starts: kUser with flags 6, which reappear as the record's
    // authorization, and the public operator used by -P.
    ASSERT_EQ(server_.User({"add", kUser, kPassword, "--flags", "6"}), 0);
    ASSERT_EQ(server_.User({"add", "VELTR.PUBLICO", "PUB12345"}), 0);
  }

  // Serves the sample configuration (or another) with the failure switches.
  void Serve(const std::vector<std::string>& switches = {}, const std::string& config = kSampleConfiguration) {
    ASSERT_TRUE(server_.Start(config, switches));
    PointAt(server_.port());
  }
  void PointAt(int port) const {
    // Points the sandboxed tervosk at the given loopback port through its settings file.
    program_.WriteFile("MARLUNE.INI", "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(port) + "\r\n");
  }

  ProcessResult Run(const std::vector<std::string>& arguments) const { return program_.Run(arguments); }
  ProcessResult LogOn() const { return Run({"L", "-U" + kUser, "-S" + kPassword}); }

  // The credentials file deciphered; empty when it is not a record of ours.
  std::string Credentials() const {
    CredentialsRecord record{};
    if (ReadCredentials(program_.Path("MARLUNE.CFH"), FileKey(), record) != kCredentialsOk) return {};
    return std::string(record.data(), record.size());
  }
  void WriteCredentials(const CredentialsRecord& record) const {
    // The leading :: calls the library function, not this member of the same name.
    ASSERT_EQ(::WriteCredentials(program_.Path("MARLUNE.CFH"), FileKey(), record), kCredentialsOk);
  }
  std::string LocalAddress() const {
    std::string address;
    GetLocalHostAddress(&address, nullptr, 0);
    return address;
  }

  TervoskSandbox program_;
  ScratchDirectory server_directory_;
  GolmdServer server_{server_directory_.directory()};
};

TEST_F(OnlineLogon, LogonWritesCredentialsThatLaterRoutinesUse) {
  Serve();
  ProcessResult run = LogOn();
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Usuário 000010001.OPER1 validado no KORVALEN.")) << run.out;

  std::string record = Credentials();
  ASSERT_EQ(record.size(), kCredentialsSize);
  // Record layout: version mark 0-11, address padded to 15 at 12, user padded to 20 at 27,
  // password at 47, authorization flags at 63.
  EXPECT_EQ(record.substr(0, 12), "MARLUNE 1010");
  EXPECT_EQ(record.substr(12, 15), LocalAddress() + std::string(15 - LocalAddress().size(), ' '));
  EXPECT_EQ(record.substr(27, 20), "000010001 OPER1     ");
  EXPECT_EQ(record.substr(47, 8), "SENHA12 ");
  EXPECT_EQ(record.substr(63, 8), "00000006");  // the server's authorization flags
  struct stat status {};
  ASSERT_EQ(::stat(program_.Path("MARLUNE.CFH").c_str(), &status), 0);
  // The credentials file is readable and writable by its owner only.
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  // D -C takes the user from the credentials file written by the logon above.
  run = Run({"D", "-C"});  // from the credentials file
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Carregada a versão da configuração 3.1.07")) << run.out;
}

TEST_F(OnlineLogon, RefusedPasswordShowsTheTableText) {
  Serve({"--refuse-password"});
  ProcessResult run = LogOn();
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, "Senha do usuário 000010001.OPER1 não confere.")) << run.out;
  // The refused user is also written to tervosk's log.
  EXPECT_TRUE(Contains(ReadWhole(program_.Path("TERVOSK.LOG")), "000010001.OPER1"));
}

TEST_F(OnlineLogon, UserAloneIsALogoutWithoutConnection) {
  Serve();
  ASSERT_EQ(LogOn().exit_code, 0);
  ASSERT_TRUE(program_.Exists("MARLUNE.CFH"));
  // The server may still be tracing the end of the logon's connection: count
  // the connections, not the lines.
  auto connections = [this] { return ConnectionsIn(server_.Trace()); };
  const int connections_before = connections();

  // -U without a password is a logout: the credentials file is deleted and no connection is made.
  ProcessResult run = Run({"L", "-U"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Desconsiderados eventuais logons anteriores.")) << run.out;
  EXPECT_FALSE(program_.Exists("MARLUNE.CFH"));
  EXPECT_EQ(connections(), connections_before);

  // With the credentials gone, a routine that relies on them exits 3.
  run = Run({"D", "-C"});
  EXPECT_EQ(run.exit_code, 3) << run.out;
  EXPECT_TRUE(Contains(run.out, "Identificação (logon) do usuário não efetuada ou desconsiderada.")) << run.out;
}

TEST_F(OnlineLogon, ConfigurationDownloadReplacesTheEncipheredCopy) {
  std::string text = ReadWhole(kSampleConfiguration);
  std::size_t version = text.find("Vercfg=3.1.07");
  ASSERT_NE(version, std::string::npos);
  // Replaces the 13 characters of the version line, so the download is told apart from the sample
  // by its version alone.
  text.replace(version, 13, "Vercfg=3.2.15");
  const std::string served = server_directory_.Path("novo.cfg");
  server_directory_.WriteFile("novo.cfg", text);
  Serve({}, served);

  ProcessResult run = Run({"L", "-U" + kUser, "-S" + kPassword, "-C"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Carregada a versão da configuração 3.2.15")) << run.out;
  EXPECT_TRUE(Contains(run.out, "validado no KORVALEN, com a carga da configuração.")) << run.out;

  // Sixteen spare bytes leave room for the padding of the enciphered copy.
  std::vector<char> buffer(text.size() + 16);
  const std::array<unsigned char, 24> key = FileKey();
  int length = CipherFile(kCipherFileRead, program_.Path("MARLUNE.CFC"), buffer, static_cast<int>(buffer.size()), key,
                          std::span(key).first(8));
  ASSERT_GT(length, 0);
  EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), text);
}

TEST_F(OnlineLogon, AlternativeOperatorForOneRunOnly) {
  Serve();
  // -J and -K log on for this run only and never write a credentials file.
  ProcessResult run = Run({"L", "-J" + kUser, "-K" + kPassword});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(program_.Exists("MARLUNE.CFH"));

  run = Run({"D", "-C", "-J" + kUser, "-K" + kPassword});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_FALSE(program_.Exists("MARLUNE.CFH"));

  // A wrong alternative password exits 2, like any refused password.
  run = Run({"D", "-C", "-J" + kUser, "-KERRADA1"});
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, "não confere")) << run.out;
}

TEST_F(OnlineLogon, PasswordChangePublicOperatorAndNoStoring) {
  Serve();
  // -N changes the password on the server and in the stored record.
  ProcessResult run = Run({"L", "-U" + kUser, "-S" + kPassword, "-NNOVA5678"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Senha do usuário 000010001.OPER1 alterada no KORVALEN.")) << run.out;
  EXPECT_EQ(Credentials().substr(47, 8), "NOVA5678");
  EXPECT_EQ(LogOn().exit_code, 2);  // the old password is gone
  run = Run({"L", "-U" + kUser, "-SNOVA5678", "-Y"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_EQ(Credentials().substr(63, 8), "00000000");  // -Y keeps the flags of the logon step

  // -P logs on as the public operator added in SetUp, with no user typed.
  run = Run({"L", "-P"});
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_TRUE(Contains(run.out, "Usuário VELTR.PUBLICO validado no KORVALEN.")) << run.out;
}

TEST_F(OnlineLogon, CredentialsOfAnotherMachineOrVersionAreRefused) {
  Serve();
  // Credentials made here, from these version digits and this address, are accepted.
  const CredentialsIdentity here{ProgramVersionDigits("1.0.1.0"), LocalAddress()};
  struct Case {
    const char* name;
    CredentialsIdentity identity;
    int exit_code;
  };
  // Changing either the address or the version digits alone is enough for exit 3.
  for (const Case& c : {Case{"this machine", here, 0}, Case{"another machine", {here.version_digits, "10.255.0.9"}, 3},
                        Case{"another version", {{'0', '9', '0', '0'}, here.address}, 3}}) {
    SCOPED_TRACE(c.name);
    WriteCredentials(MakeCredentials(c.identity, "000010001 OPER1", kPassword));
    ProcessResult run = Run({"D", "-C"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.out;
    if (c.exit_code == 3) {
      EXPECT_TRUE(Contains(run.out, "Identificação do usuário inválida ou efetuada em outro ambiente.")) << run.out;
    }
  }
  ASSERT_EQ(LogOn().exit_code, 0);
  std::string whole = ReadWhole(program_.Path("MARLUNE.CFH"));
  // A credentials file cut to 40 bytes reads as no logon at all.
  program_.WriteFile("MARLUNE.CFH", whole.substr(0, 40));
  ProcessResult run = Run({"D", "-C"});
  EXPECT_EQ(run.exit_code, 3) << run.out;
  EXPECT_TRUE(Contains(run.out, "Identificação (logon) do usuário não efetuada ou desconsiderada.")) << run.out;
}

TEST_F(OnlineLogon, UserAndPasswordChecksBeforeAnyConnection) {
  // A closed port: any connection attempt would fail, so these checks must all end before
  // connecting.
  PointAt(ClosedLoopbackPort());
  struct Case {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Case cases[] = {
      {{"L", "-S" + kPassword}, "Usuário não informado."},
      {{"L", "-U12345678.OPER", "-S" + kPassword}, "Usuário 12345678.OPER inválido."},
      {{"L", "-UA2345.OPER", "-S" + kPassword}, "Usuário A2345.OPER inválido."},
      {{"L", "-U" + kUser, "-S12345"}, "Senha do Usuário 000010001.OPER1 não informada ou inválida."},
      {{"L", "-U" + kUser, "-S123456789"}, "Senha do Usuário 000010001.OPER1 não informada ou inválida."},
      {{"L", "-U" + kUser, "-S" + kPassword, "-N" + kPassword}, "Nova senha inválida ou repete a anterior."},
      {{"L", "-U" + kUser, "-S" + kPassword, "-N12345"}, "Nova senha inválida ou repete a anterior."},
  };
  // Each bad user, password or new password exits 3 and never prints the connecting message.
  for (const Case& c : cases) {
    ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.exit_code, 3) << run.out;
    EXPECT_TRUE(Contains(run.out, c.message)) << run.out;
    EXPECT_FALSE(Contains(run.out, "Conectando")) << run.out;
  }
}

TEST_F(OnlineLogon, ClientStatusesOfAFailingServer) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    const char* message;
  };
  const Case cases[] = {
      {"unexpected code", {"--wrong-code", "150"}, "Resposta inesperada do servidor (código 150)."},
      {"record changed", {"--tamper-record"}, "Falha na cifragem ou resposta do servidor adulterada"},
      {"closed unanswered", {"--close-after", "1"}, "Falha na recepção de mensagem do servidor (erro 0)."},
      {"silent", {"--silent-after", "1"}, "Falha na recepção de mensagem do servidor (erro 0)."},
  };
  ::setenv("VELTRANE_SOCKET_TIMEOUT", "1", 1);
  // VELTRANE_SOCKET_TIMEOUT at 1 keeps the silent and closed cases short; each case gets its own
  // server and directory, so one failure switch cannot leak into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory directory;
    GolmdServer server(directory.directory());
    ASSERT_EQ(server.User({"add", kUser, kPassword}), 0);
    ASSERT_TRUE(server.Start(kSampleConfiguration, c.switches));
    PointAt(server.port());
    ProcessResult run = LogOn();
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_TRUE(Contains(run.out, c.message)) << run.out;
  }
  ::unsetenv("VELTRANE_SOCKET_TIMEOUT");

  // Connection refused on a closed port shows the address and error 111.
  PointAt(ClosedLoopbackPort());
  ProcessResult run = LogOn();
  EXPECT_EQ(run.exit_code, 2) << run.out;
  EXPECT_TRUE(Contains(run.out, "Falha na conexão ao servidor 127.0.0.1 (erro 111).")) << run.out;
}

TEST_F(OnlineLogon, DownloadCutAtAnyStepKeepsTheConfiguration) {
  // The copy the sandbox starts with, which no cut download may replace.
  const std::string before = ReadWhole(program_.Path("MARLUNE.CFC"));
  // The sample configuration comes in two chunks: message 1 is the opening,
  // 2 and 3 the requests for chunks, 4 the end of transfer.
  for (const char* step : {"1", "2", "3", "4"}) {
    // The server closes after the given message; each cut exits 2 and leaves the enciphered copy
    // byte for byte as before.
    SCOPED_TRACE(step);
    ScratchDirectory directory;
    GolmdServer server(directory.directory());
    ASSERT_EQ(server.User({"add", kUser, kPassword}), 0);
    ASSERT_TRUE(server.Start(kSampleConfiguration, {"--close-after", step}));
    PointAt(server.port());
    ProcessResult run = Run({"L", "-U" + kUser, "-S" + kPassword, "-C"});
    EXPECT_EQ(run.exit_code, 2) << run.out;
    EXPECT_TRUE(Contains(run.out, "Falha na recepção de mensagem do servidor (erro 0).")) << run.out;
    EXPECT_EQ(ReadWhole(program_.Path("MARLUNE.CFC")), before);
  }
}

}  // namespace

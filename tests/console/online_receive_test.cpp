// Routine R run as tervosk against the reference server: files published for
// the operator's unit arrive byte for byte into a directory or a named
// file, zipped or not, in one volume or three; lists and details arrive in
// the list file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/console/golmd_server.h"
#include "tests/console/online_world.h"
#include "tests/console/tervosk_process.h"

namespace {

class OnlineReceive : public ::testing::Test {
 protected:
  void SetUp() override { Serve(); }

  void Serve(const std::vector<std::string>& switches = {}) {
    ASSERT_EQ(server_.User({"add", kUser, kPassword, "--flags", "6"}), 0);
    ASSERT_TRUE(server_.Start(kSampleConfiguration, switches));
    program_.WriteFile("MARLUNE.INI",
                       "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(server_.port()) + "\r\n");
    ProcessResult logon = program_.Run({"L", "-U" + kUser, "-S" + kPassword});
    ASSERT_EQ(logon.exit_code, 0) << logon.out;
  }

  // Publishes content under name for the operator's unit; its protocol.
  std::string Publish(const std::string& name, const std::string& content) {
    std::string protocol = ::Publish(server_directory_, name, content);
    EXPECT_EQ(protocol.size(), 8u) << name;
    return protocol;
  }

  TervoskSandbox program_;
  ScratchDirectory server_directory_;
  GolmdServer server_{server_directory_.directory()};
};

TEST_F(OnlineReceive, FilesArriveWhole) {
  std::string text;
  for (int line = 0; text.size() < 100000; ++line) text += "Linha " + std::to_string(line) + " do retorno\r\n";
  struct Case {
    std::string name;
    std::string content;
    std::vector<std::string> options;
    std::string kept_as;
  } cases[] = {
      {"retorno.txt", text, {}, "retorno.txt"},                         // zipped by the server, expanded here
      {"cru.txt", text, {"-S"}, "cru.txt"},                             // as it is
      {"nomeado.txt", text, {"escolhido.dat"}, "escolhido.dat"},        // into a named file
      // Three volumes, joined; chunks of 10000 bytes leave a short last chunk
      // in each volume.
      {"grande.bin", Noise(150000, 3), {"-V65536", "-B10000"}, "grande.bin"},
      {"pasta.txt", text, {"saida/"}, "saida/pasta.txt"},               // a new directory
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string protocol = Publish(c.name, c.content);
    std::vector<std::string> arguments = {"R", "-N" + protocol};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ProcessResult run = program_.Run(arguments);
    EXPECT_EQ(run.exit_code, 0) << run.out;
    EXPECT_EQ(program_.ReadFile(c.kept_as), c.content);
    if (c.name == "grande.bin") {
      EXPECT_TRUE(Contains(run.out, "volume 3/3")) << run.out;
    }
  }
  EXPECT_FALSE(program_.Exists("TEMP/AERV0001.TMC"));
  EXPECT_FALSE(program_.Exists("TEMP/AERV0003.TMC"));
}

class OnlineReceiveDropped : public OnlineReceive {
 protected:
  // The logon is the first connection; the second volume's session, the
  // third, is closed after the client's second message.
  void SetUp() override { Serve({"--close-after", "2", "--on-connection", "3"}); }
};

TEST_F(OnlineReceiveDropped, AnInterruptedReceiptResumesFromItsVolume) {
  const std::string content = Noise(150000, 9);
  const std::string protocol = Publish("partes.bin", content);
  ProcessResult dropped = program_.Run({"R", "-N" + protocol, "-V65536", "-B10000"});
  EXPECT_EQ(dropped.exit_code, 2) << dropped.out;
  EXPECT_FALSE(program_.Exists("partes.bin"));
  ProcessResult resumed = program_.Run({"R", "-N" + protocol, "-R", "-V65536", "-B10000"});
  EXPECT_EQ(resumed.exit_code, 0) << resumed.out;
  EXPECT_TRUE(Contains(resumed.out, "volume 2/3")) << resumed.out;
  EXPECT_FALSE(Contains(resumed.out, "volume 1/3")) << resumed.out;
  EXPECT_EQ(program_.ReadFile("partes.bin"), content);
}

TEST_F(OnlineReceive, ListsAndDetails) {
  const std::string protocol = Publish("lista.txt", "conteudo da lista\r\n");
  ProcessResult list = program_.Run({"R", "-R1", "-N0"});
  ASSERT_EQ(list.exit_code, 0) << list.out;
  EXPECT_TRUE(Contains(program_.ReadFile("AERVOSK.rec"), protocol)) << program_.ReadFile("AERVOSK.rec");

  ProcessResult digest = program_.Run({"R", "-RS", "-N" + protocol, "sha.txt"});
  ASSERT_EQ(digest.exit_code, 0) << digest.out;
  EXPECT_EQ(program_.ReadFile("sha.txt").size(), 40u);

  ProcessResult detail = program_.Run({"R", "-RX", "-N" + protocol, "curto.txt"});
  ASSERT_EQ(detail.exit_code, 0) << detail.out;
  EXPECT_EQ(program_.ReadFile("curto.txt").substr(0, 8), protocol);
}

}  // namespace

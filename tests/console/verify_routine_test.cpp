// Routine V: the outcome of the answer's detail as a table, the lines of the
// protocol-number file, and V against the reference server with nothing and
// with something waiting.
#include "console/engine/verify_routine.h"

#include <gtest/gtest.h>

#include "tests/console/golmd_server.h"
#include "tests/console/tervosk_process.h"

namespace {

// Rows of answer detail, whether a protocol number was given, and byte 0 of the answer, each with
// the expected code and outcome detail. For example, detail 2 with '4' gives code 0 and detail 20
// without a protocol number, but code 1 and detail 23 with one.
TEST(VerifyOutcome, DetailAndCode) {
  struct Case {
    std::int32_t answer_detail;
    bool protocol_given;
    char at0;
    int code;
    std::int32_t detail;
  } cases[] = {
      {0, false, ' ', 1, 21}, {0, true, ' ', 1, 24}, {2, false, '4', 0, 20},
      {3, true, '3', 0, 22},  {2, true, '4', 1, 23}, {1, false, '9', 1, 21},
  };
  for (const Case& c : cases) {
    ControlRecord answer;
    answer.fill(' ');
    PutText(answer, kRecTransaction, "10000001");
    answer[0] = c.at0;
    std::int32_t detail = 0;
    EXPECT_EQ(VerifyOutcome(answer, c.answer_detail, c.protocol_given, detail), c.code) << c.answer_detail;
    EXPECT_EQ(detail, c.detail);
    // Every code-1 outcome except detail 23 rewrites the transaction field to zeros. Detail 23 and
    // the code-0 outcomes keep "10000001".
    EXPECT_EQ(FieldOf(answer, kRecTransaction), c.code == 1 && c.detail != 23 ? "00000000" : "10000001");
  }
}

TEST(VerifyOutcome, ProtocolLines) {
  ControlRecord answer;
  // Filling with a repeating A..Z pattern makes every copied field identifiable by its position in
  // the record.
  for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<char>('A' + i % 26);
  PutText(answer, kRecTransaction, "10000001");
  PutText(answer, kRecOriginProtocol, "00000077");
  // The kind character selects the line. '0' gives the transaction number alone, and '2' gives it
  // followed by the origin protocol.
  EXPECT_EQ(VerifyProtocolLine(answer, '0'), "10000001\n");
  EXPECT_EQ(VerifyProtocolLine(answer, '2'), "1000000100000077\n");
  std::string line = VerifyProtocolLine(answer, '1');
  // Kind '1' gives six fields of 8, 8, 12, 6, 8 and 12 bytes plus a newline, 55 characters in all.
  // Its fourth field, at offset 28, is the first 6 bytes of the record.
  EXPECT_EQ(line.size(), 8u + 8 + 12 + 6 + 8 + 12 + 1);
  EXPECT_EQ(line.substr(0, 16), "1000000100000077");
  EXPECT_EQ(line.substr(28, 6), std::string(answer.data(), 6));
}

TEST(OnlineVerify, NothingThenSomethingWaiting) {
  const std::string user = "000010001.OPER1";
  ScratchDirectory server_directory;
  GolmdServer server(server_directory.directory());
  // The user must exist on the server before it starts. The login with L must then succeed before
  // V is tried.
  ASSERT_EQ(server.User({"add", user, "SENHA12", "--flags", "6"}), 0);
  ASSERT_TRUE(server.Start(std::string(VELTRANE_TEST_DATA) + "/../../data/MARLUNE.CFG"));
  TervoskSandbox program;
  // The settings file uses CRLF line ends and points the program at the server's port on the
  // loopback address.
  program.WriteFile("MARLUNE.INI", "[Main]\r\nServidor=127.0.0.1\r\nPorta=" + std::to_string(server.port()) + "\r\n");
  ASSERT_EQ(program.Run({"L", "-U" + user, "-SSENHA12"}).exit_code, 0);

  ProcessResult nothing = program.Run({"V"});
  // With nothing waiting, V exits with 1 and still writes a zero protocol number.
  EXPECT_EQ(nothing.exit_code, 1) << nothing.out;
  EXPECT_EQ(program.ReadFile("AERVOSK.NUM"), "00000000\n");

  server_directory.WriteFile("aviso.txt", "aviso\r\n");
  // The document is published with the server's own executable against the same data directory.
  // The first 8 characters of its standard output are the number that V must then write to the
  // protocol-number file.
  ProcessResult published = RunProcess(BuiltProgram("server/golmd"),
                                       {"publish", user, server_directory.Path("aviso.txt"), "--document", "4020",
                                        "--data", server_directory.directory()},
                                       server_directory.directory());
  ASSERT_EQ(published.exit_code, 0) << published.err;
  ProcessResult waiting = program.Run({"V"});
  EXPECT_EQ(waiting.exit_code, 0) << waiting.out;
  EXPECT_EQ(program.ReadFile("AERVOSK.NUM"), published.out.substr(0, 8) + "\n");
}

}  // namespace

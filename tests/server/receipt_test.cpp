// Files received from the server: published files handed out under
// operations 35 to 47 in 131 chunks, deciphered here with the clients' own
// cipher and checked byte for byte; volumes; zipped deliveries opened with
// the unzip program; refusals and hostile requests.
#include "server/publish_command.h"
#include "receipt_fixture.h"

namespace {

// The name carries "../../etc/", yet the answer data must be the digest followed by "dados.txt"
// alone.
TEST_F(Receipt, SingleVolumeArrivesWholeWithItsDigestAndName) {
  // 100003 is not a multiple of 8, so the content only matches once Run has removed the padding.
  const auto file = RandomBytes(100003, 1);
  const std::int64_t protocol = Publish(file, "12345678X", "../../etc/dados.txt");
  const Received got = Receive(35, protocol);
  ASSERT_EQ(got.first_code, 112);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.content, file);
  EXPECT_EQ(got.answer_data, Sha1Text(file) + "dados.txt");
  EXPECT_EQ(DigitsOf(got.answer, kRecTotalSize), 100003);
  EXPECT_EQ(DigitsOf(got.answer, kRecDataSize), 100003);
  EXPECT_EQ(DigitsOf(got.answer, kRecChunkSize), 8192);
  EXPECT_EQ(FieldOf(got.answer, kRecVolume), "0001");
  EXPECT_EQ(FieldOf(got.answer, kRecVolumeCount), "0001");
  EXPECT_EQ(got.answer[kRecCompression.offset], '1');
  EXPECT_LE(got.largest_chunk, 8192u);
  EXPECT_TRUE(Taken(protocol));
}

TEST_F(Receipt, ThreeVolumesOfTheAskedSizeRebuildTheFile) {
  // 136072 bytes in volumes of 65536 make three volumes: 65536, 65536 and 5000.
  const auto file = RandomBytes(2 * 65536 + 5000, 2);
  const std::int64_t protocol = Publish(file);
  std::vector<std::uint8_t> joined;
  for (int volume = 1; volume <= 3; ++volume) {
    const Received got = Receive(35, protocol, '1', volume, 65536, 4096);
    ASSERT_EQ(got.status, 0) << volume;
    EXPECT_EQ(DigitsOf(got.answer, kRecVolume), volume);
    EXPECT_EQ(DigitsOf(got.answer, kRecVolumeCount), 3);
    EXPECT_EQ(DigitsOf(got.answer, kRecDataSize), volume < 3 ? 65536 : 5000);
    EXPECT_LE(got.largest_chunk, 4096u) << "a volume of whole chunks still keeps its padding within a chunk";
    EXPECT_EQ(Taken(protocol), volume == 3) << "only the last volume completes the receipt";
    joined.insert(joined.end(), got.content.begin(), got.content.end());
  }
  EXPECT_EQ(joined, file);
  // A fourth volume of a three-volume protocol is refused as out of order.
  EXPECT_EQ(Receive(35, protocol, '1', 4, 65536).status, kServerVolumeOutOfOrder);
}

TEST_F(Receipt, CompressedOrIntoADirectoryTravelsAsAZipOfTheFile) {
  // 300000 equal bytes compress far below the 10000 bytes checked below.
  const std::vector<std::uint8_t> file(300000, 'A');
  const std::int64_t protocol = Publish(file, "12345678X", "relat.txt");
  for (const int operation : {35, 39}) {
    // Operation 35 asks for compression '0' and 39 asks for '1', yet both answers must say '0' and
    // carry a zip.
    const Received got = Receive(operation, protocol, operation == 35 ? '0' : '1');
    ASSERT_EQ(got.status, 0) << operation;
    EXPECT_EQ(got.answer[kRecCompression.offset], '0');
    EXPECT_EQ(DigitsOf(got.answer, kRecTotalSize), 300000);
    EXPECT_LT(got.content.size(), 10000u);
    const auto zip = dir_ / "got.zip";
    WriteAll(zip, got.content);
    const std::string command = "unzip -p " + zip.string() + " relat.txt > " + (dir_ / "out").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadAll(dir_ / "out"), file);
  }
  std::size_t left = 0;
  // Counts files in files_dir_ that have any extension; a published file is named by its bare
  // number, so any extension marks a leftover.
  for (const auto& entry : std::filesystem::directory_iterator(files_dir_)) left += entry.path().extension() != "";
  EXPECT_EQ(left, 0u) << "no zip left behind";
}

TEST_F(Receipt, RefusalsEndTheSessionAtOnce) {
  const std::int64_t mine = Publish(RandomBytes(1000, 3));
  const std::int64_t other = Publish(RandomBytes(1000, 4), "98765432A");
  struct Case {
    int operation;
    std::int64_t protocol;
    std::int64_t flags;
    std::int32_t status;
  };
  // Another unit's protocol is not found under 35 but is served under 47 with kUserFlags; flags 2
  // and 4 each refuse one of 47 and 45, while 45 with flags 2 succeeds.
  for (const Case c : {Case{35, 0, kUserFlags, kServerProtocolNotFound},
                       Case{35, 99999999, kUserFlags, kServerProtocolNotFound},
                       Case{35, other, kUserFlags, kServerProtocolNotFound},
                       Case{47, other, kUserFlags, kServerAccepted},
                       Case{47, other, 2, kServerNotAdministrator},
                       Case{45, mine, 4, kServerNotAdministrator},
                       Case{45, mine, 2, kServerAccepted}}) {
    ASSERT_EQ(store_->SetFlags(kUser, c.flags), kStoreOk);
    EXPECT_EQ(Receive(c.operation, c.protocol).status, c.status) << c.operation << " " << c.protocol;
  }
  // Even the accepted receipt under 45 left mine waiting.
  EXPECT_FALSE(Taken(mine)) << "administration receipts leave the file waiting";
}

TEST_F(Receipt, HostileRequestsAreBounded) {
  const auto file = RandomBytes(20000, 5);
  const std::int64_t protocol = Publish(file);
  // Chunk sizes beyond reason are brought into range, in whole blocks.
  EXPECT_EQ(DigitsOf(Receive(35, protocol, '1', 0, 0, 99999999).answer, kRecChunkSize), 1048576);
  EXPECT_EQ(DigitsOf(Receive(35, protocol, '1', 0, 0, 1).answer, kRecChunkSize), 512);
  EXPECT_EQ(DigitsOf(Receive(35, protocol, '1', 0, 0, 1001).answer, kRecChunkSize), 1000);
  // A volume size below the smallest leaves one volume.
  EXPECT_EQ(DigitsOf(Receive(35, protocol, '1', 0, 100).answer, kRecVolumeCount), 1);

  // A second protocol of the same file, used only by the broken sessions below; none of them may
  // take it.
  const std::int64_t untouched = Publish(file);
  ControlRecord sent = ClientRecord();
  PutDigits(sent, kRecProtocol, untouched);
  sent[kRecCompression.offset] = '1';
  const std::vector<std::uint8_t> opening = OpeningPayload(sent);
  const ServerContext context = Context();
  {  // An end before the last chunk does not count as received.
    Session session(context, "test");
    ASSERT_EQ(session.Handle(Header(111, 35, opening.size()), opening).header.code, 112);
    ASSERT_EQ(session.Handle(Header(130, 0), {}).header.code, 131);
    const Reply end = session.Handle(Header(190, 0), {});
    EXPECT_EQ(end.header.code, 191);
    EXPECT_EQ(end.header.status, kServerInternalFailure);
  }
  {  // A request after the end is refused.
    Session session(context, "test");
    ASSERT_EQ(session.Handle(Header(111, 35, opening.size()), opening).header.code, 112);
    // Three 131 replies deliver the whole file here, so a fourth 130 is answered with 191 and an
    // internal failure.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(session.Handle(Header(130, 0), {}).header.code, 131);
    const Reply extra = session.Handle(Header(130, 0), {});
    EXPECT_EQ(extra.header.code, 191);
    EXPECT_EQ(extra.header.status, kServerInternalFailure);
  }
  // Neither a session ended early nor one that asked too much counts as a receipt.
  EXPECT_FALSE(Taken(untouched));
}

TEST(PlainFileName, KeepsOnlyAPlainNameOfTwelveCharacters) {
  struct Case {
    std::string_view name;
    std::string_view plain;
  };
  for (const Case c : {Case{"dados.txt", "dados.txt"}, Case{"../../etc/passwd", "passwd"},
                       Case{"C:\\dir\\x.txt", "x.txt"}, Case{"..", "FALLBACK"}, Case{"dir/", "FALLBACK"},
                       Case{"a\x01\nb.txt", "ab.txt"}, Case{"relatorio_mensal.txt", "o_mensal.txt"},
                       Case{"/", "FALLBACK"}}) {
    // Directories are dropped on '/' and '\\', control characters are removed, and only the last
    // twelve characters stay ("relatorio_mensal.txt" gives "o_mensal.txt"); names left empty or
    // "..", "dir/" and "/" give the fallback.
    EXPECT_EQ(PlainFileName(c.name, "FALLBACK"), c.plain) << c.name;
  }
}

TEST_F(Receipt, ADemoReplyWaitsForTheSenderAsAnswerToItsProtocol) {
  SentProtocol sent;
  sent.sender = "12345678X OPER";
  sent.document = "4010";
  sent.file_code = "BALMENSA";
  sent.short_name = "envio.txt";
  sent.size = 10;
  sent.state = kProtocolComplete;
  const std::int64_t answered = store_->AddSentProtocol(sent);
  sent.number = answered;
  std::string error;
  // Publishes a reply to the recorded send; FindWaiting with answered must then find this reply
  // waiting for unit 12345678X.
  const std::int64_t reply = PublishReply(*store_, files_dir_.string(), sent, error);
  ASSERT_GT(reply, 0) << error;
  const auto waiting = store_->FindWaiting("12345678X", "", answered);
  ASSERT_TRUE(waiting);
  EXPECT_EQ(waiting->number, reply);
  const Received got = Receive(35, reply);
  EXPECT_EQ(got.status, 0);
  // The reply's content must mention the number of the protocol it answers.
  EXPECT_NE(std::string(got.content.begin(), got.content.end()).find(std::to_string(answered)), std::string::npos);
}

TEST_F(Receipt, PublishCommandPrintsTheProtocolOrRefuses) {
  const auto source = dir_ / "pub.txt";
  WriteAll(source, RandomBytes(50, 6));
  const std::string data = dir_.string();
  struct Case {
    std::vector<std::string_view> args;
    int exit_code;
  };
  const std::string path = source.string();
  const std::string missing = (dir_ / "none").string();
  // Exit 2 for a four-character unit or a missing --document, 1 for a missing source file, 0 for
  // the others.
  for (const Case& c : {Case{{"12345678X.OPER", path, "--document", "4010", "--data", data}, 0},
                        Case{{"VELTR", path, "--document", "4010", "--data", data}, 0},
                        Case{{"1234", path, "--document", "4010", "--data", data}, 2},
                        Case{{"12345678X", path, "--data", data}, 2},
                        Case{{"12345678X", missing, "--document", "4010", "--data", data}, 1}}) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    EXPECT_EQ(RunPublishCommand(c.args, out, err), c.exit_code) << c.args[0];
    // Rewinds the temporary stream so what the command wrote can be read back.
    std::rewind(out);
    char line[32] = {};
    if (c.exit_code == 0) {
      ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
      // fgets keeps the line end, so the printed protocol line is nine characters long.
      EXPECT_EQ(std::strlen(line), 9u);
    }
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace

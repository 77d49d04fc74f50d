// A received file, chunk by chunk as a session hands them over: deciphering
// with the padding removed only at the announced size, the target named by
// the server reduced to a plain name, expansion, the SHA-1 check, and the
// join of three volumes.
#include "console/engine/receive_sink.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/compression.h"
#include "common/tdes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"
#include "tests/common/sha1_text.h"
#include "tests/console/tervosk_process.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Byte i is (i * 131 + seed) >> 3 cut to a char; with seed 0, byte 0 is 0 and byte 1 is 16. The
// varied content makes misplaced or dropped bytes show.
std::string Pattern(std::size_t size, unsigned seed) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + seed) >> 3);
  return content;
}

class FileReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.run_flags = kRunQuiet | kRunNoLog;
    state_.work_buffer.assign(kWorkBufferSize, 0);
    for (std::size_t i = 0; i < 24; ++i) state_.logon.session_key[i] = static_cast<unsigned char>(0x45 + 11 * i);
    ResetPlan();
  }

  // Starts each plan over with volume file AERV0001.TMC and the scratch directory as target. Tests
  // that change target, mode or volumes call it again between runs.
  void ResetPlan() {
    plan_ = ReceiptPlan{};
    plan_.volume_file = scratch_.Path("AERV0001.TMC");
    plan_.target = scratch_.directory();
    plan_.into_directory = true;
  }

  // The server's first answer for data of `size` bytes, volume v of n.
  ControlRecord Answer(std::int64_t size, char compression = '1', int volume = 1, int count = 1) {
    // Only volume, count, data size and compression are set; the rest stays spaces. In these tests
    // compression '1' carries plain data and '0' zipped data.
    ControlRecord answer;
    answer.fill(' ');
    PutDigits(answer, kRecVolume, volume);
    PutDigits(answer, kRecVolumeCount, count);
    PutDigits(answer, kRecDataSize, size);
    answer[kRecCompression.offset] = compression;
    return answer;
  }

  // The answer data is the digest followed straight by the name, with its length stored
  // separately.
  void SetAnswerData(const std::string& digest, const std::string& name) {
    std::string data = digest + name;
    run_.answer_length = data.size();
    std::copy(data.begin(), data.end(), run_.answer_data.begin());
  }

  // Opens the receipt and hands it the data enciphered under the session
  // key in chunks of `chunk` bytes; the last outcome.
  ReceiveSink::Outcome Receive(const std::string& data, const ControlRecord& answer, std::size_t chunk = 8192) {
    // A fresh FileReceipt for every call, so what links one volume to the next is only plan_ and
    // the files left on disk.
    FileReceipt receipt(state_, run_, plan_);
    std::int32_t detail = 0;
    std::int32_t status = receipt.Open(answer, detail);
    // The target is read even when Open fails, so the failure cases can still check it.
    target_file_ = receipt.TargetFile();
    if (status != 0) return {status, detail, false};
    // Pads the stream, enciphers data.size() bytes under the session key, and hands it over in
    // slices.
    Bytes stream(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(data.size()))));
    std::copy(data.begin(), data.end(), stream.begin());
    TdesOneShot(0, stream, stream, data.size(), state_.logon.session_key, std::span(state_.logon.session_key).first<8>());
    ReceiveSink::Outcome outcome;
    // Stops at the first nonzero status or once complete. For 20001 bytes in chunks of 8192, that
    // is two full chunks and then the padded remainder.
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      Bytes piece(stream.begin() + static_cast<std::ptrdiff_t>(at),
                  stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + chunk)));
      outcome = receipt.Take(piece);
      if (outcome.status != 0 || outcome.complete) break;
    }
    return outcome;
  }

  ScratchDirectory scratch_;
  RunState state_;
  RoutineRun run_;
  ReceiptPlan plan_;
  std::string target_file_;
};

TEST_F(FileReceiptTest, PaddingIsRemovedOnlyAtTheAnnouncedSize) {
  // 8192 and 16384: the padding is a whole block of its own; the chunk before
  // it ends in bytes that could pass for padding and must be written whole.
  for (std::size_t size : {1u, 7u, 8u, 8191u, 8192u, 16384u, 20001u}) {
    SCOPED_TRACE(size);
    std::string content = Pattern(size, static_cast<unsigned>(size));
    // Bytes 8184 to 8191, the last 8 of the first chunk, all become 0x08 and look like a block of
    // padding. They must be written because the announced size is not yet reached there.
    if (size >= 8192) std::fill(content.begin() + 8184, content.begin() + 8192, '\x08');
    SetAnswerData(Sha1Text(content), "dados.txt");
    ReceiveSink::Outcome outcome = Receive(content, Answer(static_cast<std::int64_t>(size)));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(target_file_, scratch_.Path("dados.txt"));
    EXPECT_EQ(scratch_.ReadFile("dados.txt"), content);
  }
}

// With into_directory false, the plan's path is the file, and the server's name creates nothing.
TEST_F(FileReceiptTest, IntoANamedFile) {
  plan_.target = scratch_.Path("escolhido.bin");
  plan_.into_directory = false;
  std::string content = Pattern(3000, 1);
  SetAnswerData(Sha1Text(content), "outro.txt");
  EXPECT_EQ(Receive(content, Answer(3000)).status, 0);
  EXPECT_EQ(scratch_.ReadFile("escolhido.bin"), content);
  EXPECT_FALSE(scratch_.Exists("outro.txt"));
}

// Mode 2 with answer '0' sends the zipped bytes through the volume file, then expands them under
// the server's name in alvo. The digest is taken over the expanded content, not the zip.
TEST_F(FileReceiptTest, CompressedDataAreExpandedAndTheVolumeFileRemoved) {
  std::string content = Pattern(50000, 3);
  scratch_.WriteFile("fonte.txt", content);
  ASSERT_EQ(CompressFile(scratch_.Path("fonte.txt"), scratch_.Path("fonte.zip")), 0);
  std::string zipped = scratch_.ReadFile("fonte.zip");
  std::filesystem::create_directory(scratch_.Path("alvo"));
  plan_.target = scratch_.Path("alvo");
  plan_.compression_mode = 2;
  SetAnswerData(Sha1Text(content), "fonte.txt");
  ReceiveSink::Outcome outcome = Receive(zipped, Answer(static_cast<std::int64_t>(zipped.size()), '0'));
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(scratch_.ReadFile("alvo/fonte.txt"), content);
  EXPECT_FALSE(scratch_.Exists("AERV0001.TMC"));
}

// Mode 2 only expands when the answer says '0'; plain data are written directly.
TEST_F(FileReceiptTest, UncompressedAnswerUnderModeTwoGoesStraightIn) {
  plan_.compression_mode = 2;
  std::string content = Pattern(900, 4);
  SetAnswerData(Sha1Text(content), "claro.txt");
  EXPECT_EQ(Receive(content, Answer(900, '1')).status, 0);
  EXPECT_EQ(scratch_.ReadFile("claro.txt"), content);
}

// A digest mismatch keeps the written file. Plain data announced as zipped fail expansion and
// leave no target file.
TEST_F(FileReceiptTest, FailedChecksEndTheTransferWithStatus34) {
  std::string content = Pattern(5000, 5);
  SetAnswerData(Sha1Text("something else"), "dados.txt");
  ReceiveSink::Outcome outcome = Receive(content, Answer(5000));
  EXPECT_EQ(outcome.status, kStatusInterrupted);
  EXPECT_EQ(outcome.detail, kDetailDigestDiffers);
  EXPECT_EQ(scratch_.ReadFile("dados.txt"), content);  // the file stays

  plan_.compression_mode = 2;
  SetAnswerData(Sha1Text(content), "naozip.txt");
  outcome = Receive(content, Answer(5000, '0'));
  EXPECT_EQ(outcome.status, kStatusInterrupted);
  EXPECT_EQ(outcome.detail, kDetailExpansionFailed);
  EXPECT_FALSE(scratch_.Exists("naozip.txt"));
}

// The 100 bytes twice over exceed the 100 announced, and the extra data end with a local write
// status.
TEST_F(FileReceiptTest, MoreBytesThanAnnouncedAreRefused) {
  std::string content = Pattern(100, 6);
  SetAnswerData(Sha1Text(content), "dados.txt");
  ReceiveSink::Outcome outcome = Receive(content + content, Answer(100));
  EXPECT_EQ(outcome.status, kStatusLocalWrite);
}

// The missing parent directory means the target cannot be created, and the status comes back
// without any data taken.
TEST_F(FileReceiptTest, ATargetThatCannotBeCreatedEndsAtOnceWith77) {
  plan_.target = scratch_.Path("falta/arquivo.txt");
  plan_.into_directory = false;
  SetAnswerData(Sha1Text("x"), "x");
  EXPECT_EQ(Receive("x", Answer(1)).status, kStatusTransferFile);
}

// Volumes of 12000, 12000 and 6000 bytes arrive one call at a time, with volumes_known set after
// the first. The join and check happen at volume 3, and the volume files are gone after a
// successful join.
TEST_F(FileReceiptTest, ThreeVolumesAreJoinedAndChecked) {
  const std::string whole = Pattern(30000, 7);
  const std::string parts[3] = {whole.substr(0, 12000), whole.substr(12000, 12000), whole.substr(24000)};
  auto receive_all = [&](const std::string& digest, int volumes) {
    SetAnswerData(digest, "grande.dat");
    ReceiveSink::Outcome outcome;
    for (int volume = 1; volume <= volumes; ++volume) {
      plan_.volume = volume;
      outcome = Receive(parts[volume - 1],
                        Answer(static_cast<std::int64_t>(parts[volume - 1].size()), '1', volume, 3));
      plan_.volumes_known = true;
      if (outcome.status != 0) break;
    }
    return outcome;
  };

  ReceiveSink::Outcome outcome = receive_all(Sha1Text(whole), 3);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(scratch_.ReadFile("grande.dat"), whole);
  EXPECT_FALSE(scratch_.Exists("AERV0002.TMC"));

  ResetPlan();
  outcome = receive_all(Sha1Text("other"), 3);
  EXPECT_EQ(outcome.status, kStatusInterrupted);
  // The join's own fault codes are offset by kDetailJoinBase.
  EXPECT_EQ(outcome.detail, kDetailJoinBase + kJoinDigestDiffers);

  // A volume lost before the join.
  ResetPlan();
  // With volume 2's file gone, receiving volume 3 alone cannot complete the join.
  std::filesystem::remove(scratch_.Path("AERV0002.TMC"));
  plan_.volume = 3;
  plan_.volume_count = 3;
  plan_.volumes_known = true;
  SetAnswerData(Sha1Text(whole), "grande.dat");
  outcome = Receive(parts[2], Answer(static_cast<std::int64_t>(parts[2].size()), '1', 3, 3));
  EXPECT_EQ(outcome.detail, kDetailJoinBase + kJoinFailed);
}

TEST_F(FileReceiptTest, ServerNamesStayInsideTheTargetDirectory) {
  struct Case {
    std::string offered;
    std::string kept;  // "" = refused
  } cases[] = {
      {"dados.txt", "dados.txt"},
      {"../../etc/passwd", "passwd"},
      {"/etc/shadow", "shadow"},
      {"C:\\Korvalen\\saida\\r1.txt", "r1.txt"},
      {"sub/..", ""},
      {"..", ""},
      {".", ""},
      {"", ""},
      {"dir/", ""},
      {"linha\nnova.txt", ""},
      {"nome.txt   ", "nome.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    EXPECT_EQ(PlainReceivedName(c.offered), c.kept);
  }

  std::filesystem::create_directory(scratch_.Path("alvo"));
  plan_.target = scratch_.Path("alvo");
  // "../fora.txt" reduces to fora.txt and lands inside alvo; ".." has no name left, and the
  // receipt fails with the transfer file status.
  SetAnswerData(Sha1Text("abc"), "../fora.txt");
  EXPECT_EQ(Receive("abc", Answer(3)).status, 0);
  EXPECT_EQ(scratch_.ReadFile("alvo/fora.txt"), "abc");
  EXPECT_FALSE(scratch_.Exists("fora.txt"));

  SetAnswerData(Sha1Text("abc"), "..");
  EXPECT_EQ(Receive("abc", Answer(3)).status, kStatusTransferFile);
}

// Links planted in the temporary directory or at the name the server gave:
// nothing is written through them, and the file they point to stays as it was.
TEST_F(FileReceiptTest, PlantedLinksAreNeverWrittenThrough) {
  std::filesystem::create_directory(scratch_.Path("alvo"));
  plan_.target = scratch_.Path("alvo");
  scratch_.WriteFile("vitima", "intocada");
  const std::string content = Pattern(5000, 9);
  std::string zipped;
  {
    scratch_.WriteFile("fonte.txt", content);
    ASSERT_EQ(CompressFile(scratch_.Path("fonte.txt"), scratch_.Path("fonte.zip")), 0);
    zipped = scratch_.ReadFile("fonte.zip");
  }
  struct Case {
    const char* what;
    const char* link;  // where the link is planted
    char compression;  // '0': the data come zipped, through the volume file
    bool received;     // the file still arrives whole
  } cases[] = {
      {"volume file of a zipped receipt", "AERV0001.TMC", '0', true},
      // The file arrives beside it and then takes the name: the link goes.
      {"the name the server gave", "alvo/dados.txt", '1', true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetPlan();
    plan_.target = scratch_.Path("alvo");
    plan_.compression_mode = c.compression == '0' ? 2 : 0;
    // Clears the file the previous case received, so the next link can be created at that path.
    std::filesystem::remove(scratch_.Path("alvo/dados.txt"));
    // The symlink is planted at c.link and points at vitima, which must keep "intocada" after the
    // receipt.
    std::filesystem::create_symlink(scratch_.Path("vitima"), scratch_.Path(c.link));
    SetAnswerData(Sha1Text(content), "dados.txt");
    const std::string& sent = c.compression == '0' ? zipped : content;
    ReceiveSink::Outcome outcome = Receive(sent, Answer(static_cast<std::int64_t>(sent.size()), c.compression));
    EXPECT_EQ(outcome.status == 0, c.received);
    EXPECT_EQ(scratch_.ReadFile("vitima"), "intocada");
    if (c.received) {
      EXPECT_EQ(scratch_.ReadFile("alvo/dados.txt"), content);
    }
    // Removes the planted link so the next case starts without it.
    std::filesystem::remove(scratch_.Path(c.link));
  }

  // A volume file of a receipt in three volumes.
  ResetPlan();
  const std::string part = content.substr(0, 2000);
  // For volume 2 of 3, the part must end up in a regular AERV0002.TMC while the link's target
  // stays unchanged.
  std::filesystem::create_symlink(scratch_.Path("vitima"), scratch_.Path("AERV0002.TMC"));
  plan_.volume = 2;
  plan_.volume_count = 3;
  plan_.volumes_known = true;
  SetAnswerData(Sha1Text(content), "grande.dat");
  EXPECT_EQ(Receive(part, Answer(2000, '1', 2, 3)).status, 0);
  EXPECT_EQ(scratch_.ReadFile("vitima"), "intocada");
  EXPECT_EQ(scratch_.ReadFile("AERV0002.TMC"), part);
}

}  // namespace

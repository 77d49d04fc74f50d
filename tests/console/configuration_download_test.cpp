// The configuration download's collection in the work buffer: whole chunks
// until the announced size, deciphered at the end, and never past the buffer.
#include "console/engine/configuration_download.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/tdes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"

namespace {

// SetUp runs quiet and without a log and zero-fills a work buffer of kWorkBufferSize. The session
// key's 24 bytes are 1, 4, 7, … up to 70, and the control record starts as all spaces.
class ConfigurationDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.run_flags = kRunQuiet | kRunNoLog;
    state_.work_buffer.assign(kWorkBufferSize, 0);
    for (std::size_t i = 0; i < 24; ++i) state_.logon.session_key[i] = static_cast<unsigned char>(3 * i + 1);
    record_.fill(' ');
  }
  // Copies the blank record with size written in its kRecDataSize field.
  ControlRecord Announcing(std::int64_t size) {
    ControlRecord record = record_;
    PutDigits(record, kRecDataSize, size);
    return record;
  }

  RunState state_;
  ControlRecord record_{};
};

TEST_F(ConfigurationDownloadTest, ChunksAreCollectedAndDecipheredAtTheEnd) {
  // The text is 20 + 3000 = 3020 bytes; the stream is padded to PaddedLength and enciphered with
  // the session key before it is fed in.
  std::string text = "[Main]\r\nVercfg=9.9\r\n" + std::string(3000, 'x');
  std::vector<unsigned char> stream(text.begin(), text.end());
  stream.resize(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(text.size()))));
  TdesOneShot(0, stream, stream, text.size(), state_.logon.session_key,
              std::span(state_.logon.session_key).first<8>());

  ConfigurationDownload download(state_);
  std::int32_t detail = 0;
  ASSERT_EQ(download.Open(Announcing(static_cast<std::int64_t>(text.size())), detail), 0);
  std::span<unsigned char> all(stream);
  // Of the chunks of 1024, 1024 and the rest, only the last reaches the announced size. Only then
  // is the text deciphered into the start of work_buffer.
  EXPECT_FALSE(download.Take(all.subspan(0, 1024)).complete);
  EXPECT_FALSE(download.Take(all.subspan(1024, 1024)).complete);
  ReceiveSink::Outcome last = download.Take(all.subspan(2048));
  EXPECT_TRUE(last.complete);
  EXPECT_EQ(last.status, 0);
  ASSERT_EQ(download.TextLength(), text.size());
  EXPECT_EQ(std::string(state_.work_buffer.begin(), state_.work_buffer.begin() + static_cast<long>(text.size())),
            text);
}

TEST_F(ConfigurationDownloadTest, MoreThanTheBufferHoldsIsRefused) {
  ConfigurationDownload download(state_);
  std::int32_t detail = 0;
  // An announcement is refused at Open when its padded size passes the buffer, or when it is zero.
  EXPECT_EQ(download.Open(Announcing(1048576), detail), kStatusLocalWrite) << "padded past the buffer";
  EXPECT_EQ(detail, EFBIG);
  EXPECT_EQ(download.Open(Announcing(0), detail), kStatusLocalWrite);

  ASSERT_EQ(download.Open(Announcing(100), detail), 0);
  std::vector<unsigned char> chunk(112, 0);
  // A chunk larger than the padded size is refused whole rather than cut, and nothing is kept of
  // it.
  ReceiveSink::Outcome outcome = download.Take(chunk);  // 104 bytes are announced
  EXPECT_EQ(outcome.status, kStatusLocalWrite);
  EXPECT_EQ(outcome.detail, EFBIG);
  EXPECT_EQ(download.TextLength(), 0u);
}

}  // namespace

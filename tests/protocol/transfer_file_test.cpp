// The transfer file of a send volume: its layout read back and deciphered,
// the padding at the end of the stream whatever the piece boundaries, and a
// source that does not hold what it should.
#include "protocol/transfer_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/builtin_server.h"
#include "common/hex.h"
#include "common/rsa_public.h"
#include "common/tdes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// Reads the whole file as raw bytes into a string, embedded NULs included.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TransferFile : public ::testing::Test {
 protected:
  // Each process gets its own directory, so parallel runs of the suite do not share files.
  void SetUp() override {
    directory_ = fs::temp_directory_path() / ("transfer-file-" + std::to_string(::getpid()));
    fs::create_directories(directory_);
    // The key is a fixed byte pattern, so every run ciphers alike.
    for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<unsigned char>(0x51 + 11 * i);
    record_.fill(' ');
    // These 96 characters are the clear part of the record. Bytes 96 to 127 are filled below, so
    // the whole 128-byte record gets sealed.
    std::string_view head = " 4010TERVOSK 1010BALMENSA000000000000010001 OPER1     202612121400dados.txt   000000000001000196";
    std::copy(head.begin(), head.end(), record_.begin());
    std::fill(record_.begin() + 96, record_.begin() + 128, '\x01');  // stands for the key and password
    std::array<char, 256> modulus{};
    // The built-in modulus is hex-encoded into 256 characters, which is the text form
    // WriteTransferFile takes.
    HexEncode(modulus, kBuiltInModulus);
    modulus_.assign(modulus.data(), modulus.size());
    header_.assign(48, 0xA5);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Path(const std::string& name) const { return (directory_ / name).string(); }

  void WriteSource(std::size_t size) {
    source_.resize(size);
    // The pattern shifts by one every 251 bytes, so a piece written at the wrong offset would not
    // compare equal.
    for (std::size_t i = 0; i < size; ++i) source_[i] = static_cast<char>(i * 7 + i / 251);
    std::ofstream(Path("source"), std::ios::binary).write(source_.data(), static_cast<std::streamsize>(size));
  }

  // buffer_size sets the size of the pieces the source is read in. expected is the size the caller
  // measured, which the writer checks against what the source really holds.
  TransferFileOutcome Write(std::int64_t expected, std::size_t buffer_size, const std::string& name = "AERV0001.TMC") {
    buffer_.assign(buffer_size, 0);
    TransferFileRequest request;
    request.path = Path(name);
    request.source = Path("source");
    request.source_size = expected;
    request.record = &record_;
    request.header_data = header_;
    request.key = &key_;
    request.modulus = modulus_;
    request.buffer = buffer_;
    return WriteTransferFile(request);
  }

  fs::path directory_;
  SessionKey key_{};
  ControlRecord record_{};
  std::string modulus_;
  Bytes header_;
  Bytes buffer_;
  std::string source_;
};

// The file is laid out as: bytes 0 to 95 the record in clear, 96 to 223 the RSA-sealed 128-byte
// record, then the header data, then the ciphered content. The content is padded to the next
// multiple of 8 and always grows: 1 byte gives 8, and 64 gives (64/8+1)*8 = 72.
TEST_F(TransferFile, LayoutAndOneStreamWhateverThePieces) {
  struct Case {
    std::size_t size;
    std::size_t buffer;
  } cases[] = {
      {1, 64},          // one padded block
      {64, 64},         // the last piece fills the buffer: the padding takes its own block
      {1000, 64},       // many pieces, a partial last one
      {100003, 1048576},
      {1048576, 1048576},
  };
  for (const Case& c : cases) {
    WriteSource(c.size);
    ASSERT_EQ(Write(static_cast<std::int64_t>(c.size), c.buffer).result, kTransferWritten) << c.size;
    std::string file = ReadWhole(Path("AERV0001.TMC"));
    // No .part file is left once the write has succeeded.
    ASSERT_FALSE(fs::exists(Path("AERV0001.TMC.part")));
    const std::size_t content_at = kTransferHeaderDataOffset + header_.size();
    ASSERT_EQ(file.size(), content_at + (c.size / 8 + 1) * 8) << c.size;

    EXPECT_EQ(file.substr(0, 96), std::string(record_.data(), 96));
    std::array<std::uint8_t, 128> plain{};
    std::array<std::uint8_t, 128> sealed{};
    std::copy_n(record_.begin(), 128, plain.begin());
    ASSERT_EQ(RsaPublicBlock(plain, sealed, modulus_), 0);
    EXPECT_EQ(file.substr(96, 128), std::string(sealed.begin(), sealed.end()));
    EXPECT_EQ(file.substr(224, header_.size()), std::string(header_.begin(), header_.end()));

    Bytes content(file.begin() + static_cast<std::ptrdiff_t>(content_at), file.end());
    // The whole content is deciphered in one call, using the key and its first 8 bytes as the IV.
    // Getting back exactly the source proves the pieces formed one continuous stream.
    std::size_t plain_length = TdesOneShot(kTdesOneShotDecipher, content, content, content.size(), key_,
                                           std::span(key_).first<8>());
    ASSERT_EQ(plain_length, c.size);
    EXPECT_EQ(std::string(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(plain_length)), source_)
        << c.size;
    EXPECT_EQ(TransferContentLength(Path("AERV0001.TMC"), header_.size(), key_), static_cast<std::int64_t>(c.size));
  }
}

// A source size that does not match in either direction gives kTransferSourceChanged, and a
// missing source gives kTransferSourceMissing. None of these failures leaves the final file or the
// .part file behind.
TEST_F(TransferFile, FailuresLeaveNoFileBehind) {
  WriteSource(5000);
  EXPECT_EQ(Write(5001, 1024).result, kTransferSourceChanged);  // shorter than measured
  EXPECT_EQ(Write(4999, 1024).result, kTransferSourceChanged);  // longer than measured
  fs::remove(Path("source"));
  EXPECT_EQ(Write(5000, 1024).result, kTransferSourceMissing);
  EXPECT_FALSE(fs::exists(Path("AERV0001.TMC")));
  EXPECT_FALSE(fs::exists(Path("AERV0001.TMC.part")));

  WriteSource(10);
  // A path whose directory does not exist cannot be created.
  EXPECT_EQ(Write(10, 1024, "missing/AERV0001.TMC").result, kTransferCannotCreate);
}

// A symlink already sitting at the .part name is not written through. The final file is a regular
// file with mode 0600.
TEST_F(TransferFile, ALinkAtThePartNameIsNotFollowed) {
  std::ofstream(Path("victim"), std::ios::binary) << "untouched";
  fs::create_symlink(Path("victim"), Path("AERV0001.TMC.part"));
  WriteSource(3000);
  ASSERT_EQ(Write(3000, 1024).result, kTransferWritten);
  EXPECT_EQ(ReadWhole(Path("victim")), "untouched");
  EXPECT_FALSE(fs::is_symlink(Path("AERV0001.TMC")));
  EXPECT_EQ(fs::status(Path("AERV0001.TMC")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// TransferContentLength deciphers the stream and returns its plain length. It returns -1 when one
// bit of the key is flipped, when 3 bytes are cut off the end so the stream no longer ends on a
// whole block, and when the file is absent.
TEST_F(TransferFile, ContentLengthNeedsTheRightKeyAndAWholeStream) {
  WriteSource(777);
  ASSERT_EQ(Write(777, 4096).result, kTransferWritten);
  EXPECT_EQ(TransferContentLength(Path("AERV0001.TMC"), header_.size(), key_), 777);
  SessionKey other = key_;
  other[3] ^= 0x10;
  EXPECT_EQ(TransferContentLength(Path("AERV0001.TMC"), header_.size(), other), -1);
  fs::resize_file(Path("AERV0001.TMC"), fs::file_size(Path("AERV0001.TMC")) - 3);
  EXPECT_EQ(TransferContentLength(Path("AERV0001.TMC"), header_.size(), key_), -1);
  EXPECT_EQ(TransferContentLength(Path("absent"), header_.size(), key_), -1);
}

}  // namespace

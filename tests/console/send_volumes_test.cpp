// Volumes of a send: count and sizes at the volume-size boundaries, the
// transfer file names, the slice copy, and the recovery record with the
// windowed program's longer record under the same key.
#include <gtest/gtest.h>

#include <filesystem>

#include <string>

#include "console/engine/send_recovery.h"
#include "console/engine/volume_preparation.h"
#include "platform/profile_file.h"
#include "tests/console/tervosk_process.h"

namespace {

TEST(SendVolumes, CountAndSizes) {
  // v is the volume size and VolumeCount divides rounding up: 3v-5 bytes make 3 volumes, the last
  // holding v-5, while exactly v bytes make one full volume, not a second empty one.
  const std::int64_t v = 65536;
  struct Case {
    std::int64_t size;
    std::int64_t count;
    std::int64_t last;
  } cases[] = {
      {1, 1, 1},
      {v, 1, v},  // exactly the volume size: one volume
      {v + 1, 2, 1},
      {3 * v - 5, 3, v - 5},
      {kMaxVolumes * v, kMaxVolumes, v},
      {kMaxVolumes * v + 1, kMaxVolumes + 1, 1},  // refused by the routine
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VolumeCount(c.size, v), c.count) << c.size;
    // VolumeBytes(index, count, size, v) gives the remainder for the last index and v for every
    // earlier one.
    EXPECT_EQ(VolumeBytes(c.count, c.count, c.size, v), c.last) << c.size;
    if (c.count > 1) {
      EXPECT_EQ(VolumeBytes(1, c.count, c.size, v), v);
    }
  }
}

TEST(SendVolumes, TransferFileNamesAndSlice) {
  // The last four characters of the name's stem become the volume number padded to four digits (12
  // gives 0012). Volume 1 keeps the name, and a dot in a directory name with no extension on the
  // file is handled.
  EXPECT_EQ(VolumeFilePath("/opt/golm/TEMP/AERV0001.TMC", 1), "/opt/golm/TEMP/AERV0001.TMC");
  EXPECT_EQ(VolumeFilePath("/opt/golm/TEMP/AERV0001.TMC", 12), "/opt/golm/TEMP/AERV0012.TMC");
  EXPECT_EQ(VolumeFilePath("/opt/golm/TEMP/AERV0001.TMC", 9999), "/opt/golm/TEMP/AERV9999.TMC");
  EXPECT_EQ(VolumeFilePath("/a.b/AERV0001", 3), "/a.b/AERV0003");
  // The slice takes the input's name with .TMP appended.
  EXPECT_EQ(VolumeSlicePath("/home/op/dados.txt"), "/home/op/dados.txt.TMP");

  ScratchDirectory scratch;
  std::string input;
  // A 253-byte period does not line up with the 512-byte pieces, so a piece copied from a wrong
  // offset shows up as a mismatch.
  for (int i = 0; i < 5000; ++i) input += static_cast<char>(i % 253);
  scratch.WriteFile("dados", input);
  std::vector<unsigned char> buffer(512);  // several pieces per slice
  // Offset 2000, length 2000: bytes 2000 to 3999 of the input.
  ASSERT_EQ(CopyVolumeSlice(scratch.Path("dados"), 2000, 2000, scratch.Path("dados.TMP"), buffer), kSliceCopied);
  EXPECT_EQ(scratch.ReadFile("dados.TMP"), input.substr(2000, 2000));
  // 4000 plus 1000 ends exactly at the input's 5000 bytes.
  ASSERT_EQ(CopyVolumeSlice(scratch.Path("dados"), 4000, 1000, scratch.Path("dados.TMP"), buffer), kSliceCopied);
  EXPECT_EQ(scratch.ReadFile("dados.TMP"), input.substr(4000));  // rewritten whole
  // 4500 plus 1000 runs 500 bytes past the end and fails as a read. A missing input fails on
  // reopening, and a missing output directory fails on creation.
  EXPECT_EQ(CopyVolumeSlice(scratch.Path("dados"), 4500, 1000, scratch.Path("dados.TMP"), buffer), kSliceReadFailed);
  EXPECT_EQ(CopyVolumeSlice(scratch.Path("absent"), 0, 10, scratch.Path("dados.TMP"), buffer), kSliceCannotReopen);
  EXPECT_EQ(CopyVolumeSlice(scratch.Path("dados"), 0, 10, scratch.Path("no/dados.TMP"), buffer), kSliceCannotCreate);

  // A link planted at the slice's name is replaced, never written through.
  scratch.WriteFile("vitima", "intocada");
  // The old slice is removed first because create_symlink fails when the name already exists; the
  // link then points from the slice's name to the other file.
  std::filesystem::remove(scratch.Path("dados.TMP"));
  std::filesystem::create_symlink(scratch.Path("vitima"), scratch.Path("dados.TMP"));
  ASSERT_EQ(CopyVolumeSlice(scratch.Path("dados"), 0, 10, scratch.Path("dados.TMP"), buffer), kSliceCopied);
  // The linked file keeps its text, while reading through the slice's name gives the first 10
  // input bytes.
  EXPECT_EQ(scratch.ReadFile("vitima"), "intocada");
  EXPECT_EQ(scratch.ReadFile("dados.TMP"), input.substr(0, 10));
}

// 48 hex digits, two per key byte, parsed by the loop in SampleRecord.
const std::string kKeyHex = "0123456789ABCDEF1032547698BADCFE0123456789ABCDEF";

RecoveryRecord SampleRecord() {
  RecoveryRecord record;
  std::string protocol = "00012345";
  std::copy(protocol.begin(), protocol.end(), record.protocol.begin());
  record.kind = kRecoverySend;
  record.volume = 2;
  record.volume_count = 3;
  record.total_size = 150000;
  record.header_length = 58;
  for (std::size_t i = 0; i < record.key.size(); ++i)
    record.key[i] = static_cast<unsigned char>(std::stoi(kKeyHex.substr(2 * i, 2), nullptr, 16));
  return record;
}

// Returns the raw Recover value under [Main], so the stored text can be compared whole.
std::string Recover(const std::string& settings) {
  std::string value;
  ReadProfileValue(settings, "Main", "Recover", value);
  return value;
}

TEST(SendRecovery, ConsoleLayout) {
  std::array<char, kRecoveryRecordSize> text = FormatRecoveryRecord(SampleRecord());
  // The console record is 81 characters: protocol 8, kind 1, volume 4, volume count 4, total size
  // 12, header length 4, and the key as 48 hex digits.
  const std::string expected = "00012345" "1" "0002" "0003" "000000150000" "0058" + kKeyHex;
  EXPECT_EQ(std::string(text.data(), text.size()), expected);

  RecoveryRecord back;
  ASSERT_TRUE(ParseRecoveryRecord(expected, back));
  EXPECT_EQ(back.volume, 2);
  EXPECT_EQ(back.volume_count, 3);
  EXPECT_EQ(back.total_size, 150000);
  EXPECT_EQ(back.header_length, 58);
  EXPECT_EQ(back.key, SampleRecord().key);
  // 80 characters, one short, are refused, and so is a record whose key part is not hex.
  EXPECT_FALSE(ParseRecoveryRecord(expected.substr(0, 80), back));
  EXPECT_FALSE(ParseRecoveryRecord(expected.substr(0, 33) + std::string(48, 'G'), back));
}

TEST(SendRecovery, WindowedRecordIsNeverReadNorOverwritten) {
  ScratchDirectory scratch;
  const std::string settings = scratch.Path("MARLUNE.INI");
  // The windowed record carries one more 12-digit field after the total size, making 93 characters
  // against the console's 81.
  const std::string windowed = "00077777" "1" "0002" "0004" "000000400000" "000000100000" "0058" + kKeyHex;
  ASSERT_EQ(windowed.size(), 93u);
  struct Case {
    std::string stored;  // empty: no key
    StoredRecovery kind;
    bool writable;
  } cases[] = {
      {"", StoredRecovery::kNothingPending, true},
      {"*", StoredRecovery::kNothingPending, true},
      {std::string(93, '0'), StoredRecovery::kNothingPending, true},  // a cleared windowed record
      {"00012345" "1" "0002" "0003" "000000150000" "0058" + kKeyHex, StoredRecovery::kConsole, true},
      {windowed, StoredRecovery::kForeign, false},
  };
  // For each stored value the file is rewritten, then read, write and clear are tried. An absent
  // key, "*" and a zeroed 93-character record count as nothing pending and take a new record; a
  // live windowed record is reported as foreign, and neither write nor clear touches it.
  for (const Case& c : cases) {
    scratch.WriteFile("MARLUNE.INI", c.stored.empty() ? "[Main]\r\n" : "[Main]\r\nRecover=" + c.stored + "\r\n");
    RecoveryRecord record;
    EXPECT_EQ(ReadStoredRecovery(settings, record), c.kind) << c.stored;
    EXPECT_EQ(WriteRecoveryRecord(settings, SampleRecord()), c.writable) << c.stored;
    EXPECT_EQ(ClearRecoveryRecord(settings), c.writable) << c.stored;
    // A successful clear leaves 81 zeros rather than removing the key.
    EXPECT_EQ(Recover(settings), c.writable ? std::string(81, '0') : windowed) << c.stored;
  }

  scratch.WriteFile("MARLUNE.INI", "[Main]\r\nBuffer=8192\r\n");
  // Writing into a file without a Recover key adds it and leaves the Buffer key as it was.
  ASSERT_TRUE(WriteRecoveryRecord(settings, SampleRecord()));
  RecoveryRecord read;
  ASSERT_EQ(ReadStoredRecovery(settings, read), StoredRecovery::kConsole);
  EXPECT_EQ(read.volume, 2);
  EXPECT_EQ(ReadProfileInt(settings, "Main", "Buffer", 0), 8192);  // the other keys stay
  // The record holds a session key: the settings file is its owner's alone.
  EXPECT_EQ(std::filesystem::status(settings).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace

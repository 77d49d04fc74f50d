// Files sent to the server: transfer files built here as routine E lays them
// out (96 plain bytes of the record, its first half under the server's key,
// the header data and the content under the session key) and streamed
// through a session as a client session streams them, in 120 chunks and a
// 190. The server must keep a byte-identical file under a new protocol, or
// refuse with the status its message table explains.
#include <sqlite3.h>

#include "common/compression.h"
#include "protocol/transfer_file.h"
#include "server/received_file.h"
#include "server/send_request.h"
#include "server/server_status.h"
#include "server_fixture.h"
#include "tests/common/sha1_text.h"

namespace {

// Chunk size written into the record and used by SendTransferFile to cut the content.
constexpr std::size_t kChunk = 4096;
constexpr std::size_t kHead = kTransferHeadSize;
// Bytes of the sealed half that the transfer file keeps, from the seal offset up to the header
// data.
constexpr std::size_t kSealed = kTransferHeaderDataOffset - kTransferSealOffset;

std::vector<std::uint8_t> Enciphered(std::span<const std::uint8_t> plain, const SessionKey& key) {
  if (plain.empty()) return {};
  std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
  // Rounds up to the next multiple of 8, adding a full block when already aligned: 10 bytes grow
  // to 16, 16 grow to 24; EncipherSessionData returns the final length.
  bytes.resize(plain.size() / 8 * 8 + 8);
  bytes.resize(EncipherSessionData(bytes, plain.size(), key));
  return bytes;
}

// What routine E sends: the file, how it is cut, and the record's fields.
struct SendPlan {
  std::vector<std::uint8_t> file;
  std::int64_t volume_size = 0;  // 0: one volume
  bool compressed = false;       // the content travels as a single-entry zip
  int operation = 1;
  std::string document = "4010";
  std::string file_code = "BALMENSA";
  std::string digest;            // empty: the file's own
  std::int64_t protocol = 0;     // named at 154 by a resumed send or a later volume; 0: the transaction
  SessionKey key = kTestKey;
  void (*record)(ControlRecord& record) = nullptr;  // a last change to the record

  int Count() const {
    // Rounded-up division: 50001 bytes in volumes of 20000 give (50001 + 19999) / 20000 = 3.
    return volume_size == 0 ? 1 : static_cast<int>((file.size() + volume_size - 1) / volume_size);
  }
  std::int64_t VolumeLength(int volume) const {
    if (volume_size == 0) return static_cast<std::int64_t>(file.size());
    // The last volume keeps the remainder: volume 3 of 50001 bytes is 50001 - 40000 = 10001.
    return std::min<std::int64_t>(volume_size, static_cast<std::int64_t>(file.size()) - (volume - 1) * volume_size);
  }
};

std::string HeaderData(const SendPlan& plan) {
  // An internal send carries a path and a destination separated by ';' and no digest; every other
  // operation carries the 40-character digest followed by a path.
  if (plan.operation == kOperationInternalSend) return "/home/op/dados.txt;\\\\DESTINO";
  return (plan.digest.empty() ? Sha1Text(plan.file) : plan.digest) + "/home/op/balancete.txt";
}

// The record as the routine fills it for volume, with the fields the session
// adds before the opening.
ControlRecord SendRecord(const SendPlan& plan, int volume) {
  // The plan's record hook runs last, after every field here, so a refusal case can overwrite any
  // of them.
  ControlRecord record;
  FillControlTemplate(record, {"3.1.07", "TERVOSK", {'1', '0', '1', '0'}, kUser});
  PutSessionFields(record, plan.key, kPassword, "");
  PutText(record, kRecVersion, plan.document);
  PutText(record, kRecFileCode, plan.file_code);
  PutText(record, kRecLimitDate, "202406111530");
  PutText(record, kRecShortName, "alancete.txt");
  PutDigits(record, kRecVolume, volume);
  PutDigits(record, kRecVolumeCount, plan.Count());
  // The transaction field names the protocol when the plan has one, otherwise it holds the text
  // "GOLM300".
  if (plan.protocol > 0) PutDigits(record, kRecTransaction, plan.protocol);
  else PutText(record, kRecTransaction, "GOLM300");
  if (plan.operation == kOperationDestinationSend) PutText(record, kRecSecondUser, "00001     GESTOR");
  else PutDigits(record, kRecCnpj, 12345678);
  PutText(record, kRecObservation, "Balancete de junho");
  // Declares the plain length of the header data; SendTransferFile uses the same length to find
  // where the enciphered header ends.
  PutDigits(record, kRecDataLength, static_cast<std::int64_t>(HeaderData(plan).size()));
  PutDigits(record, kRecOriginProtocol, 4321);
  PutText(record, kRecNewPassword, "");
  PutDigits(record, kRecTotalSize, static_cast<std::int64_t>(plan.file.size()));
  PutDigits(record, kRecDataSize, plan.VolumeLength(volume));
  record[kRecCompression.offset] = plan.compressed ? '0' : '1';
  PutDigits(record, kRecChunkSize, kChunk);
  if (plan.record) plan.record(record);
  return record;
}

// The single-entry zip the compression interface makes of bytes.
std::vector<std::uint8_t> Zipped(const std::filesystem::path& dir, std::span<const std::uint8_t> bytes) {
  // Writes the bytes to balancete.txt, expects CompressFile to return 0, reads the archive and
  // removes both files, so nothing is left in dir.
  const auto source = dir / "balancete.txt";
  const auto archive = dir / "balancete.tmz";
  std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  EXPECT_EQ(CompressFile(source.string(), archive.string()), 0);
  auto zipped = ReadAll(archive);
  std::filesystem::remove(source);
  std::filesystem::remove(archive);
  return zipped;
}

// The transfer file of volume: head, sealed half, header data, content.
std::vector<std::uint8_t> TransferFile(const SendPlan& plan, int volume, std::span<const std::uint8_t> content) {
  const ControlRecord record = SendRecord(plan, volume);
  std::vector<std::uint8_t> file(record.begin(), record.begin() + kHead);
  std::vector<std::uint8_t> sealed(256);
  // Seals with false here; SendTransferFile seals again with true when it builds the opening.
  EXPECT_EQ(EncipherControlRecord(record, false, std::span(sealed).first<256>(), ModulusText()), 0);
  // Only kSealed of the 256 sealed bytes go into the transfer file.
  file.insert(file.end(), sealed.begin(), sealed.begin() + kSealed);
  const std::string header = HeaderData(plan);
  // Header data and content are enciphered separately, so each carries its own padding.
  const auto header_bytes = Enciphered(std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()),
                                       plan.key);
  file.insert(file.end(), header_bytes.begin(), header_bytes.end());
  const auto enciphered = Enciphered(content, plan.key);
  file.insert(file.end(), enciphered.begin(), enciphered.end());
  return file;
}

// What came back for one volume.
struct VolumeResult {
  // Taken from the answer's transaction field, read as digits.
  std::int64_t protocol = 0;  // offset 154 of the first answer
  int accepted_chunks = 0;
  int chunks = 0;
  // Stays default when the session is left before its end.
  FrameHeader end;            // the 191
  std::string text;
};

// Streams a transfer file through a session as a client session does: the
// record's first 96 bytes from the file, its sealed half as it is, the
// second half enciphered now, the header data; then the rest in chunks.
// stop_after_chunks leaves the session before the end.
VolumeResult SendTransferFile(Session& session, const SendPlan& plan, int volume, std::span<const std::uint8_t> file,
                              int stop_after_chunks = -1) {
  ControlRecord record = SendRecord(plan, volume);
  // The head comes from the file, not from the plan, so a change made to the file's head is what
  // travels.
  std::copy_n(file.begin(), kHead, record.begin());
  std::vector<std::uint8_t> payload(file.begin() + kHead, file.begin() + kHead + kSealed);
  payload.resize(256);
  EXPECT_EQ(EncipherControlRecord(record, true, std::span(payload).first<256>(), ModulusText()), 0);
  // Recomputes the enciphered header length the way Enciphered pads: a 62-byte header
  // (40-character digest and 22-character path) ends 64 bytes after the sealed half.
  const std::size_t header_end = kHead + kSealed + HeaderData(plan).size() / 8 * 8 + 8;
  payload.insert(payload.end(), file.begin() + kHead + kSealed, file.begin() + header_end);

  VolumeResult result;
  Reply reply = session.Handle(Header(111, plan.operation, payload.size()), payload);
  // Any opening reply other than 112 skips the chunks, and that reply becomes the result.
  if (reply.header.code == 112) {
    const DecodedAnswer answer = DecodeAnswer(reply, plan.key);
    EXPECT_TRUE(AnswerMatches(record, answer.record, plan.operation, true));
    result.protocol = DigitsOf(answer.record, kRecTransaction);
    // Sends chunks until the server answers 191; once the content is used up a 190 is sent and its
    // reply kept.
    for (std::span rest = file.subspan(header_end); reply.header.code != 191;) {
      // Returns with no 190 and no end header, as a dropped connection would.
      if (result.chunks == stop_after_chunks) return result;
      if (rest.empty()) {
        reply = session.Handle(Header(190, 0), {});
        break;
      }
      const auto chunk = rest.first(std::min(kChunk, rest.size()));
      rest = rest.subspan(chunk.size());
      reply = session.Handle(Header(120, 0, chunk.size()), chunk);
      ++result.chunks;
      // Counts only chunks acknowledged with 121.
      if (reply.header.code == 121) ++result.accepted_chunks;
    }
  }
  result.end = reply.header;
  result.text = PayloadText(reply);
  return result;
}

class Send : public ServerTest {
 public:
  // The content of volume: its slice of the file, or the file zipped.
  std::vector<std::uint8_t> Content(const SendPlan& plan, int volume) {
    // A compressed plan sends the whole file zipped whatever the volume.
    if (plan.compressed) return Zipped(dir_, plan.file);
    // Slices by the plan's volume size: volume 2 of 20000-byte volumes starts at byte 20000.
    const auto begin = plan.file.begin() + (volume - 1) * plan.volume_size;
    return std::vector<std::uint8_t>(begin, begin + plan.VolumeLength(volume));
  }
  VolumeResult SendVolume(const SendPlan& plan, int volume) {
    // A new session per volume, ended with RecordEnd once the 191 has come.
    const ServerContext context = Context();
    Session session(context, "127.0.0.1:5000");
    const auto file = TransferFile(plan, volume, Content(plan, volume));
    VolumeResult result = SendTransferFile(session, plan, volume, file);
    session.RecordEnd();
    return result;
  }
  std::optional<SentProtocol> Protocol(std::int64_t number) { return store_->FindSentProtocol(number); }
  std::size_t FilesKept() {
    // Counts every entry in files_dir_, whatever its name.
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(files_dir_), {}));
  }
};

void ExpectSent(const VolumeResult& result) {
  EXPECT_EQ(result.end.code, 191);
  EXPECT_EQ(result.end.status, 0) << result.text;
  EXPECT_EQ(result.accepted_chunks, result.chunks);
  // A protocol number must have exactly eight digits.
  EXPECT_GE(result.protocol, 10000001);
  EXPECT_LE(result.protocol, 99999999);
}

struct SingleVolumeCase {
  const char* name;
  int operation;
  bool compressed;
  std::size_t size;
  // Compared with the recipient kept for the protocol after the send.
  std::string_view recipient;    // the unit it then waits for
  std::string_view destination;
};

class SingleVolumes : public Send, public ::testing::WithParamInterface<SingleVolumeCase> {};

// Each case must keep the file byte for byte under the new protocol's path and leave that file
// alone in files_dir_.
TEST_P(SingleVolumes, AreKeptByteForByteUnderANewProtocol) {
  const SingleVolumeCase& c = GetParam();
  SendPlan plan;
  plan.file = RandomBytes(c.size, 7);
  plan.operation = c.operation;
  plan.compressed = c.compressed;
  const VolumeResult result = SendVolume(plan, 1);
  ExpectSent(result);
  const auto sent = Protocol(result.protocol);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->state, kProtocolComplete);
  EXPECT_EQ(sent->sha1, Sha1Text(plan.file));
  EXPECT_EQ(sent->path, ReceivedFilePath(files_dir_.string(), result.protocol));
  EXPECT_EQ(ReadAll(sent->path), plan.file);
  EXPECT_EQ(sent->recipient, c.recipient);
  EXPECT_EQ(sent->destination, c.destination);
  EXPECT_EQ(FilesKept(), 1u);  // no part left behind
}

INSTANTIATE_TEST_SUITE_P(
    Send, SingleVolumes,
    ::testing::Values(SingleVolumeCase{"Plain", 1, false, 50000, "", ""},
                      SingleVolumeCase{"Compressed", 1, true, 50000, "", ""},
                      SingleVolumeCase{"EmptyPlain", 1, false, 0, "", ""},
                      SingleVolumeCase{"ChunkMultiple", 11, false, 3 * kChunk - 8, "", ""},
                      SingleVolumeCase{"ToAnInstitution", 5, false, 1000, "00001", "00001     GESTOR"},
                      SingleVolumeCase{"InternalDestination", 19, true, 1000, "", "\\\\DESTINO"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Send, RecordsTheProtocolAndItsEvents) {
  SendPlan plan;
  plan.file = RandomBytes(10000, 8);
  const VolumeResult result = SendVolume(plan, 1);
  ExpectSent(result);
  const auto sent = Protocol(result.protocol);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->operation, 1);
  EXPECT_EQ(sent->sender, "12345678X OPER");
  EXPECT_EQ(sent->document, "4010");
  EXPECT_EQ(sent->file_code, "BALMENSA");
  EXPECT_EQ(sent->short_name, "alancete.txt");
  EXPECT_EQ(sent->size, 10000);
  EXPECT_EQ(sent->observation, "Balancete de junho");
  EXPECT_EQ(sent->origin, 4321);
  EXPECT_EQ(sent->cnpj, 12345678);
  EXPECT_FALSE(sent->compressed);

  // A second send of the same plan gets the next number.
  EXPECT_EQ(SendVolume(plan, 1).protocol, result.protocol + 1);  // each send its own number
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "golmd.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  // Reads the events in the order they were inserted; the first row belongs to the first send.
  sqlite3_prepare_v2(db, "SELECT operation, status, protocol, event FROM events ORDER BY id", -1, &select, nullptr);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(select, 0), 1);
  EXPECT_EQ(sqlite3_column_int(select, 1), 0);
  EXPECT_EQ(sqlite3_column_int64(select, 2), result.protocol);
  EXPECT_EQ(sqlite3_column_int(select, 3), kEventReceived);
  sqlite3_finalize(select);
  sqlite3_close(db);
}

TEST_F(Send, ThreeVolumesRebuildTheFileByteForByte) {
  SendPlan plan;
  plan.file = RandomBytes(50001, 9);
  plan.volume_size = 20000;  // 20000, 20000 and 1 byte more than 10000
  ASSERT_EQ(plan.Count(), 3);
  const VolumeResult first = SendVolume(plan, 1);
  ExpectSent(first);
  EXPECT_EQ(Protocol(first.protocol)->volumes_done, 1);
  // The later volumes name the first volume's protocol in the transaction field.
  plan.protocol = first.protocol;  // as the console names it in the later volumes
  for (int volume = 2; volume <= 3; ++volume) {
    const VolumeResult next = SendVolume(plan, volume);
    ExpectSent(next);
    // Every volume answers with the protocol of the first.
    EXPECT_EQ(next.protocol, first.protocol);
  }
  const auto sent = Protocol(first.protocol);
  EXPECT_EQ(sent->state, kProtocolComplete);
  EXPECT_EQ(ReadAll(sent->path), plan.file);
  EXPECT_EQ(FilesKept(), 1u);
}

TEST_F(Send, ResumeContinuesTheRecordedProtocol) {
  SendPlan plan;
  plan.file = RandomBytes(50000, 10);
  plan.volume_size = 20000;
  const VolumeResult first = SendVolume(plan, 1);
  ExpectSent(first);
  {
    // Volume 2 breaks off after two chunks, as when the connection drops.
    const ServerContext context = Context();
    Session dropped(context, "test");
    // The dropped session ends without a 190 or RecordEnd, after two acknowledged chunks.
    EXPECT_EQ(SendTransferFile(dropped, plan, 2, TransferFile(plan, 2, Content(plan, 2)), 2).accepted_chunks, 2);
  }
  SendPlan resumed = plan;
  resumed.operation = kOperationResumedSend;
  resumed.protocol = first.protocol;
  ExpectSent(SendVolume(resumed, 2));
  // plan still has no protocol, so volume 3 goes out with the "GOLM300" transaction.
  ExpectSent(SendVolume(plan, 3));  // the run goes on as a normal send, found by its key
  EXPECT_EQ(ReadAll(Protocol(first.protocol)->path), plan.file);

  // Resuming what is already complete.
  const VolumeResult again = SendVolume(resumed, 3);
  // Volume 3 completed the protocol, so resuming it again is refused as already sent.
  EXPECT_EQ(again.end.status, kServerAlreadySent);
}

// A case of a send the server refuses: what is sent first, then the volume
// with its plan, record or transfer file changed.
struct RefusalCase {
  const char* name;
  void (*plan)(SendPlan& plan);
  int volumes_before;  // sent unchanged first
  int volume;
  void (*file)(std::vector<std::uint8_t>& transfer_file);
  std::int32_t status;
  std::int32_t detail;
  std::string_view reason = {};  // a part of the 191 text
};

class SendRefusals : public Send, public ::testing::WithParamInterface<RefusalCase> {};

// No-op changes for cases that leave the plan or the transfer file as they are.
void Keep(SendPlan&) {}
void KeepFile(std::vector<std::uint8_t>&) {}

TEST_P(SendRefusals, EndTheVolumeWithTheStatus) {
  const RefusalCase& c = GetParam();
  SendPlan plan;
  plan.file = RandomBytes(50000, 11);
  plan.volume_size = 20000;
  // Earlier volumes go out with the unchanged plan; the case's change reaches only the refused
  // volume.
  for (int volume = 1; volume <= c.volumes_before; ++volume) ExpectSent(SendVolume(plan, volume));
  c.plan(plan);
  const ServerContext context = Context();
  Session session(context, "test");
  auto file = TransferFile(plan, c.volume, Content(plan, c.volume));
  c.file(file);
  const VolumeResult result = SendTransferFile(session, plan, c.volume, file);
  EXPECT_EQ(result.end.code, 191);
  EXPECT_EQ(result.end.status, c.status) << result.text;
  EXPECT_EQ(result.end.detail, c.detail);
  EXPECT_NE(result.text.find(c.reason), std::string::npos) << result.text;
  // A protocol opened for the refused volume must not be left complete.
  if (result.protocol > 0) {
    EXPECT_NE(Protocol(result.protocol)->state, kProtocolComplete);
  }
  // No case, not even one whose earlier volumes were accepted under the first number 10000001, may
  // leave a file at that number's path.
  EXPECT_FALSE(std::filesystem::exists(ReceivedFilePath(files_dir_.string(), 10000001)));
}

INSTANTIATE_TEST_SUITE_P(
    Send, SendRefusals,
    ::testing::Values(
        RefusalCase{"UnknownDocument", [](SendPlan& p) { p.document = "9999"; }, 0, 1, KeepFile,
                    kServerUnknownDocument, 0},
        RefusalCase{"FileCodeOfAnotherDocument", [](SendPlan& p) { p.file_code = "DOCLIVRE"; }, 0, 1, KeepFile,
                    kServerUnknownDocument, 0},
        RefusalCase{"DigestMismatch",
                    [](SendPlan& p) {
                      // A single volume, so the file and its wrong digest travel together.
                      p.volume_size = 0;
                      // Forty 'A's, in the digest's place but not the file's digest.
                      p.digest = std::string(40, 'A');
                    },
                    0, 1, KeepFile, kServerDigestMismatch, 0, "SHA-1 recebido"},
        RefusalCase{"DigestMismatchAfterThreeVolumes",
                    [](SendPlan& p) {
                      // The digest of the file as sent in volumes 1 and 2, before the change
                      // below.
                      p.digest = Sha1Text(p.file);
                      // Byte 45000 lies in volume 3 (bytes 40000 to 49999), so only the rebuilt
                      // whole fails the digest check.
                      p.file[45000] ^= 1;
                    },
                    2, 3, KeepFile, kServerDigestMismatch, 0, "SHA-1 recebido"},
        RefusalCase{"VolumeOutOfOrder", Keep, 1, 3, KeepFile, kServerVolumeOutOfOrder, 2},
        RefusalCase{"LaterVolumeWithoutItsFirst", Keep, 0, 2, KeepFile, kServerVolumeOutOfOrder, 1},
        RefusalCase{"LaterVolumeOfAnotherKey", [](SendPlan& p) { p.key[5] ^= 0x10; }, 1, 2, KeepFile,
                    kServerVolumeOutOfOrder, 1},
        RefusalCase{"ResumeOfAnUnknownProtocol",
                    [](SendPlan& p) {
                      p.operation = kOperationResumedSend;
                      // A number no send has recorded.
                      p.protocol = 12345678;
                    },
                    1, 2, KeepFile, kServerResumeRefused, 0, "inexistente"},
        RefusalCase{"LaterVolumeNamingAnUnknownProtocol", [](SendPlan& p) { p.protocol = 12345678; }, 1, 2,
                    KeepFile, kServerVolumeOutOfOrder, 1},
        RefusalCase{"VolumeZero", [](SendPlan& p) { p.record = [](ControlRecord& r) { PutDigits(r, kRecVolume, 0); }; },
                    0, 1, KeepFile, kServerTransferInvalid, 0, "quantidade de volumes"},
        RefusalCase{"VolumeBeyondTheCount",
                    [](SendPlan& p) { p.record = [](ControlRecord& r) { PutDigits(r, kRecVolume, 4); }; }, 0, 1,
                    KeepFile, kServerTransferInvalid, 0, "quantidade de volumes"},
        RefusalCase{"CountNotDigits",
                    [](SendPlan& p) { p.record = [](ControlRecord& r) { PutText(r, kRecVolumeCount, "1 2"); }; }, 0,
                    1, KeepFile, kServerTransferInvalid, 0, "quantidade de volumes"},
        RefusalCase{"TooFewVolumesForTheSizes",
                    [](SendPlan& p) { p.record = [](ControlRecord& r) { PutDigits(r, kRecVolumeCount, 2); }; }, 0, 1,
                    KeepFile, kServerTransferInvalid, 0, "Quantidade de volumes incompat"},
        RefusalCase{"VolumeAboveMaxTamVol",
                    [](SendPlan& p) {
                      // A single volume, so the file's 50000 bytes still travel unchanged.
                      p.volume_size = 0;
                      p.record = [](ControlRecord& r) {
                        // Both the total and the data size are declared as 999999801.
                        PutDigits(r, kRecTotalSize, 999999801);
                        PutDigits(r, kRecDataSize, 999999801);
                      };
                    },
                    0, 1, KeepFile, kServerTransferInvalid, 0, "Tamanho do arquivo ou do volume"},
        RefusalCase{"SingleVolumeOfAnotherSize",
                    [](SendPlan& p) {
                      // One volume, whose declared data size then differs from the file's 50000
                      // bytes.
                      p.volume_size = 0;
                      // One byte below the file size.
                      p.record = [](ControlRecord& r) { PutDigits(r, kRecDataSize, 49999); };
                    },
                    0, 1, KeepFile, kServerTransferInvalid, 0, "difere do tamanho do arquivo"},
        RefusalCase{"LaterVolumeOfAnotherSize",
                    [](SendPlan& p) { p.record = [](ControlRecord& r) { PutDigits(r, kRecDataSize, 19992); }; }, 1,
                    2, KeepFile, kServerTransferInvalid, 0, "o protocolo espera 20000"},
        RefusalCase{"CompressedInSeveralVolumes", [](SendPlan& p) { p.compressed = true; }, 0, 1, KeepFile,
                    kServerTransferInvalid, 0, "sem compacta"},
        RefusalCase{"HeaderDataWithoutDigest", [](SendPlan& p) { p.digest = "not a digest"; }, 0, 1, KeepFile,
                    kServerTransferInvalid, 0, "Hash SHA-1"},
        RefusalCase{"MoreThanDeclared", Keep, 0, 1,
                    [](std::vector<std::uint8_t>& f) { f.resize(f.size() + 4096); }, kServerTransferInvalid, 0,
                    "excede o tamanho informado"},
        RefusalCase{"LessThanDeclared",
                    [](SendPlan& p) {
                      // One volume of 50000 bytes, declared as 50001; the expected text names both
                      // numbers.
                      p.volume_size = 0;
                      p.record = [](ControlRecord& r) {
                        PutDigits(r, kRecTotalSize, 50001);
                        PutDigits(r, kRecDataSize, 50001);
                      };
                    },
                    0, 1, KeepFile, kServerTransferInvalid, 0, "com 50000 bytes; informados 50001"},
        RefusalCase{"NotWholeBlocks", Keep, 0, 1, [](std::vector<std::uint8_t>& f) { f.erase(f.end() - 3, f.end()); },
                    kServerTransferInvalid, 0, "enchimento"},
        RefusalCase{"BadPadding", Keep, 0, 1, [](std::vector<std::uint8_t>& f) { f.back() ^= 0x55; },
                    kServerTransferInvalid, 0, "enchimento"},
        RefusalCase{"CompressedContentNotAZip",
                    [](SendPlan& p) {
                      // The whole file as one zip, so the change to the transfer file lands inside
                      // the enciphered zip.
                      p.volume_size = 0;
                      p.compressed = true;
                    },
                    0, 1, [](std::vector<std::uint8_t>& f) { f[f.size() - 100] ^= 0x55; }, kServerTransferInvalid,
                    0, "compactado"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(Send, CompressedContentLargerThanDeclaredIsRefused) {
  SendPlan plan;
  plan.file = RandomBytes(30000, 12);
  plan.compressed = true;
  const auto zipped = Zipped(dir_, plan.file);
  // The declared sizes and the digest now cover 29999 bytes, while the zip still expands to 30000.
  plan.file.resize(29999);  // the declared size, one byte short of what the zip holds
  const ServerContext context = Context();
  Session session(context, "test");
  const VolumeResult result = SendTransferFile(session, plan, 1, TransferFile(plan, 1, zipped));
  EXPECT_EQ(result.end.status, kServerTransferInvalid);
  EXPECT_EQ(result.text, "Conteúdo descompactado maior que o tamanho informado."_cp);
}

TEST_F(Send, AcknowledgeOnlyModeKeepsNothing) {
  // In this mode every volume is acknowledged, but the protocol ends as not kept and no file
  // stays.
  ack_only_ = true;
  SendPlan plan;
  plan.file = RandomBytes(50000, 13);
  plan.volume_size = 20000;
  for (int volume = 1; volume <= 3; ++volume) ExpectSent(SendVolume(plan, volume));
  EXPECT_EQ(Protocol(10000001)->state, kProtocolNotKept);
  EXPECT_EQ(FilesKept(), 0u);

  // The declared size still bounds what is taken.
  plan.volume_size = 0;
  const ServerContext context = Context();
  Session session(context, "test");
  auto file = TransferFile(plan, 1, plan.file);
  // One extra 8-byte block beyond the declared size must still be refused.
  file.insert(file.end(), 8, 0);
  EXPECT_EQ(SendTransferFile(session, plan, 1, file).end.status, kServerTransferInvalid);
}

TEST_F(Send, ProtocolNumbersHaveEightDigitsAndAnOlderDatabaseGainsTheSendColumns) {
  // A database of the first schema, with a protocol numbered below 8 digits.
  const auto path = dir_ / "old.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  // The first schema has no state column and user_version 1; its only row is numbered 1001.
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE protocols(number INTEGER PRIMARY KEY, operation INTEGER NOT NULL DEFAULT 0, "
                         "sender TEXT NOT NULL DEFAULT '', recipient TEXT NOT NULL DEFAULT '', document TEXT NOT "
                         "NULL DEFAULT '', file_code TEXT NOT NULL DEFAULT '', short_name TEXT NOT NULL DEFAULT '', "
                         "size INTEGER NOT NULL DEFAULT 0, sha1 TEXT NOT NULL DEFAULT '', origin INTEGER NOT NULL "
                         "DEFAULT 0, received INTEGER NOT NULL DEFAULT 0, path TEXT NOT NULL DEFAULT '', created "
                         "TEXT NOT NULL DEFAULT '');"
                         "INSERT INTO protocols(number) VALUES(1001); PRAGMA user_version=1;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string error;
  auto store = Store::Open(path.string(), error);
  ASSERT_TRUE(store) << error;
  // Opening the old database gives the existing row the complete state.
  EXPECT_EQ(store->FindSentProtocol(1001)->state, kProtocolComplete);
  SentProtocol sent;
  sent.sender = "12345678X OPER";
  // New numbers start at 10000001, above the four-digit 1001.
  EXPECT_EQ(store->AddSentProtocol(sent), 10000001);
  EXPECT_EQ(store->AddSentProtocol(sent), 10000002);
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO protocols(number) VALUES(99999999)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  // With 99999999 taken there is no higher eight-digit number, so AddSentProtocol returns 0.
  EXPECT_EQ(store->AddSentProtocol(sent), 0);  // no 8-digit number left
}

}  // namespace

// A client's side of receipts for the server tests: files published here,
// and receipt sessions run as routine R runs them, the chunks deciphered
// with the clients' own cipher.
#pragma once

#include <cstdio>
#include <cstring>

#include "common/tdes.h"
#include "server/publication.h"
#include "server/server_status.h"
#include "server_fixture.h"
#include "tests/common/sha1_text.h"

// What a client got from one receipt session.
struct Received {
  // Code of the reply to the opening 111; anything but 112 makes Run return at once with only
  // status and detail filled.
  std::int32_t first_code = 0;
  std::int32_t status = 0;  // of the 191 that ended the session
  std::int32_t detail = 0;
  ControlRecord answer{};
  std::string answer_data;
  std::vector<std::uint8_t> content;  // deciphered, padding removed
  // Size of the biggest 131 payload, checked against the chunk size asked for.
  std::size_t largest_chunk = 0;
};

class Receipt : public ServerTest {
 public:
  // Writes bytes to source.bin and publishes them with document 4010 and layout BALMENSA; a number
  // that is not positive fails the test with the error text, but is still returned.
  std::int64_t Publish(std::span<const std::uint8_t> bytes, std::string_view unit = "12345678X",
                       std::string_view name = "dados.txt") {
    const auto source = dir_ / "source.bin";
    WriteAll(source, bytes);
    Publication publication{std::string(unit), "4010", "BALMENSA", std::string(name), 0};
    std::string error;
    const std::int64_t number = PublishFile(*store_, files_dir_.string(), source.string(), publication, error);
    EXPECT_GT(number, 0) << error;
    return number;
  }

  // One session as routine R runs it: requests until the announced bytes
  // arrived, then 190 with status 0.
  Received Receive(int operation, std::int64_t protocol, char compression = '1', int volume = 0,
                   std::int64_t volume_size = 0, std::int64_t chunk = 8192) {
    ControlRecord sent = ClientRecord();
    PutDigits(sent, kRecProtocol, protocol);
    sent[kRecCompression.offset] = compression;
    PutDigits(sent, kRecChunkSize, chunk);
    // Volume 0 leaves the volume field as ClientRecord filled it.
    if (volume > 0) PutDigits(sent, kRecVolume, volume);
    PutDigits(sent, kRecDataSize, volume_size);
    return Run(operation, sent);
  }

  // Sends the opening, then 130 requests until the padded data size from the 112 answer has
  // arrived or a reply other than 131 comes, deciphers, then sends 190 and keeps the 191 status.
  Received Run(int operation, const ControlRecord& sent) {
    ServerContext context = Context();
    context.update_file = update_file_;
    Session session(context, "test");
    const std::vector<std::uint8_t> opening = OpeningPayload(sent, std::string(40, ' ') + "/tmp/alvo");
    Received got;
    Reply reply = session.Handle(Header(111, operation, opening.size()), opening);
    got.first_code = reply.header.code;
    if (reply.header.code != 112) {
      got.status = reply.header.status;
      got.detail = reply.header.detail;
      return got;
    }
    const DecodedAnswer answer = DecodeAnswer(reply);
    got.answer = answer.record;
    got.answer_data.assign(answer.data.begin(), answer.data.end());
    EXPECT_TRUE(AnswerMatches(sent, answer.record, operation, false));
    // The enciphered bytes must add up to this padded length, not to the plain data size.
    const std::int64_t expected = PaddedLength(DigitsOf(answer.record, kRecDataSize));
    std::vector<std::uint8_t> enciphered;
    while (static_cast<std::int64_t>(enciphered.size()) < expected) {
      reply = session.Handle(Header(130, 0), {});
      if (reply.header.code != 131) break;
      EXPECT_EQ(reply.payload.size() % 8, 0u);
      got.largest_chunk = std::max(got.largest_chunk, reply.payload.size());
      enciphered.insert(enciphered.end(), reply.payload.begin(), reply.payload.end());
    }
    EXPECT_EQ(static_cast<std::int64_t>(enciphered.size()), expected);
    // DecipherSessionData returns the length without padding, so the resize drops it.
    enciphered.resize(DecipherSessionData(enciphered, kTestKey));
    got.content = std::move(enciphered);
    reply = session.Handle(Header(190, 0), {});
    EXPECT_EQ(reply.header.code, 191);
    got.status = reply.header.status;
    got.detail = reply.header.detail;
    // Called after the 190 so the session's end is recorded, as a finished client session would
    // be.
    session.RecordEnd();
    return got;
  }

  std::string update_file_;

  // A protocol counts as taken when the unit has no waiting file or the waiting one is another
  // protocol.
  bool Taken(std::int64_t protocol) {
    const auto waiting = store_->FindWaiting("12345678X", "", 0);
    return !waiting || waiting->number != protocol;
  }
};

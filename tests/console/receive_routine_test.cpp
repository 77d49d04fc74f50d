// Routine R receiving a file, in process: the refusals before any session,
// and whole receipts against a scripted peer that checks the opening and
// sends the file in chunks.
#include "console/engine/receive_routine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/builtin_server.h"
#include "common/cp1252_literal.h"
#include "common/hex.h"
#include "common/tdes.h"
#include "console/run_state.h"
#include "protocol/session_status.h"
#include "tests/common/sha1_text.h"
#include "tests/console/tervosk_process.h"
#include "tests/protocol/loopback.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Fills the slot at index letter - 'A' (so 'N' is slot 13). An empty value marks a bare option
// letter and any other value marks text. The length is stored beside the value so the routine sees
// both forms.
void SetOption(RoutineCall& call, char letter, std::string value) {
  OptionEntry& entry = call.options[static_cast<std::size_t>(letter - 'A')];
  entry.option_class = value.empty() ? kOptionLetterValue : kOptionText;
  entry.length = static_cast<std::int32_t>(value.size());
  entry.value = std::move(value);
}

class ReceiveRoutineTest : public ::testing::Test {
 protected:
  // Points the settings, protocol number and volume files into the scratch directory and the
  // server at the loopback listener. The 24-byte session key is a fixed pattern that Serve reads
  // back from state_, so both ends cipher with the same key without a logon.
  void SetUp() override {
    state_.run_flags = kRunQuiet | kRunNoLog;
    state_.work_buffer.assign(kWorkBufferSize, 0);
    state_.current_directory = scratch_.directory();
    state_.files.settings = scratch_.Path("MARLUNE.INI");
    state_.files.protocol_number = scratch_.Path("AERVOSK.NUM");
    state_.files.volume = scratch_.Path("AERV0001.TMC");
    state_.settings.seq_key = 111;
    state_.settings.buffer_size = 4096;
    state_.settings.compression = 2;
    state_.settings.server_host = "127.0.0.1";
    state_.settings.server_port = listener_.port();
    std::array<char, 256> modulus{};
    // The built-in modulus is kept as hex text over the whole 256-character array, not up to a
    // terminator.
    HexEncode(modulus, kBuiltInModulus);
    state_.settings.public_modulus.assign(modulus.data(), modulus.size());
    for (std::size_t i = 0; i < 24; ++i) state_.logon.session_key[i] = static_cast<unsigned char>(0x23 + 5 * i);
    state_.logon.authorization.fill('0');
    state_.call.routine_letter = 'R';
    run_.record.fill(' ');
    PutText(run_.record, kRecUser, "12345678 OPER1");
    // The 4096 matches settings.buffer_size above; the fixture stops here if the buffer cannot be
    // had.
    ASSERT_TRUE(AllocateMessageBuffer(run_.messages, 4096 + 1288));
  }

  // The server's side of one receipt of `content` named `name`, with the
  // digest given; records the opening and the end of transfer.
  void Serve(const std::string& content, const std::string& digest, const std::string& name) {
    // Blocks until the routine connects, or until Receive's nudge connects when the routine ended
    // earlier.
    int peer = listener_.Accept();
    ASSERT_GE(peer, 0);
    FrameHeader header;
    Bytes payload;
    bool opened = ReadFrame(peer, header, payload);
    // Closes the peer before the assertion can return, so a failed opening such as the nudge's
    // leaves no socket open and served_ stays false.
    if (!opened) ::close(peer);
    ASSERT_TRUE(opened);
    served_ = true;
    opening_operation_ = header.status;
    const SessionKey& key = state_.logon.session_key;
    // Skips the first 256 bytes of the opening payload and deciphers the rest in place under the
    // session key, with its first 8 bytes as the last argument. Only the plain length returned is
    // kept, so the padding drops off.
    Bytes data(payload.begin() + 256, payload.end());
    std::size_t plain = TdesOneShot(kTdesOneShotDecipher, data, data, data.size(), key, std::span(key).first<8>());
    opening_data_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(plain));

    ControlRecord answer = run_.record;  // what the client prepared, the fields it checks
    // The chunk size of 1000 here matches the 1000-byte pieces the loop below serves.
    PutDigits(answer, kRecProtocol, 1234);
    PutDigits(answer, kRecVolume, 1);
    PutDigits(answer, kRecVolumeCount, 1);
    answer[kRecCompression.offset] = '1';
    PutDigits(answer, kRecChunkSize, 1000);
    PutDigits(answer, kRecDataSize, static_cast<std::int64_t>(content.size()));
    std::string first(answer.begin(), answer.end());
    // The digest and then the name follow the record as plain text, the order the receipt reads
    // them back as answer data.
    first += digest + name;
    Bytes reply(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(first.size()))));
    std::copy(first.begin(), first.end(), reply.begin());
    TdesOneShot(0, reply, reply, first.size(), key, std::span(key).first<8>());
    // Only first.size() bytes are enciphered, but the padded buffer is sent whole as a frame with
    // code 112.
    WriteFrame(peer, {112, 0, 0, 0}, reply);

    // The content is enciphered once as a single stream and then served in slices, so the chunks
    // join back into one ciphered stream.
    Bytes stream(static_cast<std::size_t>(PaddedLength(static_cast<std::int64_t>(content.size()))));
    std::copy(content.begin(), content.end(), stream.begin());
    TdesOneShot(0, stream, stream, content.size(), key, std::span(key).first<8>());
    std::size_t sent = 0;
    // Each frame with code 130 gets the next piece of up to 1000 bytes; for 5555 bytes that is
    // five full pieces and then the padded rest. Code 190 ends the loop: its status and detail are
    // recorded and echoed back in a 191 frame.
    while (ReadFrame(peer, header, payload)) {
      if (header.code == 190) {
        end_status_ = header.status;
        end_detail_ = header.detail;
        WriteFrame(peer, {191, header.status, 0, header.detail});
        break;
      }
      EXPECT_EQ(header.code, 130);
      std::size_t piece = std::min<std::size_t>(1000, stream.size() - sent);
      WriteFrame(peer, {131, 0, 0, 0}, std::span(stream).subspan(sent, piece));
      sent += piece;
    }
    ::close(peer);
  }

  // Serve runs on its own thread while the routine runs here; the routine's own result is what is
  // returned.
  int Receive(const std::string& content, const std::string& digest, const std::string& name) {
    std::thread server([&] { Serve(content, digest, name); });
    int result = RunReceiveRoutine(state_, run_);
    // A routine that ended before connecting must not leave the peer waiting.
    if (!served_) {
      // A fresh connection lets the blocked Accept return, so join can only follow the connect.
      int nudge = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(listener_.port()));
      ::connect(nudge, reinterpret_cast<sockaddr*>(&address), sizeof address);
      ::shutdown(nudge, SHUT_WR);  // the peer reads the end at once instead of waiting for an opening
      server.join();
      ::close(nudge);
    } else {
      server.join();
    }
    return result;
  }

  LoopbackListener listener_;
  ScratchDirectory scratch_;
  RunState state_;
  RoutineRun run_;
  // Atomic because Serve sets it on the server thread and Receive reads it before joining.
  std::atomic<bool> served_{false};
  std::int32_t opening_operation_ = 0;
  std::string opening_data_;
  // -1 means no end-of-transfer frame arrived.
  std::int32_t end_status_ = -1;
  std::int32_t end_detail_ = -1;
};

// No server thread runs, so each case must end before connecting. Each expects its exit code (3
// unless given, 2 for missing authorization) and the exact message text.
TEST_F(ReceiveRoutineTest, RefusalsBeforeAnySession) {
  struct Case {
    const char* name;
    std::vector<std::pair<char, std::string>> options;
    std::string positional;
    std::string message;
    int code = 3;
    bool unit_operator = false;
  } cases[] = {
      {"no protocol file", {}, "", "Arquivo " + scratch_.Path("AERVOSK.NUM") + " de protocolo não encontrado."_cp.data()},
      {"protocol zero", {{'N', "0"}}, "", "Número de protocolo omitido ou inválido."_cp.data()},
      {"protocol of 9 digits", {{'N', "123456789"}}, "", "Número de protocolo omitido ou inválido."_cp.data()},
      {"control -F91", {{'N', "5"}, {'F', "91"}}, "", "Opção de controle -F91"_cp.data()},
      {"event of 3 digits", {{'N', "5"}, {'E', "123"}}, "", "Evento a selecionar omitido ou inválido."_cp.data()},
      {"event without level 1", {{'N', "5"}, {'E', "12"}}, "",
       "Usuário não autorizado para operações de administração."_cp.data(), 2},
      {"-G without level 2", {{'N', "5"}, {'G', ""}}, "",
       "Usuário não autorizado para operações de administração."_cp.data(), 2},
      {"internal destination of an institution's operator", {{'N', "5"}, {'A', "\\\\SUP"}}, "",
       "Destinação inválida ou não autorizada."_cp.data()},
      {"base missing", {{'N', "5"}}, "falta/arquivo.txt",
       "Base (\"" + scratch_.Path("falta/arquivo.txt") + "\") para recepção inválida."_cp.data()},
      {"into a directory that is a file", {{'N', "5"}, {'A', "\\\\SUP"}}, "existe.txt",
       std::string("Diretório "_cp) + scratch_.Path("existe.txt") + " para a recepção inválido."_cp.data(), 3, true},
      {"resume without a record", {{'N', "5"}, {'R', ""}, {'V', "1000"}}, "",
       "Arquivo base para recuperação da recepção incompatível com opção acionada."_cp.data()},
  };
  // Gives the "into a directory that is a file" case a plain file to meet.
  scratch_.WriteFile("existe.txt", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the call for each case so options from the previous case do not carry over.
    state_.call = RoutineCall{};
    state_.call.routine_letter = 'R';
    for (const auto& [letter, value] : c.options) SetOption(state_.call, letter, value);
    if (!c.positional.empty()) {
      state_.call.positional.values[0] = c.positional;
      state_.call.positional.count = 1;
    }
    // With "12345678 OPER1" the \\SUP destination is refused outright. With "ABCDE     OPER1" it
    // gets past that check, so the later directory check is reached.
    PutText(run_.record, kRecUser, c.unit_operator ? "ABCDE     OPER1" : "12345678 OPER1");
    EXPECT_EQ(RunReceiveRoutine(state_, run_), c.code);
    EXPECT_EQ(state_.message_text, c.message);
  }
}

// With no positional name, the opening carries 40 spaces and then the current directory with "/.",
// and the file takes the name the server gave.
TEST_F(ReceiveRoutineTest, ReceivesIntoTheCurrentDirectoryUnderTheServersName) {
  SetOption(state_.call, 'N', "1234");
  const std::string content(5555, 'k');
  EXPECT_EQ(Receive(content, Sha1Text(content), "remessa.txt"), 0);
  EXPECT_EQ(opening_operation_, 35);
  EXPECT_EQ(opening_data_, std::string(40, ' ') + scratch_.directory() + "/.");
  EXPECT_EQ(end_status_, 0);
  EXPECT_EQ(scratch_.ReadFile("remessa.txt"), content);
}

// No -N, so the protocol comes from AERVOSK.NUM, and the positional name replaces the server's.
// The wrong digest gives result 2, end status interrupted with detail 34002, and the same detail
// in last_detail, while the file stays written whole.
TEST_F(ReceiveRoutineTest, ProtocolFromTheFileAndADigestThatDiffers) {
  scratch_.WriteFile("AERVOSK.NUM", "00001234\n");
  state_.call.positional.values[0] = "nomeado.bin";
  state_.call.positional.count = 1;
  const std::string content(3000, 'q');
  EXPECT_EQ(Receive(content, Sha1Text("outro"), "remessa.txt"), 2);
  EXPECT_EQ(opening_data_, std::string(40, ' ') + scratch_.Path("nomeado.bin"));
  EXPECT_EQ(end_status_, kStatusInterrupted);
  EXPECT_EQ(end_detail_, 34002);
  EXPECT_EQ(state_.last_detail, 34002);
  EXPECT_EQ(scratch_.ReadFile("nomeado.bin"), content);
}

}  // namespace

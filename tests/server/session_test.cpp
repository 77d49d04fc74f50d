// The server's sessions in process: the opening exchange against records the
// clients' own code enciphers, the refusals, each operation's answer, the
// configuration download, and openings that cannot be read.
#include <sqlite3.h>

#include <fstream>
#include <iterator>

#include "server/operations.h"
#include "server/server_status.h"
#include "server_fixture.h"

namespace {

Reply Open(Session& session, const ControlRecord& record, int operation, std::string_view data = {}) {
  const std::vector<std::uint8_t> payload = OpeningPayload(record, data);
  return session.Handle(Header(111, operation, payload.size()), payload);
}

std::string SampleConfiguration() {
  std::ifstream file(kProjectData + "/MARLUNE.CFG", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST_F(ServerTest, LogonAnswersUnderTheSessionKeyWithTheRecordUpdated) {
  const ServerContext context = Context();
  Session session(context, "127.0.0.1:5000");
  const ControlRecord sent = ClientRecord();
  const Reply reply = Open(session, sent, 62);

  ASSERT_TRUE(reply.send);
  EXPECT_FALSE(reply.close);
  EXPECT_EQ(reply.header.code, 112);
  EXPECT_EQ(reply.header.status, 0);
  EXPECT_EQ(reply.header.length, 16 + 264);  // 256 bytes padded to whole blocks
  const DecodedAnswer answer = DecodeAnswer(reply);
  EXPECT_TRUE(AnswerMatches(sent, answer.record, 62, true));
  EXPECT_EQ(FieldOf(answer.record, kAnswerAuthorization), "00000006");
  EXPECT_EQ(FieldOf(answer.record, kAnswerExpiry), "99991231");
  EXPECT_EQ(FieldOf(answer.record, kAnswerExpiryWarning), "7");
  // A routine's later sessions start from this record, so the key stays in it.
  EXPECT_EQ(SessionKeyOf(answer.record), kTestKey);
  EXPECT_TRUE(answer.data.empty());

  session.RecordEnd();
  EXPECT_FALSE(store_->FindUser(kUser)->last_logon.empty());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "golmd.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT peer, user, operation, status, record FROM events", -1, &select, nullptr);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)), "127.0.0.1:5000");
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)), "12345678X OPER");
  EXPECT_EQ(sqlite3_column_int(select, 2), 62);
  EXPECT_EQ(sqlite3_column_int(select, 3), 0);
  const std::string record(static_cast<const char*>(sqlite3_column_blob(select, 4)),
                           static_cast<std::size_t>(sqlite3_column_bytes(select, 4)));
  EXPECT_EQ(record.size(), 256u);
  EXPECT_EQ(record.substr(96, 32), std::string(32, ' '));  // no key, no password kept
  sqlite3_finalize(select);
  sqlite3_close(db);
}

// A new password in the record of an operation other than the change is
// not kept either.
TEST_F(ServerTest, EventsKeepNoNewPassword) {
  const ServerContext context = Context();
  Session session(context, "127.0.0.1:5000");
  Open(session, ClientRecord(kUser, kPassword, "novasen1"), 62);
  session.RecordEnd();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir_ / "golmd.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT record FROM events", -1, &select, nullptr);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  const std::string record(static_cast<const char*>(sqlite3_column_blob(select, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
  EXPECT_EQ(record.find("novasen1"), std::string::npos);
  EXPECT_EQ(record.find(kPassword), std::string::npos);
  sqlite3_finalize(select);
  sqlite3_close(db);
}

struct RefusalCase {
  const char* name;
  int operation;
  std::string_view user;
  std::string_view password;
  std::string_view new_password;
  void (*prepare)(ServerTest& test, ControlRecord& record);
  std::int32_t status;
  std::int32_t detail;
  std::string_view text;
};

class Refusals : public ServerTest, public ::testing::WithParamInterface<RefusalCase> {};

void Nothing(ServerTest&, ControlRecord&) {}

TEST_P(Refusals, EndTheSessionWithTheStatus) {
  const RefusalCase& c = GetParam();
  ControlRecord record = ClientRecord(c.user, c.password, c.new_password);
  c.prepare(*this, record);
  const ServerContext context = Context();
  Session session(context, "test");
  const Reply reply = Open(session, record, c.operation);
  EXPECT_TRUE(reply.send);
  EXPECT_TRUE(reply.close);
  EXPECT_EQ(reply.header.code, 191);
  EXPECT_EQ(reply.header.status, c.status);
  EXPECT_EQ(reply.header.detail, c.detail);
  EXPECT_EQ(PayloadText(reply), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Session, Refusals,
    ::testing::Values(
        RefusalCase{"UnknownUser", 62, "ABCDE OPER          ", kPassword, "", Nothing, 60, 0, ""},
        RefusalCase{"WrongPassword", 62, kUser, "senha13", "", Nothing, 61, 0, ""},
        RefusalCase{"RefusePasswordSwitch", 60, kUser, kPassword, "",
                    [](ServerTest& server, ControlRecord&) { server.switches_.refuse_password = true; },
                    61, 0, ""},
        RefusalCase{"ExpiredPassword", 66, kUser, kPassword, "",
                    [](ServerTest& server, ControlRecord&) { server.store_->SetExpiry(kUser, "20000101"); },
                    72, 3, ""},
        RefusalCase{"TransactionNotAllowed", 63, kUser, kPassword, "",
                    [](ServerTest& server, ControlRecord& r) {
                      server.store_->SetTransactions(kUser, "GOLM300 GOLM310");
                      PutText(r, kRecTransaction, "QUEL310");
                    },
                    73, 0, ""},
        RefusalCase{"NewPasswordTooShort", 65, kUser, kPassword, "abc12", Nothing, 65, 0,
                    "A nova senha deve ter de 6 a 8 caracteres, sem brancos."_cp},
        RefusalCase{"NewPasswordRepeated", 65, kUser, kPassword, kPassword, Nothing, 65, 0,
                    "A nova senha repete a anterior."},
        RefusalCase{"UnknownOperation", 99, kUser, kPassword, "", Nothing, 5000, 99,
                    "Operação 99 não atendida por este servidor."_cp},
        RefusalCase{"NoConfigurationToHandOut", 60, kUser, kPassword, "",
                    [](ServerTest& server, ControlRecord&) { server.configuration_.text.clear(); },
                    5000, 0, "Configuração não disponível neste servidor."_cp}),
    [](const auto& test) { return std::string(test.param.name); });

struct AcceptedCase {
  const char* name;
  int operation;
  std::string_view user;
  std::string_view current_version;  // the server's newest program
  std::string_view transaction;      // offset 154
  std::int32_t detail;
};

class Accepted : public ServerTest, public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(Accepted, AnswerWithTheDetail) {
  const AcceptedCase& c = GetParam();
  current_version_ = c.current_version;
  store_->SetTransactions(kUser, "GOLM300 GOLM310");
  ControlRecord record = ClientRecord(c.user);
  PutText(record, kRecTransaction, c.transaction);
  const ServerContext context = Context();
  Session session(context, "test");
  const Reply reply = Open(session, record, c.operation);
  EXPECT_EQ(reply.header.code, 112);
  EXPECT_EQ(reply.header.status, 0);
  EXPECT_EQ(reply.header.detail, c.detail);
  EXPECT_TRUE(AnswerMatches(record, DecodeAnswer(reply).record, c.operation, true));
}

INSTANTIATE_TEST_SUITE_P(
    Session, Accepted,
    ::testing::Values(AcceptedCase{"LastLogon", 66, kUser, "", "", 0},
                      AcceptedCase{"TransactionAllowed", 63, kUser, "", "GOLM310", 0},
                      AcceptedCase{"NoTransactionNamed", 63, kUser, "", "", 0},
                      AcceptedCase{"ConnectivityChecksNoUser", 72, "ABCDE OPER          ", "", "", 0},
                      AcceptedCase{"NewerProgramExists", 71, kUser, "1020", "", kDetailNewVersion},
                      AcceptedCase{"ProgramIsCurrent", 71, kUser, "1010", "", 0},
                      AcceptedCase{"NoVersionKnown", 71, kUser, "", "", 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ServerTest, PasswordChangeWorksWithAnExpiredPasswordAndStartsANewTerm) {
  store_->SetExpiry(kUser, "20000101");
  const ServerContext context = Context();
  {
    Session session(context, "test");
    const Reply reply = Open(session, ClientRecord(kUser, kPassword, "nova123"), 65);
    ASSERT_EQ(reply.header.code, 112);
    const DecodedAnswer answer = DecodeAnswer(reply);
    const std::string_view expiry = FieldOf(answer.record, kAnswerExpiry);
    EXPECT_GT(expiry, std::string_view(Today()));
    EXPECT_EQ(store_->FindUser(kUser)->expiry, expiry);
  }
  Session with_old(context, "test");
  EXPECT_EQ(Open(with_old, ClientRecord(kUser, kPassword), 62).header.status, 61);
  Session with_new(context, "test");
  EXPECT_EQ(Open(with_new, ClientRecord(kUser, "nova123"), 62).header.code, 112);
}

TEST_F(ServerTest, ConfigurationDownloadHandsOutTheSampleInChunksOfTheClientsSize) {
  const ServerContext context = Context();
  Session session(context, "test");
  ControlRecord record = ClientRecord();
  PutDigits(record, kRecChunkSize, 600);
  const Reply first = Open(session, record, 60);
  ASSERT_EQ(first.header.code, 112);
  const ControlRecord answer = DecodeAnswer(first).record;
  const std::string expected = SampleConfiguration();
  EXPECT_EQ(DigitsOf(answer, kRecTotalSize), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(DigitsOf(answer, kRecDataSize), static_cast<std::int64_t>(expected.size()));
  EXPECT_EQ(DigitsOf(answer, kRecChunkSize), 600);
  EXPECT_EQ(FieldOf(answer, kAnswerAuthorization), "00000006");

  std::vector<std::uint8_t> collected;
  const std::size_t padded = expected.size() / 8 * 8 + 8;
  while (collected.size() < padded) {
    const Reply chunk = session.Handle(Header(130, 0), {});
    ASSERT_EQ(chunk.header.code, 131);
    ASSERT_LE(chunk.payload.size(), 600u);
    collected.insert(collected.end(), chunk.payload.begin(), chunk.payload.end());
  }
  EXPECT_EQ(collected.size(), padded);
  collected.resize(DecipherSessionData(collected, kTestKey));
  EXPECT_EQ(std::string(collected.begin(), collected.end()), expected);

  const Reply end = session.Handle(Header(190, 0), {});
  EXPECT_EQ(end.header.code, 191);
  EXPECT_EQ(end.header.status, 0);
  EXPECT_TRUE(end.close);
}

TEST_F(ServerTest, DownloadEndsOnARequestPastTheDataOrAnAbandon) {
  const ServerContext context = Context();
  Session past(context, "test");
  ControlRecord record = ClientRecord();
  PutDigits(record, kRecChunkSize, 1048576);
  ASSERT_EQ(Open(past, record, 60).header.code, 112);
  EXPECT_EQ(past.Handle(Header(130, 0), {}).header.code, 131);
  const Reply beyond = past.Handle(Header(130, 0), {});
  EXPECT_EQ(beyond.header.code, 191);
  EXPECT_EQ(beyond.header.status, 5000);

  Session abandoned(context, "test");
  ASSERT_EQ(Open(abandoned, record, 60).header.code, 112);
  const Reply none = abandoned.Handle({190, 54, 16, 0}, {});
  EXPECT_FALSE(none.send);
  EXPECT_TRUE(none.close);
}

TEST_F(ServerTest, TamperSwitchChangesTheCheckedBytes) {
  switches_.tamper_record = true;
  const ServerContext context = Context();
  Session session(context, "test");
  const ControlRecord sent = ClientRecord();
  const Reply reply = Open(session, sent, 62);
  ASSERT_EQ(reply.header.code, 112);
  EXPECT_FALSE(AnswerMatches(sent, DecodeAnswer(reply).record, 62, true));
}

TEST_F(ServerTest, OpeningDataAreDecipheredWithTheSessionKey) {
  // An operation that takes no data still has them read: a wrong length fails.
  const ServerContext context = Context();
  Session with_data(context, "test");
  EXPECT_EQ(Open(with_data, ClientRecord(), 62, "40 caracteres de dados de abertura .....").header.code, 112);

  Session short_data(context, "test");
  std::vector<std::uint8_t> payload = OpeningPayload(ClientRecord(), "dados");
  payload.resize(payload.size() - 8);
  const Reply reply = short_data.Handle(Header(111, 62, payload.size()), payload);
  EXPECT_EQ(reply.header.status, 5000);
  EXPECT_EQ(reply.header.detail, 3);
}

struct UnreadableCase {
  const char* name;
  std::int32_t code;
  std::vector<std::uint8_t> payload;
  std::int32_t detail;
};

class UnreadableOpenings : public ServerTest, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableOpenings, EndWithAnInternalFailure) {
  const UnreadableCase& c = GetParam();
  const ServerContext context = Context();
  Session session(context, "test");
  const Reply reply = session.Handle(Header(c.code, 62, c.payload.size()), c.payload);
  EXPECT_EQ(reply.header.code, 191);
  EXPECT_EQ(reply.header.status, 5000);
  EXPECT_EQ(reply.header.detail, c.detail);
  EXPECT_TRUE(reply.close);
}

std::vector<std::uint8_t> BadDataLengthOpening() {
  ControlRecord record = ClientRecord();
  std::vector<std::uint8_t> payload(256);
  PutText(record, kRecDataLength, "00x0");
  EncipherControlRecord(record, false, std::span(payload).first<256>(), ModulusText());
  return payload;
}

INSTANTIATE_TEST_SUITE_P(
    Session, UnreadableOpenings,
    ::testing::Values(UnreadableCase{"OtherOpeningCode", 150, OpeningPayload(ClientRecord()), 150},
                      UnreadableCase{"ShorterThanTheRecord", 111, std::vector<std::uint8_t>(255, 'A'), 1},
                      UnreadableCase{"HalfNotBelowTheModulus", 111, std::vector<std::uint8_t>(256, 0xFF), 2},
                      UnreadableCase{"DataLengthNotDigits", 111, BadDataLengthOpening(), 3},
                      UnreadableCase{"DataLengthWithoutData", 111,
                                     [] {
                                       auto p = OpeningPayload(ClientRecord(), "dados");
                                       p.resize(256);
                                       return p;
                                     }(),
                                     3}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ServerTest, MessagesOutOfPlaceEndTheSession) {
  const ServerContext context = Context();
  Session session(context, "test");
  ASSERT_EQ(Open(session, ClientRecord(), 62).header.code, 112);
  const Reply reply = session.Handle(Header(130, 0), {});  // no download after a logon
  EXPECT_EQ(reply.header.code, 191);
  EXPECT_EQ(reply.header.status, 5000);
  EXPECT_EQ(reply.header.detail, 130);
  EXPECT_EQ(PayloadText(reply), "Mensagem 130 inesperada.");
}

}  // namespace

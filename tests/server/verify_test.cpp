// Operation 61: what waits for the user's unit, with and without a document
// and an origin protocol, as a client checks and reads the answer.
#include <sqlite3.h>

#include "server/server_status.h"
#include "server_fixture.h"

namespace {

// name becomes the test's suffix through the generator in the instantiation; detail is the detail
// the reply header must carry.
struct VerifyCase {
  const char* name;
  std::string_view document;  // offset 1, blank without -D
  std::int64_t origin;        // offset 224; 99999999 without -N
  std::int32_t detail;
  std::string_view protocol;  // offset 154 of the answer when found
  char indicator;             // offset 0 of the answer when found
  std::string_view file_code; // offset 18 of the answer
};

class Verify : public ServerTest, public ::testing::WithParamInterface<VerifyCase> {
 public:
  // After the base setup, three protocols go into golmd.db in the test directory. Two belong to
  // recipient 12345678X; of those, 1002 has origin 555 and is marked received. The third belongs
  // to another recipient.
  void SetUp() override {
    ServerTest::SetUp();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir_ / "golmd.db").c_str(), &db), SQLITE_OK);
    const char* rows =
        "INSERT INTO protocols(number, recipient, document, file_code, short_name, size, origin, received) VALUES"
        "(1001, '12345678X', '4010', 'BALMENSA', 'dados.txt', 1234, 0, 0),"
        "(1002, '12345678X', '4020', 'DOCLIVRE', 'resposta.txt', 99, 555, 1),"
        "(1003, '987654321', '4010', 'BALMENSA', 'outro.txt', 5, 0, 0);";
    ASSERT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
};

TEST_P(Verify, FindsWhatWaitsForTheUnit) {
  const VerifyCase& c = GetParam();
  // The document goes into the version field, and the file code BALMENSA is sent only along with a
  // document.
  ControlRecord sent = ClientRecord();
  PutText(sent, kRecVersion, c.document);
  PutDigits(sent, kRecOriginProtocol, c.origin);
  PutText(sent, kRecFileCode, c.document.empty() ? "" : "BALMENSA");
  const ServerContext context = Context();
  Session session(context, "test");
  const std::vector<std::uint8_t> payload = OpeningPayload(sent);
  // Request code 111 with operation 61; every case must be answered with code 112.
  const Reply reply = session.Handle(Header(111, 61, payload.size()), payload);
  ASSERT_EQ(reply.header.code, 112);
  EXPECT_EQ(reply.header.detail, c.detail);
  const ControlRecord answer = DecodeAnswer(reply).record;
  EXPECT_TRUE(AnswerMatches(sent, answer, 61, true));
  EXPECT_EQ(FieldOf(answer, kRecFileCode), c.file_code);
  // The protocol and the indicator are checked only when the detail says something was found.
  if (c.detail & kDetailFound) {
    EXPECT_EQ(FieldOf(answer, kRecTransaction), c.protocol);
    EXPECT_EQ(answer[0], c.indicator);
  }
}

// For example, origin 555 finds protocol 1002 with indicator 9 and file code DOCLIVRE. Origin 777
// finds nothing, and the file code comes back as eight blanks.
INSTANTIATE_TEST_SUITE_P(
    Operation61, Verify,
    ::testing::Values(VerifyCase{"FirstNotReceived", "", 99999999, kDetailFound, "00001001", '1', "BALMENSA"},
                      VerifyCase{"OfTheDocument", "4010", 99999999, kDetailFound, "00001001", '1', "BALMENSA"},
                      VerifyCase{"NothingOfTheDocument", "4016", 99999999, 0, "", ' ', "BALMENSA"},
                      VerifyCase{"AnswerAlreadyReceived", "", 555, kDetailFound, "00001002", '9', "DOCLIVRE"},
                      VerifyCase{"NoAnswer", "", 777, 0, "", ' ', "        "}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace

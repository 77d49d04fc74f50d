// Lists and details as the clients receive them: zipped text of 162-character
// records, or a detail's 1054-character first line and its 84-character
// event lines, each field where docs/server-lists.md puts it.
#include "server/protocol_listing.h"
#include "receipt_fixture.h"

namespace {

// Fixture for the listing tests, built on Receipt so that publishing and receipt sessions work as
// they do there; every test starts from the same three published files and one finished receipt.
class Lists : public Receipt {
 public:
  void SetUp() override {
    Receipt::SetUp();
    // The summary case expects other_, second_, first_ as newest first, so the order of these
    // three Publish calls fixes that list; first_ and second_ belong to unit 12345678X and other_
    // to 98765432A.
    first_ = Publish(RandomBytes(1000, 1), "12345678X", "um.txt");
    second_ = Publish(RandomBytes(2000, 2), "12345678X", "dois.txt");
    other_ = Publish(RandomBytes(3000, 3), "98765432A", "outro.txt");
    ASSERT_EQ(Receive(35, second_).status, 0);  // taken: its event 19 recorded
  }

  // The text a list or detail brings, expanded as the clients expand it.
  std::string Expanded(const Received& got) {
    // Goes through a real zip file and the unzip program instead of reading the content directly;
    // a failed unzip is recorded but does not stop the method, which goes on to read list.txt.
    const auto zip = dir_ / "list.zip";
    WriteAll(zip, got.content);
    const std::string command = "unzip -p " + zip.string() + " > " + (dir_ / "list.txt").string();
    EXPECT_EQ(std::system(command.c_str()), 0);
    const auto bytes = ReadAll(dir_ / "list.txt");
    return std::string(bytes.begin(), bytes.end());
  }

  // The protocols of a list, in order.
  std::vector<std::int64_t> Numbers(const std::string& text) {
    std::vector<std::int64_t> numbers;
    // Each record is kListRecordSize characters plus CRLF. The loop stops once less than one whole
    // record remains, so with 162-character records a 328-character text yields protocols at 0 and
    // 164; a shorter tail is caught by the size check after the loop.
    for (std::size_t at = 0; at + kListRecordSize + 2 <= text.size(); at += kListRecordSize + 2) {
      EXPECT_EQ(text.substr(at + kListRecordSize, 2), "\r\n");
      numbers.push_back(std::stoll(text.substr(at, 8)));
    }
    EXPECT_EQ(text.size() % (kListRecordSize + 2), 0u);
    return numbers;
  }

  // Defaults cover the whole range (protocol zeros, blank selector, a limit date of nines); fill
  // runs last so one case can overwrite its field, as Protocol and Event do.
  Received List(int operation, void (*fill)(ControlRecord&, std::int64_t), std::int64_t value) {
    ControlRecord sent = ClientRecord();
    PutText(sent, kRecProtocol, "00000000");
    PutText(sent, kRecSelector, "  ");
    PutText(sent, kRecLimitDate, "999999999999");
    fill(sent, value);
    return Run(operation, sent);
  }

  std::int64_t first_ = 0, second_ = 0, other_ = 0;
};

void Nothing(ControlRecord&, std::int64_t) {}
// A nonzero value writes '9' at offset 128 and zero writes '3'; the case table pairs 0 with first_
// (still waiting) and 1 with second_ (taken in SetUp).
void Waiting(ControlRecord& r, std::int64_t received) { r[128] = received ? '9' : '3'; }
void Protocol(ControlRecord& r, std::int64_t number) { PutDigits(r, kRecProtocol, number); }
void Summary(ControlRecord& r, std::int64_t letter) {
  // The letter is written as a digit: 1 gives '1' (the "A" cases), 7 gives '7' (the "G" case).
  r[163] = static_cast<char>('0' + letter);
  PutText(r, {164, 20}, "*");
}
void Event(ControlRecord& r, std::int64_t event) { PutDigits(r, kRecSelector, event); }

TEST_F(Lists, EachFormSelectsItsProtocols) {
  struct Case {
    const char* name;
    int operation;
    void (*fill)(ControlRecord&, std::int64_t);
    std::int64_t value;
    std::int64_t flags;
    std::vector<std::int64_t> expected;  // protocols; empty with a refusal
    std::int32_t status;
  };
  // Expected lists depend on SetUp: only first_ still waits, and only second_ has event 19,
  // recorded by its receipt.
  const std::vector<Case> cases = {
      {"waiting", 31, Waiting, 0, kUserFlags, {first_}, 0},
      {"received", 31, Waiting, 1, kUserFlags, {second_}, 0},
      {"all of the unit", 32, Nothing, 0, kUserFlags, {first_, second_}, 0},
      {"with event 19", 32, Event, 19, kUserFlags, {second_}, 0},
      {"one protocol", 42, Protocol, first_, kUserFlags, {first_}, 0},
      {"summary A, newest first", 43, Summary, 1, kUserFlags, {other_, second_, first_}, 0},
      {"summary G without an event", 43, Summary, 7, kUserFlags, {}, kServerInternalFailure},
      {"summary A without administration", 43, Summary, 1, 0, {}, kServerNotAdministrator},
  };
  for (const Case& c : cases) {
    // Flags are set on every pass so a case with 0 flags cannot carry over into the next one.
    ASSERT_EQ(store_->SetFlags(kUser, c.flags), kStoreOk);
    const Received got = List(c.operation, c.fill, c.value);
    EXPECT_EQ(got.status, c.status) << c.name;
    // A refused list has no content to expand, so only its status is checked.
    if (c.status == 0) {
      EXPECT_EQ(Numbers(Expanded(got)), c.expected) << c.name;
    }
  }
}

TEST_F(Lists, ARecordCarriesTheFieldsTheClientsRead) {
  const std::string text = Expanded(List(31, Waiting, 0));
  // Only first_ waits, so the list holds exactly one record and its line end.
  ASSERT_EQ(text.size(), kListRecordSize + 2);
  char number[9];
  // Zero-pads to eight digits; the buffer holds nine bytes for the terminator.
  std::snprintf(number, sizeof number, "%08lld", static_cast<long long>(first_));
  EXPECT_EQ(text.substr(0, 8), number);
  EXPECT_EQ(text[8], '1');                    // state: waits
  EXPECT_EQ(text.substr(9, 4), "4010");       // document
  // Publish used the layout "BALMENSA"; only its first seven characters are compared at 26.
  EXPECT_EQ(text.substr(26, 7), "BALMENS");   // layout
  EXPECT_EQ(text.substr(34, 2), "10");        // event: available
  EXPECT_EQ(text.substr(36, 9), "12345678X");  // institution and unit
  // first_ was published with 1000 bytes, zero-padded to twelve digits.
  EXPECT_EQ(text.substr(66, 12), "000000001000");
  // The short name is padded with spaces to twelve characters.
  EXPECT_EQ(text.substr(110, 12), "um.txt      ");
}

TEST_F(Lists, ADetailHasItsFixedLineHashAndEvents) {
  ControlRecord sent = ClientRecord();
  PutDigits(sent, kRecProtocol, second_);
  const std::string text = Expanded(Run(40, sent));
  const std::size_t first_end = text.find("\r\n");
  // The first line is the fixed part, a three-digit event count, then the situation text, with no
  // other separator before CRLF.
  ASSERT_EQ(first_end, kDetailFixedSize + 3 + kDetailSituationSize);
  const auto file = ReadAll(files_dir_ / std::to_string(second_));
  EXPECT_EQ(text.substr(194, 40), Sha1Text(file));
  // One event, the 19 that the receipt in SetUp recorded for second_.
  EXPECT_EQ(text.substr(kDetailFixedSize, 3), "001");
  const std::string event = text.substr(first_end + 2, kEventLineSize);
  EXPECT_EQ(event.substr(0, 2), "19");
  EXPECT_EQ(event.substr(64, 20), kUser);
  // Exactly one event line follows, so the text ends after its CRLF.
  EXPECT_EQ(text.size(), first_end + 2 + kEventLineSize + 2);

  PutDigits(sent, kRecProtocol, other_);
  // With flags cleared, the request for a protocol of unit 98765432A must come back as not found.
  ASSERT_EQ(store_->SetFlags(kUser, 0), kStoreOk);
  EXPECT_EQ(Run(40, sent).status, kServerProtocolNotFound) << "another unit's protocol";
}

}  // namespace

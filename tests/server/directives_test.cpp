// Directives on a protocol, the program update, and the test forms, each a
// single opening exchange (the update a receipt), as the clients run them.
#include "receipt_fixture.h"

namespace {

class Directives : public Receipt {
 public:
  // Two protocols are published: mine_ for the user's own unit and other_ for unit "98765432A".
  void SetUp() override {
    Receipt::SetUp();
    mine_ = Publish(RandomBytes(500, 1));
    other_ = Publish(RandomBytes(500, 2), "98765432A");
  }

  // One exchange: the first answer's code and detail, or the 191's status.
  struct Exchange {
    std::int32_t code = 0;
    std::int32_t status = 0;
    ControlRecord answer{};
  };
  // Runs one opening on a fresh Session, built from the protocol number, selector and second user.
  // The answer record is decoded only when the reply is 112. RecordEnd ends the session before the
  // store is checked.
  Exchange Single(int operation, std::int64_t protocol, std::string_view selector = "  ",
                  std::string_view institution = "") {
    ControlRecord sent = ClientRecord();
    PutDigits(sent, kRecProtocol, protocol);
    PutText(sent, kRecSelector, selector);
    PutText(sent, kRecSecondUser, institution);
    const ServerContext context = Context();
    Session session(context, "test");
    const std::vector<std::uint8_t> opening = OpeningPayload(sent);
    const Reply reply = session.Handle(Header(111, operation, opening.size()), opening);
    Exchange exchange{reply.header.code, reply.header.status, {}};
    if (reply.header.code == 112) exchange.answer = DecodeAnswer(reply).record;
    session.RecordEnd();
    return exchange;
  }

  // True when the unit's waiting protocol is this one.
  bool Waits(std::string_view unit, std::int64_t protocol) {
    const auto waiting = store_->FindWaiting(unit, "", 0);
    return waiting && waiting->number == protocol;
  }

  std::int64_t mine_ = 0, other_ = 0;
};

TEST_F(Directives, ActOnTheProtocolAndRecordTheirEvent) {
  // The user's protocol is received first, so the directives act on a protocol that was already
  // delivered.
  ASSERT_EQ(Receive(35, mine_).status, 0);
  struct Case {
    const char* name;
    int operation;
    std::int64_t flags;
    bool own;  // the user's protocol, else another unit's
    std::string_view selector;
    std::int32_t status;  // 0: answered with 112
    int event;            // recorded on the protocol
  };
  for (const Case c : {Case{"available again", 81, 0, true, "31", 0, 31},
                       Case{"taken off the list", 81, 0, true, "98", 0, 98},
                       Case{"prepared", 81, 0, true, "  ", 0, 10},
                       Case{"another unit's", 81, 0, false, "31", kServerProtocolNotFound, 0},
                       Case{"managed without the level", 82, 0, false, "31", kServerNotAdministrator, 0},
                       Case{"managed", 82, 2, false, "98", 0, 98},
                       Case{"event", 68, 2, false, "45", 0, 45},
                       Case{"event without the level", 80, 0, true, "45", kServerNotAdministrator, 0},
                       Case{"event out of range", 68, 2, true, "99", kServerProtocolNotFound, 0}}) {
    // The flags are set again for each case. Level 2 is what operations 82, 68 and 67 require.
    ASSERT_EQ(store_->SetFlags(kUser, c.flags), kStoreOk);
    const std::int64_t protocol = c.own ? mine_ : other_;
    const auto before = store_->EventsOf(protocol, 100).size();
    const Exchange got = Single(c.operation, protocol, c.selector);
    // A 112 answer counts as status 0, so success and refusal compare in one expression.
    EXPECT_EQ(got.code == 112 ? 0 : got.status, c.status) << c.name;
    const auto events = store_->EventsOf(protocol, 100);
    if (c.status == 0) {
      // A success records exactly one event with the expected code, and a refusal records none.
      ASSERT_EQ(events.size(), before + 1) << c.name;
      EXPECT_EQ(events.back().code, c.event) << c.name;
    } else {
      EXPECT_EQ(events.size(), before) << c.name;
    }
    if (c.own && c.status == 0) {
      // After any of these events the protocol waits for its unit again, except after event 98.
      EXPECT_EQ(Waits("12345678X", mine_), c.event != 98) << c.name;
    }
  }
}

TEST_F(Directives, DestiningMovesTheProtocolToTheInstitution) {
  ASSERT_EQ(store_->SetFlags(kUser, 0), kStoreOk);
  // Destining needs level 2. The recipient becomes the part of the institution before the dot, and
  // an empty institution finds no protocol.
  EXPECT_EQ(Single(67, other_, "  ", "12345678X.OPER").status, kServerNotAdministrator);
  ASSERT_EQ(store_->SetFlags(kUser, 2), kStoreOk);
  EXPECT_EQ(Single(67, other_, "  ", "12345678X.OPER").code, 112);
  EXPECT_EQ(store_->FindSentProtocol(other_)->recipient, "12345678X");
  EXPECT_EQ(Single(67, other_, "  ", "").status, kServerProtocolNotFound);
}

TEST_F(Directives, TheUpdateIsTheFileOnTheCommandLine) {
  const auto update = RandomBytes(70000, 9);
  WriteAll(dir_ / "TERVOSK.EXE", update);
  // Without update_file_ the 34 receipt fails. With it, the content is the file itself and the
  // answer data is the file's SHA-1 text followed by its name.
  EXPECT_EQ(Receive(34, 0).status, kServerInternalFailure) << "no update given";
  update_file_ = (dir_ / "TERVOSK.EXE").string();
  const Received got = Receive(34, 0);
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(got.content, update);
  EXPECT_EQ(got.answer_data, Sha1Text(update) + "TERVOSK.EXE");
}

TEST_F(Directives, TestFormEAnswersEightyCharactersAt134) {
  const Exchange got = Single(64, 0);
  ASSERT_EQ(got.code, 112);
  // The test form's text sits in 80 characters starting at offset 134 of the answer record.
  const std::string_view text = std::string_view(got.answer.data() + 134, 80);
  EXPECT_TRUE(text.starts_with("GOLMD TESTE E 20")) << text;
  EXPECT_NE(text.find("12345678X OPER"), std::string_view::npos);
  for (const int operation : {73, 76}) EXPECT_EQ(Single(operation, 0).code, 112) << operation;
}

}  // namespace

// A session's end is in the server's events before its last answer goes
// out: a client that heard the end may connect again at once, and the
// listener frees a connection's place only once its session's work is done.
#include <sqlite3.h>

#include "server_fixture.h"

namespace {

int EventCount(const std::filesystem::path& database) {
  sqlite3* db = nullptr;
  sqlite3_stmt* select = nullptr;
  int count = -1;
  if (sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM events", -1, &select, nullptr) == SQLITE_OK &&
      sqlite3_step(select) == SQLITE_ROW)
    count = sqlite3_column_int(select, 0);
  sqlite3_finalize(select);
  sqlite3_close(db);
  return count;
}

TEST_F(ServerTest, TheEndIsRecordedBeforeTheLastAnswer) {
  const ServerContext context = Context();
  struct Case {
    const char* name;
    std::string_view password;
    bool ends_on_opening;
  } cases[] = {
      {"refused at the opening", "errada1", true},
      {"logon ended by the client's 190", kPassword, false},
  };
  int recorded = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(context, "127.0.0.1:5000");
    const std::vector<std::uint8_t> opening = OpeningPayload(ClientRecord(kUser, c.password), {});
    Reply reply = session.Handle(Header(111, 62, opening.size()), opening);
    EXPECT_EQ(reply.close, c.ends_on_opening);
    if (!reply.close) reply = session.Handle(Header(190, 0), {});
    ASSERT_TRUE(reply.close);
    EXPECT_EQ(reply.header.code, 191);
    EXPECT_EQ(EventCount(dir_ / "golmd.db"), ++recorded);
    session.RecordEnd();  // once only
    EXPECT_EQ(EventCount(dir_ / "golmd.db"), recorded);
  }
}

}  // namespace

// SQLite statements of the server's database and its schema.
#include "server/store.h"

#include <sqlite3.h>

#include "common/date_text.h"

namespace {

// Written to the database's user_version once Open has brought the schema up to date; Open only
// stamps this value and never reads it back.
constexpr int kSchemaVersion = 2;

// Each statement uses IF NOT EXISTS, so running the whole text on every Open leaves an existing
// database as it is and builds a new one in full. protocols.number, as an INTEGER PRIMARY KEY, is
// the row id that sqlite3_last_insert_rowid returns.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS users(
  user TEXT PRIMARY KEY,
  password TEXT NOT NULL,
  flags INTEGER NOT NULL DEFAULT 0,
  expiry TEXT NOT NULL,
  transactions TEXT NOT NULL,
  last_logon TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS protocols(
  number INTEGER PRIMARY KEY,
  operation INTEGER NOT NULL DEFAULT 0,
  sender TEXT NOT NULL DEFAULT '',
  recipient TEXT NOT NULL DEFAULT '',
  document TEXT NOT NULL DEFAULT '',
  file_code TEXT NOT NULL DEFAULT '',
  short_name TEXT NOT NULL DEFAULT '',
  size INTEGER NOT NULL DEFAULT 0,
  sha1 TEXT NOT NULL DEFAULT '',
  origin INTEGER NOT NULL DEFAULT 0,
  received INTEGER NOT NULL DEFAULT 0,
  path TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL DEFAULT '');
CREATE INDEX IF NOT EXISTS protocols_recipient ON protocols(recipient, received);
CREATE TABLE IF NOT EXISTS events(
  id INTEGER PRIMARY KEY,
  time TEXT NOT NULL,
  peer TEXT NOT NULL DEFAULT '',
  user TEXT NOT NULL DEFAULT '',
  operation INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  detail INTEGER NOT NULL DEFAULT 0,
  protocol INTEGER NOT NULL DEFAULT 0,
  event INTEGER NOT NULL DEFAULT 0,
  record BLOB);
)sql";

// The columns a send records beyond those of the first schema; a database
// made before them gets them added.
constexpr const char* kSendColumns[] = {
    "observation TEXT NOT NULL DEFAULT ''",  "cnpj INTEGER NOT NULL DEFAULT 0",
    "destination TEXT NOT NULL DEFAULT ''",  "volume_count INTEGER NOT NULL DEFAULT 1",
    "volume_size INTEGER NOT NULL DEFAULT 0", "volumes_done INTEGER NOT NULL DEFAULT 0",
    "compressed INTEGER NOT NULL DEFAULT 0", "key_digest TEXT NOT NULL DEFAULT ''",
    "state TEXT NOT NULL DEFAULT 'complete'", "completed TEXT NOT NULL DEFAULT ''",
};

// SentOf reads columns 0 to 19 in exactly this order, and ListProtocols reads three more after
// them, so a change here must change both.
constexpr const char* kSentColumns =
    "number, operation, sender, recipient, document, file_code, short_name, size, sha1, origin, observation, cnpj, "
    "destination, volume_count, volume_size, volumes_done, compressed, key_digest, state, path";

// One prepared statement, finalized on every path.
class Statement {
 public:
  // A failed prepare leaves statement_ null; Step then reports SQLITE_ERROR, which every caller
  // counts as a failure.
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  // sqlite3_finalize accepts a null statement, so a failed prepare needs no special case here.
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
  // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns, so a temporary such as
  // the result of Now() may be bound and dropped at once.
  void Bind(int index, std::string_view text) {
    // An empty view may have no data; SQLite would take that for NULL.
    sqlite3_bind_text(statement_, index, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  void Bind(int index, std::int64_t number) { sqlite3_bind_int64(statement_, index, number); }
  void BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  int Step() { return statement_ ? sqlite3_step(statement_) : SQLITE_ERROR; }
  std::string Text(int column) const {
    // The text is fetched before its byte count, the order SQLite asks for so that the count
    // matches the converted text; a NULL column reads as an empty string.
    const auto* text = sqlite3_column_text(statement_, column);
    return text ? std::string(reinterpret_cast<const char*>(text),
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

// The result of an update of one user's row.
int FinishUpdate(sqlite3* db, Statement& update) {
  // Anything but SQLITE_DONE is a failure, including SQLITE_BUSY once the busy timeout has passed.
  if (update.Step() != SQLITE_DONE) return kStoreFailed;
  // sqlite3_changes counts the rows changed by this connection's last statement, so a key that
  // names no row gives 0 and kStoreNotFound. It must be read before the connection runs another
  // statement, which the callers' lock ensures.
  return sqlite3_changes(db) == 1 ? kStoreOk : kStoreNotFound;
}

// An update that sets one value in the row a key names ("... SET x = ? WHERE
// key = ?"): kStoreOk, kStoreNotFound or kStoreFailed.
template <typename Value, typename Key>
int UpdateRow(sqlite3* db, const char* sql, Value value, Key key) {
  // Callers hold mutex_ so that no other thread's statement runs between this update and the
  // change count FinishUpdate reads. Value and Key each pick the text or the 64-bit Bind overload.
  Statement update(db, sql);
  update.Bind(1, value);
  update.Bind(2, key);
  return FinishUpdate(db, update);
}

std::string Now() {
  char text[15];
  // The stamp is the 14 characters yyyymmddhhmmss that the table's text times hold; the buffer has
  // one byte more than is kept.
  FormatNow(text, nullptr, 0, 14);
  return std::string(text, 14);
}

}  // namespace

std::unique_ptr<Store> Store::Open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  // NOMUTEX leaves the connection without SQLite's own locking, and Store's mutex_ serialises the
  // threads instead. The handle may be set even when the open fails, and sqlite3_errmsg reads its
  // message from it.
  const int opened = sqlite3_open_v2(path.c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto store = std::make_unique<Store>(OpenKey{}, db);  // its destructor closes db on every path
  if (opened != SQLITE_OK) {
    error = "cannot open the database " + path + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  // Waits up to 5000 ms for another connection's lock, such as the administration command's,
  // before a statement fails with SQLITE_BUSY.
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  // Runs one or more statements. On failure it records the message, frees it and rolls back, so
  // that a half-made schema change is never committed. A ROLLBACK with no transaction open simply
  // fails, and its result is ignored.
  auto run = [&](const std::string& sql) {
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = "cannot prepare the database " + path + ": " + (message ? message : "unknown error");
    sqlite3_free(message);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  };
  // One writer at a time prepares the schema, so that two processes opening
  // an older database do not both add its columns.
  if (!run("PRAGMA journal_mode=WAL") || !run(std::string("BEGIN IMMEDIATE;") + kSchema)) return nullptr;
  for (const char* column : kSendColumns) {
    // A column's name is its definition up to the first blank: "volume_count INTEGER NOT NULL
    // DEFAULT 1" gives volume_count.
    const std::string_view name(column, std::string_view(column).find(' '));
    Statement exists(db, "SELECT 1 FROM pragma_table_info('protocols') WHERE name = ?");
    exists.Bind(1, name);
    if (exists.Step() != SQLITE_ROW && !run(std::string("ALTER TABLE protocols ADD COLUMN ") + column)) return nullptr;
  }
  // Stamping the version and committing the whole preparation happen in one call; a failure here
  // rolls all of it back.
  if (!run("PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT")) return nullptr;
  return store;
}

// sqlite3_close does nothing with a null handle, so a Store whose open gave no handle needs no
// special case.
Store::~Store() { sqlite3_close(db_); }

int Store::AddUser(const UserRecord& user) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO users(user, password, flags, expiry, transactions, last_logon) "
                   "VALUES(?, ?, ?, ?, ?, ?)");
  insert.Bind(1, user.user);
  insert.Bind(2, user.password_hash);
  insert.Bind(3, user.flags);
  insert.Bind(4, user.expiry);
  insert.Bind(5, user.transactions);
  insert.Bind(6, user.last_logon);
  const int result = insert.Step();
  if (result == SQLITE_DONE) return kStoreOk;
  // Only a duplicate user name, the primary key, yields kStoreExists; any other failure yields
  // kStoreFailed. The extended code is read under the lock, before another statement can replace
  // it.
  return sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY ? kStoreExists : kStoreFailed;
}

std::optional<UserRecord> Store::FindUser(std::string_view user) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT user, password, flags, expiry, transactions, last_logon FROM users WHERE user = ?");
  select.Bind(1, user);
  // user is the primary key, so at most one row matches; no row, or a failed query, gives nullopt.
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return UserRecord{select.Text(0), select.Text(1), select.Number(2), select.Text(3), select.Text(4), select.Text(5)};
}

int Store::SetPassword(std::string_view user, std::string_view password_hash) {
  std::lock_guard lock(mutex_);
  return UpdateRow(db_, "UPDATE users SET password = ? WHERE user = ?", password_hash, user);
}

int Store::SetFlags(std::string_view user, std::int64_t flags) {
  std::lock_guard lock(mutex_);
  return UpdateRow(db_, "UPDATE users SET flags = ? WHERE user = ?", flags, user);
}

int Store::SetExpiry(std::string_view user, std::string_view expiry) {
  std::lock_guard lock(mutex_);
  return UpdateRow(db_, "UPDATE users SET expiry = ? WHERE user = ?", expiry, user);
}

int Store::SetTransactions(std::string_view user, std::string_view transactions) {
  std::lock_guard lock(mutex_);
  return UpdateRow(db_, "UPDATE users SET transactions = ? WHERE user = ?", transactions, user);
}

int Store::RecordLogon(std::string_view user, std::string_view time) {
  std::lock_guard lock(mutex_);
  return UpdateRow(db_, "UPDATE users SET last_logon = ? WHERE user = ?", time, user);
}

std::optional<WaitingProtocol> Store::FindWaiting(std::string_view recipient, std::string_view document,
                                                  std::int64_t origin) {
  std::lock_guard lock(mutex_);
  // ?3 chooses the search. With origin 10000005, the row answering 10000005 is found whether it
  // was taken or not, and its received flag is reported. With origin 0 and document "", the
  // lowest-numbered row not yet received is found, of any document. ORDER BY number LIMIT 1
  // returns the oldest match.
  Statement select(db_,
                   "SELECT number, origin, size, document, file_code, short_name, received FROM protocols "
                   "WHERE recipient = ?1 AND (CASE WHEN ?3 > 0 THEN origin = ?3 "
                   "ELSE received = 0 AND (?2 = '' OR document = ?2) END) ORDER BY number LIMIT 1");
  select.Bind(1, recipient);
  select.Bind(2, document);
  select.Bind(3, origin);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return WaitingProtocol{select.Number(0), select.Number(1), select.Number(2), select.Text(3),
                         select.Text(4),   select.Text(5),   select.Number(6) != 0};
}

int Store::RecordSession(const SessionEvent& event) {
  std::lock_guard lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO events(time, peer, user, operation, status, detail, protocol, event, record) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
  // The time comes from the server's own clock at recording, not from a field of event.
  insert.Bind(1, Now());
  insert.Bind(2, event.peer);
  insert.Bind(3, event.user);
  insert.Bind(4, event.operation);
  insert.Bind(5, event.status);
  insert.Bind(6, event.detail);
  insert.Bind(7, event.protocol);
  insert.Bind(8, static_cast<std::int64_t>(event.event));
  insert.BindBlob(9, event.record);
  return insert.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

namespace {

// Reads columns 0 to 19 in the order of kSentColumns, so any statement passed here must select
// those columns first.
SentProtocol SentOf(const Statement& row) {
  SentProtocol sent;
  sent.number = row.Number(0);
  sent.operation = static_cast<int>(row.Number(1));
  sent.sender = row.Text(2);
  sent.recipient = row.Text(3);
  sent.document = row.Text(4);
  sent.file_code = row.Text(5);
  sent.short_name = row.Text(6);
  sent.size = row.Number(7);
  sent.sha1 = row.Text(8);
  sent.origin = row.Number(9);
  sent.observation = row.Text(10);
  sent.cnpj = row.Number(11);
  sent.destination = row.Text(12);
  sent.volume_count = static_cast<int>(row.Number(13));
  sent.volume_size = row.Number(14);
  sent.volumes_done = static_cast<int>(row.Number(15));
  sent.compressed = row.Number(16) != 0;
  sent.key_digest = row.Text(17);
  sent.state = row.Text(18);
  sent.path = row.Text(19);
  return sent;
}

}  // namespace

std::int64_t Store::AddSentProtocol(const SentProtocol& sent) {
  std::lock_guard lock(mutex_);
  // The number is taken in the insert itself, so that another process adding
  // protocols meanwhile cannot take the same one.
  Statement insert(db_,
                   "INSERT INTO protocols(number, operation, sender, recipient, document, file_code, short_name, "
                   "size, sha1, origin, observation, cnpj, destination, volume_count, volume_size, volumes_done, "
                   "compressed, key_digest, state, path, created) "
                   "SELECT next, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                   "?19, ?20 FROM (SELECT MAX(COALESCE(MAX(number), 0) + 1, 10000001) AS next FROM protocols) "
                   "WHERE next <= 99999999");
  // The number comes from the subquery. An empty table gives MAX(1, 10000001) = 10000001, and a
  // highest number of 10000042 gives 10000043. Past 99999999 the WHERE drops the row, so nothing
  // is inserted.
  insert.Bind(1, static_cast<std::int64_t>(sent.operation));
  insert.Bind(2, sent.sender);
  insert.Bind(3, sent.recipient);
  insert.Bind(4, sent.document);
  insert.Bind(5, sent.file_code);
  insert.Bind(6, sent.short_name);
  insert.Bind(7, sent.size);
  insert.Bind(8, sent.sha1);
  insert.Bind(9, sent.origin);
  insert.Bind(10, sent.observation);
  insert.Bind(11, sent.cnpj);
  insert.Bind(12, sent.destination);
  insert.Bind(13, static_cast<std::int64_t>(sent.volume_count));
  insert.Bind(14, sent.volume_size);
  insert.Bind(15, static_cast<std::int64_t>(sent.volumes_done));
  insert.Bind(16, static_cast<std::int64_t>(sent.compressed));
  insert.Bind(17, sent.key_digest);
  insert.Bind(18, sent.state);
  insert.Bind(19, sent.path);
  // created is the server's time of the insert, the value that ListProtocols compares from and
  // until against.
  insert.Bind(20, Now());
  // A step that inserts no row still ends with SQLITE_DONE, so only the change count reveals an
  // exhausted range. Both failures return 0, which no protocol number can be.
  if (insert.Step() != SQLITE_DONE || sqlite3_changes(db_) != 1) return 0;
  // number is the INTEGER PRIMARY KEY and therefore the row id of this insert.
  return sqlite3_last_insert_rowid(db_);
}

std::optional<SentProtocol> Store::FindSentProtocol(std::int64_t number) {
  std::lock_guard lock(mutex_);
  // The temporary SQL text lives until the end of this full expression, which covers the prepare.
  Statement select(db_, (std::string("SELECT ") + kSentColumns + " FROM protocols WHERE number = ?").c_str());
  select.Bind(1, number);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return SentOf(select);
}

std::optional<SentProtocol> Store::FindSendInProgress(const SentProtocol& like) {
  std::lock_guard lock(mutex_);
  Statement select(db_, (std::string("SELECT ") + kSentColumns +
                         " FROM protocols WHERE state = ?1 AND sender = ?2 AND key_digest = ?3 AND sha1 = ?4 "
                         "AND size = ?5 AND volume_count = ?6 ORDER BY number DESC LIMIT 1")
                            .c_str());
  // Binding the state to kProtocolReceiving means a send already ended by EndSentProtocol is never
  // picked up again.
  select.Bind(1, kProtocolReceiving);
  select.Bind(2, like.sender);
  select.Bind(3, like.key_digest);
  select.Bind(4, like.sha1);
  select.Bind(5, like.size);
  select.Bind(6, static_cast<std::int64_t>(like.volume_count));
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return SentOf(select);
}

int Store::SetVolumesDone(std::int64_t number, int volumes_done) {
  std::lock_guard lock(mutex_);
  return UpdateRow(db_, "UPDATE protocols SET volumes_done = ? WHERE number = ?", static_cast<std::int64_t>(volumes_done),
                   number);
}

int Store::EndSentProtocol(std::int64_t number, std::string_view state, std::string_view sha1,
                           std::string_view path, std::string_view recipient) {
  std::lock_guard lock(mutex_);
  Statement update(db_,
                   "UPDATE protocols SET state = ?, sha1 = ?, path = ?, recipient = ?, volumes_done = volume_count, "
                   "completed = ? WHERE number = ?");
  update.Bind(1, state);
  update.Bind(2, sha1);
  update.Bind(3, path);
  update.Bind(4, recipient);
  update.Bind(5, Now());
  update.Bind(6, number);
  return FinishUpdate(db_, update);
}

int Store::SetReceived(std::int64_t number, bool received) {
  std::lock_guard lock(mutex_);
  // The bool is stored as 0 or 1, the values FindWaiting and ListProtocols test for.
  return UpdateRow(db_, "UPDATE protocols SET received = ? WHERE number = ?", static_cast<std::int64_t>(received),
                   number);
}

int Store::SetRecipient(std::int64_t number, std::string_view recipient) {
  std::lock_guard lock(mutex_);
  // received goes back to 0 because FindWaiting, when given no origin, looks only at rows not yet
  // received; this lets it find the file for the new unit.
  return UpdateRow(db_, "UPDATE protocols SET recipient = ?, received = 0 WHERE number = ?", recipient, number);
}

std::vector<ListedProtocol> Store::ListProtocols(const ListQuery& query) {
  std::lock_guard lock(mutex_);
  // WHERE 1 is always true and lets each filter below begin with AND.
  std::string sql = std::string("SELECT ") + kSentColumns + ", received, created, completed FROM protocols WHERE 1";
  switch (query.side) {
    case ListQuery::Side::kAny: break;
    case ListQuery::Side::kForUnit: sql += " AND recipient = ?1"; break;
    // kByUnit takes senders whose name begins with the unit: unit "ABCDE" matches any sender that
    // starts with "ABCDE".
    case ListQuery::Side::kByUnit: sql += " AND substr(sender, 1, length(?1)) = ?1"; break;
    case ListQuery::Side::kForOrByUnit: sql += " AND (recipient = ?1 OR substr(sender, 1, length(?1)) = ?1)"; break;
  }
  if (query.received >= 0) sql += " AND received = ?2";
  // after pages through the list: passing back the last number of one page starts the next page,
  // in either order.
  if (query.after > 0) sql += query.newest_first ? " AND number < ?3" : " AND number > ?3";
  if (query.number > 0) sql += " AND (number = ?4 OR origin = ?4)";
  if (query.origin > 0) sql += " AND origin = ?5";
  if (!query.file_code.empty()) sql += " AND file_code = ?6";
  // created is yyyymmddhhmmss, so its first 12 characters compare as text with from and until.
  // Digit strings of one length sort as their numbers do, and both ends are inclusive.
  if (!query.from.empty()) sql += " AND substr(created, 1, 12) >= ?7";
  if (!query.until.empty()) sql += " AND substr(created, 1, 12) <= ?8";
  // A protocol qualifies when any session recorded this event for it.
  if (query.event > 0) sql += " AND number IN (SELECT protocol FROM events WHERE event = ?9)";
  sql += query.newest_first ? " ORDER BY number DESC LIMIT ?10" : " ORDER BY number LIMIT ?10";
  Statement select(db_, sql.c_str());
  // ?10 appears in every statement, so SQLite accepts indexes 1 to 10; binds for filters the text
  // leaves out have no effect.
  select.Bind(1, query.unit);
  select.Bind(2, static_cast<std::int64_t>(query.received));
  select.Bind(3, query.after);
  select.Bind(4, query.number);
  select.Bind(5, query.origin);
  select.Bind(6, query.file_code);
  select.Bind(7, query.from);
  select.Bind(8, query.until);
  select.Bind(9, static_cast<std::int64_t>(query.event));
  select.Bind(10, static_cast<std::int64_t>(query.limit));
  std::vector<ListedProtocol> listed;
  while (select.Step() == SQLITE_ROW) {
    ListedProtocol row;
    row.sent = SentOf(select);
    // Columns 20 to 22 follow the 20 that SentOf reads.
    row.received = select.Number(20) != 0;
    row.created = select.Text(21);
    row.completed = select.Text(22);
    listed.push_back(std::move(row));
  }
  return listed;
}

std::vector<ProtocolEvent> Store::EventsOf(std::int64_t number, int limit) {
  std::lock_guard lock(mutex_);
  // event > 0 leaves out sessions recorded with kEventNone, and ordering by id gives the order in
  // which the events were inserted.
  Statement select(db_, "SELECT event, time, user FROM events WHERE protocol = ? AND event > 0 ORDER BY id LIMIT ?");
  select.Bind(1, number);
  select.Bind(2, static_cast<std::int64_t>(limit));
  std::vector<ProtocolEvent> events;
  while (select.Step() == SQLITE_ROW)
    events.push_back({static_cast<int>(select.Number(0)), select.Text(1), select.Text(2)});
  return events;
}

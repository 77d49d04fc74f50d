// SQLite statements of the server's database and its schema.
#include "server/store.h"

#include <sqlite3.h>

#include "common/date_text.h"

namespace {

constexpr int kSchemaVersion = 1;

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

// One prepared statement, finalized on every path.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr); }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return statement_ != nullptr; }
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
  if (update.Step() != SQLITE_DONE) return kStoreFailed;
  return sqlite3_changes(db) == 1 ? kStoreOk : kStoreNotFound;
}

std::string Now() {
  char text[15];
  FormatNow(text, nullptr, 0, 14);
  return std::string(text, 14);
}

}  // namespace

std::unique_ptr<Store> Store::Open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  const int opened = sqlite3_open_v2(path.c_str(), &db,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  auto store = std::make_unique<Store>(OpenKey{}, db);  // its destructor closes db on every path
  if (opened != SQLITE_OK) {
    error = "cannot open the database " + path + ": " + sqlite3_errmsg(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  char* message = nullptr;
  const std::string setup = std::string("PRAGMA journal_mode=WAL;") + kSchema +
                            "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
  if (sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = "cannot prepare the database " + path + ": " + (message ? message : "unknown error");
    sqlite3_free(message);
    return nullptr;
  }
  return store;
}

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
  return sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY ? kStoreExists : kStoreFailed;
}

std::optional<UserRecord> Store::FindUser(std::string_view user) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT user, password, flags, expiry, transactions, last_logon FROM users WHERE user = ?");
  select.Bind(1, user);
  if (select.Step() != SQLITE_ROW) return std::nullopt;
  return UserRecord{select.Text(0), select.Text(1), select.Number(2), select.Text(3), select.Text(4), select.Text(5)};
}

int Store::SetPassword(std::string_view user, std::string_view password_hash) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE users SET password = ? WHERE user = ?");
  update.Bind(1, password_hash);
  update.Bind(2, user);
  return FinishUpdate(db_, update);
}

int Store::SetFlags(std::string_view user, std::int64_t flags) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE users SET flags = ? WHERE user = ?");
  update.Bind(1, flags);
  update.Bind(2, user);
  return FinishUpdate(db_, update);
}

int Store::SetExpiry(std::string_view user, std::string_view expiry) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE users SET expiry = ? WHERE user = ?");
  update.Bind(1, expiry);
  update.Bind(2, user);
  return FinishUpdate(db_, update);
}

int Store::SetTransactions(std::string_view user, std::string_view transactions) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE users SET transactions = ? WHERE user = ?");
  update.Bind(1, transactions);
  update.Bind(2, user);
  return FinishUpdate(db_, update);
}

int Store::RecordLogon(std::string_view user, std::string_view time) {
  std::lock_guard lock(mutex_);
  Statement update(db_, "UPDATE users SET last_logon = ? WHERE user = ?");
  update.Bind(1, time);
  update.Bind(2, user);
  return FinishUpdate(db_, update);
}

std::optional<WaitingProtocol> Store::FindWaiting(std::string_view recipient, std::string_view document,
                                                  std::int64_t origin) {
  std::lock_guard lock(mutex_);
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
                   "INSERT INTO events(time, peer, user, operation, status, detail, record) "
                   "VALUES(?, ?, ?, ?, ?, ?, ?)");
  insert.Bind(1, Now());
  insert.Bind(2, event.peer);
  insert.Bind(3, event.user);
  insert.Bind(4, event.operation);
  insert.Bind(5, event.status);
  insert.Bind(6, event.detail);
  insert.BindBlob(7, event.record);
  return insert.Step() == SQLITE_DONE ? kStoreOk : kStoreFailed;
}

// The server's database (SQLite): its users, the protocols it holds and the
// events of its sessions. One connection serves every thread, one statement
// at a time; other processes (the administration command) may use the same
// file meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

inline constexpr int kStoreOk = 0;
inline constexpr int kStoreNotFound = 1;
inline constexpr int kStoreExists = 2;
inline constexpr int kStoreFailed = 3;

// A year above this one in an expiry date means the password never expires.
inline constexpr std::string_view kNeverExpires = "99991231";
// Every transaction is allowed.
inline constexpr std::string_view kAllTransactions = "*";

struct UserRecord {
  std::string user;           // internal form, 20 characters
  std::string password_hash;  // server/password_hash.h
  std::int64_t flags = 0;     // authorization flags, at most 8 digits
  std::string expiry{kNeverExpires};  // yyyymmdd
  std::string transactions{kAllTransactions};  // names separated by blanks
  std::string last_logon;     // yyyymmddhhmmss, empty before the first
};

// A protocol that waits for a unit.
struct WaitingProtocol {
  std::int64_t number = 0;
  std::int64_t origin = 0;  // the protocol it answers, 0 for none
  std::int64_t size = 0;
  std::string document;
  std::string file_code;
  std::string short_name;
  bool received = false;  // already taken by the recipient
};

// One session as the server ended it.
struct SessionEvent {
  std::string peer;
  std::string user;
  int operation = 0;
  int status = 0;
  int detail = 0;
  std::string record;  // the control record received, its key and password blanked
};

class Store {
  struct OpenKey {};

 public:
  // Opens or creates the database. Null with error set on failure.
  static std::unique_ptr<Store> Open(const std::string& path, std::string& error);
  Store(OpenKey, sqlite3* db) : db_(db) {}
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  int AddUser(const UserRecord& user);
  std::optional<UserRecord> FindUser(std::string_view user);
  int SetPassword(std::string_view user, std::string_view password_hash);
  int SetFlags(std::string_view user, std::int64_t flags);
  int SetExpiry(std::string_view user, std::string_view expiry);
  int SetTransactions(std::string_view user, std::string_view transactions);
  int RecordLogon(std::string_view user, std::string_view time);

  // The first protocol for recipient (the unit code): with an
  // origin above 0 the answer to that protocol, else the first one not yet
  // received, of the document when one is given.
  std::optional<WaitingProtocol> FindWaiting(std::string_view recipient, std::string_view document,
                                             std::int64_t origin);

  int RecordSession(const SessionEvent& event);

 private:
  std::mutex mutex_;
  sqlite3* db_;
};

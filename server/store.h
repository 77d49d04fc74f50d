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
#include <vector>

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

// States of a protocol. Rows written by other means than a send are complete.
inline constexpr std::string_view kProtocolReceiving = "receiving";  // volumes still to come
inline constexpr std::string_view kProtocolComplete = "complete";    // the file is stored under path
inline constexpr std::string_view kProtocolRejected = "rejected";    // the file arrived with another digest
inline constexpr std::string_view kProtocolNotKept = "not kept";     // received in acknowledge-only mode

// A file sent to the server, as its protocol records it.
struct SentProtocol {
  std::int64_t number = 0;
  int operation = 0;          // of its first volume
  std::string sender;         // user, internal form without trailing blanks
  std::string recipient;      // the unit it waits for once complete; empty: the institution itself
  std::string document;
  std::string file_code;
  std::string short_name;
  std::int64_t size = 0;      // of the whole file
  std::string sha1;           // 40 hexadecimal digits, as the sender gave them
  std::int64_t origin = 0;    // the protocol it answers, 0 for none
  std::string observation;
  std::int64_t cnpj = 0;
  std::string destination;    // the institution of operation 5, the internal destination of 19
  int volume_count = 1;
  std::int64_t volume_size = 0;
  int volumes_done = 0;
  bool compressed = false;
  std::string key_digest;     // SHA-256 of the session key: later volumes of one run carry the same key
  std::string state{kProtocolReceiving};
  std::string path;           // the stored file, once complete
};

// Event codes of a protocol, those of the situation table the clients show.
inline constexpr int kEventNone = 0;
inline constexpr int kEventReceived = 1;   // the server holds the whole file
inline constexpr int kEventRejected = 20;  // the file was refused at its end

// One session as the server ended it.
struct SessionEvent {
  std::string peer;
  std::string user;
  int operation = 0;
  int status = 0;
  int detail = 0;
  std::int64_t protocol = 0;  // the protocol the session worked on, 0 for none
  int event = kEventNone;
  std::string record;  // the control record received, its key and password blanked
};

// A protocol as the lists and details show it.
struct ListedProtocol {
  SentProtocol sent;
  bool received = false;  // its recipient took it
  std::string created;    // yyyymmddhhmmss
  std::string completed;  // yyyymmddhhmmss, empty while receiving
};

// Which protocols a list takes. Every filter left at its default takes all.
struct ListQuery {
  enum class Side { kAny, kForUnit, kByUnit, kForOrByUnit };
  Side side = Side::kAny;
  std::string unit;           // the unit of side
  int received = -1;          // 0 or 1 selects, -1 takes both
  std::int64_t after = 0;     // numbers above this one (below it with newest_first)
  std::int64_t number = 0;    // this protocol and the answers to it
  std::int64_t origin = 0;    // the answers to this protocol
  std::string file_code;      // of this file code
  std::string from;           // created at or after, yyyymmddhhmm
  std::string until;          // created at or before, yyyymmddhhmm
  int event = 0;              // with this event recorded
  bool newest_first = false;
  int limit = 1000;
};

// One event of a protocol: the session that recorded it.
struct ProtocolEvent {
  int code = 0;
  std::string time;  // yyyymmddhhmmss
  std::string user;  // internal form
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

  // Records a new protocol under the next free number (10000001 at least);
  // the number, or 0 when none is left or the insert failed.
  std::int64_t AddSentProtocol(const SentProtocol& sent);
  std::optional<SentProtocol> FindSentProtocol(std::int64_t number);
  // The latest send of this run still receiving volumes: same sender, key,
  // digest, size and volume count.
  std::optional<SentProtocol> FindSendInProgress(const SentProtocol& like);
  int SetVolumesDone(std::int64_t number, int volumes_done);
  // The end of a send: its state, the digest of what arrived, where it is
  // kept, and the unit it now waits for.
  int EndSentProtocol(std::int64_t number, std::string_view state, std::string_view sha1, std::string_view path,
                      std::string_view recipient);
  // Whether the recipient took the file: a taken file no longer waits.
  int SetReceived(std::int64_t number, bool received);
  // Destines a complete file to another unit, where it waits.
  int SetRecipient(std::int64_t number, std::string_view recipient);

  std::vector<ListedProtocol> ListProtocols(const ListQuery& query);
  // The events recorded for a protocol, oldest first, at most limit.
  std::vector<ProtocolEvent> EventsOf(std::int64_t number, int limit);

 private:
  std::mutex mutex_;
  sqlite3* db_;
};

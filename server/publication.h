// Files the server publishes for a unit to receive: copied into the files
// directory under a new protocol, complete at once and waiting for the unit.
// Used by "golmd publish" and by the demonstration replies to files sent.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/store.h"

struct Publication {
  std::string recipient;  // the unit: 5 letters, or 9 letters and digits beginning with a digit
  std::string document;
  std::string file_code;
  std::string name;       // the name the file is received under
  std::int64_t origin = 0;  // the protocol it answers, 0 for none
};

// Sender recorded for what the server publishes itself.
inline constexpr std::string_view kPublisher = "GOLMD";

// The unit of a typed user ("12345678X.OPER"), of an internal one, or of a
// bare unit, upper-cased;
// empty when it is neither 5 letters nor 9 letters and digits beginning with a digit.
std::string UnitOf(std::string_view typed);

// A received name the recipient can use as is: the part after the last "/"
// or "\", without control characters, its last 12 characters; "." and ".."
// and empty names become fallback.
std::string PlainFileName(std::string_view name, std::string_view fallback);

// The demonstration reply to a file received: a short text for its sender's
// unit, of the same document, answering its protocol. The new protocol, or 0.
std::int64_t PublishReply(Store& store, const std::string& files_dir, const SentProtocol& answered,
                          std::string& error);

// Publishes the file at source. The new protocol, or 0 with error set.
std::int64_t PublishFile(Store& store, const std::string& files_dir, const std::string& source,
                         const Publication& publication, std::string& error);

// What the online tests of the console program share: the operator golmd
// knows, the sample configuration it serves, bytes that do not compress,
// a file published for the operator's unit, and what the console and the
// server leave on disk (the pending-transfer record, the server's trace).
#pragma once

#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "tests/console/tervosk_process.h"

inline const std::string kUser = "000010001.OPER1";
inline const std::string kPassword = "SENHA12";
inline const std::string kSampleConfiguration = std::string(VELTRANE_TEST_DATA) + "/../../data/MARLUNE.CFG";

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Bytes that do not compress.
inline std::string Noise(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 23);
  }
  return bytes;
}

// "golmd publish" of content under name for the operator's unit, in the
// server's data directory; the protocol, or "" when it was not published.
inline std::string Publish(const ScratchDirectory& server_directory, const std::string& name,
                           const std::string& content) {
  server_directory.WriteFile("pub-" + name, content);
  ProcessResult published =
      RunProcess(BuiltProgram("server/golmd"),
                 {"publish", kUser, server_directory.Path("pub-" + name), "--document", "4020", "--name", name,
                  "--data", server_directory.directory()},
                 server_directory.directory());
  return published.exit_code == 0 ? published.out.substr(0, 8) : std::string();
}

// The pending-transfer record of the settings file; "" without one.
inline std::string RecoverOf(const std::string& settings) {
  std::string value;
  ReadProfileValue(settings, "Main", "Recover", value);
  return value;
}

// How many connections the server's trace shows.
inline int ConnectionsIn(const std::string& trace) {
  int count = 0;
  for (std::size_t at = trace.find("connection from "); at != std::string::npos;
       at = trace.find("connection from ", at + 1))
    ++count;
  return count;
}

// The server's trace: a line for every message in either direction (code,
// status, detail and length, in the order of the clients' own trace) and a
// line for each connection event.
// Off unless a target is given ("-" is standard error).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "protocol/frame.h"

class TraceLog {
 public:
  // False with error set when the file cannot be opened for appending.
  bool Open(const std::string& target, std::string& error);
  bool enabled() const { return file_ != nullptr; }

  void Message(unsigned connection, bool from_client, const FrameHeader& header);
  void Event(unsigned connection, std::string_view text);

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> owned_;
  std::FILE* file_ = nullptr;
};

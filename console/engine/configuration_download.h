// The configuration download of operation 60 (routine L -C and D -C): the
// server's chunks are collected in the work buffer, deciphered whole with the
// session key when the announced size has arrived, and then stored as the
// program's configuration.
#pragma once

#include <cstddef>

#include "console/engine/session.h"

class ConfigurationDownload : public ReceiveSink {
 public:
  explicit ConfigurationDownload(RunState& state) : state_(state) {}
  std::int32_t Open(const ControlRecord& answer, std::int32_t& detail) override;
  Outcome Take(std::span<unsigned char> payload) override;
  // The plain text's length once every chunk came; 0 before.
  std::size_t TextLength() const { return text_length_; }

 private:
  RunState& state_;
  std::size_t size_ = 0;      // the text's size before enciphering
  std::size_t expected_ = 0;  // the enciphered bytes that will arrive
  std::size_t received_ = 0;
  std::size_t text_length_ = 0;
};

// After the session succeeded: stores the received text as the configuration
// (enciphered copy rewritten; the settings in use keep their start-up values)
// and shows its version. The routine's code: 0, or 3 with MessageText set.
int StoreDownloadedConfiguration(RunState& state, const ConfigurationDownload& download);

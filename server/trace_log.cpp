// Trace lines, one fprintf each so that threads never mix them.
#include "server/trace_log.h"

bool TraceLog::Open(const std::string& target, std::string& error) {
  if (target == "-") {
    // stderr is used but not owned: owned_ stays empty, so nothing ever closes it.
    file_ = stderr;
    return true;
  }
  owned_.reset(std::fopen(target.c_str(), "a"));
  if (!owned_) {
    error = "cannot open the trace file " + target;
    return false;
  }
  // Line buffering sends each trace line to the file as soon as it is written.
  std::setvbuf(owned_.get(), nullptr, _IOLBF, 0);
  file_ = owned_.get();
  return true;
}

void TraceLog::Message(unsigned connection, bool from_client, const FrameHeader& header) {
  // Without a successful Open, every trace call does nothing.
  if (!file_) return;
  std::fprintf(file_, "[%u] %s %d/%d/%d, %d bytes\n", connection, from_client ? "received" : "sent",
               header.code, header.status, header.detail, header.length);
}

void TraceLog::Event(unsigned connection, std::string_view text) {
  if (!file_) return;
  std::fprintf(file_, "[%u] %.*s\n", connection, static_cast<int>(text.size()), text.data());
}

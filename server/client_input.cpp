// Feeding bytes through the frame assembler into a session.
#include "server/client_input.h"

#include <algorithm>
#include <cstring>

#include "server/frame_assembler.h"
#include "server/session.h"

int ServeBytes(const ServerContext& context, std::span<const std::uint8_t> bytes) {
  Session session(context, "fuzz");
  FrameAssembler frames;
  int handled = 0;
  // Each pass copies only what Space() offers. kNeedMore loops for more bytes, and a refused
  // length stops the whole run. Bytes left in an unfinished last frame are never handled.
  while (!bytes.empty()) {
    const std::span<std::uint8_t> space = frames.Space();
    const std::size_t count = std::min(space.size(), bytes.size());
    std::memcpy(space.data(), bytes.data(), count);
    bytes = bytes.subspan(count);
    const FrameProgress progress = frames.Commit(count);
    if (progress == FrameProgress::kBadLength) break;
    if (progress == FrameProgress::kNeedMore) continue;
    ++handled;
    const Reply reply = session.Handle(frames.header(), frames.payload());
    // Reset comes only after Handle has read the header and payload where the assembler holds
    // them. A closing reply ends the run even if bytes remain.
    frames.Reset();
    if (reply.close) break;
  }
  return handled;
}

// The frame assembler's bookkeeping.
#include "server/frame_assembler.h"

std::span<std::uint8_t> FrameAssembler::Space() {
  return std::span(buffer_).subspan(filled_, wanted_ - filled_);
}

FrameProgress FrameAssembler::Commit(std::size_t count) {
  // count is clamped to the space Space() offered, so filled_ never passes wanted_, even if a
  // caller reports more than it was given.
  filled_ += std::min(count, wanted_ - filled_);
  if (filled_ < wanted_) return FrameProgress::kNeedMore;
  // This runs only on the header step. Once wanted_ grows to the frame's length, a later call that
  // fills it skips this and returns kComplete. A header whose length is exactly 16 returns
  // kComplete here, with an empty payload.
  if (wanted_ == kFrameHeaderSize && filled_ == kFrameHeaderSize) {
    header_ = DecodeFrameHeader(std::span(buffer_).first<kFrameHeaderSize>());
    if (header_.length < static_cast<std::int32_t>(kFrameHeaderSize) ||
        static_cast<std::size_t>(header_.length) > max_length_)
      return FrameProgress::kBadLength;
    wanted_ = static_cast<std::size_t>(header_.length);
    // The buffer only grows and Reset leaves it as it is, so later frames reuse its capacity.
    if (buffer_.size() < wanted_) buffer_.resize(wanted_);
    if (filled_ < wanted_) return FrameProgress::kNeedMore;
  }
  return FrameProgress::kComplete;
}

std::span<const std::uint8_t> FrameAssembler::payload() const {
  // Meaningful only after kComplete, when filled_ is at least the header size.
  return std::span(buffer_).subspan(kFrameHeaderSize, filled_ - kFrameHeaderSize);
}

void FrameAssembler::Reset() {
  filled_ = 0;
  wanted_ = kFrameHeaderSize;
  header_ = {};
}

// Any bytes a client sends: random streams and damaged copies of a real
// session go through the frame assembler and the session without harm.
#include <random>

#include "server/client_input.h"
#include "server_fixture.h"

namespace {

std::vector<std::uint8_t> Frame(const FrameHeader& header, std::span<const std::uint8_t> payload = {}) {
  std::vector<std::uint8_t> bytes(16);
  EncodeFrameHeader(std::span(bytes).first<16>(), header);
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return bytes;
}

TEST_F(ServerTest, ArbitraryClientBytesAreSurvived) {
  const ServerContext context = Context();
  // A whole download session, the seed of the damaged copies.
  std::vector<std::uint8_t> session = Frame(Header(111, 60, 256), OpeningPayload(ClientRecord()));
  for (int i = 0; i < 3; ++i) {
    const auto request = Frame(Header(130, 0));
    session.insert(session.end(), request.begin(), request.end());
  }
  EXPECT_EQ(ServeBytes(context, session), 4);

  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> damaged = session;
    for (int flips = 1 + round % 4; flips > 0; --flips)
      damaged[std::uniform_int_distribution<std::size_t>(0, damaged.size() - 1)(random)] =
          static_cast<std::uint8_t>(byte(random));
    ServeBytes(context, damaged);

    std::vector<std::uint8_t> noise(std::uniform_int_distribution<std::size_t>(0, 700)(random));
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(byte(random));
    if (noise.size() >= 12 && round % 2 == 0) {  // a plausible header over the noise
      StoreInt32(std::span(noise).subspan<0, 4>(), round % 3 == 0 ? 111 : 130);
      StoreInt32(std::span(noise).subspan<8, 4>(), static_cast<std::int32_t>(noise.size()));
    }
    ServeBytes(context, noise);
  }
}

}  // namespace

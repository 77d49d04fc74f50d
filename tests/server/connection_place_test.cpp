// A connection's place under the limit is free as soon as its client can
// know that the session ended: a client that heard the end and connects
// again at once is served, even while the thread that served it is finishing.
#include "socket_client.h"

namespace {

TEST_F(ServerTest, AClientBackAtOnceAfterItsSessionIsServed) {
  TraceLog trace;
  const ServerContext context = Context();
  RunningServer server(context, trace, 1);
  const std::vector<std::uint8_t> opening = OpeningPayload(ClientRecord());
  for (int session = 1; session <= 20; ++session) {
    SCOPED_TRACE(session);
    Client client(server.port());
    client.SendMessage(Header(111, 62, opening.size()), opening);
    const Client::Received answer = client.Receive();
    ASSERT_EQ(answer.outcome, Client::Outcome::kMessage);
    ASSERT_EQ(answer.header.code, 112);
    client.SendMessage(Header(190, 0));
    const Client::Received end = client.Receive();
    ASSERT_EQ(end.outcome, Client::Outcome::kMessage);
    ASSERT_EQ(end.header.code, 191);
  }
}

}  // namespace

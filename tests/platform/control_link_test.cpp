/*
 * Tests a local message link between a console end and a controller. A listener creates a socket
 * file, the console connects to it, and the listener accepts the controller end; each message then
 * arrives whole, one per Receive. Create, Connect and Accept return 0 or a positive errno. Send
 * returns the bytes sent, and Receive returns the length, 0 when the peer has closed, or a
 * negative errno. Each fixture test gets a fresh temporary directory holding the link name, and a
 * separate test covers how plain names are placed in the runtime directory.
 */
#include "platform/control_link.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/platform/temp_directory.h"

namespace {

// A Receive result of zero or a negative error yields an empty string.
std::string Text(const std::array<char, 256>& buffer, int length) {
  return length > 0 ? std::string(buffer.data(), static_cast<std::size_t>(length)) : std::string();
}

class ControlLinkTest : public ::testing::Test {
 protected:
  // Listens on a fresh link and connects the console end to it.
  void Open() {
    ASSERT_EQ(listener.Create(name), 0);
    ASSERT_EQ(ConnectControlLink(name, console), 0);
    ASSERT_EQ(listener.Accept(controller, 2000), 0);
  }

  // dir is declared before name because members initialise in declaration order, and name is built
  // from dir.
  TempDirectory dir;
  std::string name = dir.File("link");
  ControlLinkListener listener;
  ControlLinkConnection console;
  ControlLinkConnection controller;
  std::array<char, 256> buffer{};
};

TEST_F(ControlLinkTest, CarriesWholeMessagesBothWays) {
  Open();
  EXPECT_EQ(console.Send("0"), 1);
  // The count is 9, not 8, because ã takes two bytes in UTF-8.
  EXPECT_EQ(console.Send("1Conexão"), 9);
  int length = controller.Receive(buffer, 1000);
  EXPECT_EQ(Text(buffer, length), "0");  // one message per read, not the bytes available
  length = controller.Receive(buffer, 1000);
  EXPECT_EQ(Text(buffer, length), "1Conexão");
  EXPECT_EQ(controller.Send("0E dados.txt -D4010"), 19);
  length = console.Receive(buffer, 1000);
  EXPECT_EQ(Text(buffer, length), "0E dados.txt -D4010");
  // With no message pending, Receive gives up after 50 ms with -ETIMEDOUT.
  EXPECT_EQ(console.Receive(buffer, 50), -ETIMEDOUT);
}

TEST_F(ControlLinkTest, ReplyLongerThanTheBufferIsAnError) {
  Open();
  ASSERT_EQ(controller.Send(std::string(300, 'x')), 300);
  // A 300-byte message does not fit the 256-byte buffer. It is reported as -EMSGSIZE and
  // discarded, so the next Receive gets the following message.
  EXPECT_EQ(console.Receive(buffer, 1000), -EMSGSIZE);
  ASSERT_EQ(controller.Send("1"), 1);  // the link goes on with the next message
  EXPECT_EQ(Text(buffer, console.Receive(buffer, 1000)), "1");
}

TEST_F(ControlLinkTest, PeerGoneIsReportedNotRaised) {
  Open();
  controller.Close();
  // A peer that has closed is reported as 0 from Receive and -EPIPE from Send.
  EXPECT_EQ(console.Receive(buffer, 1000), 0);
  EXPECT_EQ(console.Send("1texto"), -EPIPE);  // and SIGPIPE did not end the test
}

TEST_F(ControlLinkTest, SocketFileRemovedWithTheListener) {
  Open();
  EXPECT_TRUE(std::filesystem::exists(name));
  // The socket file is readable and writable only by its owner.
  EXPECT_EQ(std::filesystem::status(name).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  listener.Close();
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_EQ(ConnectControlLink(name, console), ENOENT);
}

TEST_F(ControlLinkTest, ConnectAndCreateErrors) {
  EXPECT_EQ(ConnectControlLink(dir.File("nobody"), console), ENOENT);
  EXPECT_FALSE(console.IsOpen());
  // The directory path plus 120 characters exceeds the 108 bytes of sun_path, so connecting and
  // creating both refuse the name before touching the socket.
  const std::string too_long = dir.File(std::string(120, 'P'));
  EXPECT_EQ(ConnectControlLink(too_long, console), ENAMETOOLONG);
  EXPECT_EQ(listener.Create(too_long), ENAMETOOLONG);
  EXPECT_EQ(listener.Create(""), EINVAL);

  // A file that is not a socket is never replaced.
  WriteFileBytes(dir.File("plain"), "data");
  EXPECT_EQ(listener.Create(dir.File("plain")), EADDRINUSE);
  EXPECT_EQ(ReadFileBytes(dir.File("plain")), "data");

  // A live link is not taken over.
  ASSERT_EQ(listener.Create(name), 0);
  ControlLinkListener second;
  EXPECT_EQ(second.Create(name), EADDRINUSE);
  // A listener that was never created answers Accept with EBADF. A live one with no peer
  // connecting times out.
  EXPECT_EQ(ControlLinkListener().Accept(controller, 10), EBADF);
  EXPECT_EQ(listener.Accept(controller, 50), ETIMEDOUT);
}

TEST_F(ControlLinkTest, LeftoverSocketIsRefusedThenReplaced) {
  // A socket file whose controller ended without removing it.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // address is zero-initialised, so the name copied without its NUL is still terminated.
  name.copy(address.sun_path, name.size());
  int leftover = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  // Binding creates the socket file, and closing the socket leaves that file with nothing
  // listening.
  ASSERT_EQ(::bind(leftover, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(leftover);

  // Connecting to the leftover file is refused, while Open then creates a listener over the same
  // name.
  EXPECT_EQ(ConnectControlLink(name, console), ECONNREFUSED);
  Open();
  EXPECT_EQ(console.Send("0"), 1);
}

TEST(ControlLinkPath, PlainNamesLiveInTheRuntimeDirectory) {
  // The variable is saved here and restored at the end, so the other tests see the same
  // environment.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  std::string saved_value = saved ? saved : "";
  std::string path;

  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  EXPECT_EQ(ControlLinkPath("TERVOSK1", path), 0);
  EXPECT_EQ(path, "/run/user/1000/TERVOSK1");
  // "./here" is returned unchanged, without the runtime directory in front.
  EXPECT_EQ(ControlLinkPath("./here", path), 0);
  EXPECT_EQ(path, "./here");
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ControlLinkPath("TERVOSK1", path), 0);
  // Without XDG_RUNTIME_DIR, plain names go to /tmp.
  EXPECT_EQ(path, "/tmp/TERVOSK1");
  // sun_path holds 108 bytes with the NUL: /tmp/ and 102 characters fit.
  EXPECT_EQ(ControlLinkPath(std::string(102, 'n'), path), 0);
  EXPECT_EQ(ControlLinkPath(std::string(103, 'n'), path), ENAMETOOLONG);
  // A name that is too long also leaves path empty.
  EXPECT_TRUE(path.empty());

  if (saved) ::setenv("XDG_RUNTIME_DIR", saved_value.c_str(), 1);
}

}  // namespace

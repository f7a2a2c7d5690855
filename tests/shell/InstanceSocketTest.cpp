// The single-instance socket: claiming it, a crashed instance's leftover, the message
// rules (length, emptiness, peers of another user) and the folder it lives in.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceSocket.h"
#include "tests/support/TestPaths.h"

namespace {

std::string PrivateFolder(const std::string& name) {
  std::string folder = TestTempFile(name);
  std::filesystem::create_directories(folder);
  chmod(folder.c_str(), 0700);
  return folder;
}

// A raw client that sends exactly these bytes as one message.
bool SendRaw(const std::string& path, const std::string& bytes) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

void Record(const std::string& text, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(text); }

TEST(InstanceSocket, FirstClaimsThenOthersSeeItRunning) {
  const std::string path = PrivateFolder("claim") + "/" + kInstanceSocketName;
  int first = -1, second = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &first), InstanceClaim::First);
  // The probe of the second claim is a client that says nothing: served and ignored.
  std::vector<std::string> received;
  std::thread server([&] { ServeInstanceSocket(first, getuid(), Record, &received, 1); });
  EXPECT_EQ(ClaimInstanceSocket(path, &second), InstanceClaim::AlreadyRunning);
  EXPECT_EQ(second, -1);
  server.join();
  EXPECT_TRUE(received.empty());
  close(first);
}

TEST(InstanceSocket, LeftoverOfACrashedInstanceIsReplaced) {
  const std::string path = PrivateFolder("stale") + "/" + kInstanceSocketName;
  int crashed = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &crashed), InstanceClaim::First);
  close(crashed);  // the socket file stays, nobody listens
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(SendInstanceMessage(path, "/a/b.ply"));
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  close(fd);
}

TEST(InstanceSocket, NothingListeningMeansNoHandOver) {
  EXPECT_FALSE(SendInstanceMessage(PrivateFolder("none") + "/" + kInstanceSocketName, "/a/b.ply"));
  EXPECT_FALSE(SendInstanceMessage("", "/a/b.ply"));
  EXPECT_FALSE(SendInstanceMessage(std::string(200, 'x'), "/a/b.ply"));  // longer than a socket address
}

TEST(InstanceSocket, ServerTakesPathsUpToTheLinuxLimitOnly) {
  const std::string path = PrivateFolder("messages") + "/" + kInstanceSocketName;
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  const std::string longest = "/" + std::string(kInstanceMessageMax - 1, 'a');
  const std::string tooLong = longest + "b";
  const std::vector<std::string> sent = {
      "/home/u/scan.ply",
      "",                                 // nothing: ignored
      "x",                                // one character: ignored
      std::string("/a/\0b.ply", 9),       // a terminator inside: not a path
      tooLong,                            // PATH_MAX bytes: dropped, not cut
      std::string(3 * PATH_MAX, 'z'),     // far longer: dropped
      longest,                            // PATH_MAX - 1 bytes: taken whole
      "/last.obj"};
  std::vector<std::string> received;
  std::thread server([&] { ServeInstanceSocket(fd, getuid(), Record, &received, static_cast<int>(sent.size())); });
  for (const std::string& message : sent) EXPECT_TRUE(SendRaw(path, message)) << message.size();
  server.join();
  close(fd);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], "/home/u/scan.ply");
  EXPECT_EQ(received[1], longest);
  EXPECT_EQ(received[2], "/last.obj");
  EXPECT_FALSE(SendInstanceMessage(path, tooLong));  // the client does not even try
}

TEST(InstanceSocket, PeersOfAnotherUserAreRefused) {
  const std::string path = PrivateFolder("foreign") + "/" + kInstanceSocketName;
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  std::string text;
  std::thread client([&] { SendInstanceMessage(path, "/home/other/evil.ply"); });
  // This process's peers count as another user when the server expects someone else.
  EXPECT_EQ(ReceiveInstanceMessage(fd, getuid() + 1, &text), InstanceReceive::ForeignPeer);
  client.join();
  EXPECT_TRUE(text.empty());
  std::thread client2([&] { SendInstanceMessage(path, "/home/me/fine.ply"); });
  EXPECT_EQ(ReceiveInstanceMessage(fd, getuid(), &text), InstanceReceive::Message);
  client2.join();
  EXPECT_EQ(text, "/home/me/fine.ply");
  close(fd);
}

TEST(InstanceSocket, OnlyAPrivateFolderIsTrusted) {
  const uid_t uid = getuid();
  const std::string open = TestTempFile("open");
  std::filesystem::create_directories(open);
  chmod(open.c_str(), 0755);
  EXPECT_FALSE(IsPrivateFolder(open, uid));
  const std::string closed = PrivateFolder("closed");
  EXPECT_TRUE(IsPrivateFolder(closed, uid));
  EXPECT_FALSE(IsPrivateFolder(closed, uid + 1));  // someone else's
  const std::string link = TestTempFile("link");
  std::filesystem::create_directory_symlink(closed, link);
  EXPECT_FALSE(IsPrivateFolder(link, uid));  // a planted symlink
  EXPECT_FALSE(IsPrivateFolder(TestTempFile("missing"), uid));

  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", closed.c_str(), 1);
  EXPECT_EQ(InstanceSocketFolder(), closed);
  EXPECT_EQ(InstanceSocketPath(), closed + "/ORVScanner_exe");
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  const std::string fallback = InstanceSocketFolder();
  EXPECT_NE(fallback, open);
  if (!fallback.empty()) {
    EXPECT_TRUE(IsPrivateFolder(fallback, uid));
  }
  if (saved)
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

// The single-instance socket: claiming it, a crashed instance's leftover, the message
// rules (length, emptiness, peers of another user) and the folder it lives in.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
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

// Every path of every hand-over, in order.
void Record(const std::vector<std::string>& texts, void* context) {
  auto* received = static_cast<std::vector<std::string>*>(context);
  received->insert(received->end(), texts.begin(), texts.end());
}

// Each hand-over as it came.
void RecordHandOvers(const std::vector<std::string>& texts, void* context) {
  static_cast<std::vector<std::vector<std::string>>*>(context)->push_back(texts);
}

// A raw client that sends these messages on one connection.
bool SendRawMessages(const std::string& path, const std::vector<std::string>& messages) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  for (const std::string& bytes : messages)
    ok = ok && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  close(fd);
  return ok;
}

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

// Messages no further start would send are served and dropped: relative paths, bytes
// that are not text, a terminator; odd but absolute paths still arrive whole.
TEST(InstanceSocket, OnlyAbsolutePathsAreHandedOn) {
  const struct {
    std::string text;
    bool handedOn;
  } kCases[] = {
      {"/home/u/scan.ply", true},
      {"relative/scan.ply", false},
      {"scan.ply", false},
      {"\x01\x02\xff\xfe\x80", false},
      {std::string("\0/a.ply", 7), false},
      {"/home/u/\xc3\xa9t\xc3\xa9 \xff.ply", true},  // not UTF-8, still a Linux path
      {"/home/u/line\nbreak.stl", true},
      {"//", true},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsHandedOverPath(c.text), c.handedOn) << c.text;

  const std::string path = PrivateFolder("binary") + "/" + kInstanceSocketName;
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  std::vector<std::string> received;
  const int count = static_cast<int>(sizeof kCases / sizeof kCases[0]);
  std::thread server([&] { ServeInstanceSocket(fd, getuid(), Record, &received, count); });
  for (const auto& c : kCases) EXPECT_TRUE(SendRaw(path, c.text));
  server.join();
  close(fd);
  std::vector<std::string> expected;
  for (const auto& c : kCases)
    if (c.handedOn) expected.push_back(c.text);
  EXPECT_EQ(received, expected);
}

// A start with several files hands them over together, in their order, on one connection; a
// hand-over with one message no start would send (a relative path, a terminator inside, one too
// long) or with more messages than a start sends is dropped whole.
TEST(InstanceSocket, TheFilesOfOneStartArriveTogetherOrNotAtAll) {
  const std::string path = PrivateFolder("several") + "/" + kInstanceSocketName;
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  const std::vector<std::string> two = {"/home/u/a.xyz", "/home/u/b.xyz"};
  std::vector<std::string> tooMany;
  for (size_t i = 0; i <= kInstanceMessagesMax; ++i) tooMany.push_back("/many/" + std::to_string(i) + ".xyz");
  const std::vector<std::string> most(tooMany.begin(), tooMany.end() - 1);
  std::vector<std::vector<std::string>> received;
  std::thread server([&] { ServeInstanceSocket(fd, getuid(), RecordHandOvers, &received, 7); });
  EXPECT_TRUE(SendInstanceMessages(path, two));
  EXPECT_TRUE(SendRawMessages(path, {"/home/u/c.xyz", "relative/d.xyz"}));
  EXPECT_TRUE(SendRawMessages(path, {"/home/u/e.xyz", std::string("/f\0.xyz", 7)}));
  EXPECT_TRUE(SendRawMessages(path, {"/home/u/g.xyz", "/" + std::string(kInstanceMessageMax, 'h')}));
  EXPECT_TRUE(SendRawMessages(path, tooMany));
  EXPECT_TRUE(SendInstanceMessages(path, most));
  EXPECT_TRUE(SendInstanceMessages(path, {"/home/u/last.ply"}));
  server.join();
  close(fd);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], two);
  EXPECT_EQ(received[1], most);
  EXPECT_EQ(received[2], std::vector<std::string>{"/home/u/last.ply"});
  // The client sends nothing it would have to cut.
  EXPECT_FALSE(SendInstanceMessages(path, tooMany));
  EXPECT_FALSE(SendInstanceMessages(path, {}));
  EXPECT_FALSE(SendInstanceMessages(path, {"/a.xyz", "/" + std::string(kInstanceMessageMax, 'b')}));
}

// A real process of another user reaches the socket (its folder and file opened up on
// purpose) and is still refused by its credentials.
TEST(InstanceSocket, AProcessOfAnotherUserIsRefused) {
  if (getuid() != 0) GTEST_SKIP() << "changing user needs root";
  // A folder of its own straight under /tmp, so that no folder above it needs opening.
  char pattern[] = "/tmp/orvane-other-user-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string path = folder + "/" + kInstanceSocketName;
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  chmod(folder.c_str(), 0711);
  chmod(path.c_str(), 0777);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // The server may refuse and close before the write ends: a broken pipe is fine here.
    signal(SIGPIPE, SIG_IGN);
    _exit(SendRaw(path, "/tmp/not-yours.ply") ? 0 : 1);
  }
  std::string text;
  EXPECT_EQ(ReceiveInstanceMessage(fd, getuid(), &text), InstanceReceive::ForeignPeer);
  EXPECT_TRUE(text.empty());
  int status = 0;
  waitpid(child, &status, 0);
  // Refused by credentials, the write itself may or may not have completed; the child
  // must only have become the other user.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the child must run as the other user";
  close(fd);
  std::filesystem::remove_all(folder);
}

// Many starts at once: every hand-over arrives once, whatever the order.
TEST(InstanceSocket, AFloodOfHandOversAllArrive) {
  const std::string path = PrivateFolder("flood") + "/" + kInstanceSocketName;
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  constexpr int kSenders = 16, kEach = 25;
  std::vector<std::string> received;
  std::thread server([&] { ServeInstanceSocket(fd, getuid(), Record, &received, 2 * kSenders * kEach); });
  std::vector<std::thread> senders;
  std::vector<int> sentOk(kSenders, 0);
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        sentOk[s] += SendInstanceMessage(path, "/flood/" + std::to_string(s) + "/" + std::to_string(i) + ".ply");
        sentOk[s] += SendRaw(path, std::string(2 * PATH_MAX, '\xff'));  // junk among them: dropped
      }
    });
  }
  for (std::thread& t : senders) t.join();
  server.join();
  close(fd);
  for (int s = 0; s < kSenders; ++s) EXPECT_EQ(sentOk[s], 2 * kEach);
  const std::set<std::string> unique(received.begin(), received.end());
  EXPECT_EQ(received.size(), static_cast<size_t>(kSenders * kEach));
  EXPECT_EQ(unique.size(), received.size());
  EXPECT_TRUE(unique.count("/flood/15/24.ply"));
}

// An instance killed outright leaves its socket file; the next start takes it over,
// and a further start then reaches the new one.
TEST(InstanceSocket, TheSocketOfAKilledInstanceIsTakenOver) {
  const std::string path = PrivateFolder("killed") + "/" + kInstanceSocketName;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int fd = -1;
    if (ClaimInstanceSocket(path, &fd) != InstanceClaim::First) _exit(1);
    raise(SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(std::filesystem::is_socket(path));
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::First);
  std::vector<std::string> received;
  std::thread server([&] { ServeInstanceSocket(fd, getuid(), Record, &received, 1); });
  EXPECT_TRUE(SendInstanceMessage(path, "/after/the/crash.ply"));
  server.join();
  close(fd);
  EXPECT_EQ(received, std::vector<std::string>{"/after/the/crash.ply"});
}

// Something other than a socket at the socket's name is not ours to delete: this start
// goes on without the single-instance channel and the file stays as it was.
TEST(InstanceSocket, AFileInTheSocketsPlaceIsLeftAlone) {
  const std::string path = PrivateFolder("planted") + "/" + kInstanceSocketName;
  std::ofstream(path) << "precious";
  int fd = -1;
  EXPECT_EQ(ClaimInstanceSocket(path, &fd), InstanceClaim::Unavailable);
  EXPECT_EQ(fd, -1);
  std::ifstream in(path);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
  EXPECT_FALSE(SendInstanceMessage(path, "/a/b.ply"));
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

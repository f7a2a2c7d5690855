// The files of a start: every argument after the toolkit's own options, in their order.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/ProgramEntry.h"
#include "app/SingleInstance.h"
#include "platform/InstanceSocket.h"
#include "tests/support/TestPaths.h"

namespace {

std::vector<std::string> FilesOf(std::vector<std::string> arguments) {
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  return FilesGiven(static_cast<int>(arguments.size()), argv.data());
}

using Files = std::vector<std::string>;

TEST(CommandLine, EveryFileAfterTheToolkitsOptionsIsGiven) {
  EXPECT_EQ(FilesOf({"orvane-scanner"}), Files{});
  EXPECT_EQ(FilesOf({"orvane-scanner", "a.xyz"}), Files{"a.xyz"});
  // As a file manager starts it with two files selected.
  EXPECT_EQ(FilesOf({"orvane-scanner", "/home/u/a.xyz", "/home/u/b.xyz"}), (Files{"/home/u/a.xyz", "/home/u/b.xyz"}));
  // Options that set what the toolkit has by default: the parser keeps pointers into the
  // arguments and changes the toolkit's state, which the rest of the test program shares.
  EXPECT_EQ(FilesOf({"orvane-scanner", "-kbd", "-switch", "a.ply", "b.ply", "c.ply"}),
            (Files{"a.ply", "b.ply", "c.ply"}));
  EXPECT_EQ(FilesOf({"orvane-scanner", "-kbd"}), Files{});
  // "--" ends the options: a name that begins with '-' after it is a file.
  EXPECT_EQ(FilesOf({"orvane-scanner", "--", "-odd.xyz", "b.xyz"}), (Files{"-odd.xyz", "b.xyz"}));
  EXPECT_EQ(FilesOf({"orvane-scanner", "a.xyz", "", "b.xyz"}), (Files{"a.xyz", "b.xyz"}));
}

void RecordHandOver(const std::vector<std::string>& texts, void* context) {
  *static_cast<std::vector<std::string>*>(context) = texts;
}

// A start with more files than one hand-over takes hands over the first of them, made absolute,
// rather than open a second main window.
TEST(CommandLine, AStartHandsOverAtMostTheFilesOneHandOverTakes) {
  const std::string runtime = TestTempFile("handing-over");
  std::filesystem::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedValue = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  int fd = -1;
  ASSERT_EQ(ClaimInstanceSocket(InstanceSocketPath(), &fd), InstanceClaim::First);
  std::vector<std::string> files, received;
  for (size_t i = 0; i < kInstanceMessagesMax + 5; ++i) files.push_back("scan " + std::to_string(i) + ".xyz");
  std::thread server([&] { ServeInstanceSocket(fd, getuid(), RecordHandOver, &received, 1); });
  EXPECT_TRUE(SendPathsToRunningInstance(files));
  server.join();
  close(fd);
  ASSERT_EQ(received.size(), kInstanceMessagesMax);
  EXPECT_EQ(received.front(), std::filesystem::current_path().string() + "/scan 0.xyz");
  EXPECT_EQ(received.back(),
            std::filesystem::current_path().string() + "/scan " + std::to_string(kInstanceMessagesMax - 1) + ".xyz");
  EXPECT_FALSE(SendPathsToRunningInstance({}));
  if (saved)
    setenv("XDG_RUNTIME_DIR", savedValue.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

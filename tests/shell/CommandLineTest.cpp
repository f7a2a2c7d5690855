// The files of a start: every argument after the toolkit's own options, in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ProgramEntry.h"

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
  EXPECT_EQ(FilesOf({"orvane-scanner", "-geometry", "800x600", "-switch", "a.ply", "b.ply", "c.ply"}),
            (Files{"a.ply", "b.ply", "c.ply"}));
  EXPECT_EQ(FilesOf({"orvane-scanner", "-name", "orvane-scanner"}), Files{});
  // "--" ends the options: a name that begins with '-' after it is a file.
  EXPECT_EQ(FilesOf({"orvane-scanner", "--", "-odd.xyz", "b.xyz"}), (Files{"-odd.xyz", "b.xyz"}));
  EXPECT_EQ(FilesOf({"orvane-scanner", "a.xyz", "", "b.xyz"}), (Files{"a.xyz", "b.xyz"}));
}

}  // namespace

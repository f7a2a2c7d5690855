/*
 * Checks the path, text and folder helpers against fixed examples, most of them table-driven
 * through parameterized suites whose rows give an input and the expected pieces. Messages the
 * helpers show go to the recorder reached through Ui(), so tests clear it and then look for a
 * caption or a text. The folder test sets XDG_DOCUMENTS_DIR and unsets it again before the checks
 * that rely on the default.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ShellHelpers.h"
#include "platform/Folders.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

struct FolderCase {
  const char* path;
  const char* folder;
  const char* file;
};

class PathOfFile : public testing::TestWithParam<FolderCase> {};

// Either separator counts: "C:\a\b.ply" splits after the backslash, and a path ending in '/' gives
// the whole path as folder and an empty file name.
TEST_P(PathOfFile, SplitsAtTheLastSeparatorOfEitherKind) {
  EXPECT_EQ(GetFolderOfPath(GetParam().path), GetParam().folder);
  EXPECT_EQ(GetFileNameOfPath(GetParam().path), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(Examples, PathOfFile,
                         testing::Values(FolderCase{"C:\\a\\b.ply", "C:\\a\\", "b.ply"},
                                         FolderCase{"b.ply", "", "b.ply"},
                                         FolderCase{"/home/u/scan.obj", "/home/u/", "scan.obj"},
                                         FolderCase{"/home/u/dir/", "/home/u/dir/", ""}));

TEST(EndsWithNoCase, ComparesWithoutCase) {
  EXPECT_TRUE(EndsWithNoCase("MODEL.PLY", ".ply"));
  EXPECT_TRUE(EndsWithNoCase("model.Ply", ".PLY"));
  EXPECT_FALSE(EndsWithNoCase("a", ".ply"));
  EXPECT_FALSE(EndsWithNoCase("model.plx", ".ply"));
}

struct SplitCase {
  const char* path;
  const char* folder;
  const char* name;
  const char* extension;
};

class SplitPathCases : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitPathCases, GivesFolderNameAndExtension) {
  PathParts p = SplitPath(GetParam().path);
  EXPECT_EQ(p.folder, GetParam().folder);
  EXPECT_EQ(p.name, GetParam().name);
  EXPECT_EQ(p.extension, GetParam().extension);
}

// The extension starts at the last dot of the name only: "scan.01.obj" keeps "scan.01", a leading
// dot as in ".hidden" is no extension, and the dot in "/a.b/" is ignored because it lies in the
// folder.
INSTANTIATE_TEST_SUITE_P(Examples, SplitPathCases,
                         testing::Values(SplitCase{"C:\\x\\scan.01.obj", "C:\\x\\", "scan.01", ".obj"},
                                         SplitCase{"/data/scan.01.obj", "/data/", "scan.01", ".obj"},
                                         SplitCase{"noext", "", "noext", ""},
                                         SplitCase{".hidden", "", ".hidden", ""},
                                         SplitCase{"/a.b/file", "/a.b/", "file", ""}));

// The seven digits before the extension are read as a number and raised by one per name, so
// 1000000 with a count of 3 gives 1000000 to 1000002, with no message shown.
TEST(MakeNumberedFileNames, CountsUpFromTheSevenDigitSuffix) {
  auto names = MakeNumberedFileNames("/p/pattern_1000000.bmp", 3);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "/p/pattern_1000000.bmp");
  EXPECT_EQ(names[2], "/p/pattern_1000002.bmp");
  EXPECT_TRUE(Ui().messages.empty());
}

// Clearing the recorder inside the loop makes each bad input prove its own error message.
TEST(MakeNumberedFileNames, RefusesNamesWithoutSevenDigits) {
  for (const char* bad : {"/p/a.bmp", "/p/pattern_10000x0.bmp", "/p/123456.png"}) {
    Ui().Clear();
    EXPECT_TRUE(MakeNumberedFileNames(bad, 4).empty()) << bad;
    EXPECT_TRUE(Ui().HasMessage("Error")) << bad;
  }
}

TEST(ShowValueMessage, TextIsNeverAFormat) {
  ShowValueMessage("Area %s %n:", 2.5f);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "Area %s %n: 2.500000 ");
  EXPECT_EQ(Ui().messages[0].caption, "Information");
}

TEST(SplitIntoWords, SplitsOnAnyWhitespace) {
  auto words = SplitIntoWords("  element vertex\t8 \n");
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[2], "8");
}

// A trailing slash in the variable is dropped, and DataFolderFor appends the program's folder name
// and a slash even to an empty base.
TEST(Folders, DocumentsFolderFollowsTheEnvironment) {
  EXPECT_EQ(GetDocumentsFolder(), TestHome() + "/Documents");
  setenv("XDG_DOCUMENTS_DIR", "/srv/docs/", 1);
  EXPECT_EQ(GetDocumentsFolder(), "/srv/docs");
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(DataFolderFor(GetDocumentsFolder()), TestHome() + "/Documents/ORVANE SCANNER/");
  EXPECT_EQ(DataFolderFor(""), "/ORVANE SCANNER/");
}

TEST(Folders, ExecutableFolderEndsWithASlash) {
  std::string folder = GetExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(folder.front(), '/');
}

}  // namespace

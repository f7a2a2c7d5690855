// Opening a file that a save did not finish: the copy of its old content the save kept beside it
// is named, whether the file opens or is refused.
#include <gtest/gtest.h>

#include <errno.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/model/Model.h"
#include "formats/ModelFiles.h"
#include "platform/FileReplacement.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// A point cloud of count vertices in ASCII PLY.
std::string PlyCloud(int count) {
  std::string text = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(count) +
                     "\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
  for (int i = 0; i < count; ++i) text += std::to_string(i % 300) + " " + std::to_string(i / 300) + " 0.5\n";
  return text;
}

struct StepHookKept {
  ~StepHookKept() { gRewriteStepHook = nullptr; }
};

}  // namespace

// A file with a second link is saved over in place; the save fails on the way with its copy of the
// old content left beside the file (as a killed save leaves it). The open used to say only why the
// file cannot be used, or nothing; it says where the old content is, in the refusal's box or in a
// warning after the open. A user's own file of the copy's name is not the program's: nothing is said.
TEST(OpenAfterAnUnfinishedSave, TheOpenSaysWhereTheOldContentIs) {
  StepHookKept kept;
  const std::string old = PlyCloud(20000), fresh = PlyCloud(90000);
  struct Case {
    const char* name;
    std::vector<std::pair<RewriteStep, int>> failures;  // each once, in this order of steps
    bool usersOwnCopyName;
    bool opens;
    bool openedThroughItsOtherName = false;  // a second link in another folder
  } cases[] = {
      {"torn halfway, its old content not put back", {{RewriteStep::Overwriting, EIO}, {RewriteStep::PuttingBack, EIO}},
       false, false},
      {"saved, its copy not removed", {{RewriteStep::Removing, EPERM}}, false, true},
      {"saved, beside a user's own file of the copy's name", {}, true, true},
      {"torn halfway, opened through its other name in another folder",
       {{RewriteStep::Overwriting, EIO}, {RewriteStep::PuttingBack, EIO}}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = TestTempFile("unfinished-" + std::to_string(&c - cases) + "/");
    std::filesystem::create_directories(folder);
    const std::string path = folder + "t.ply", copy = folder + "t.old.ply";
    const std::string otherFolder = TestTempFile("unfinished-" + std::to_string(&c - cases) + "-other/");
    std::filesystem::create_directories(otherFolder);
    const std::string link = c.openedThroughItsOtherName ? otherFolder + "model.ply" : folder + "t-link.ply";
    ASSERT_TRUE(WriteWholeFile(path, old));
    std::filesystem::create_hard_link(path, link);
    if (c.usersOwnCopyName) {
      ASSERT_TRUE(WriteWholeFile(copy, old));
    }
    std::vector<std::pair<RewriteStep, int>> failures = c.failures;
    gRewriteStepHook = [&failures](RewriteStep step) {
      if (failures.empty() || failures.front().first != step) return 0;
      const int error = failures.front().second;
      failures.erase(failures.begin());
      return error;
    };
    WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, fresh.data(), fresh.size()); });
    gRewriteStepHook = nullptr;
    ASSERT_TRUE(failures.empty()) << "a failure was not met";
    ASSERT_TRUE(ReadWholeFile(copy) == old);

    Ui().Clear();
    const std::string opened = c.openedThroughItsOtherName ? link : path;
    EXPECT_EQ(OpenModelFile(opened.c_str(), false), c.opens ? 1 : 0);
    const std::string note =
        "A save of this file that did not finish kept its content from before that save in " + copy + ".";
    if (c.usersOwnCopyName) {
      EXPECT_TRUE(Ui().messages.empty());
      continue;
    }
    ASSERT_EQ(Ui().messages.size(), 1u);
    const RecordedMessage& said = Ui().messages[0];
    if (c.opens) {
      EXPECT_EQ(said.caption, "Warning");
      EXPECT_EQ(said.text, note);
      EXPECT_EQ(gVertexCount, 90000);
    } else {
      EXPECT_EQ(said.caption, "Error");
      EXPECT_EQ(said.text.rfind("The file cannot be used", 0), 0u) << said.text;
      ASSERT_GT(said.text.size(), note.size());
      EXPECT_EQ(said.text.substr(said.text.size() - note.size() - 2), "\n\n" + note);
    }
  }
}

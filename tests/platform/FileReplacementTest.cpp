// Replacing a user's file: the questions, and the new file written aside and renamed over
// the old one only when it is complete.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/FileReplacement.h"
#include "tests/support/FileContents.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/WriteFailures.h"

namespace fs = std::filesystem;

namespace {

std::string Folder(const std::string& name) {
  const std::string folder = TestTempFile(name + "/");
  fs::create_directories(folder);
  return folder;
}

// Empties the file's folder and writes the file there with a second link to it, so that it is
// rewritten in place; false when either cannot be made.
bool AFileWithASecondLinkInAFreshFolder(const std::string& path, const std::string& link, const std::string& content) {
  const fs::path folder = fs::path(path).parent_path();
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::error_code error;
  if (WriteWholeFile(path, content)) fs::create_hard_link(path, link, error);
  return !error && fs::exists(link);
}

TEST(FileReplacement, TheQuestionNamesTheFilesThatAreThere) {
  const std::string folder = Folder("questions");
  EXPECT_TRUE(ConfirmReplacing(folder + "free.ply"));
  EXPECT_TRUE(ConfirmReplacingAll({folder + "a.ply", folder + "b.ply"}));
  EXPECT_TRUE(Ui().questions.empty());

  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) {
    names.push_back(folder + "s_" + std::to_string(i) + ".xyz");
    WriteWholeFile(names.back(), "x");
  }
  fs::create_symlink(folder + "nowhere", folder + "dangling.off");  // a name taken by a broken link
  Ui().yesNoAnswers = {false, true, true, false, true};
  EXPECT_FALSE(ConfirmReplacing(names[0]));
  EXPECT_TRUE(ConfirmReplacing(folder + "dangling.off"));
  EXPECT_TRUE(ConfirmReplacingAll({folder + "new_0.xyz", names[3]}));
  EXPECT_FALSE(ConfirmReplacingAll({names[0], folder + "new.xyz", names[1]}));
  EXPECT_TRUE(ConfirmReplacingAll(names));
  EXPECT_EQ(Ui().questions,
            (std::vector<std::string>{
                "The file s_0.xyz already exists.\nDo you want to replace it?",
                "The file dangling.off already exists.\nDo you want to replace it?",
                "The file s_3.xyz already exists.\nDo you want to replace it?",
                "The files s_0.xyz, s_1.xyz already exist.\nDo you want to replace them?",
                "The files s_0.xyz, s_1.xyz, s_2.xyz, s_3.xyz, s_4.xyz and 2 more already exist.\n"
                "Do you want to replace them?",
            }));
}

TEST(FileReplacement, TheWriterGetsTheSameNameAsideAndTheResultReplacesTheFileWhole) {
  const std::string folder = Folder("writes");
  const std::string path = folder + "model.off";
  std::string given;
  ASSERT_TRUE(WriteReplacing(path, [&](const char* aside) {
    given = aside;
    WriteWholeFile(aside, "first\n");
    return true;
  }));
  EXPECT_EQ(ReadWholeFile(path), "first\n");
  // Same folder (one file system, so the rename is atomic), same file name (writers that name
  // their object after the file, or choose the format by the extension, see the real one).
  EXPECT_EQ(fs::path(given).filename(), "model.off");
  EXPECT_EQ(fs::path(given).parent_path().parent_path(), fs::path(folder).parent_path());
  EXPECT_NE(fs::path(given).parent_path(), fs::path(folder).parent_path());
  EXPECT_FALSE(fs::exists(given));

  // The replaced file keeps its permissions.
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  ASSERT_TRUE(WriteReplacing(path, [](const char* aside) {
    WriteWholeFile(aside, "second\n");
    return true;
  }));
  EXPECT_EQ(ReadWholeFile(path), "second\n");
  struct stat mode;
  ASSERT_EQ(stat(path.c_str(), &mode), 0);
  EXPECT_EQ(mode.st_mode & 0777, 0604u);
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"model.off"});
}

TEST(FileReplacement, AFailedRefusedOrThrowingWriteLeavesTheOldFileAndNothingElse) {
  const std::string folder = Folder("failures");
  const std::string path = folder + "keep.ply";
  WriteWholeFile(path, "the user's bytes\n");
  // Failed halfway, claimed success without a file, threw.
  EXPECT_FALSE(WriteReplacing(path, [](const char* aside) {
    WriteWholeFile(aside, "half");
    return false;
  }));
  EXPECT_FALSE(WriteReplacing(path, [](const char*) { return true; }));
  EXPECT_THROW(WriteReplacing(path,
                              [](const char* aside) -> bool {
                                WriteWholeFile(aside, "half");
                                throw std::runtime_error("disk on fire");
                              }),
               std::runtime_error);
  // A file the user may not write is not replaced (the superuser may write any).
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_FALSE(WriteReplacing(path, [](const char* aside) {
      WriteWholeFile(aside, "new");
      return true;
    }));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  }
  EXPECT_EQ(ReadWholeFile(path), "the user's bytes\n");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"keep.ply"});
  // A folder that is not there: the writer is never called.
  bool called = false;
  EXPECT_FALSE(WriteReplacing(folder + "missing/x.ply", [&](const char*) { return called = true; }));
  EXPECT_FALSE(called);
}

TEST(FileReplacement, ALinkStaysALinkAndItsFileIsReplaced) {
  const std::string folder = Folder("links");
  const std::string elsewhere = Folder("links-target");
  WriteWholeFile(elsewhere + "real.stl", "old\n");
  fs::create_symlink(elsewhere + "real.stl", folder + "link.stl");
  ASSERT_TRUE(WriteReplacing(folder + "link.stl", [](const char* aside) {
    WriteWholeFile(aside, "new\n");
    return true;
  }));
  EXPECT_TRUE(fs::is_symlink(folder + "link.stl"));
  EXPECT_EQ(ReadWholeFile(elsewhere + "real.stl"), "new\n");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"link.stl"});
  EXPECT_EQ(FolderEntries(elsewhere), std::vector<std::string>{"real.stl"});

  // A link whose file is not there yet (named from the link's folder, or through a second
  // link) makes that file and stays a link.
  fs::create_symlink("../links-target/first.off", folder + "ahead.off");
  fs::create_symlink("ahead.off", folder + "twice.off");
  for (const char* link : {"ahead.off", "twice.off"}) {
    SCOPED_TRACE(link);
    ASSERT_TRUE(WriteReplacing(folder + link, [&](const char* aside) {
      WriteWholeFile(aside, std::string("through ") + link);
      return true;
    }));
    EXPECT_TRUE(fs::is_symlink(folder + link));
    EXPECT_EQ(ReadWholeFile(elsewhere + "first.off"), std::string("through ") + link);
  }
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"ahead.off", "link.stl", "twice.off"}));
  EXPECT_EQ(FolderEntries(elsewhere), (std::vector<std::string>{"first.off", "real.stl"}));
  // One into a folder that is not there changes nothing and says so.
  fs::create_symlink("nowhere/x.off", folder + "lost.off");
  EXPECT_FALSE(WriteReplacing(folder + "lost.off", [](const char*) { return true; }));
  EXPECT_EQ(WriteFailureReason(), "The folder " + folder + "nowhere does not exist.");
  EXPECT_TRUE(fs::is_symlink(folder + "lost.off"));
}

// What cannot be written at all is refused before a writer runs, with the reason.
TEST(FileReplacement, AFolderNameAMissingFolderAndAFileOfAnotherUserAreRefusedWithTheReason) {
  const std::string folder = Folder("refusals");
  fs::create_directories(folder + "models.ply");
  fs::create_symlink(folder + "models.ply", folder + "to-folder.ply");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder + "models.ply", folder + "models.ply is a folder."},
      {folder + "to-folder.ply", folder + "models.ply is a folder."},
      {folder + "absent/x.ply", "The folder " + folder + "absent does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Ui().Clear();
    Ui().defaultYesNo = true;
    bool called = false;
    EXPECT_FALSE(WriteReplacing(c.path, [&](const char*) { return called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(WriteFailureReason(), c.reason);
    EXPECT_EQ(WithWriteFailureReason("File is not saved."), "File is not saved.\n\n" + c.reason);
  }
  // A folder is never taken for a file to replace: no question, a message that says why.
  Ui().Clear();
  Ui().defaultYesNo = true;
  EXPECT_FALSE(ConfirmReplacing(folder + "models.ply"));
  EXPECT_FALSE(ConfirmReplacingAll({folder + "new.ply", folder + "to-folder.ply"}));
  EXPECT_TRUE(Ui().questions.empty());
  ASSERT_EQ(Ui().messages.size(), 2u);
  EXPECT_EQ(Ui().messages[0].text, "File is not saved.\n\n" + folder + "models.ply is a folder.");
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  // The link is named as the user chose it; that it leads to a folder is the reason.
  EXPECT_EQ(Ui().messages[1].text, "File is not saved.\n\n" + folder + "to-folder.ply is a folder.");
  EXPECT_EQ(Ui().messages[1].caption, "Error");
  EXPECT_TRUE(fs::is_directory(folder + "models.ply"));
  EXPECT_TRUE(fs::is_empty(folder + "models.ply"));
  Ui().defaultYesNo = false;
}

// A file the user may write in a folder the user may not: the new file cannot be made beside
// it, so it stays as it is and the reason names the folder.
TEST(FileReplacement, AWritableFileInAFolderThatMayNotBeWrittenIsKeptAndTheReasonNamesTheFolder) {
  // Outside the private home, which only this user may enter.
  char pattern[] = "/tmp/orvane-locked-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string top = pattern;
  const std::string locked = top + "/locked";
  struct RemovedAtTheEnd {
    std::string top, locked;
    ~RemovedAtTheEnd() {
      chmod(locked.c_str(), 0755);
      std::error_code ignored;
      fs::remove_all(top, ignored);
    }
  } removed{top, locked};
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  fs::create_directories(locked);
  const std::string path = locked + "/scan.ply";
  WriteWholeFile(path, "the user's scan\n");
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  bool written = true;
  std::string reason;
  {
    AsAnotherUser other;
    if (!other.Switched() && geteuid() == 0)
      GTEST_SKIP() << "root may write any folder, and this process may not act as another user "
                      "(it lacks CAP_SETUID or CAP_SETGID)";
    written = WriteReplacing(path, [](const char* aside) { return WriteFileBytes(aside, "new\n", 4); });
    reason = WriteFailureReason();
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(reason.rfind("The folder " + locked + " cannot be written", 0), 0u) << reason;
  EXPECT_EQ(ReadWholeFile(path), "the user's scan\n");
  EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"scan.ply"});
}

// Writes that fail on the way, on a real file system: the old file stays byte for byte,
// nothing is left beside it, and the reason is the disk's.
// The new file: more than either failure below leaves room for.
const std::string kNewBytes(64 * 1024, 'n');
bool WriteNewBytes(const char* aside) { return WriteFileBytes(aside, kNewBytes.data(), kNewBytes.size()); }

TEST(FileReplacement, AWriteThatFailsOnTheWayAtTheFileSizeLimitLeavesTheOldFileAndSaysWhy) {
  const std::string folder = Folder("failing-writes");
  const std::string path = folder + "picture.bmp";
  WriteWholeFile(path, "the user's picture\n");
  {
    FileSizeLimit limit(12288);
    EXPECT_FALSE(WriteReplacing(path, WriteNewBytes));
  }
  EXPECT_EQ(WriteFailureReason(), "The file would be larger than the file size limit this program runs under.");
  EXPECT_EQ(ReadWholeFile(path), "the user's picture\n");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"picture.bmp"});
  // A success clears the reason.
  EXPECT_TRUE(WriteReplacing(path, WriteNewBytes));
  EXPECT_EQ(WriteFailureReason(), "");
  EXPECT_EQ(ReadWholeFile(path), kNewBytes);
}

TEST(FileReplacement, AWriteThatFailsOnTheWayOnAFullDiskLeavesTheOldFileAndSaysWhy) {
  const std::string folder = Folder("full-disk");
  SmallDisk disk(folder + "disk", 256 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no full disk: " << disk.Problem();
  fs::create_directories(folder + "disk/user");
  const std::string onDisk = folder + "disk/user/picture.bmp";
  WriteWholeFile(onDisk, "the user's picture\n");
  disk.Fill(12288);
  EXPECT_FALSE(WriteReplacing(onDisk, WriteNewBytes));
  EXPECT_EQ(WriteFailureReason(), "There is no space left on the disk.");
  EXPECT_EQ(ReadWholeFile(onDisk), "the user's picture\n");
  EXPECT_EQ(FolderEntries(folder + "disk/user"), std::vector<std::string>{"picture.bmp"});
  EXPECT_GE(disk.FreeBytes(), 12288u);  // nothing of the failed write is left on the disk
}

// A folder outside the private home, which only this user may enter, that every user may
// write; removed at the end.
struct SharedFolder {
  std::string path;
  SharedFolder() {
    char pattern[] = "/tmp/orvane-shared-XXXXXX";
    if (mkdtemp(pattern)) path = std::string(pattern) + "/";
    if (!path.empty()) chmod(path.c_str(), 0777);
  }
  ~SharedFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

// The replaced file keeps its owner, group and mode: as root by setting them on the new file;
// as a user who may not set them (here another user writing a file of root's) by writing the
// new content into the old file itself.
TEST(FileReplacement, AReplacedFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners are made by root";
  SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  struct Case {
    const char* owner;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool asAnotherUser;
  } cases[] = {
      {"nobody:nogroup", 65534, 65534, 0664, false},
      {"root:users", 0, 100, 0664, false},
      {"numeric ids", 4321, 8765, 0640, false},
      {"root:users, replaced by nobody", 0, 100, 0666, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    const std::string path = shared.path + "model.ply";
    WriteWholeFile(path, "the old model\n");
    ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    bool written = false;
    {
      std::unique_ptr<AsAnotherUser> other(c.asAnotherUser ? new AsAnotherUser : nullptr);
      if (other && !other->Switched()) GTEST_SKIP() << "this process may not act as another user";
      written = WriteReplacing(path, [](const char* aside) { return WriteFileBytes(aside, "the new model\n", 14); });
    }
    EXPECT_TRUE(written) << WriteFailureReason();
    EXPECT_EQ(ReadWholeFile(path), "the new model\n");
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, c.uid);
    EXPECT_EQ(now.st_gid, c.gid);
    EXPECT_EQ(now.st_mode & 07777, c.mode);
    EXPECT_EQ(FolderEntries(shared.path), std::vector<std::string>{"model.ply"});
    fs::remove(path);
  }
}

// An access list as the kernel stores it in system.posix_acl_access: (tag, permission, id) entries
// in the order it keeps them.
std::string AccessList(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::string bytes;
  auto put = [&bytes](uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put(2, 4);  // version
  for (const auto& entry : entries) {
    put(entry[0], 2);
    put(entry[1], 2);
    put(entry[2], 4);
  }
  return bytes;
}
constexpr uint32_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOthers = 0x20, kNoId = 0xffffffff;

std::string Attribute(const std::string& path, const char* name) {
  char value[256];
  const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
  return size < 0 ? std::string() : std::string(value, static_cast<size_t>(size));
}

// The replaced file keeps its access list and other extended attributes, and takes none from its
// folder that it had not: a rename of a new file would drop them, and its mode's group bits (the
// list's mask) would become the group's own permission.
TEST(FileReplacement, AReplacedFileKeepsItsAccessListAndAttributesAndTakesNoneFromItsFolder) {
  const std::string folder = Folder("access-lists");
  const std::string path = folder + "shared.ply";
  // nobody may write it, the group only read it.
  const std::string listed = AccessList({{kOwner, 6, kNoId}, {kUser, 6, 65534}, {kGroup, 4, kNoId}, {kMask, 6, kNoId},
                                         {kOthers, 4, kNoId}});
  WriteWholeFile(path, "old\n");
  if (setxattr(path.c_str(), "system.posix_acl_access", listed.data(), listed.size(), 0) != 0)
    GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
  ASSERT_EQ(setxattr(path.c_str(), "user.origin", "scanner", 7, 0), 0);
  // One only an administrator may see and set, saved by one.
  const bool administrator = setxattr(path.c_str(), "trusted.origin", "bench", 5, 0) == 0;
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_TRUE(WriteReplacing(path, WriteNewBytes)) << WriteFailureReason();
  EXPECT_EQ(ReadWholeFile(path), kNewBytes);
  EXPECT_EQ(Attribute(path, "system.posix_acl_access"), listed);
  EXPECT_EQ(Attribute(path, "user.origin"), "scanner");
  if (administrator) {
    EXPECT_EQ(Attribute(path, "trusted.origin"), "bench");
  }
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, before.st_mode & 07777);

  // A folder whose new files get a list: a file that had none keeps none.
  const std::string inherits = Folder("access-lists/inherits");
  const std::string given = AccessList({{kOwner, 7, kNoId}, {kUser, 7, 65534}, {kGroup, 5, kNoId}, {kMask, 7, kNoId},
                                        {kOthers, 5, kNoId}});
  ASSERT_EQ(setxattr(inherits.c_str(), "system.posix_acl_default", given.data(), given.size(), 0), 0);
  const std::string own = inherits + "own.ply";
  WriteWholeFile(own, "old\n");
  ASSERT_EQ(removexattr(own.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(chmod(own.c_str(), 0640), 0);
  ASSERT_TRUE(WriteReplacing(own, WriteNewBytes)) << WriteFailureReason();
  EXPECT_EQ(ReadWholeFile(own), kNewBytes);
  EXPECT_EQ(Attribute(own, "system.posix_acl_access"), "");
  ASSERT_EQ(stat(own.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  // A new file there takes the folder's list, as any file made there does.
  ASSERT_TRUE(WriteReplacing(inherits + "new.ply", WriteNewBytes)) << WriteFailureReason();
  EXPECT_NE(Attribute(inherits + "new.ply", "system.posix_acl_access"), "");
  EXPECT_EQ(FolderEntries(inherits), (std::vector<std::string>{"new.ply", "own.ply"}));
}

// A file with a second name (a hard link) stays one file with it: both names show the new content.
TEST(FileReplacement, AFileWithAnotherLinkStaysOneFileWithIt) {
  const std::string folder = Folder("hard-links");
  const std::string path = folder + "scan.stl", other = folder + "scan-link.stl";
  WriteWholeFile(path, "old\n");
  fs::create_hard_link(path, other);
  ASSERT_TRUE(WriteReplacing(path, WriteNewBytes));
  EXPECT_EQ(ReadWholeFile(path), kNewBytes);
  EXPECT_EQ(ReadWholeFile(other), kNewBytes);
  EXPECT_TRUE(fs::equivalent(path, other));
  EXPECT_EQ(fs::hard_link_count(path), 2u);
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"scan-link.stl", "scan.stl"}));
  // A shorter new file leaves nothing of the longer old one.
  ASSERT_TRUE(WriteReplacing(other, [](const char* aside) { return WriteFileBytes(aside, "short\n", 6); }));
  EXPECT_EQ(ReadWholeFile(path), "short\n");
}

// The new content does not fit into the old file on a full disk: the old content stays, so both
// names keep it, and the reason is the disk's.
TEST(FileReplacement, AFileWithAnotherLinkOnAFullDiskKeepsItsOldContentAndSaysWhy) {
  const std::string folder = Folder("linked-full-disk");
  SmallDisk disk(folder + "disk", 512 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no full disk: " << disk.Problem();
  fs::create_directories(folder + "disk/user");
  const std::string path = folder + "disk/user/scan.stl", other = folder + "disk/user/link.stl";
  WriteWholeFile(path, "the user's scan\n");
  fs::create_hard_link(path, other);
  // Room for the new file aside and the old content's copy, not for the new file a second time.
  disk.Fill(96 * 1024);
  EXPECT_FALSE(WriteReplacing(path, WriteNewBytes));
  EXPECT_EQ(WriteFailureReason(), "There is no space left on the disk.");
  EXPECT_EQ(ReadWholeFile(path), "the user's scan\n");
  EXPECT_EQ(ReadWholeFile(other), "the user's scan\n");
  EXPECT_TRUE(fs::equivalent(path, other));
  EXPECT_EQ(FolderEntries(folder + "disk/user"), (std::vector<std::string>{"link.stl", "scan.stl"}));
  EXPECT_GE(disk.FreeBytes(), 90u * 1024);
}

// A file of 64 KiB of which 16 KiB are written, 8 KiB at each end, the rest a hole; gives its content.
std::string WriteSparseFile(const std::string& path) {
  std::string content(64 * 1024, '\0');
  std::fill(content.begin(), content.begin() + 8192, 'A');
  std::fill(content.end() - 8192, content.end(), 'B');
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), 8192);
  out.seekp(56 * 1024);
  out.write(content.data() + 56 * 1024, 8192);
  return content;
}

// An old file with holes (a sparse file) needs more room written whole than it takes, even for
// a shorter new content: the rewrite is refused for want of room. The old content stays under
// both names and nothing is left.
TEST(FileReplacement, AnOldFileWithHolesWhoseRewriteFailsIsPutBackAndNothingIsLeft) {
  const std::string folder = Folder("sparse-linked");
  // Room for the new file aside and the copy of the old content, which keeps its holes, not for
  // the holes filled.
  SmallDisk disk(folder + "disk", 96 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no full disk: " << disk.Problem();
  fs::create_directories(folder + "disk/user");
  const std::string path = folder + "disk/user/a.bin", other = folder + "disk/user/b.bin";
  const std::string old = WriteSparseFile(path);
  ASSERT_EQ(fs::file_size(path), old.size());
  fs::create_hard_link(path, other);
  const unsigned long long freeBefore = disk.FreeBytes();
  const std::string fresh(40 * 1024, 'N');
  EXPECT_FALSE(WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, fresh.data(), fresh.size()); }));
  EXPECT_NE(WriteFailureReason().find("no space left on the disk"), std::string::npos) << WriteFailureReason();
  EXPECT_EQ(WriteFailureReason().find("kept in"), std::string::npos) << WriteFailureReason();
  EXPECT_TRUE(ReadWholeFile(path) == old) << "the old content is not back";
  EXPECT_TRUE(fs::equivalent(path, other));
  EXPECT_EQ(FolderEntries(folder + "disk/user"), (std::vector<std::string>{"a.bin", "b.bin"}));
  // What the save wrote beside the old file is gone; the holes it filled may stay filled.
  EXPECT_GE(disk.FreeBytes() + 48 * 1024, freeBefore);
}

// A file rewritten in place (it has other links, or belongs to another user) is copied aside
// first, so that a failed rewrite can put it back. What the rewrite needs is asked for before
// the old file is touched: room for the new content in it, and room for that copy. Where either
// is missing the old file stays as it was, byte for byte and not even written to, and the
// reason says which.
TEST(FileReplacement, AFileRewrittenInPlaceIsNotTouchedWhenItsRewriteCannotBeDoneAndTheReasonSaysWhy) {
  // Outside the private home, where the other user can reach it.
  SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const std::string top = shared.path + "in-place-refusals";
  // The room it needs, and what the disk has beside the new file aside.
  const std::string noCopyRoom =
      ", so it is rewritten in place and a copy of its old content is kept meanwhile: that copy does not fit: it "
      "needs 192 KB of room on the disk, which has 92 KB free. The old file is kept as it was.";
  struct Case {
    const char* name;
    size_t oldSize, newSize;
    const char* diskType;  // "tmpfs", or a loop disk of this type, or nullptr for the test's own folder
    size_t disk;           // of this size
    size_t leftFree;  // on that disk before the save
    rlim_t sizeLimit;  // or 0
    bool anotherUsersFile;  // root's file saved by another user, instead of a file with a second link
    std::string reason;     // after "The file <path>", or whole when it begins with "The"
    bool copyNamesTaken = false;  // every name the copy may take is taken
  } cases[] = {
      {"no room for the new content", 4096, 64 * 1024, "tmpfs", 512 * 1024, 96 * 1024, 0, false,
       "There is no space left on the disk."},
      // ext4 keeps what a reservation that failed took, and marks the file modified.
      {"no room for the new content on ext4", 4096, 64 * 1024, "ext4", 1 << 20, 96 * 1024, 0, false,
       "There is no space left on the disk."},
      {"no room for the copy of a large old file", 192 * 1024, 1000, "tmpfs", 512 * 1024, 96 * 1024, 0, false,
       " has other links" + noCopyRoom},
      {"a copy past the file size limit", 64 * 1024, 1000, nullptr, 0, 0, 16 * 1024, false,
       " has other links, so it is rewritten in place and a copy of its old content is kept meanwhile: that copy "
       "would be larger than the file size limit this program runs under. The old file is kept as it was."},
      {"another user's file and no room for the copy", 192 * 1024, 1000, "tmpfs", 512 * 1024, 96 * 1024, 0, true,
       " belongs to another user" + noCopyRoom},
      {"no room for the copy of a file of megabytes", 3 << 20, 1000, "tmpfs", 4 << 20, 1 << 20, 0, false,
       " has other links, so it is rewritten in place and a copy of its old content is kept meanwhile: that copy does "
       "not fit: it needs 3 MB of room on the disk, which has 0.996 MB free. The old file is kept as it was."},
      {"every name of the copy taken", 4096, 1000, nullptr, 0, 0, 0, false,
       " has other links, so it is rewritten in place and a copy of its old content is kept meanwhile: that copy "
       "cannot be made: the names it may take, scan.old.stl and scan.old-2.stl to scan.old-1000.stl, are all taken. "
       "The old file is kept as it was.",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.anotherUsersFile && geteuid() != 0) {
      std::printf("[ NOTE     ] \"%s\" needs root to make a file of another user\n", c.name);
      continue;
    }
    const std::string base = top + std::to_string(&c - cases);
    std::unique_ptr<SmallDisk> tmpfs;
    std::unique_ptr<SmallLoopDisk> loopDisk;
    if (c.diskType && std::string(c.diskType) == "tmpfs") {
      tmpfs = std::make_unique<SmallDisk>(base, c.disk);
      if (!tmpfs->Mounted()) GTEST_SKIP() << "no full disk: " << tmpfs->Problem();
    } else if (c.diskType) {
      loopDisk = std::make_unique<SmallLoopDisk>(base, c.disk, c.diskType);
      if (!loopDisk->Mounted()) GTEST_SKIP() << "no " << c.diskType << " disk: " << loopDisk->Problem();
    }
    const bool onDisk = c.diskType != nullptr;
    auto freeBytes = [&] { return tmpfs ? tmpfs->FreeBytes() : loopDisk ? loopDisk->FreeBytes() : 0; };
    const std::string folder = base + "/user/";
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "scan.stl", other = folder + "link.stl";
    std::string old(c.oldSize, 'o');
    for (size_t i = 0; i < old.size(); i += 97) old[i] = static_cast<char>('a' + i % 26);
    ASSERT_TRUE(WriteWholeFile(path, old));
    if (c.anotherUsersFile)
      ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    else
      fs::create_hard_link(path, other);
    for (int n = 1; c.copyNamesTaken && n <= 1000; ++n) ASSERT_TRUE(WriteWholeFile(SafetyCopyName(path, n), "taken"));
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    const std::vector<std::string> entries = FolderEntries(folder);
    if (onDisk) FillDisk(base, c.leftFree);
    const unsigned long long freeBefore = freeBytes();
    const std::string fresh(c.newSize, 'n');
    auto save = [&] {
      return WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, fresh.data(), fresh.size()); });
    };
    bool written = true;
    if (c.sizeLimit) {
      FileSizeLimit limit(c.sizeLimit);
      written = save();
    } else if (c.anotherUsersFile) {
      AsAnotherUser user;
      if (!user.Switched()) GTEST_SKIP() << "this process may not act as another user";
      written = save();
    } else {
      written = save();
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(WriteFailureReason(), c.reason[0] == 'T' ? c.reason : "The file " + path + c.reason);
    EXPECT_TRUE(ReadWholeFile(path) == old) << "the old file was changed";
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_TRUE(after.st_mtim.tv_sec == before.st_mtim.tv_sec && after.st_mtim.tv_nsec == before.st_mtim.tv_nsec)
        << "the old file was written to";
    EXPECT_EQ(FolderEntries(folder), entries) << "something was left beside it";
    if (onDisk) {
      EXPECT_EQ(freeBytes(), freeBefore) << "room the save took is still taken";
    }
  }
}

// On a disk where room cannot be asked for ahead (ext2 has no fallocate), the rewrite of a
// file with holes fails on the way: the old content goes back, into the room the new file
// aside held, and nothing is left.
TEST(FileReplacement, OnADiskThatCannotReserveRoomAFailedRewritePutsTheOldContentBack) {
  const std::string folder = Folder("ext2-linked");
  SmallLoopDisk disk(folder + "disk", 1 << 20, "ext2");
  if (!disk.Mounted()) GTEST_SKIP() << "no ext2 disk: " << disk.Problem();
  fs::create_directories(folder + "disk/user");
  const std::string path = folder + "disk/user/a.bin", other = folder + "disk/user/b.bin";
  const std::string old = WriteSparseFile(path);
  fs::create_hard_link(path, other);
  // Room for the new file aside and the copy of the old one (its holes kept), not for the holes
  // filled too.
  disk.Fill(80 * 1024);
  const unsigned long long freeBefore = disk.FreeBytes();
  const std::string fresh(40 * 1024, 'N');
  EXPECT_FALSE(WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, fresh.data(), fresh.size()); }));
  EXPECT_EQ(WriteFailureReason(), "There is no space left on the disk.");
  EXPECT_TRUE(ReadWholeFile(path) == old) << "the old content is not back";
  EXPECT_TRUE(fs::equivalent(path, other));
  EXPECT_EQ(FolderEntries(folder + "disk/user"), (std::vector<std::string>{"a.bin", "b.bin"}));
  EXPECT_GE(disk.FreeBytes() + 60 * 1024, freeBefore);
}

// A file the user may write but not read. Another user's is rewritten in place, and what cannot
// be read cannot be kept aside to be put back: it is refused and stays as it was. The user's own
// is given read permission for the rewrite and gets its mode back. Saved as a user other than
// root (root reads every file), in a process of its own.
struct SavedAsUser {
  bool ran = false;
  bool written = false;
  std::string reason;
};
SavedAsUser SaveAsUser(uid_t uid, gid_t gid, const std::string& path, const std::string& content) {
  SavedAsUser saved;
  int channel[2];
  if (pipe(channel) != 0) return saved;
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const gid_t groups[] = {gid};
    if (setgroups(1, groups) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(3);
    const bool written =
        WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, content.data(), content.size()); });
    const std::string report = (written ? "1" : "0") + WriteFailureReason();
    _exit(WriteAll(channel[1], report.data(), report.size()) == 0 ? 0 : 4);
  }
  close(channel[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      report.empty())
    return saved;
  saved.ran = true;
  saved.written = report[0] == '1';
  saved.reason = report.substr(1);
  return saved;
}

TEST(FileReplacement, AFileTheUserMayWriteButNotReadIsReplacedWhenItIsTheirsAndElseKept) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners are made by root";
  SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  ASSERT_EQ(chmod(shared.path.c_str(), 0755), 0);
  constexpr uid_t kUser = 1000, kOther = 2000;
  constexpr gid_t kGroup = 1000, kOtherGroup = 3000;
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool secondLink;
    bool replaced;
    const char* reason;  // after "The file <path>", when not replaced
    const char* attribute = nullptr;  // set by root; the user may read it but not set it
  } cases[] = {
      {"another user's file writable through the user's group", kOther, kGroup, 0620, false, false,
       " belongs to another user and may be written but not read: it would be rewritten in place, and its old "
       "content cannot be copied aside meanwhile to be put back should that fail. The old file is kept as it was."},
      {"the user's own write-only file with a second link", kUser, kGroup, 0200, true, true, ""},
      {"the user's own write-only file of another group", kUser, kOtherGroup, 0220, false, true, ""},
      {"the user's own write-only file", kUser, kGroup, 0200, false, true, ""},
      {"the user's own file of another group", kUser, kOtherGroup, 0640, false, true, ""},
      {"another user's file every user may write", kOther, kOther, 0666, false, true, ""},
      // Its new file cannot be given the attribute, so it is written into the old one, which
      // the new file, given the old mode too early, could not be read for.
      {"the user's own write-only file with an attribute the user may not set", kUser, kGroup, 0200, false, true, "",
       "security.orvane"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = shared.path + std::to_string(&c - cases) + "/";
    fs::create_directories(folder);
    ASSERT_EQ(chown(folder.c_str(), kUser, kGroup), 0);
    const std::string path = folder + "model.ply", link = folder + "model-link.ply";
    ASSERT_TRUE(WriteWholeFile(path, "the old model\n"));
    ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.secondLink) fs::create_hard_link(path, link);
    if (c.attribute) {
      ASSERT_EQ(setxattr(path.c_str(), c.attribute, "kept", 4, 0), 0) << std::strerror(errno);
    }
    const std::vector<std::string> entries = FolderEntries(folder);
    const SavedAsUser saved = SaveAsUser(kUser, kGroup, path, "the new model\n");
    ASSERT_TRUE(saved.ran) << "the save as another user did not run";
    EXPECT_EQ(saved.written, c.replaced) << saved.reason;
    if (!c.replaced) {
      EXPECT_EQ(saved.reason, "The file " + path + c.reason);
    }
    EXPECT_EQ(ReadWholeFile(path), c.replaced ? "the new model\n" : "the old model\n");
    if (c.secondLink) {
      EXPECT_TRUE(fs::equivalent(path, link));
    }
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, c.uid);
    EXPECT_EQ(now.st_gid, c.gid);
    EXPECT_EQ(now.st_mode & 07777, c.mode);
    if (c.attribute) {
      EXPECT_EQ(Attribute(path, c.attribute), "kept");
    }
    EXPECT_EQ(FolderEntries(folder), entries) << "something was left beside it";
  }
}

// Names for the old content beside a file rewritten in place: the extension stays (the program
// opens the copy as it opens the file), a taken name moves on to the next, and a long name gives
// way within the longest name a folder holds, by whole characters.
TEST(FileReplacement, TheSafetyCopyIsNamedAfterTheFileAndKeepsItsExtension) {
  struct Case {
    std::string target;
    int n;
    std::string name;
  } cases[] = {
      {"/data/scan.stl", 1, "/data/scan.old.stl"},
      {"/data/scan.stl", 2, "/data/scan.old-2.stl"},
      {"/data/archive.tar.gz", 1, "/data/archive.tar.old.gz"},
      {"/data/model", 1, "/data/model.old"},
      {"/data/.hidden", 3, "/data/.hidden.old-3"},
      {"model.ply", 1, "model.old.ply"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafetyCopyName(c.target, c.n), c.name);
  // 126 two-byte characters and ".ply": 256 bytes would pass the limit with ".old".
  std::string stem;
  for (int i = 0; i < 126; ++i) stem += "\xc3\xa9";
  const std::string name = fs::path(SafetyCopyName("/data/" + stem + ".ply", 12)).filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name, stem.substr(0, 244) + ".old-12.ply");
}

// The naming calls as a file system has them, put back at the end of a test.
struct NamingCallHookKept {
  ~NamingCallHookKept() { gNamingCallHook = nullptr; }
};

// The file systems a name is given on: each fails the calls it lacks, and counts those made.
struct FileSystemCase {
  const char* what;
  int renameError;  // what the rename that refuses to replace fails with; 0: it is there
  int linkError;    // what a second link fails with; 0: it is there
  int markError;    // what the extended attribute that marks a copy fails with; 0: it is there
};
const FileSystemCase kFileSystems[] = {
    {"a local disk", 0, 0, 0},
    {"no rename that refuses to replace", EINVAL, 0, 0},
    {"neither that rename nor hard links (sshfs)", EINVAL, ENOSYS, ENOTSUP},
    {"neither that rename nor hard links (FAT)", EINVAL, EPERM, ENOTSUP},
};
void ActAs(const FileSystemCase& fs, int* links = nullptr) {
  gNamingCallHook = [fs, links](NamingCall call, const std::string&) {
    if (call == NamingCall::NoReplaceRename) return fs.renameError;
    if (call == NamingCall::Mark) return fs.markError;
    if (links) ++*links;
    return fs.linkError;
  };
}

// A user a save or a read runs as, in a process of its own.
struct User {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
bool BecomeUser(const User& user) {
  return setgroups(user.groups.size(), user.groups.data()) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

// A save of content over path in a process of its own (as user, where given; on the file system fs,
// where given), held at step, the first time the save meets it, until it is let go on or killed.
class HeldSave {
 public:
  HeldSave(RewriteStep step, const std::string& path, const std::string& content, const FileSystemCase* fs = nullptr,
           const User* user = nullptr) {
    int reached[2], go[2];
    if (pipe(reached) != 0) return;
    if (pipe(go) != 0) {
      close(reached[0]);
      close(reached[1]);
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(reached[0]);
      close(go[1]);
      if (user && !BecomeUser(*user)) _exit(3);
      if (fs) ActAs(*fs);
      bool met = false;
      gRewriteStepHook = [&](RewriteStep at) {
        if (at != step || met) return 0;
        met = true;
        if (write(reached[1], "!", 1) != 1) _exit(5);
        close(reached[1]);
        char go_on;
        while (read(go[0], &go_on, 1) < 0 && errno == EINTR) {
        }
        return 0;
      };
      const bool saved =
          WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, content.data(), content.size()); });
      _exit(saved ? 0 : 1);
    }
    close(reached[1]);
    close(go[0]);
    go_ = go[1];
    if (child_ > 0) {
      char mark = 0;
      ssize_t n;
      while ((n = read(reached[0], &mark, 1)) < 0 && errno == EINTR) {
      }
      held_ = n == 1;
    }
    close(reached[0]);
  }
  ~HeldSave() {
    if (child_ > 0) Kill();
    if (go_ >= 0) close(go_);
  }
  HeldSave(const HeldSave&) = delete;
  HeldSave& operator=(const HeldSave&) = delete;

  // True when the save reached the step and waits there.
  bool Held() const { return held_; }
  // Lets the save go on to its end: true when it saved.
  bool GoOn() {
    close(go_);
    go_ = -1;
    int status = 0;
    const bool ended = child_ > 0 && waitpid(child_, &status, 0) == child_;
    child_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // Kills the save where it is held: true when the kill ended it.
  bool Kill() {
    if (child_ <= 0) return false;
    kill(child_, SIGKILL);
    int status = 0;
    const bool ended = waitpid(child_, &status, 0) == child_;
    child_ = -1;
    return ended && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

 private:
  pid_t child_ = -1;
  int go_ = -1;
  bool held_ = false;
};

// Saves content over path, killed at step (see HeldSave): true when the save reached the step and
// the kill ended it there.
bool SaveKilledAt(RewriteStep step, const std::string& path, const std::string& content,
                  const FileSystemCase* fs = nullptr, const User* user = nullptr) {
  HeldSave save(step, path, content, fs, user);
  return save.Held() && save.Kill();
}

// What the user sees in a folder: its entries but the hidden ones (the private folder a killed save
// leaves, a copy's record).
std::vector<std::string> SeenIn(const std::string& folder) {
  std::vector<std::string> seen;
  for (const std::string& entry : FolderEntries(folder))
    if (entry[0] != '.') seen.push_back(entry);
  return seen;
}

// What the open and a save say of one copy left by a save that did not finish.
std::string Told(const std::string& copy) {
  return "A save of this file that did not finish kept its content from before that save in " + copy + ".";
}
// The warning of a save of path done beside such copies, told as copies.
std::string SavedBeside(const std::string& path, const std::string& copies) {
  return "The file " + path + " is saved. " + copies + " Delete it once it is not needed.";
}

// Saves content over path on the file system given, as a user would: true when it is done. The
// messages it shows are the only ones recorded.
bool SaveOn(const FileSystemCase& system, const std::string& path, const std::string& content) {
  Ui().Clear();
  ActAs(system);
  const bool saved =
      WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, content.data(), content.size()); });
  gNamingCallHook = nullptr;
  return saved;
}

// A model of 4 MiB with a second link, rewritten in place by a shorter one: a kill in the middle
// used to leave both names holding the new head and the old tail, the old content only in a hidden
// folder. Whatever step of the rewrite the kill meets, on every file system, the old content is whole
// beside the file or the file is untouched; never is a copy seen that is not whole (one made afresh
// under its name used to show empty first). The copy is the program's: the next open names it
// (LeftCopiesText), and so does the next save, which leaves it as it is, as it does the user's own
// file of the copy's first name.
TEST(FileReplacement, ARewriteInPlaceKilledAtAnyStepLeavesTheOldContentWholeBesideTheFileAndTellsOfIt) {
  NamingCallHookKept namingKept;
  const std::string top = Folder("killed-rewrites");
  std::string old(4 << 20, 'o');
  for (size_t i = 0; i < old.size(); i += 61) old[i] = static_cast<char>('a' + i % 26);
  const std::string fresh(3 << 20, 'n'), second(1 << 20, 's');
  enum Holds { kOld, kTorn, kNew };
  struct Case {
    const char* name;
    RewriteStep step;
    Holds holds;
    bool copied;  // the copy has its name
  } cases[] = {
      {"the copy whole aside, not yet named", RewriteStep::Naming, kOld, false},
      {"the copy just named", RewriteStep::CopyKept, kOld, true},
      {"the first block written", RewriteStep::Overwriting, kTorn, true},
      {"written and cut, not synced", RewriteStep::Written, kNew, true},
      {"synced, the copy not yet removed", RewriteStep::Synced, kNew, true},
  };
  for (const FileSystemCase& system : kFileSystems) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(system.what) + ", " + c.name);
      const std::string folder = top + std::to_string(&system - kFileSystems) + "-" + std::to_string(&c - cases) + "/";
      const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
      const std::string users = folder + "scan.old.ply", copy = folder + "scan.old-2.ply";
      ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
      ASSERT_TRUE(WriteWholeFile(users, "the user's own\n"));  // the copy's first name
      EXPECT_TRUE(SaveKilledAt(c.step, path, fresh, &system)) << "the save was not killed at the step";

      const std::string now = ReadWholeFile(path);
      if (c.holds == kOld) {
        EXPECT_TRUE(now == old);
      } else if (c.holds == kNew) {
        EXPECT_TRUE(now == fresh);
      } else {
        EXPECT_TRUE(now.size() == old.size() && now.compare(0, 65536, fresh, 0, 65536) == 0 && now != old);
      }
      EXPECT_TRUE(fs::equivalent(path, link));
      std::vector<std::string> seen = {"scan-link.ply", "scan.old.ply", "scan.ply"};
      if (c.copied) seen.insert(seen.begin() + 1, "scan.old-2.ply");
      EXPECT_EQ(SeenIn(folder), seen);
      if (c.copied) {
        EXPECT_TRUE(ReadWholeFile(copy) == old) << "the old content is not whole beside the file";
        EXPECT_EQ(LeftCopiesText(path), Told(copy));
      } else {
        EXPECT_EQ(LeftCopiesText(path), "");
      }

      // The next save, as a user would make it: done, and it tells of the copy, which stays.
      EXPECT_TRUE(SaveOn(system, path, second)) << WriteFailureReason();
      EXPECT_TRUE(ReadWholeFile(link) == second);
      EXPECT_EQ(SeenIn(folder), seen) << "the save's own copy was left, or the earlier one taken";
      EXPECT_EQ(ReadWholeFile(users), "the user's own\n");
      if (c.copied) {
        EXPECT_TRUE(ReadWholeFile(copy) == old);
        EXPECT_EQ(Ui().messages.size(), 1u);
        if (Ui().messages.size() != 1) continue;
        EXPECT_EQ(Ui().messages[0].caption, "Warning");
        EXPECT_EQ(Ui().messages[0].text, SavedBeside(path, Told(copy)));
      } else {
        EXPECT_TRUE(Ui().messages.empty());
      }
    }
  }
}

// The test hook off again at the end of a test.
struct RewriteStepHookKept {
  ~RewriteStepHookKept() { gRewriteStepHook = nullptr; }
};

// The rewrite meets each of these failures once, in this order of steps; those left in the list
// were not met.
using StepFailures = std::vector<std::pair<RewriteStep, int>>;
void FailStepsInTurn(StepFailures* failures) {
  gRewriteStepHook = [failures](RewriteStep step) {
    if (failures->empty() || failures->front().first != step) return 0;
    const int error = failures->front().second;
    failures->erase(failures->begin());
    return error;
  };
}

// What a test plants under a name the program may use beside a file, and whether it is as planted.
struct Planted {
  const char* what;
  std::function<void(const std::string& name)> plant;
  std::function<bool(const std::string& name)> untouched;
};

// A FIFO at name, held open here to read and write with 512 bytes in it: a read or a write of it by
// the program never waits (where it would have hung the program, the test goes on) and shows as the
// bytes in it changed. Closed at the end of the scope.
struct HeldFifo {
  int fd = -1;
  ~HeldFifo() {
    if (fd >= 0) close(fd);
  }
  void Plant(const std::string& name) {
    if (mkfifo(name.c_str(), 0644) != 0) return;
    fd = open(name.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    const std::string bytes(512, 'f');
    if (fd >= 0 && write(fd, bytes.data(), bytes.size()) != 512) {
      close(fd);
      fd = -1;
    }
  }
  bool Untouched(const std::string& name) const {
    struct stat entry {};
    int held = 0;
    return fd >= 0 && lstat(name.c_str(), &entry) == 0 && S_ISFIFO(entry.st_mode) && ioctl(fd, FIONREAD, &held) == 0 &&
           held == 512;
  }
};

// Where a file system keeps no attributes, a hidden record beside the copy of the old content marks
// it as the program's (".scan.old.ply.kept"). The record used to be written through whatever had its
// name and removed after: a link planted there (another member of a shared folder may plant one) had
// the file it names overwritten and was removed, a user's own file of that name was overwritten and
// removed, and a FIFO there hung the save. Read, a FIFO there hung every open of the file and every
// save of it. The record is made only afresh, read only where it is a regular file, removed only
// where it is the one this save made; a save killed meanwhile leaves its copy told all the same.
TEST(FileReplacement, TheRecordOfACopyIsMadeReadAndRemovedOnlyWhereItIsTheProgramsOwn) {
  RewriteStepHookKept stepsKept;
  NamingCallHookKept namingKept;
  const FileSystemCase& noAttributes = kFileSystems[2];
  const std::string top = Folder("planted-records");
  const std::string old = "the old model\n" + std::string(200 * 1024, 'o'), second(100 * 1024, 's');
  HeldFifo fifo;
  const Planted planted[] = {
      {"a link to another's file",
       [](const std::string& name) {
         WriteWholeFile(name + "-another", "another's file\n");
         fs::create_symlink(name + "-another", name);
       },
       [](const std::string& name) {
         return fs::is_symlink(name) && ReadWholeFile(name + "-another") == "another's file\n";
       }},
      {"a link to no file", [](const std::string& name) { fs::create_symlink(name + "-none", name); },
       [](const std::string& name) { return fs::is_symlink(name) && !fs::exists(name + "-none"); }},
      {"the user's own file", [](const std::string& name) { WriteWholeFile(name, "the user's own\n"); },
       [](const std::string& name) { return ReadWholeFile(name) == "the user's own\n"; }},
      {"a FIFO", [&](const std::string& name) { fifo.Plant(name); },
       [&](const std::string& name) { return fifo.Untouched(name); }},
      {"a folder", [](const std::string& name) { fs::create_directory(name); },
       [](const std::string& name) { return fs::is_directory(name) && fs::is_empty(name); }},
      // Put there while the save runs, over the record the save made.
      {"the user's own file, put over the record meanwhile", nullptr,
       [](const std::string& name) { return ReadWholeFile(name) == "the user's own\n"; }},
  };
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.what);
    const std::string folder = top + std::to_string(&p - planted) + "/";
    const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
    const std::string record = folder + ".scan.old.ply.kept", copy = folder + "scan.old-2.ply";
    ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
    if (p.plant) {
      p.plant(record);
    } else {
      gRewriteStepHook = [&](RewriteStep step) {
        if (step == RewriteStep::Synced) {
          WriteWholeFile(folder + "users", "the user's own\n");
          fs::rename(folder + "users", record);
        }
        return 0;
      };
    }
    // A save, and a save killed with its copy kept.
    EXPECT_TRUE(SaveOn(noAttributes, path, second)) << WriteFailureReason();
    gRewriteStepHook = nullptr;
    EXPECT_TRUE(ReadWholeFile(link) == second);
    EXPECT_TRUE(p.untouched(record)) << "what had the record's name was written to or removed";
    EXPECT_EQ(SeenIn(folder), (std::vector<std::string>{"scan-link.ply", "scan.ply"}));
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, old, &noAttributes));
    EXPECT_TRUE(p.untouched(record));
    EXPECT_EQ(LeftCopiesText(path), Told(copy));

    // Beside the user's own file of the copy's first name, read by the open and by the next save.
    ASSERT_TRUE(WriteWholeFile(folder + "scan.old.ply", "the user's own copy name\n"));
    EXPECT_EQ(LeftCopiesText(path), Told(copy));
    EXPECT_TRUE(SaveOn(noAttributes, path, second)) << WriteFailureReason();
    EXPECT_TRUE(ReadWholeFile(link) == second);
    EXPECT_TRUE(p.untouched(record));
    EXPECT_EQ(ReadWholeFile(folder + "scan.old.ply"), "the user's own copy name\n");
    EXPECT_TRUE(ReadWholeFile(copy) == second);
    EXPECT_EQ(Ui().messages.size(), 1u);
    if (Ui().messages.size() != 1) continue;
    EXPECT_EQ(Ui().messages[0].text, SavedBeside(path, Told(copy)));
  }
}

// A record is made by the save that made its copy, as the copy's owner or as root. One that another
// user put beside a file of the copy's name (a member of a shared folder may write one that fits it)
// used to make that file told as the program's copy, to be deleted.
TEST(FileReplacement, ARecordOfAnotherUserThanTheCopysOwnerMarksNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners are made by root";
  NamingCallHookKept namingKept;
  const FileSystemCase& noAttributes = kFileSystems[2];
  const std::string top = Folder("records-of-owners");
  const std::string old = "the old model\n" + std::string(200 * 1024, 'o');
  const uid_t user = 12345, another = 23456;
  struct Case {
    const char* what;
    uid_t recordOwner, copyOwner;
    bool told;
  } cases[] = {
      {"root saved root's file", 0, 0, true},
      {"root saved the user's file", 0, user, true},
      {"the user saved it", user, user, true},
      {"another user's record beside the user's copy", another, user, false},
      {"a user's record beside root's copy", user, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = top + std::to_string(&c - cases) + "/";
    const std::string path = folder + "scan.ply", copy = folder + "scan.old.ply";
    ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, folder + "scan-link.ply", old));
    ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, std::string(300 * 1024, 'n'), &noAttributes));
    ASSERT_EQ(lchown(copy.c_str(), c.copyOwner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(lchown((folder + ".scan.old.ply.kept").c_str(), c.recordOwner, static_cast<gid_t>(-1)), 0);
    EXPECT_EQ(LeftCopiesText(path), c.told ? Told(copy) : "");
  }
}

// Two saves of one file at once (two users saving a shared file with a second link, or two copies of
// the program): the second used to rewrite it in place beside the first, leaving it mixed, and both
// said "Done"; meanwhile the first's copy of the old content was told as one a save that did not
// finish left. A save that meets another one rewriting the file is refused with the reason, by
// either road, and leaves the file to it; the running save's copy is not told.
TEST(FileReplacement, ASaveOfAFileThatAnotherSaveRewritesIsRefusedAndLeavesTheFileToIt) {
  const std::string top = Folder("two-saves");
  std::string old(4 << 20, 'o');
  for (size_t i = 0; i < old.size(); i += 61) old[i] = static_cast<char>('a' + i % 26);
  const std::string first(3 << 20, 'f'), second(2 << 20, 's');
  const RewriteStep steps[] = {RewriteStep::CopyKept, RewriteStep::Overwriting, RewriteStep::Written,
                               RewriteStep::Synced};
  for (const RewriteStep step : steps) {
    for (const bool byRename : {false, true}) {
      SCOPED_TRACE("the first held at step " + std::to_string(static_cast<int>(step)) +
                   (byRename ? ", the second replacing the file" : ", the second rewriting it in place"));
      const std::string folder =
          top + std::to_string(static_cast<int>(step)) + (byRename ? "-rename" : "-in-place") + "/";
      const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
      ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
      HeldSave running(step, path, first);
      ASSERT_TRUE(running.Held());
      EXPECT_EQ(LeftCopiesText(path), "") << "the running save's copy was told as left";
      EXPECT_EQ(LeftCopiesText(link), "");
      // With its other link gone, the file is saved over by a rename.
      if (byRename) {
        ASSERT_EQ(unlink(link.c_str()), 0);
      }
      const std::string saved = byRename ? path : link;
      Ui().Clear();
      EXPECT_FALSE(WriteReplacing(saved, [&](const char* aside) {
        return WriteFileBytes(aside, second.data(), second.size());
      }));
      EXPECT_EQ(WriteFailureReason(), "Another save of the file " + saved +
                                          " is running (in another copy of this program, or another user's). This "
                                          "save is not made, so that the two do not mix; save again once that one "
                                          "is done.");
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_TRUE(running.GoOn()) << "the running save did not finish";
      EXPECT_TRUE(ReadWholeFile(path) == first) << "the file is not whole the running save's";
      if (!byRename) {
        EXPECT_TRUE(fs::equivalent(path, link));
      }
      const std::vector<std::string> seen =
          byRename ? std::vector<std::string>{"scan.ply"} : std::vector<std::string>{"scan-link.ply", "scan.ply"};
      EXPECT_EQ(SeenIn(folder), seen);
      EXPECT_EQ(LeftCopiesText(path), "");
    }
  }
}

// A program the user starts while a save rewrites a file in place (an external viewer, the import
// helper) gets none of the save's descriptors: it would hold the file locked on after the save, and
// every later save of the file would be refused for as long as it runs.
TEST(FileReplacement, AProgramStartedDuringASaveDoesNotHoldItsFileLocked) {
  RewriteStepHookKept kept;
  const std::string folder = Folder("started-meanwhile");
  const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
  ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, "the old model\n"));
  pid_t started = -1;
  gRewriteStepHook = [&](RewriteStep step) {
    if (step != RewriteStep::Synced || started >= 0) return 0;
    // Started: the pipe closes on the program's start, as the save's descriptors do.
    int exec[2];
    if (pipe2(exec, O_CLOEXEC) != 0) return 0;
    started = fork();
    if (started == 0) {
      execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(exec[1]);
    char none;
    while (read(exec[0], &none, 1) < 0 && errno == EINTR) {
    }
    close(exec[0]);
    return 0;
  };
  EXPECT_TRUE(WriteReplacing(path, WriteNewBytes)) << WriteFailureReason();
  gRewriteStepHook = nullptr;
  ASSERT_GT(started, 0);
  EXPECT_TRUE(WriteReplacing(link, WriteNewBytes)) << WriteFailureReason();
  kill(started, SIGKILL);
  waitpid(started, nullptr, 0);
}

// The names of the program's own attributes on path (a file system without attributes: none).
std::vector<std::string> ProgramsAttributes(const std::string& path) {
  std::vector<std::string> names;
  char list[4096];
  const ssize_t size = listxattr(path.c_str(), list, sizeof list);
  for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(list + at)) + 1)
    if (std::strncmp(list + at, "user.orvane.", 12) == 0) names.emplace_back(list + at);
  return names;
}

// Runs a shell command line: true when it succeeded.
bool Ran(const std::string& command) { return std::system(command.c_str()) == 0; }

// The copy of the old content a killed save leaves is told of from the file's every name, and of no
// other file. It used to be looked for only beside the name opened, so the file's other name (the
// reason the file was rewritten in place) told nothing; the look stopped at the first free copy name,
// so a copy after one the user deleted was not told; and the copy was tied to the file's base name
// only, so the copy moved or copied beside another file of that name, or a backup made after the
// user put the copy back in the file's place, was told as that file's copy to delete.
TEST(FileReplacement, ALeftCopyIsToldFromEveryNameOfItsFileAndOfNoOtherFile) {
  NamingCallHookKept namingKept;
  const std::string top = Folder("copies-told");
  const std::string old = "the old model\n" + std::string(300 * 1024, 'o'), fresh(200 * 1024, 'n');
  const std::string second(100 * 1024, 's'), another = "another scan\n";
  // Without attributes the copy is told from beside the name saved only.
  const FileSystemCase* systems[] = {&kFileSystems[0], &kFileSystems[2]};
  for (const FileSystemCase* system : systems) {
    const bool attributes = system->markError == 0;
    SCOPED_TRACE(system->what);
    const std::string base = top + (attributes ? "attributes/" : "records/");
    fs::remove_all(base);
    const std::string f = base + "f/", o = base + "o/", g = base + "g/";
    const std::string path = f + "t.ply", other = o + "model.ply", copy = f + "t.old.ply";
    // A file with its other name in another folder, and another file of its name elsewhere.
    const auto fresh_start = [&] {
      fs::remove_all(base);
      fs::create_directories(f);
      fs::create_directories(o);
      fs::create_directories(g);
      WriteWholeFile(path, old);
      fs::create_hard_link(path, other);
      WriteWholeFile(g + "t.ply", another);
    };
    const auto save = [&](const std::string& name) { return SaveOn(*system, name, second); };
    const auto warned = [&](const std::string& name, const std::string& copies) {
      return Ui().messages.size() == 1 && Ui().messages[0].text == SavedBeside(name, copies);
    };

    {
      SCOPED_TRACE("from the other name");
      fresh_start();
      ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, fresh, system));
      EXPECT_EQ(LeftCopiesText(path), Told(copy));
      EXPECT_EQ(LeftCopiesText(other), attributes ? Told(copy) : "");
      EXPECT_TRUE(save(other)) << WriteFailureReason();
      EXPECT_TRUE(attributes ? warned(other, Told(copy)) : Ui().messages.empty());
      EXPECT_TRUE(ReadWholeFile(path) == second && ReadWholeFile(copy) == old);
      EXPECT_EQ(SeenIn(o), std::vector<std::string>{"model.ply"});
      EXPECT_EQ(LeftCopiesText(other), attributes ? Told(copy) : "") << "a later save made it untold";
      // The file replaced by a new one (its other name gone) carries nothing of the program's.
      ASSERT_EQ(unlink(other.c_str()), 0);
      EXPECT_TRUE(save(path)) << WriteFailureReason();
      EXPECT_TRUE(warned(path, Told(copy)));
      EXPECT_EQ(ProgramsAttributes(path), std::vector<std::string>{});
    }
    {
      SCOPED_TRACE("after a gap in the copies' names");
      fresh_start();
      ASSERT_TRUE(SaveKilledAt(RewriteStep::CopyKept, path, fresh, system));
      ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, fresh, system));
      ASSERT_EQ(unlink(copy.c_str()), 0);  // as the warning asked
      EXPECT_EQ(LeftCopiesText(path), Told(f + "t.old-2.ply"));
      EXPECT_TRUE(save(path)) << WriteFailureReason();
      EXPECT_TRUE(warned(path, Told(f + "t.old-2.ply")));
    }
    {
      SCOPED_TRACE("moved beside another file of its name");
      fresh_start();
      ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, fresh, system));
      ASSERT_TRUE(Ran("mv '" + copy + "' '" + g + "t.old.ply'"));
      EXPECT_EQ(LeftCopiesText(g + "t.ply"), "");
      EXPECT_TRUE(save(g + "t.ply")) << WriteFailureReason();
      EXPECT_TRUE(Ui().messages.empty());
    }
    {
      SCOPED_TRACE("copied beside another file of its name");
      fresh_start();
      ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, fresh, system));
      ASSERT_TRUE(Ran("cp -a '" + copy + "' '" + g + "t.old.ply'"));
      EXPECT_EQ(LeftCopiesText(g + "t.ply"), "");
      EXPECT_EQ(LeftCopiesText(path), Told(copy));
    }
    {
      SCOPED_TRACE("put back in the file's place, then a backup made of it");
      fresh_start();
      ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, fresh, system));
      ASSERT_TRUE(Ran("mv '" + copy + "' '" + path + "' && cp -a '" + path + "' '" + copy + "'"));
      EXPECT_EQ(LeftCopiesText(path), "");
      EXPECT_TRUE(save(path)) << WriteFailureReason();
      EXPECT_TRUE(Ui().messages.empty());
      EXPECT_TRUE(ReadWholeFile(copy) == old);
    }
  }
}

// Failures after the old file was first written to: an error on its sync or close (which used to
// say "not saved" while both names held the new content and no copy was left), a failure halfway,
// and a put-back that fails too. The old content goes back and its copy goes; or the reason says
// what the file now holds and where its old content is kept, never over a file of the user's.
TEST(FileReplacement, ARewriteInPlaceThatFailsAfterWritingPutsTheOldContentBackOrSaysWhereItIs) {
  RewriteStepHookKept kept;
  const std::string top = Folder("failed-rewrites");
  const std::string old = "the old model\n" + std::string(200 * 1024, 'o');
  enum Holds { kOld, kTorn, kNew };
  struct Case {
    const char* name;
    StepFailures failures;  // each fails once, in this order of steps
    Holds holds;
    const char* aftermath;  // after "Input/output error. The file <path>", or nullptr: the old content is back
    bool usersOwnOldFile;   // the user has a file of the copy's first name
    bool putBackWritesFail = false;  // every write of the put-back fails (the file size limit)
  } cases[] = {
      {"an error on closing", {{RewriteStep::Closing, EIO}}, kOld, nullptr, false},
      {"an error on syncing", {{RewriteStep::Synced, EIO}}, kOld, nullptr, false},
      {"an error halfway", {{RewriteStep::Overwriting, EIO}}, kOld, nullptr, false},
      {"an error on closing, and the put-back fails",
       {{RewriteStep::Closing, EIO}, {RewriteStep::PuttingBack, EIO}},
       kNew, " now holds the new content, but the disk may not have kept it whole; its old content is kept in ",
       false},
      // Written whole and cut to its length, then a failed sync: not part of the new content.
      {"an error on syncing, and the put-back fails",
       {{RewriteStep::Synced, EIO}, {RewriteStep::PuttingBack, EIO}},
       kNew, " now holds the new content, but the disk may not have kept it whole; its old content is kept in ",
       false},
      {"an error halfway, and the put-back fails",
       {{RewriteStep::Overwriting, EIO}, {RewriteStep::PuttingBack, EIO}},
       kTorn, " now holds only part of the new content; its old content is kept in ", true},
      {"an error on closing, and the put-back's close fails",
       {{RewriteStep::Closing, EIO}, {RewriteStep::Closing, EIO}},
       kOld, " may not be whole: writing its old content back failed too; that content is kept in ", false},
      // The put-back read its first block and wrote none of it: the file is as the rewrite left it.
      {"an error on closing, and every write of the put-back fails",
       {{RewriteStep::Closing, EIO}},
       kNew, " now holds the new content, but the disk may not have kept it whole; its old content is kept in ",
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = top + std::to_string(&c - cases) + "/";
    const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
    ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
    if (c.usersOwnOldFile) {
      ASSERT_TRUE(WriteWholeFile(folder + "scan.old.ply", "the user's own\n"));
    }
    const std::vector<std::string> entries = FolderEntries(folder);
    StepFailures failures = c.failures;
    FailStepsInTurn(&failures);
    std::unique_ptr<FileSizeLimit> noWrites;  // a limit of 0: no write reaches a file
    if (c.putBackWritesFail) {
      const std::function<int(RewriteStep)> steps = gRewriteStepHook;
      gRewriteStepHook = [&, steps](RewriteStep step) {
        if (step == RewriteStep::PuttingBack) noWrites = std::make_unique<FileSizeLimit>(0);
        return steps(step);
      };
    }
    EXPECT_FALSE(WriteReplacing(path, WriteNewBytes));
    if (c.putBackWritesFail) {
      EXPECT_NE(noWrites, nullptr) << "the put-back was not met";
    }
    noWrites.reset();
    gRewriteStepHook = nullptr;
    EXPECT_TRUE(failures.empty()) << "a failure was not met";
    const std::string copy = folder + (c.usersOwnOldFile ? "scan.old-2.ply" : "scan.old.ply");
    const std::string now = ReadWholeFile(path);
    if (c.holds == kOld) {
      EXPECT_TRUE(now == old) << "the old content is not back";
    } else if (c.holds == kNew) {
      EXPECT_TRUE(now == kNewBytes);
    } else {
      EXPECT_TRUE(now.compare(0, kNewBytes.size(), kNewBytes) == 0 && now.size() == old.size());
    }
    EXPECT_TRUE(fs::equivalent(path, link));
    if (!c.aftermath) {
      EXPECT_EQ(WriteFailureReason(), "Input/output error.");
      EXPECT_EQ(FolderEntries(folder), entries) << "something was left beside it";
    } else {
      EXPECT_EQ(WriteFailureReason(), "Input/output error. The file " + path + c.aftermath + copy + ".");
      EXPECT_TRUE(ReadWholeFile(copy) == old) << "the old content is not whole in its copy";
      std::vector<std::string> left = entries;
      left.push_back(fs::path(copy).filename().string());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(FolderEntries(folder), left);
    }
    if (c.usersOwnOldFile) {
      EXPECT_EQ(ReadWholeFile(folder + "scan.old.ply"), "the user's own\n");
    }
  }
}

// A file rewritten in place whose name is as long as a folder holds (255 bytes): the copy of its
// old content takes a name within that length, the extension kept where it leaves room. Such a
// file used to be refused: the copy could not be made under a name longer than the file's.
TEST(FileReplacement, AFileOfTheLongestNameIsRewrittenInPlaceAndItsCopyNamedWithinThatLength) {
  RewriteStepHookKept kept;
  const std::string top = Folder("longest-names");
  const std::string old = "the old model\n" + std::string(200 * 1024, 'o');
  struct Case {
    const char* what;
    std::string name;
    std::string copy;  // the name of the copy kept after a failure
  } cases[] = {
      {"with an extension", std::string(251, 's') + ".ply", std::string(247, 's') + ".old.ply"},
      {"without one", std::string(255, 's'), std::string(251, 's') + ".old"},
      {"with an extension that leaves no room", "s." + std::string(253, 'e'), "s." + std::string(249, 'e') + ".old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.name.size(), 255u);
    const std::string folder = top + std::to_string(&c - cases) + "/";
    const std::string path = folder + c.name, link = folder + "link";
    ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
    std::vector<std::string> entries = FolderEntries(folder);
    EXPECT_TRUE(WriteReplacing(path, WriteNewBytes)) << WriteFailureReason();
    EXPECT_TRUE(ReadWholeFile(link) == kNewBytes);
    EXPECT_EQ(FolderEntries(folder), entries) << "something was left beside it";

    // A rewrite that fails halfway, and its put-back too: the copy is named in the reason.
    ASSERT_TRUE(WriteWholeFile(path, old));
    StepFailures failures = {{RewriteStep::Overwriting, EIO}, {RewriteStep::PuttingBack, EIO}};
    FailStepsInTurn(&failures);
    EXPECT_FALSE(WriteReplacing(path, WriteNewBytes));
    gRewriteStepHook = nullptr;
    EXPECT_TRUE(failures.empty()) << WriteFailureReason();
    EXPECT_EQ(WriteFailureReason(), "Input/output error. The file " + path +
                                        " now holds only part of the new content; its old content is kept in " +
                                        folder + c.copy + ".");
    EXPECT_TRUE(ReadWholeFile(folder + c.copy) == old) << "the old content is not whole in its copy";
    entries.push_back(c.copy);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(FolderEntries(folder), entries);
  }
}

// A file rewritten in place (it has a second link) on a file system that has neither the rename that
// refuses to replace nor hard links used to be refused: the copy of its old content could not be
// given its name beside the file. It is made afresh there, never over a file, and holds the old
// content whole before the old file is written.
TEST(FileReplacement, ARewriteInPlaceKeepsItsCopyBesideTheFileOnEveryFileSystem) {
  RewriteStepHookKept stepsKept;
  NamingCallHookKept namingKept;
  const std::string top = Folder("copy-on-file-systems");
  const std::string old = "the old model\n" + std::string(200 * 1024, 'o');
  for (const FileSystemCase& c : kFileSystems) {
    SCOPED_TRACE(c.what);
    const std::string folder = top + std::to_string(&c - kFileSystems) + "/";
    const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
    ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
    ASSERT_TRUE(WriteWholeFile(folder + "scan.old.ply", "the user's own\n"));  // the copy's first name
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const std::vector<std::string> entries = FolderEntries(folder);
    int links = 0;
    ActAs(c, &links);
    bool copyWhole = false;
    mode_t copyMode = 0;
    std::string told;
    gRewriteStepHook = [&](RewriteStep step) {
      if (step == RewriteStep::CopyKept) {
        struct stat copy {};
        copyWhole = ReadWholeFile(folder + "scan.old-2.ply") == old && ReadWholeFile(path) == old;
        if (stat((folder + "scan.old-2.ply").c_str(), &copy) == 0) copyMode = copy.st_mode & 07777;
        // The program's own, with a mark or a record of it (the kill test finds it told once the
        // save is gone), but its save still runs: not told as left by one that did not finish.
        told = LeftCopiesText(path);
      }
      return 0;
    };
    EXPECT_TRUE(WriteReplacing(path, WriteNewBytes)) << WriteFailureReason();
    gRewriteStepHook = nullptr;
    gNamingCallHook = nullptr;
    EXPECT_TRUE(copyWhole) << "the old content was not whole beside the file before it was written";
    EXPECT_EQ(copyMode, 0640u) << "the copy may not be read as the file may";
    EXPECT_EQ(told, "");
    EXPECT_EQ(links > 0, c.renameError != 0) << "the file system's calls were not the ones asked for";
    EXPECT_TRUE(ReadWholeFile(path) == kNewBytes);
    EXPECT_TRUE(fs::equivalent(path, link));
    EXPECT_EQ(ReadWholeFile(folder + "scan.old.ply"), "the user's own\n");
    EXPECT_EQ(FolderEntries(folder), entries) << "something was left beside it";
  }
}

// A copy of the old content whose removal fails after the rewrite: it used to stay unsaid, the save
// told as done. It stays, whole and the program's, and the message says so: a warning beside a
// save that is done, the reason of one that is not (its old content back).
TEST(FileReplacement, ACopyOfTheOldContentThatCannotBeRemovedIsToldAndStays) {
  RewriteStepHookKept kept;
  const std::string top = Folder("copies-that-stay");
  const std::string old = "the old model\n" + std::string(200 * 1024, 'o');
  const std::string stays = ": it could not be removed (permission denied). Delete it once it is not needed.";
  struct Case {
    const char* name;
    StepFailures failures;
    bool saved;
  } cases[] = {
      {"after a save", {{RewriteStep::Removing, EPERM}}, true},
      {"after a failed rewrite whose old content is back",
       {{RewriteStep::Closing, EIO}, {RewriteStep::Removing, EPERM}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = top + std::to_string(&c - cases) + "/";
    const std::string path = folder + "scan.ply", link = folder + "scan-link.ply", copy = folder + "scan.old.ply";
    ASSERT_TRUE(AFileWithASecondLinkInAFreshFolder(path, link, old));
    Ui().Clear();
    StepFailures failures = c.failures;
    FailStepsInTurn(&failures);
    EXPECT_EQ(WriteReplacing(path, WriteNewBytes), c.saved);
    gRewriteStepHook = nullptr;
    EXPECT_TRUE(failures.empty()) << "a failure was not met";
    const std::string said = "The copy of its old content kept meanwhile stays in " + copy + stays;
    if (c.saved) {
      EXPECT_TRUE(ReadWholeFile(link) == kNewBytes);
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_EQ(Ui().messages[0].caption, "Warning");
      EXPECT_EQ(Ui().messages[0].text, "The file " + path + " is saved. " + said);
    } else {
      EXPECT_TRUE(ReadWholeFile(link) == old);
      EXPECT_EQ(WriteFailureReason(), "Input/output error. " + said);
      EXPECT_TRUE(Ui().messages.empty());
    }
    EXPECT_TRUE(ReadWholeFile(copy) == old);
    EXPECT_EQ(LeftCopiesText(path), Told(copy));
    EXPECT_EQ(SeenIn(folder), (std::vector<std::string>{"scan-link.ply", "scan.old.ply", "scan.ply"}));
  }
}

// True when user may open path to read, tried in a process of its own.
bool ReadableBy(const std::string& path, const User& user) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (!BecomeUser(user)) _exit(3);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    _exit(fd >= 0 ? 0 : errno == EACCES ? 1 : 2);
  }
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The copy of the old content used to be made by whoever saved, mode 0600: when root saved a user's
// file and was killed, the only whole old content was root's; when a member of a group saved a
// file of the group, its other members could not read it. It may be read by whoever could read the
// file, and by no one else.
TEST(FileReplacement, TheCopyOfTheOldContentMayBeReadByWhoeverCouldReadTheFile) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners are made by root";
  SharedFolder shared;
  ASSERT_FALSE(shared.path.empty());
  const User root{0, 0, {0}};
  const User owner{1000, 1000, {1000, 3000}}, member{2000, 2000, {2000, 3000}}, otherMember{4000, 4000, {4000, 3000}};
  const User stranger{5000, 5000, {5000}}, listed{6000, 6000, {6000}};
  struct Case {
    const char* name;
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool listsReader;  // an access list lets listed read it
    User saver;
    std::vector<std::pair<User, bool>> readers;  // and whether each may read the copy
  } cases[] = {
      {"a user's file saved by root", 1000, 1000, 0640, false, root, {{owner, true}, {stranger, false}}},
      {"a group's file saved by a member", 1000, 3000, 0660, false, member,
       {{owner, true}, {otherMember, true}, {stranger, false}}},
      {"a file with an access list saved by root", 1000, 1000, 0640, true, root,
       {{owner, true}, {listed, true}, {stranger, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = shared.path + std::to_string(&c - cases) + "/";
    fs::create_directories(folder);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    const std::string path = folder + "scan.ply", link = folder + "scan-link.ply", copy = folder + "scan.old.ply";
    std::string old(256 * 1024, 'o');
    ASSERT_TRUE(WriteWholeFile(path, old));
    fs::create_hard_link(path, link);
    ASSERT_EQ(chown(path.c_str(), c.uid, c.gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (c.listsReader) {
      const std::string list = AccessList({{kOwner, 6, kNoId}, {kUser, 4, listed.uid}, {kGroup, 4, kNoId},
                                           {kMask, 4, kNoId}, {kOthers, 0, kNoId}});
      if (setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "no access lists on this file system: " << std::strerror(errno);
    }
    for (const auto& reader : c.readers) {
      ASSERT_EQ(ReadableBy(path, reader.first), reader.second) << "the file itself, as user " << reader.first.uid;
    }
    ASSERT_TRUE(SaveKilledAt(RewriteStep::Overwriting, path, std::string(64 * 1024, 'n'), nullptr, &c.saver));
    ASSERT_TRUE(ReadWholeFile(copy) == old) << "no whole copy of the old content";
    for (const auto& reader : c.readers) {
      EXPECT_EQ(ReadableBy(copy, reader.first), reader.second) << "the copy, as user " << reader.first.uid;
    }
  }
}

// An old file with holes (a sparse file, here 2.5 GB that hold 128 KB) used to get a copy written
// out in full, which needed the 2.5 GB, and was refused where they were not free. The copy keeps its
// holes, and takes only the room of what the file holds.
TEST(FileReplacement, TheCopyOfAnOldFileWithHolesKeepsThem) {
  RewriteStepHookKept kept;
  const std::string folder = Folder("sparse-copies");
  SmallDisk disk(folder + "disk", 8 << 20);
  if (!disk.Mounted()) GTEST_SKIP() << "no small disk: " << disk.Problem();
  const std::string path = folder + "disk/scan.ply", link = folder + "disk/scan-link.ply";
  const off_t size = 2560LL << 20;
  const std::string head(64 * 1024, 'h'), tail(64 * 1024, 't');
  {
    std::ofstream out(path, std::ios::binary);
    out.write(head.data(), static_cast<std::streamsize>(head.size()));
    out.seekp(size - static_cast<off_t>(tail.size()));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  }
  ASSERT_EQ(fs::file_size(path), static_cast<uintmax_t>(size));
  fs::create_hard_link(path, link);
  struct stat copy {};
  std::string copyHead, copyTail;
  gRewriteStepHook = [&](RewriteStep step) {
    if (step == RewriteStep::CopyKept) {
      const std::string name = folder + "disk/scan.old.ply";
      stat(name.c_str(), &copy);
      std::ifstream in(name, std::ios::binary);
      copyHead.resize(head.size());
      in.read(&copyHead[0], static_cast<std::streamsize>(head.size()));
      in.seekg(size - static_cast<off_t>(tail.size()));
      copyTail.resize(tail.size());
      in.read(&copyTail[0], static_cast<std::streamsize>(tail.size()));
    }
    return 0;
  };
  EXPECT_TRUE(WriteReplacing(path, WriteNewBytes)) << WriteFailureReason();
  gRewriteStepHook = nullptr;
  EXPECT_EQ(copy.st_size, size);
  EXPECT_LE(copy.st_blocks * 512, 256 * 1024) << "the copy's holes were filled";
  EXPECT_TRUE(copyHead == head && copyTail == tail) << "the copy does not hold the old content";
  EXPECT_TRUE(ReadWholeFile(link) == kNewBytes);
  EXPECT_EQ(FolderEntries(folder + "disk"), (std::vector<std::string>{"scan-link.ply", "scan.ply"}));
}

// A file with holes whose rewrite fails after the new content is in it: the put-back used to write
// the old content's holes out as zeros, which the copy of it kept as holes and the room asked for
// before did not count. A 50 MB file holding 128 KB on a 4 MB disk was left at 4 MB, neither old nor
// new. The put-back keeps the holes: the old content is back whole, in the room it took.
TEST(FileReplacement, AnOldFileWithHolesIsPutBackWithItsHoles) {
  RewriteStepHookKept kept;
  const std::string top = Folder("sparse-put-backs");
  const off_t size = 50LL << 20;
  const std::string head(64 * 1024, 'h'), tail(64 * 1024, 't'), fresh(1 << 20, 'n');
  const StepFailures failures[] = {
      {{RewriteStep::Closing, EIO}},
      {{RewriteStep::Synced, EIO}},
      {{RewriteStep::Written, EIO}},
  };
  for (const StepFailures& failing : failures) {
    SCOPED_TRACE("failing at step " + std::to_string(static_cast<int>(failing[0].first)));
    const std::string folder = top + std::to_string(&failing - failures) + "/";
    SmallDisk disk(folder, 4 << 20);
    if (!disk.Mounted()) GTEST_SKIP() << "no small disk: " << disk.Problem();
    const std::string path = folder + "scan.ply", link = folder + "scan-link.ply";
    {
      std::ofstream out(path, std::ios::binary);
      out.write(head.data(), static_cast<std::streamsize>(head.size()));
      out.seekp(size - static_cast<off_t>(tail.size()));
      out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    fs::create_hard_link(path, link);
    StepFailures left = failing;
    FailStepsInTurn(&left);
    EXPECT_FALSE(WriteReplacing(path, [&](const char* aside) { return WriteFileBytes(aside, fresh.data(), fresh.size()); }));
    gRewriteStepHook = nullptr;
    EXPECT_TRUE(left.empty()) << "the failure was not met";
    EXPECT_EQ(WriteFailureReason(), "Input/output error.");
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_size, size);
    EXPECT_LE(now.st_blocks * 512, 512 * 1024) << "the holes were filled";
    std::string nowHead(head.size(), '\0'), nowTail(tail.size(), '\0'), middle(1 << 20, 'x');
    std::ifstream in(path, std::ios::binary);
    in.read(&nowHead[0], static_cast<std::streamsize>(nowHead.size()));
    in.seekg(size / 2);
    in.read(&middle[0], static_cast<std::streamsize>(middle.size()));
    in.seekg(size - static_cast<off_t>(tail.size()));
    in.read(&nowTail[0], static_cast<std::streamsize>(nowTail.size()));
    EXPECT_TRUE(in && nowHead == head && nowTail == tail && middle == std::string(middle.size(), '\0'))
        << "the old content is not back";
    EXPECT_TRUE(fs::equivalent(path, link));
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"scan-link.ply", "scan.ply"}));
  }
}

// A FAT disk through FUSE (fusefat) on an image file, mounted at folder for the scope: a file system
// that keeps no permission bits (every file shows the same) and lacks the calls that set them
// (ENOSYS), extended attributes and hard links.
class FuseFatDisk {
 public:
  FuseFatDisk(const std::string& folder, size_t bytes) : folder_(folder), image_(folder + ".img") {
    fs::create_directories(folder);
    std::ofstream(image_, std::ios::binary).close();
    fs::resize_file(image_, bytes);
    if (std::system(("mkfs.vfat '" + image_ + "' >/dev/null 2>&1").c_str()) != 0) {
      problem_ = "mkfs.vfat (dosfstools) cannot make a FAT disk";
      return;
    }
    if (std::system(("fusefat -o rw+ '" + image_ + "' '" + folder_ + "' >/dev/null 2>&1").c_str()) == 0)
      mounted_ = true;
    else
      problem_ = "fusefat cannot mount a FAT disk here (it needs fusefat, /dev/fuse and mount rights)";
  }
  ~FuseFatDisk() {
    if (mounted_ && umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
    std::remove(image_.c_str());
  }
  FuseFatDisk(const FuseFatDisk&) = delete;
  FuseFatDisk& operator=(const FuseFatDisk&) = delete;
  bool Mounted() const { return mounted_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string folder_, image_;
  bool mounted_ = false;
  std::string problem_;
};

// A file saved over on the disks the program meets, by the rename road: on FAT through FUSE, which
// keeps no modes and cannot set them, every save over a file used to be refused for "extended
// attributes (an access list)". One that needs no mode set is saved.
TEST(FileReplacement, AFileIsReplacedOnEveryKindOfDisk) {
  const std::string top = Folder("disks");
  struct Case {
    const char* name;
    const char* type;  // "tmpfs", "fat" (through FUSE), or a loop disk of this type
  } cases[] = {
      {"a tmpfs", "tmpfs"},
      {"ext4", "ext4"},
      {"FAT through FUSE", "fat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = top + std::to_string(&c - cases);
    std::unique_ptr<SmallDisk> tmpfs;
    std::unique_ptr<SmallLoopDisk> loop;
    std::unique_ptr<FuseFatDisk> fat;
    std::string problem;
    if (std::string(c.type) == "tmpfs") {
      tmpfs = std::make_unique<SmallDisk>(base, 4 << 20);
      if (!tmpfs->Mounted()) problem = tmpfs->Problem();
    } else if (std::string(c.type) == "fat") {
      fat = std::make_unique<FuseFatDisk>(base, 8 << 20);
      if (!fat->Mounted()) problem = fat->Problem();
    } else {
      loop = std::make_unique<SmallLoopDisk>(base, 4 << 20, c.type);
      if (!loop->Mounted()) problem = loop->Problem();
    }
    if (!problem.empty()) {
      std::printf("[ NOTE     ] %s is not tried: %s\n", c.name, problem.c_str());
      continue;
    }
    const std::string path = base + "/scan.ply";
    ASSERT_TRUE(WriteWholeFile(path, "the old model\n"));
    const std::vector<std::string> entries = FolderEntries(base);
    EXPECT_TRUE(WriteReplacing(path, WriteNewBytes)) << WriteFailureReason();
    EXPECT_TRUE(ReadWholeFile(path) == kNewBytes);
    EXPECT_EQ(FolderEntries(base), entries) << "something was left beside it";
  }
}

// A file the program numbers itself (a camera video, a snapshot) takes its name only while nothing
// has it: a file, folder or link that took the name meanwhile (another running copy of the program
// wrote it, the user copied it there) stays as it is, and the new file takes the next free name,
// on every file system.
TEST(FileReplacement, ANumberedFileNeverReplacesWhatTookItsNameMeanwhile) {
  NamingCallHookKept kept;
  const std::string top = Folder("numbered-files");
  struct Taker {
    const char* what;
    void (*take)(const std::string& path);
    bool (*untouched)(const std::string& path);
  };
  const Taker takers[] = {
      {"nothing", [](const std::string&) {}, [](const std::string&) { return true; }},
      {"a user's file", [](const std::string& p) { WriteWholeFile(p, "the user's\n"); },
       [](const std::string& p) { return ReadWholeFile(p) == "the user's\n"; }},
      {"a folder", [](const std::string& p) { fs::create_directory(p); },
       [](const std::string& p) { return fs::is_directory(p) && fs::is_empty(p); }},
      {"a link to a user's file",
       [](const std::string& p) {
         WriteWholeFile(p + "-linked", "the user's\n");
         fs::create_symlink(p + "-linked", p);
       },
       [](const std::string& p) { return fs::is_symlink(p) && ReadWholeFile(p + "-linked") == "the user's\n"; }},
      {"a link to no file", [](const std::string& p) { fs::create_symlink(p + "-none", p); },
       [](const std::string& p) { return fs::is_symlink(p) && !fs::exists(p + "-none"); }},
  };
  for (const FileSystemCase& c : kFileSystems) {
    for (const Taker& t : takers) {
      SCOPED_TRACE(std::string(c.what) + ", " + t.what + " took the name meanwhile");
      const std::string folder = top + "f" + std::to_string(&c - kFileSystems) + "t" + std::to_string(&t - takers) + "/";
      fs::remove_all(folder);
      fs::create_directories(folder);
      WriteWholeFile(folder + "clip2.avi", "an earlier clip\n");  // the next number is taken too
      ActAs(c);
      int next = 1;
      std::string named;
      const bool saved = WriteAsNew(
          folder + "clip0.avi",
          [&](const char* aside) {
            t.take(folder + "clip0.avi");
            return WriteNewBytes(aside);
          },
          [&] { return folder + "clip" + std::to_string(next++) + ".avi"; }, &named);
      gNamingCallHook = nullptr;
      ASSERT_TRUE(saved) << WriteFailureReason();
      const bool taken = &t != takers;
      EXPECT_EQ(named, folder + (taken ? "clip1.avi" : "clip0.avi"));
      EXPECT_TRUE(ReadWholeFile(named) == kNewBytes);
      EXPECT_TRUE(t.untouched(folder + "clip0.avi"));
      EXPECT_EQ(ReadWholeFile(folder + "clip2.avi"), "an earlier clip\n");
      for (const std::string& entry : FolderEntries(folder))
        EXPECT_NE(entry[0], '.') << "the private folder was left";
    }
  }
  // No free name left: nothing is replaced or left, and the reason says the name is taken.
  const std::string folder = Folder("numbered-files-none-free");
  WriteWholeFile(folder + "clip0.avi", "the user's\n");
  std::string named = "stale";
  EXPECT_FALSE(WriteAsNew(folder + "clip0.avi", WriteNewBytes, [] { return std::string(); }, &named));
  EXPECT_EQ(named, "");
  EXPECT_EQ(WriteFailureReason(), WriteErrorReason(EEXIST));
  EXPECT_EQ(ReadWholeFile(folder + "clip0.avi"), "the user's\n");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"clip0.avi"});
}

// A recording writes aside for as long as it runs and finishes at its end.
TEST(FileReplacement, AnAsideFileFinishedLaterReplacesOnlyWhenWritten) {
  const std::string folder = Folder("aside");
  const std::string path = folder + "clip.avi";
  WriteWholeFile(path, "old clip");
  AsideFile aside;
  ASSERT_TRUE(BeginAside(path, &aside));
  EXPECT_EQ(aside.target, path);
  WriteWholeFile(aside.path, "part");
  EXPECT_EQ(ReadWholeFile(path), "old clip");
  EXPECT_FALSE(FinishAside(&aside, false));
  EXPECT_EQ(ReadWholeFile(path), "old clip");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"clip.avi"});
  EXPECT_FALSE(FinishAside(&aside, true));  // finished already: nothing happens

  ASSERT_TRUE(BeginAside(path, &aside));
  WriteWholeFile(aside.path, "new clip");
  EXPECT_TRUE(FinishAside(&aside, true));
  EXPECT_EQ(ReadWholeFile(path), "new clip");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"clip.avi"});
}

}  // namespace

// The road of TIFF and JPEG 2000 through the picture helper, a process of its own: what it reads is
// what the decoders read in this process, and where it ends on a file the program lives and the
// file is refused naming why.
#include "imaging/PictureHelper.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <tiffio.h>

#include "imaging/PictureFiles.h"
#include "tests/support/FileContents.h"
#include "tests/support/PictureFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

const int kFlagsUsed[] = {cv::IMREAD_UNCHANGED, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR, cv::IMREAD_GRAYSCALE,
                          cv::IMREAD_COLOR};

cv::Mat Ramps(int type) {
  cv::Mat picture(48, 70, type);
  cv::randu(picture, 0, CV_MAT_DEPTH(type) == CV_16U ? 65536 : CV_MAT_DEPTH(type) == CV_32F ? 1 : 256);
  return picture;
}

// The picture as read through the helper and as decoded in this process, with the refusals.
struct BothRoads {
  cv::Mat helper, here;
  std::string helperSays, hereSays;
};

BothRoads ReadBothWays(const std::string& path, int flags) {
  BothRoads read;
  read.helper = ReadPictureFile(path, flags, &read.helperSays);
  gPicturesDecodedInProcess = true;
  read.here = ReadPictureFile(path, flags, &read.hereSays);
  gPicturesDecodedInProcess = false;
  return read;
}

// Whole pictures of every depth and turn, damaged and cut ones: the helper's answer, mapped as the
// picture, is the decode's, and its refusal the same words.
TEST(PictureHelper, WhatTheHelperReadsIsWhatTheDecodersRead) {
  const cv::Mat colour = Ramps(CV_8UC3);
  const std::string lzw = TiffOf(colour, COMPRESSION_LZW, false), jp2 = Encoded(".jp2", colour);
  const std::string deep = Encoded(".tif", Ramps(CV_16UC4));
  const struct {
    const char* name;
    std::string bytes;
    bool read;
  } cases[] = {
      {"colour.tif", Encoded(".tif", colour), true},
      {"deep-alpha.tif", deep, true},
      {"radiance.tif", Encoded(".tif", Ramps(CV_32FC3)), true},  // LogLuv, read as CIE XYZ and turned to BGR
      {"grey.jp2", Encoded(".jp2", Ramps(CV_8UC1)), true},
      {"colour.jp2", jp2, true},
      {"damaged.tif", ZeroedAt(lzw, 0.3), false},
      {"cut.tif", lzw.substr(0, lzw.size() / 2), false},
      {"cut.jp2", jp2.substr(0, jp2.size() / 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    for (const int flags : kFlagsUsed) {
      SCOPED_TRACE(flags);
      const BothRoads read = ReadBothWays(path, flags);
      EXPECT_EQ(read.helperSays, read.hereSays);
      ASSERT_EQ(read.helper.size(), read.here.size());
      ASSERT_EQ(read.helper.type(), read.here.type());
      if (!c.read) {
        EXPECT_TRUE(read.helper.empty());
        EXPECT_NE(read.helperSays, "");
        continue;
      }
      ASSERT_FALSE(read.helper.empty()) << read.helperSays;
      EXPECT_EQ(cv::norm(read.helper, read.here, cv::NORM_INF), 0.0);
      // The mapped picture is the reader's to change and keep.
      cv::Mat kept = read.helper;
      kept.setTo(cv::Scalar::all(1));
      EXPECT_EQ(cv::norm(read.helper, cv::NORM_INF), 1.0);
    }
  }
}

// A stand-in for the helper at path: it takes the request (reads it and says so, as the helper
// does) where taking, then runs the rest of its shell commands.
std::string StandIn(const std::string& name, bool taking, const std::string& then) {
  const std::string path = TestTempFile(name);
  const std::string takes = "head -c 1 <&3 >/dev/null && printf 'ORVTAK1\\000\\000\\000\\000\\000\\000\\000\\000\\000' >&3 && ";
  if (!WriteWholeFile(path, "#!/bin/sh\n" + (taking ? takes : std::string()) + then + "\n")) return std::string();
  chmod(path.c_str(), 0700);
  return path;
}

// A decoder that ends the process it runs in on a file (a failed assertion of libtiff or
// OpenJPEG), one that is not there, one that ends each time before it takes the request: the file
// is refused saying so, and the reader goes on.
TEST(PictureHelper, AHelperThatEndsOnAFileIsARefusalNamingWhy) {
  const std::string saved = gPictureHelperPath;
  const std::string tiff = TestTempFile("picture.tif"), jp2 = TestTempFile("picture.jp2");
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  ASSERT_TRUE(WriteWholeFile(jp2, Encoded(".jp2", Ramps(CV_8UC3))));
  const std::string aborting = StandIn("aborting-helper.sh", true, "kill -ABRT $$");
  const std::string killed = StandIn("killed-helper.sh", true, "kill -KILL $$");  // as the out-of-memory killer ends it
  const std::string endsAtOnce = StandIn("ends-at-once-helper.sh", false, "kill -KILL $$");
  const struct {
    std::string helper, path, refusal;
  } cases[] = {
      {aborting, tiff, "The TIFF decoder ended on this file (Aborted): it is damaged, or of a form the decoder cannot read."},
      {aborting, jp2,
       "The JPEG 2000 decoder ended on this file (Aborted): it is damaged, or of a form the decoder cannot read."},
      {killed, jp2,
       "The system ended the JPEG 2000 decoder while it read this file (Killed), most likely short of memory: the file "
       "itself may be sound."},
      {endsAtOnce, tiff, "The TIFF decoder " + endsAtOnce + " ended twice before it took this file (Killed)."},
      {TestTempFile("no-such-helper"), tiff,
       "The TIFF decoder " + TestTempFile("no-such-helper") + " could not be started (No such file or directory)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.helper + " " + c.path);
    gPictureHelperPath = c.helper;
    std::string refusal;
    const cv::Mat read = ReadPictureFile(c.path, cv::IMREAD_UNCHANGED, &refusal);
    gPictureHelperPath = saved;
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(refusal, c.refusal);
  }
  std::string refusal;
  EXPECT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
}

// The line of /proc/<pid>/stat, empty where the process has gone meanwhile (its read fails).
std::string StatLine(const std::string& pid) {
  std::FILE* file = std::fopen(("/proc/" + pid + "/stat").c_str(), "r");
  if (!file) return std::string();
  char line[1024];
  const size_t read = std::fread(line, 1, sizeof line, file);
  std::fclose(file);
  return std::string(line, read);
}

// The picture helpers this process runs (the executable's name, cut as the kernel keeps it).
std::vector<pid_t> PictureHelpers() {
  std::vector<pid_t> helpers;
  DIR* processes = opendir("/proc");
  while (dirent* entry = processes ? readdir(processes) : nullptr) {
    const std::string line = entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? StatLine(entry->d_name) : "";
    const size_t named = line.find(" ("), end = line.rfind(") ");
    long parent = 0;
    if (named == std::string::npos || end == std::string::npos || line.substr(named + 2, end - named - 2) != "orvane-picture-" ||
        std::sscanf(line.c_str() + end + 2, "%*c %ld", &parent) != 1 || parent != getpid())
      continue;
    helpers.push_back(static_cast<pid_t>(std::atol(entry->d_name)));
  }
  if (processes) closedir(processes);
  return helpers;
}

// Until the process has ended (it is left for its parent to reap).
void WaitForEnd(pid_t process) {
  const int ending = static_cast<int>(syscall(SYS_pidfd_open, process, 0));
  ASSERT_GE(ending, 0) << std::strerror(errno);
  pollfd p{ending, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  close(ending);
}

// A set of pictures is read by one helper, which stays for the next; one that ended between two
// pictures is started anew without a word.
TEST(PictureHelper, OneHelperReadsPictureAfterPicture) {
  const std::string tiff = TestTempFile("first.tif"), jp2 = TestTempFile("second.jp2");
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  ASSERT_TRUE(WriteWholeFile(jp2, Encoded(".jp2", Ramps(CV_8UC1))));
  std::string refusal;
  ASSERT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
  const std::vector<pid_t> helpers = PictureHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  for (const std::string& path : {jp2, tiff}) {
    EXPECT_FALSE(ReadPictureFile(path, cv::IMREAD_GRAYSCALE, &refusal).empty()) << refusal;
    EXPECT_EQ(PictureHelpers(), helpers);
  }
  kill(helpers[0], SIGKILL);
  WaitForEnd(helpers[0]);
  EXPECT_FALSE(ReadPictureFile(jp2, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
  EXPECT_EQ(refusal, "");
}

// A helper ended from outside while idle (the out-of-memory killer, a user's kill), the next picture
// asked for at once, while the helper may still look alive: it did not take the request, so it is
// started again and asked once more, and the picture is read without a word. Many times over: the
// kill and the request race.
TEST(PictureHelper, AHelperEndedWhileIdleCostsTheNextPictureNothing) {
  const std::string tiff = TestTempFile("next.tif");
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  std::string refusal;
  ASSERT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
  for (int i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    const std::vector<pid_t> helpers = PictureHelpers();
    ASSERT_EQ(helpers.size(), 1u);
    const int ending = static_cast<int>(syscall(SYS_pidfd_open, helpers[0], 0));
    ASSERT_GE(ending, 0) << std::strerror(errno);
    ASSERT_EQ(kill(helpers[0], SIGKILL), 0);
    refusal = "left";
    EXPECT_FALSE(ReadPictureFile(tiff, cv::IMREAD_GRAYSCALE, &refusal).empty());
    EXPECT_EQ(refusal, "");
    // The one killed has ended (and the reader has waited for it): one helper runs, a new one.
    pollfd p{ending, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 1);
    close(ending);
  }
}

// The processor time of the helper's limit from the line "Max cpu time" of its limits, and the time
// it has used, in seconds.
void ProcessorTimes(pid_t helper, long long* limit, long long* used) {
  const std::string limits = ReadWholeFile("/proc/" + std::to_string(helper) + "/limits");
  const size_t line = limits.find("Max cpu time");
  *limit = line == std::string::npos ? -1 : std::atoll(limits.c_str() + line + 12);  // "unlimited" reads as 0
  const std::string stat = StatLine(std::to_string(helper));
  unsigned long long user = 0, system = 0;
  const size_t end = stat.rfind(") ");
  std::sscanf(stat.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system);
  *used = static_cast<long long>((user + system) / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

// Each picture has the time it may take in the helper from when it is asked for: the processor
// limit, set anew for each (a second for each second of the picture's time, and one to round it),
// is its own, not the one before.
TEST(PictureHelper, EachPictureHasItsOwnProcessorLimit) {
  for (const int seconds : {7, 23}) {
    SCOPED_TRACE(seconds);
    // A file that holds the helper until the test lets go of it: a pipe it opens and waits on.
    const std::string held = TestTempFile("held-for-time.tif");
    unlink(held.c_str());
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    gPictureSeconds = seconds;
    std::string refusal;
    std::thread reader([&] {
      ReadPictureInHelper(held, PictureKind::Tiff, cv::IMREAD_UNCHANGED, &refusal);
      close(open(held.c_str(), O_RDONLY | O_NONBLOCK));  // lets the test's open go on, where the helper never opened
    });
    const int writing = open(held.c_str(), O_WRONLY);  // once the helper has opened the file
    const std::vector<pid_t> helpers = PictureHelpers();
    ASSERT_EQ(helpers.size(), 1u);
    long long limit = 0, used = 0;
    ProcessorTimes(helpers[0], &limit, &used);
    EXPECT_GE(limit, used + seconds + 1);
    EXPECT_LE(limit, used + seconds + 2);
    kill(helpers[0], SIGKILL);  // it would wait on the pipe again for the refusal's words
    reader.join();
    close(writing);
    gPictureSeconds = 0;
    EXPECT_NE(refusal, "");
  }
}

// A helper that holds more memory after a picture than when it started makes way for a fresh one,
// so that the next picture has the whole limit: OpenJPEG's threads (OPJ_NUM_THREADS) leave their
// stacks and their allocator's arenas behind.
TEST(PictureHelper, AHelperThatHoldsMoreMemoryAfterAPictureEnds) {
  const std::string jp2 = TestTempFile("threads.jp2"), tiff = TestTempFile("after-threads.tif");
  cv::Mat colour(512, 512, CV_8UC3);
  cv::randu(colour, 0, 256);
  ASSERT_TRUE(WriteWholeFile(jp2, Encoded(".jp2", colour)));
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  for (const pid_t helper : PictureHelpers()) {  // the next one starts with the threads asked for
    kill(helper, SIGKILL);
    WaitForEnd(helper);
  }
  setenv("OPJ_NUM_THREADS", "8", 1);
  std::string refusal;
  const cv::Mat read = ReadPictureFile(jp2, cv::IMREAD_UNCHANGED, &refusal);
  unsetenv("OPJ_NUM_THREADS");
  EXPECT_EQ(read.size(), colour.size()) << refusal;
  EXPECT_EQ(PictureHelpers().size(), 0u);  // it ended after its answer, and was waited for
  EXPECT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
  EXPECT_EQ(PictureHelpers().size(), 1u);
}

// A copy of the program made by fork reads with a helper of its own, if it reads at all, and its
// end leaves the helper of the process it was copied from running.
TEST(PictureHelper, AForkedCopyLeavesItsParentsHelperAlone) {
  const std::string tiff = TestTempFile("forked.tif");
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  std::string refusal;
  ASSERT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
  const std::vector<pid_t> helpers = PictureHelpers();
  ASSERT_EQ(helpers.size(), 1u);
  for (const bool reads : {false, true}) {
    SCOPED_TRACE(reads ? "the copy reads a picture" : "the copy reads none");
    std::fflush(nullptr);
    const pid_t copy = fork();
    ASSERT_GE(copy, 0);
    if (copy == 0) {
      std::string said;
      const bool read = !reads || (!ReadPictureFile(tiff, cv::IMREAD_GRAYSCALE, &said).empty() && PictureHelpers().size() == 1);
      std::exit(read ? 0 : 1);  // exit, not _exit: what the program does at its end runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(copy, &status, 0), copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(PictureHelpers(), helpers);
    EXPECT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
    EXPECT_EQ(PictureHelpers(), helpers);
  }
}

// A helper ended from outside while it reads a file (the out-of-memory killer's kill), or stopped
// at the time limit: the file is refused saying which, and the next picture is read.
TEST(PictureHelper, AHelperEndedWhileItReadsIsToldAndTheNextPictureRead) {
  const std::string tiff = TestTempFile("after.tif");
  ASSERT_TRUE(WriteWholeFile(tiff, Encoded(".tif", Ramps(CV_8UC3))));
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "stopped at the limit");
    // A file that holds the helper until the test lets go of it: a pipe it opens and waits on.
    const std::string held = TestTempFile("held.tif");
    unlink(held.c_str());
    ASSERT_EQ(mkfifo(held.c_str(), 0600), 0);
    gPictureSeconds = killed ? 0 : 1;
    std::string refusal;
    cv::Mat read;
    std::thread reader([&] {
      read = ReadPictureInHelper(held, PictureKind::Tiff, cv::IMREAD_UNCHANGED, &refusal);
      close(open(held.c_str(), O_RDONLY | O_NONBLOCK));  // lets the test's open go on, where the helper never opened
    });
    if (killed) {
      const int writing = open(held.c_str(), O_WRONLY);  // once the helper has opened the file
      const std::vector<pid_t> helpers = PictureHelpers();
      EXPECT_EQ(helpers.size(), 1u);
      for (const pid_t helper : helpers) kill(helper, SIGKILL);
      reader.join();
      close(writing);
    } else {
      reader.join();
    }
    gPictureSeconds = 0;
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(refusal, killed ? "The system ended the TIFF decoder while it read this file (Killed), most likely short "
                                "of memory: the file itself may be sound."
                              : "The TIFF decoder took longer than 1 s and was stopped.");
    EXPECT_FALSE(ReadPictureFile(tiff, cv::IMREAD_UNCHANGED, &refusal).empty()) << refusal;
    EXPECT_EQ(refusal, "");
  }
}

}  // namespace

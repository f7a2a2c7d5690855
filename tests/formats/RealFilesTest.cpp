// Real files of a public collection, the Debian package assimp-testmodels: every file of it
// whose extension the program opens opens as tests/formats/RealFiles.tsv says, a mesh or a
// cloud of so many vertices and triangles, or refused with the message the user would see.
// A stricter check that refuses what opened before, or a reader that now builds other
// geometry, shows here by the file's name. Each file opens in a child process of its own
// through the open-by-extension entry, so a crash, a hang or a runaway allocation is an
// outcome like the others and the next file starts from an empty model. The files are
// spread over kShards tests so that ctest -j runs them side by side.
//
// ORVANE_UPDATE_REAL_FILES=1 writes the outcomes of this run into the table in place of
// the failures (see the table's head).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/ModelFiles.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/UiRecorder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackage = "assimp-testmodels";
constexpr const char* kPackageRoot = "/usr/share/assimp/models";
constexpr const char* kTablePath = ORVANE_SOURCE_DIR "/tests/formats/RealFiles.tsv";
constexpr int kShards = 8;
// A message is kept to its first words: enough to tell one reason from another, short
// enough that a reworded detail at its end does not churn the table.
constexpr int kMessageWords = 16;
// Limits of one file's child. The import helper keeps its own limits below them (at most 60 s
// and a few hundred MB for these files), so a library's hang or allocation is its refusal;
// these catch our own readers. CPU time, not wall time, so a loaded machine changes nothing;
// the wall limit only ends a child that waits on something forever.
constexpr int kCpuSeconds = 120;
constexpr int kWallSeconds = 240;
constexpr unsigned long long kAddressSpace = 4ULL << 30;

const char* const kTableHead =
    "# What each file of the Debian package assimp-testmodels (/usr/share/assimp/models) that the\n"
    "# program opens by its extension does when opened, as tests/formats/RealFilesTest.cpp checks it:\n"
    "#   path<TAB>mesh|cloud<TAB>V vertices, T triangles[<TAB>says: the first words of its messages]\n"
    "#   path<TAB>refused<TAB>the first words of the message the user sees\n"
    "#   path<TAB>crashed|hung|out of memory|ended the program<TAB>how\n"
    "# One row per file, sorted by path. A change of outcome that is right is written here in the same\n"
    "# commit, from the outcomes of the code as it is:\n"
    "#   ORVANE_UPDATE_REAL_FILES=1 build/tests/formats/formats_test --gtest_filter='*RealFiles*'\n"
    "# (or the same variable for ctest -R RealFiles); then review the diff row by row.\n";

bool UpdatingTable() {
  const char* value = std::getenv("ORVANE_UPDATE_REAL_FILES");
  return value && *value && std::strcmp(value, "0") != 0;
}

// The package's files that the program opens, relative to its root, sorted.
std::vector<std::string> PackageFiles() {
  std::vector<std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(kPackageRoot)) {
    if (!e.is_regular_file()) continue;
    const std::string path = e.path().string();
    if (FindOpenRow(path)) files.push_back(path.substr(std::strlen(kPackageRoot) + 1));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Path -> the rest of its row (outcome and details, tab-separated).
using Table = std::map<std::string, std::string>;

Table ParseTable(const std::string& text) {
  Table table;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) table[line] = "";
    else table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return table;
}

// A line from a socket, without its end; false at its end. Without SIGPIPE when the other side is gone.
bool ReadLine(int fd, std::string* line) {
  line->clear();
  char c;
  for (;;) {
    const ssize_t n = recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    *line += c;
  }
}

bool SendAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The table under a lock, so that shards updating it at once each add their rows.
class LockedTable {
 public:
  explicit LockedTable(bool writing)
      : fd_(open(kTablePath, writing ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC, 0644)) {
    if (fd_ >= 0) flock(fd_, writing ? LOCK_EX : LOCK_SH);
  }
  ~LockedTable() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  Table Read() {
    lseek(fd_, 0, SEEK_SET);
    return ParseTable(ReadAll(fd_));
  }
  bool Write(const Table& table) {
    std::string text = kTableHead;
    for (const auto& row : table) text += row.first + "\t" + row.second + "\n";
    return ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0 && WriteAll(fd_, text);
  }

 private:
  int fd_;
};

Table ReadTable() {
  LockedTable table(false);
  return table.ok() ? table.Read() : Table();
}

// The messages shown, one line, cut to their first words.
std::string FirstWords(const std::vector<RecordedMessage>& messages) {
  std::string words;
  int count = 0;
  for (const RecordedMessage& m : messages) {
    std::istringstream in(m.text);
    std::string word;
    while (count < kMessageWords && in >> word) {
      words += (words.empty() ? "" : " ") + word;
      ++count;
    }
    if (count == kMessageWords) return words + " ...";
    if (&m != &messages.back()) words += " |";
  }
  return words;
}

// What opening path does, as a table row's rest. Runs in the child.
std::string OpenAndDescribe(const std::string& path) {
  Ui().Clear();
  try {
    const int opened = OpenModelFile(path.c_str(), false);
    const std::string said = FirstWords(Ui().messages);
    if (!opened) return "refused\t" + said;
    std::string row = std::string(gPointCloudLoaded ? "cloud" : "mesh") + "\t" + std::to_string(gVertexCount) +
                      " vertices, " + std::to_string(gTriangleCount) + " triangles";
    return said.empty() ? row : row + "\tsays: " + said;
  } catch (const std::bad_alloc&) {
    return "out of memory\tunder a limit of " + std::to_string(kAddressSpace >> 30) + " GB";
  } catch (const ShutdownRequested& end) {
    return "ended the program\texit code " + std::to_string(end.exitCode) + ": " + FirstWords(Ui().messages);
  } catch (const std::exception& e) {
    std::string what = e.what();
    std::replace_if(what.begin(), what.end(), [](char c) { return c == '\n' || c == '\t'; }, ' ');
    return "crashed\tan exception: " + what;
  }
}

void Limit(int resource, unsigned long long value) {
  rlimit r{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
  setrlimit(resource, &r);
}

// The opener's end of its socket (see FileOpener), closed in each child.
int gChannel = -1;

// Opens the package's file in a child process and tells what happened.
std::string OpenInChild(const std::string& relativePath) {
  const std::string path = std::string(kPackageRoot) + "/" + relativePath;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return std::string("not run\tpipe: ") + std::strerror(errno);
  const pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return std::string("not run\tfork: ") + std::strerror(errno);
  }
  if (child == 0) {
    // Its own process group, so that a child stopped at the wall limit takes the import
    // helper it started with it; what the libraries print is of no interest here.
    setpgid(0, 0);
    close(gChannel);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    Limit(RLIMIT_CPU, kCpuSeconds);
    Limit(RLIMIT_CORE, 0);
    if (!UnderAddressSanitizer()) Limit(RLIMIT_AS, kAddressSpace);
    const std::string row = OpenAndDescribe(path);
    _exit(WriteAll(ends[1], row) ? 0 : 1);
  }
  setpgid(child, child);
  close(ends[1]);

  std::string answer;
  bool timedOut = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWallSeconds);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{ends[0], POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  if (timedOut) kill(-child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return "hung\tstill running after " + std::to_string(kWallSeconds) + " s";
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
    return "hung\tstopped at the CPU limit of " + std::to_string(kCpuSeconds) + " s";
  if (WIFSIGNALED(status)) return std::string("crashed\t") + strsignal(WTERMSIG(status));
  if (answer.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "crashed\tended with exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return answer;
}

// Whether a shard runs in this process (its suite is "Shards/RealFiles").
bool AnyShardRuns() {
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const testing::TestSuite& suite = *unit.GetTestSuite(i);
    if (std::strcmp(suite.name(), "Shards/RealFiles") != 0) continue;
    for (int j = 0; j < suite.total_test_count(); ++j)
      if (suite.GetTestInfo(j)->should_run()) return true;
  }
  return false;
}

// The process that forks the children, itself forked before the first test runs. A child
// forked from the test process would inherit what earlier tests of the binary left there, such
// as GNU OpenMP's thread pool, whose threads a fork does not copy: the child's first parallel
// region (the normals of a mesh of 65536 triangles or more) would wait for them forever.
// It opens the files named on its socket, one a line, and answers each with its row.
class FileOpener : public testing::Environment {
 public:
  void SetUp() override {
    if (!fs::is_directory(kPackageRoot) || !AnyShardRuns()) return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    opener_ = fork();
    if (opener_ == 0) {
      close(ends[0]);
      gChannel = ends[1];
      std::string path;
      while (ReadLine(gChannel, &path) && SendAll(gChannel, OpenInChild(path) + "\n")) {
      }
      _exit(0);
    }
    close(ends[1]);
    if (opener_ < 0) close(ends[0]);
    else channel_ = ends[0];
  }

  void TearDown() override {
    if (opener_ <= 0) return;
    close(channel_);
    while (waitpid(opener_, nullptr, 0) < 0 && errno == EINTR) {
    }
    opener_ = -1;
  }

  // The row of the package's file at relativePath.
  std::string Open(const std::string& relativePath) {
    if (opener_ <= 0) return "not run\tno process to open it";
    std::string row;
    if (!SendAll(channel_, relativePath + "\n") || !ReadLine(channel_, &row))
      return "not run\tthe opening process ended";
    return row;
  }

 private:
  pid_t opener_ = -1;
  int channel_ = -1;
};

FileOpener* const gOpener = static_cast<FileOpener*>(testing::AddGlobalTestEnvironment(new FileOpener));

std::string Shown(const std::string& rest) {
  std::string text = rest;
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text.empty() ? "(nothing)" : text;
}

class RealFiles : public testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!fs::is_directory(kPackageRoot))
      GTEST_SKIP() << "the Debian package " << kPackage << " is not installed (no " << kPackageRoot << ")";
  }
};

}  // namespace

TEST_P(RealFiles, OpenAsTheTableSays) {
  const std::vector<std::string> files = PackageFiles();
  const Table table = ReadTable();
  Table outcomes;
  for (size_t i = static_cast<size_t>(GetParam()); i < files.size(); i += kShards)
    outcomes[files[i]] = gOpener->Open(files[i]);

  if (UpdatingTable()) {
    LockedTable locked(true);
    ASSERT_TRUE(locked.ok()) << kTablePath << ": " << std::strerror(errno);
    Table now = locked.Read();
    for (const auto& o : outcomes) {
      if (now.count(o.first) && now[o.first] == o.second) continue;
      std::printf("%s\n  was: %s\n  now: %s\n", o.first.c_str(),
                  now.count(o.first) ? Shown(now[o.first]).c_str() : "(no row)", Shown(o.second).c_str());
      now[o.first] = o.second;
    }
    ASSERT_TRUE(locked.Write(now)) << kTablePath;
    return;
  }
  for (const auto& o : outcomes) {
    const auto row = table.find(o.first);
    if (row == table.end())
      ADD_FAILURE() << o.first << " is not in " << kTablePath << "; it now: " << Shown(o.second);
    else if (row->second != o.second)
      ADD_FAILURE() << o.first << " opens otherwise than " << kTablePath << " says\n  was: " << Shown(row->second)
                    << "\n  now: " << Shown(o.second);
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RealFiles, testing::Range(0, kShards));

// Rows of files that left the package (or that the program no longer opens) go, so the table
// stays the list of what is checked.
TEST(RealFilesTable, ListsOnlyFilesOfThePackageThatOpen) {
  if (!fs::is_directory(kPackageRoot))
    GTEST_SKIP() << "the Debian package " << kPackage << " is not installed (no " << kPackageRoot << ")";
  const std::vector<std::string> files = PackageFiles();
  LockedTable locked(UpdatingTable());
  ASSERT_TRUE(locked.ok()) << kTablePath << ": " << std::strerror(errno);
  Table table = locked.Read();
  std::vector<std::string> gone;
  for (const auto& row : table)
    if (!std::binary_search(files.begin(), files.end(), row.first)) gone.push_back(row.first);
  if (UpdatingTable()) {
    for (const std::string& path : gone) {
      std::printf("%s\n  was: %s\n  now: (no row)\n", path.c_str(), Shown(table[path]).c_str());
      table.erase(path);
    }
    ASSERT_TRUE(locked.Write(table)) << kTablePath;
    return;
  }
  for (const std::string& path : gone)
    ADD_FAILURE() << path << " is in " << kTablePath << " but not a file of " << kPackage
                  << " that the program opens by its extension";
}

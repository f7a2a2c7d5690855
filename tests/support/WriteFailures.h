// Writes that really fail, for the tests of what a failed write leaves behind: a file size
// limit (RLIMIT_FSIZE with SIGXFSZ ignored; no root needed), a small disk that is full or has
// no inode left for one more file (a tmpfs; root and mount rights needed), and another user
// who may not write a folder.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

// For its scope, a write past bytes fails with EFBIG (instead of the signal ending the
// process); the limit and the signal's handling are put back at the end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    savedSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;  // the hard limit stays, so the soft one can go back up
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, savedSignal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t savedSignal_ = SIG_DFL;
};

// A tmpfs mounted at folder for the scope; Fill leaves only a few bytes of it free. With
// inodes, the disk holds that many files and folders, its own top folder counted.
class SmallDisk {
 public:
  SmallDisk(const std::string& folder, size_t bytes, int inodes = 0) : folder_(folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (inodes > 0) options += ",nr_inodes=" + std::to_string(inodes);
    if (mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
      mounted_ = true;
    else
      problem_ = "a tmpfs cannot be mounted here (" + std::string(std::strerror(errno)) +
                 "; it needs root and mount rights)";
  }
  ~SmallDisk() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Problem() const { return problem_; }
  // A filler file in the disk's top folder takes all but about leftFree bytes.
  void Fill(size_t leftFree) {
    struct statvfs disk;
    if (statvfs(folder_.c_str(), &disk) != 0) return;
    const unsigned long long free = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    if (free <= leftFree) return;
    std::ofstream(folder_ + "/filler", std::ios::binary) << std::string(free - leftFree, 'f');
  }
  // Leaves room for free more files or folders, by a remount that keeps what the disk holds.
  bool LeaveInodes(int free) {
    struct statvfs disk;
    if (!mounted_ || statvfs(folder_.c_str(), &disk) != 0) return false;
    const unsigned long long used = static_cast<unsigned long long>(disk.f_files - disk.f_ffree);
    const std::string options = "nr_inodes=" + std::to_string(used + static_cast<unsigned long long>(free));
    return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  unsigned long long FreeBytes() const {
    struct statvfs disk;
    if (statvfs(folder_.c_str(), &disk) != 0) return 0;
    return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
  }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string problem_;
};

// For its scope the process acts as the user "nobody" when it runs as root (root may write
// any folder); otherwise it stays itself. As root without the rights to switch (no
// CAP_SETUID or CAP_SETGID) it stays root, and Switched() says so.
class AsAnotherUser {
 public:
  AsAnotherUser() {
    if (geteuid() != 0) return;
    if (setegid(65534) != 0) return;
    if (seteuid(65534) != 0) {
      // Half a switch would leave later tests with another group.
      if (setegid(savedGid_) != 0) std::abort();
      return;
    }
    switched_ = true;
  }
  ~AsAnotherUser() {
    if (!switched_) return;
    if (seteuid(0) != 0 || setegid(savedGid_) != 0) std::abort();
  }
  AsAnotherUser(const AsAnotherUser&) = delete;
  AsAnotherUser& operator=(const AsAnotherUser&) = delete;

  bool Switched() const { return switched_; }

 private:
  gid_t savedGid_ = getegid();
  bool switched_ = false;
};

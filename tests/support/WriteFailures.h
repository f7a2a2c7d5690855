// Writes that really fail, for the tests of what a failed write leaves behind: a file size
// limit (RLIMIT_FSIZE with SIGXFSZ ignored; no root needed), a small disk that is full or has
// no inode left for one more file (a tmpfs, or a loop disk of a given file system type; root
// and mount rights needed), and another user who may not write a folder.
#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

// Bytes free for this user on the disk of folder.
inline unsigned long long DiskFreeBytes(const std::string& folder) {
  struct statvfs disk;
  if (statvfs(folder.c_str(), &disk) != 0) return 0;
  return static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
}

// A filler file in folder takes all but about leftFree bytes of its disk.
inline void FillDisk(const std::string& folder, size_t leftFree) {
  const unsigned long long free = DiskFreeBytes(folder);
  if (free <= leftFree) return;
  std::ofstream(folder + "/filler", std::ios::binary) << std::string(free - leftFree, 'f');
}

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
  void Fill(size_t leftFree) { FillDisk(folder_, leftFree); }
  // Leaves room for free more files or folders, by a remount that keeps what the disk holds.
  bool LeaveInodes(int free) {
    struct statvfs disk;
    if (!mounted_ || statvfs(folder_.c_str(), &disk) != 0) return false;
    const unsigned long long used = static_cast<unsigned long long>(disk.f_files - disk.f_ffree);
    const std::string options = "nr_inodes=" + std::to_string(used + static_cast<unsigned long long>(free));
    return mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV, options.c_str()) == 0;
  }
  unsigned long long FreeBytes() const { return DiskFreeBytes(folder_); }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string problem_;
};

// A disk of the given file system type ("ext2", "ext4") in an image file beside folder, mounted
// there through a loop device for the scope: for file systems that behave unlike a tmpfs (ext2
// cannot reserve room ahead). Nothing of it is kept for root, so a full disk is full for root too.
class SmallLoopDisk {
 public:
  SmallLoopDisk(const std::string& folder, size_t bytes, const std::string& type)
      : folder_(folder), image_(folder + ".img") {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    {
      std::ofstream image(image_, std::ios::binary);
      image.seekp(static_cast<std::streamoff>(bytes) - 1);
      image.put('\0');
      if (!image) {
        problem_ = "the image file " + image_ + " cannot be made";
        return;
      }
    }
    const std::string make = "mke2fs -q -F -m 0 -t " + type + " '" + image_ + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) {
      problem_ = "mke2fs cannot make an " + type + " disk";
      return;
    }
    const std::string mountIt = "mount -o loop '" + image_ + "' '" + folder_ + "' >/dev/null 2>&1";
    if (std::system(mountIt.c_str()) == 0)
      mounted_ = true;
    else
      problem_ = "a loop disk cannot be mounted here (it needs root, loop devices and mount rights)";
  }
  ~SmallLoopDisk() {
    if (mounted_ && umount2(folder_.c_str(), 0) != 0) umount2(folder_.c_str(), MNT_DETACH);
    std::remove(image_.c_str());
  }
  SmallLoopDisk(const SmallLoopDisk&) = delete;
  SmallLoopDisk& operator=(const SmallLoopDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Problem() const { return problem_; }
  void Fill(size_t leftFree) { FillDisk(folder_, leftFree); }
  unsigned long long FreeBytes() const { return DiskFreeBytes(folder_); }

 private:
  std::string folder_, image_;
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

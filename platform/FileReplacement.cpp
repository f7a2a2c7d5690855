#include "platform/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "app/seam/UserInterface.h"

namespace {

// The first error and refusal a writer noted since BeginAside, and the reason made of them.
thread_local int tNotedError = 0;
thread_local std::string tNotedRefusal;
thread_local std::string tFailureReason;

// The extended attribute that marks a copy of the old content as the program's, naming the file
// it is of by its inode (FileTie): a user's own file of the copy's name never carries it, and a copy
// moved or copied beside another file is none of that file's.
constexpr char kOldContentMark[] = "user.orvane.old-content-of";
// The extended attribute by which a file being rewritten in place names the copies of its old content,
// their whole paths with a NUL after each, so that each of its names tells of them. Never carried to
// a file that replaces it.
constexpr char kOldContentIn[] = "user.orvane.old-content-in";
constexpr char kAccessList[] = "system.posix_acl_access";

bool NameTaken(const std::string& path) {
  struct stat entry;
  return lstat(path.c_str(), &entry) == 0;  // a dangling link takes the name too
}

// The name after the last '/' (a '\' is an ordinary character of a Linux file name).
std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part with its '/' ("" for a bare name).
std::string FolderPartOf(const std::string& path) { return path.substr(0, path.size() - NameOf(path).size()); }

// The folder as the user would name it.
std::string FolderNamed(const std::string& path) {
  const std::string folder = FolderPartOf(path);
  if (folder.empty()) return ".";
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

// Why path cannot take a new file of its own (empty when it can): a folder or a device stays.
std::string NotAFileReason(const std::string& path) {
  struct stat entry;
  if (stat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode)) return std::string();
  if (S_ISDIR(entry.st_mode)) return path + " is a folder.";
  return path + " is not a regular file (a device, pipe or socket).";
}

// The file a link at path names, followed through further links, whether or not it exists
// yet; path itself when it is no link; empty for a loop of links.
std::string FileNamedBy(const std::string& path) {
  struct stat entry;
  if (lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved)) return resolved;
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (lstat(current.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return current;
    char named[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), named, sizeof named);
    if (n < 0 || n >= static_cast<ssize_t>(sizeof named)) return std::string();
    const std::string next(named, static_cast<size_t>(n));
    current = next[0] == '/' ? next : FolderPartOf(current) + next;
  }
  return std::string();
}

// Gives the new file the old one's owner and group where the system lets this user set them
// (root sets both; a user may set the group to one of their own): true when they are the old
// file's now.
bool TakeOwner(int fd, const struct stat& old) {
  struct stat mine;
  if (fstat(fd, &mine) != 0) return false;
  if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return true;
  return fchown(fd, old.st_uid, old.st_gid) == 0;
}

// The names of a file's extended attributes, its access list among them; false when they
// cannot be listed. None on a file system without them.
bool AttributeNames(const std::string& path, int fd, std::vector<std::string>* names) {
  names->clear();
  std::vector<char> list;
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size = fd >= 0 ? flistxattr(fd, nullptr, 0) : listxattr(path.c_str(), nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    if (size == 0) return true;
    list.resize(static_cast<size_t>(size));
    const ssize_t got = fd >= 0 ? flistxattr(fd, list.data(), list.size()) : listxattr(path.c_str(), list.data(), list.size());
    if (got < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (got < 0) return false;
    for (size_t at = 0; at < static_cast<size_t>(got);) {
      const size_t length = strnlen(list.data() + at, static_cast<size_t>(got) - at);
      if (length) names->emplace_back(list.data() + at, length);
      at += length + 1;
    }
    return true;
  }
  return false;
}

// The value of one attribute; false when it cannot be read.
bool AttributeValue(const std::string& path, int fd, const std::string& name, std::vector<char>* value) {
  for (int tries = 0; tries < 4; ++tries) {
    const ssize_t size =
        fd >= 0 ? fgetxattr(fd, name.c_str(), nullptr, 0) : getxattr(path.c_str(), name.c_str(), nullptr, 0);
    if (size < 0) return false;
    value->resize(static_cast<size_t>(size));
    const ssize_t got = fd >= 0 ? fgetxattr(fd, name.c_str(), value->data(), value->size())
                                : getxattr(path.c_str(), name.c_str(), value->data(), value->size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return false;
    value->resize(static_cast<size_t>(got));
    return true;
  }
  return false;
}

// Gives the new file the old one's extended attributes and only those: a rename would else drop
// the old file's access list (and leave its mask as the group's permission) or keep one the new
// file took from its folder. True when they are the old file's now. The old mode is given after
// them: its change keeps the old access list as it is, which matches it.
bool TakeAttributes(int fd, const std::string& oldPath) {
  std::vector<std::string> theirs, mine;
  if (!AttributeNames(oldPath, -1, &theirs) || !AttributeNames(std::string(), fd, &mine)) return false;
  std::vector<char> value, present;
  for (const std::string& name : theirs) {
    // A copy of old content the program made is no such copy once a save replaced it, and the new
    // file has no copies of its own.
    if (name == kOldContentMark || name == kOldContentIn) continue;
    if (!AttributeValue(oldPath, -1, name, &value)) return false;
    // One the new file has already (a security label) need not be set, nor may it be.
    if (AttributeValue(std::string(), fd, name, &present) && present == value) continue;
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  for (const std::string& name : mine)
    if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() && fremovexattr(fd, name.c_str()) != 0)
      return false;
  return true;
}

// Gives the new file the old one's permission bits. One that has them already needs none set: a
// file system that keeps no modes (FAT) gives every file the same, and may lack the call that sets
// them (ENOSYS through FUSE).
bool TakeMode(int fd, const struct stat& old) {
  struct stat mine;
  if (fstat(fd, &mine) == 0 && (mine.st_mode & 07777) == (old.st_mode & 07777)) return true;
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// A step of a rewrite in place as the test hook has it: 0, or the errno it fails with.
int Step(RewriteStep step) { return gRewriteStepHook ? gRewriteStepHook(step) : 0; }

// Writes size bytes at offset into fd, again after a short write: 0, or the errno (EIO for a write
// that wrote nothing). *touched becomes true once a byte of them reached fd.
int WriteAllAt(int fd, const char* data, size_t size, off_t offset, bool* touched) {
  for (size_t done = 0; done < size;) {
    const ssize_t w = pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    if (touched) *touched = true;
    done += static_cast<size_t>(w);
  }
  return 0;
}

// Copies from's bytes between start and end (its end, for -1) to the same place in to, every write
// checked: 0, or the errno. *reached: where the copy stopped. The rewrite of an old file tells the
// hook of its first block.
int CopyBytes(int from, int to, off_t start, off_t end, off_t* reached, bool* touched, bool rewrite) {
  static thread_local char buffer[1 << 16];
  for (off_t offset = start;;) {
    size_t want = sizeof buffer;
    if (end >= 0) want = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(want), end - offset));
    const ssize_t n = want ? pread(from, buffer, want, offset) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) {
      *reached = offset;
      return 0;
    }
    if (const int error = WriteAllAt(to, buffer, static_cast<size_t>(n), offset, touched)) return error;
    if (rewrite && offset == 0)
      if (const int error = Step(RewriteStep::Overwriting)) return error;
    offset += n;
  }
}

// Copies the whole of from over to from its start and cuts to there, every write checked and
// the bytes on the disk at the end: 0, or the errno of the step that failed. *touched becomes
// true once to has changed, *whole once it holds all of from and no more (not yet synced).
// The rewrite of an old file tells the hook its steps.
int CopyOver(int from, int to, bool* touched = nullptr, bool rewrite = false, bool* whole = nullptr) {
  off_t size = 0;
  if (const int error = CopyBytes(from, to, 0, -1, &size, touched, rewrite)) return error;
  if (ftruncate(to, size) != 0) return errno;
  if (touched) *touched = true;
  if (whole) *whole = true;
  if (rewrite)
    if (const int error = Step(RewriteStep::Written)) return error;
  if (fsync(to) != 0) return errno;
  return rewrite ? Step(RewriteStep::Synced) : 0;
}

// A part of a file, from start to end.
struct Span {
  off_t start, end;
};

// The parts of fd up to size that hold data. Its holes read as zeros and take no room, so a copy
// that writes only these keeps them; all of it where the file system cannot tell.
std::vector<Span> DataSpans(int fd, off_t size) {
  std::vector<Span> spans;
  for (off_t at = 0; at < size;) {
    const off_t start = lseek(fd, at, SEEK_DATA);
    if (start < 0 && errno == ENXIO) break;  // a hole to the end
    if (start < 0) {
      spans.push_back({at, size});
      break;
    }
    if (start >= size) break;
    off_t end = lseek(fd, start, SEEK_HOLE);
    if (end < 0 || end > size) end = size;
    spans.push_back({start, end});
    at = end;
  }
  return spans;
}

off_t BytesIn(const std::vector<Span>& spans) {
  off_t bytes = 0;
  for (const Span& span : spans) bytes += span.end - span.start;
  return bytes;
}

// Copies the spans of from into the fresh file to, which its holes stay holes in, makes it size
// long and syncs it: 0, or the errno.
int CopyKeepingHoles(int from, int to, const std::vector<Span>& spans, off_t size) {
  off_t reached = 0;
  for (const Span& span : spans)
    if (const int error = CopyBytes(from, to, span.start, span.end, &reached, nullptr, false)) return error;
  if (ftruncate(to, size) != 0) return errno;
  return fsync(to) == 0 ? 0 : errno;
}

// Writes zeros over to's bytes from start to end: 0, or the errno.
int WriteZeros(int to, off_t start, off_t end, bool* touched) {
  static const char zeros[1 << 16] = {};
  for (off_t at = start; at < end;) {
    const size_t size = static_cast<size_t>(std::min<off_t>(static_cast<off_t>(sizeof zeros), end - at));
    if (const int error = WriteAllAt(to, zeros, size, at, touched)) return error;
    at += static_cast<off_t>(size);
  }
  return 0;
}

// Writes from, a copy that kept its holes, back over to from its start and cuts to its size, every
// write checked and the bytes on the disk at the end: 0, or the errno. Its holes become holes in to
// again, which frees the room the failed rewrite took there: written out as zeros they might not fit.
// Where holes cannot be made (the file system cannot punch them) they are written as zeros.
// *touched becomes true once to has changed.
int CopyBackKeepingHoles(int from, int to, bool* touched) {
  struct stat info, now;
  if (fstat(from, &info) != 0 || fstat(to, &now) != 0) return errno;
  const std::vector<Span> data = DataSpans(from, info.st_size);
  // Cut first: what the rewrite wrote past the old end frees its room.
  if (now.st_size != info.st_size) {
    if (ftruncate(to, info.st_size) != 0) return errno;
    *touched = true;
  }
  off_t at = 0;
  for (size_t i = 0; i <= data.size(); ++i) {
    const off_t holeEnd = i < data.size() ? data[i].start : info.st_size;
    if (holeEnd > at) {
      if (fallocate(to, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, holeEnd - at) == 0) {
        *touched = true;
      } else {
        if (errno != EOPNOTSUPP && errno != ENOSYS) return errno;
        if (const int error = WriteZeros(to, at, holeEnd, touched)) return error;
      }
    }
    if (i < data.size()) at = data[i].end;
  }
  off_t reached = 0;
  for (const Span& span : data)
    if (const int error = CopyBytes(from, to, span.start, span.end, &reached, touched, false)) return error;
  return fsync(to) == 0 ? 0 : errno;
}

// Makes the names in path's folder last through a power cut: 0, or the errno. A folder this
// user may not read cannot be synced, nor need one whose file system has no such sync.
int SyncFolderOf(const std::string& path) {
  const int folder = open(FolderNamed(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return errno == EACCES ? 0 : errno;
  const int error = fsync(folder) == 0 || errno == EINVAL ? 0 : errno;
  close(folder);
  return error;
}

// A call the file system does not have, rather than one it refused.
bool Unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// A naming call as the test hook has it: 0, or the errno it fails with.
int Called(NamingCall call, const std::string& name) { return gNamingCallHook ? gNamingCallHook(call, name) : 0; }

// Makes to afresh, only where nothing has that name, holds a copy of from in it, synced, and removes
// from: 0, or the errno (EEXIST when to is taken). A copy that fails goes.
int CopyToNewName(const std::string& from, const std::string& to) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return errno;
  struct stat info;
  int error = fstat(source, &info) == 0 ? 0 : errno;
  // Made with from's mode, which the umask took its share of when from was made.
  const int copy = error ? -1 : open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (!error && copy < 0) error = errno;
  if (copy >= 0) {
    error = CopyOver(source, copy);
    if (close(copy) != 0 && !error) error = errno;
    if (error) unlink(to.c_str());
  }
  close(source);
  if (!error) unlink(from.c_str());
  return error;
}

// Gives the file at from (the program's own, in the private folder beside to) the name to, never
// over a file that has it: 0, EEXIST when to is taken, or the errno. A file system without the
// rename that refuses to replace gets a second link, which is never made over a name either; one
// with neither (sshfs without its link extension, some network mounts, FAT through FUSE) gets to
// made afresh, only where nothing has that name, with a copy of from. Without copyWhereNeither it
// gets a plain rename there instead, only while nothing has the name: a copy made afresh would
// show under it, until whole, a part of from.
int NameWithoutReplacing(const std::string& from, const std::string& to, bool copyWhereNeither = true) {
  int error = Called(NamingCall::NoReplaceRename, to);
  if (!error && renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) error = errno;
  if (!Unsupported(error)) return error;
  error = Called(NamingCall::Link, to);
  if (!error && link(from.c_str(), to.c_str()) != 0) error = errno;
  if (!error) {
    unlink(from.c_str());
    return 0;
  }
  // EPERM: a file system that makes no hard links (FAT); the file is this program's own.
  if (!Unsupported(error) && error != EPERM) return error;
  if (copyWhereNeither) return CopyToNewName(from, to);
  // No call there refuses to replace: a file given the name between the look and the rename would be
  // replaced, as nothing can tell.
  if (NameTaken(to)) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// ---- the copy of the old content ---------------------------------------------------

// The names a copy of the old content may take beside its file.
constexpr int kCopyNames = 1000;

// What ties a copy of the old content to the file it was made for: the file's inode, which a rewrite
// in place keeps and every name of the file shares (the copy lies beside one of them, on its disk).
std::string FileTie(const struct stat& file) { return "inode " + std::to_string(file.st_ino); }

// Marks the copy (fd) of the old content of file, at path, as the program's: false where the file
// system keeps no such attributes, or refuses this one.
bool MarkCopy(int fd, const std::string& path, const struct stat& file) {
  const std::string tie = FileTie(file);
  int error = Called(NamingCall::Mark, path);
  if (!error && fsetxattr(fd, kOldContentMark, tie.data(), tie.size(), 0) != 0) error = errno;
  return !error;
}

// Where the mark cannot be set, a hidden record beside the named copy marks it: ".<copy's name>.kept"
// (cut by whole characters to the longest name a folder holds), tying it to its file, with the copy's
// size and time of change. A file under the copy's name that the record does not fit (one the user
// put there since) is not the program's.
std::string RecordName(const std::string& copy) {
  std::string name = "." + NameOf(copy);
  const std::string tail = ".kept";
  while (name.size() + tail.size() > NAME_MAX) {
    while (name.size() > 1 && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    name.pop_back();
  }
  return FolderPartOf(copy) + name + tail;
}

std::string RecordText(const struct stat& file, const struct stat& copy) {
  return "old content of\n" + FileTie(file) + "\n" + std::to_string(copy.st_size) + "\n" +
         std::to_string(copy.st_mtim.tv_sec) + "\n";
}

// Removes name where it is still the entry made (another may have been put in its place): 0, or the
// errno of the removal.
int RemoveIfSame(const std::string& name, const struct stat& made) {
  struct stat entry;
  if (lstat(name.c_str(), &entry) != 0 || entry.st_dev != made.st_dev || entry.st_ino != made.st_ino) return 0;
  return unlink(name.c_str()) == 0 ? 0 : errno;
}

// Writes the record of the copy (fd) named kept, made afresh: nothing that has its name is followed or
// written to. The record's descriptor, open, once it is on the disk (it keeps it the entry this save
// made); -1 where it cannot be made.
int WriteRecord(const std::string& kept, int copy, const struct stat& file) {
  struct stat info, made {};
  if (fstat(copy, &info) != 0) return -1;
  const std::string record = RecordName(kept), text = RecordText(file, info);
  const int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  const bool written = fstat(fd, &made) == 0 && WriteAll(fd, text.data(), text.size()) == 0 && fsync(fd) == 0 &&
                       SyncFolderOf(record) == 0;
  if (written) return fd;
  RemoveIfSame(record, made);
  close(fd);
  return -1;
}

// Opens name to read where it is a regular file, without following a link or waiting (a FIFO or a
// device there is never opened): the descriptor, or -1. *info: what it is.
int OpenRegularFile(const std::string& name, struct stat* info) {
  struct stat entry;
  if (lstat(name.c_str(), &entry) != 0 || !S_ISREG(entry.st_mode)) return -1;
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  if (fstat(fd, info) != 0 || !S_ISREG(info->st_mode) || info->st_dev != entry.st_dev || info->st_ino != entry.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

// True when the record beside the copy (whose status is copy) fits it as the copy of file's old
// content (its time within the two seconds of FAT). The save that made the copy made the record too,
// as the copy's owner or as root: one another user put there is none.
bool RecordFits(const std::string& record, const struct stat& file, const struct stat& copy) {
  struct stat info;
  const int fd = OpenRegularFile(record, &info);
  if (fd < 0) return false;
  if (info.st_uid != copy.st_uid && info.st_uid != 0) {
    close(fd);
    return false;
  }
  char text[256];
  ssize_t got;
  while ((got = pread(fd, text, sizeof text, 0)) < 0 && errno == EINTR) {
  }
  close(fd);
  if (got <= 0) return false;
  const std::string expected = RecordText(file, copy);
  const std::string held(text, static_cast<size_t>(got));
  // All but the time, then the time.
  const size_t timeAt = expected.rfind('\n', expected.size() - 2) + 1;
  if (held.size() <= timeAt || held.compare(0, timeAt, expected, 0, timeAt) != 0) return false;
  const long long time = std::atoll(held.c_str() + timeAt);
  return std::llabs(time - static_cast<long long>(copy.st_mtim.tv_sec)) <= 2;
}

// True when the file at copy is the program's copy of file's old content, left by a save that no
// longer runs: beside a name of file on its disk, it carries the mark tying it to file, or has none and
// its record fits it. A save holds its copy locked while it runs.
bool IsProgramsCopy(const std::string& copy, const struct stat& file) {
  struct stat info;
  const int fd = OpenRegularFile(copy, &info);
  if (fd < 0) return false;
  std::vector<char> value;
  bool ours = info.st_dev == file.st_dev;
  if (ours && AttributeValue(std::string(), fd, kOldContentMark, &value))
    ours = std::string(value.begin(), value.end()) == FileTie(file);
  else if (ours)
    ours = RecordFits(RecordName(copy), file, info);
  if (ours && flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) ours = false;
  close(fd);
  return ours;
}

// The copy names beside target that are taken, in the order a save takes them: all of them are
// looked at, as a copy the user deleted leaves a gap. The folder is read once where it may be read.
std::vector<std::string> CopyNamesTaken(const std::string& target) {
  std::vector<std::string> names(kCopyNames), taken;
  std::unordered_map<std::string, int> order;
  for (int n = 1; n <= kCopyNames; ++n) {
    names[n - 1] = SafetyCopyName(target, n);
    order.emplace(NameOf(names[n - 1]), n);
  }
  DIR* folder = opendir(FolderNamed(target).c_str());
  if (!folder) {
    for (const std::string& name : names)
      if (NameTaken(name)) taken.push_back(name);
    return taken;
  }
  std::vector<int> found;
  while (const dirent* entry = readdir(folder)) {
    const auto named = order.find(entry->d_name);
    if (named != order.end()) found.push_back(named->second);
  }
  closedir(folder);
  std::sort(found.begin(), found.end());
  for (const int n : found) taken.push_back(names[n - 1]);
  return taken;
}

// The paths of the copies a file names in its attribute (fd, or the file at path): at most as many
// as there are copy names.
std::vector<std::string> CopiesNamedIn(const std::string& path, int fd) {
  std::vector<std::string> copies;
  std::vector<char> value;
  if (!AttributeValue(path, fd, kOldContentIn, &value)) return copies;
  for (size_t at = 0; at < value.size() && copies.size() < static_cast<size_t>(kCopyNames);) {
    const size_t end = std::find(value.begin() + static_cast<std::ptrdiff_t>(at), value.end(), '\0') - value.begin();
    if (end > at) copies.emplace_back(value.data() + at, end - at);
    at = end + 1;
  }
  return copies;
}

// Rewrites the list of copies the file (fd, at path) names: those still the program's copies of its
// old content, and adding where given. A list left empty goes. The file is the saver's, locked.
void NameCopiesInFile(int fd, const std::string& path, const struct stat& file, const std::string& adding) {
  if (Called(NamingCall::Mark, path)) return;
  std::string list;
  for (const std::string& copy : CopiesNamedIn(std::string(), fd))
    if (copy != adding && IsProgramsCopy(copy, file)) list += copy + '\0';
  if (!adding.empty()) list += adding + '\0';
  if (!list.empty())
    fsetxattr(fd, kOldContentIn, list.data(), list.size(), 0);
  else
    fremovexattr(fd, kOldContentIn);
}

// Gives the copy of the old content, still in the private folder, what lets whoever could read the
// file read it: the file's owner and group, then its access list and permission bits, as far as this
// user may give them (root gives them all; a user a group of their own). Where the group cannot be
// given the group's bits go: they would let the members of this user's group read it.
void ShareLikeTheFile(int copy, const struct stat& old, const std::string& path) {
  const bool groupGiven =
      fchown(copy, old.st_uid, old.st_gid) == 0 || fchown(copy, static_cast<uid_t>(-1), old.st_gid) == 0;
  mode_t mode = old.st_mode & 0777;
  std::vector<char> list;
  if (!groupGiven)
    mode &= ~static_cast<mode_t>(070);
  else if (AttributeValue(path, -1, kAccessList, &list))
    fsetxattr(copy, kAccessList, list.data(), list.size(), 0);
  fchmod(copy, mode);
}

// Gives the copy of the old content at pending (in the private folder) the first free safety copy
// name beside target, never a name that is taken (nor, for a copy a record will mark, one whose record
// name is), and syncs the folder: 0, or the errno (EEXIST when every name is taken). *kept names it once
// it has the name.
int NameSafetyCopy(const std::string& pending, const std::string& target, bool recorded, std::string* kept) {
  if (const int error = Step(RewriteStep::Naming)) return error;
  for (int n = 1; n <= kCopyNames; ++n) {
    const std::string name = SafetyCopyName(target, n);
    // A copy that a record marks needs the record's name free too: what has it is none of this save's.
    if (recorded && NameTaken(RecordName(name))) continue;
    const int error = NameWithoutReplacing(pending, name, false);
    if (error == EEXIST) continue;
    if (error) return error;
    *kept = name;
    return SyncFolderOf(name);
  }
  return EEXIST;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// The reason in lower case and without its full stop, to go inside a sentence.
std::string InSentence(const std::string& reason) {
  std::string text = reason;
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The sentence that names the copies of a file's old content that saves of it which did not finish
// left beside it.
std::string CopiesText(const std::vector<std::string>& copies) {
  if (copies.size() == 1)
    return "A save of this file that did not finish kept its content from before that save in " + copies[0] + ".";
  return "Saves of this file that did not finish kept its content from before them in " + Listed(copies) + ".";
}

// Closes the old file; the hook may fail the close.
int CloseOld(int fd) {
  const int injected = Step(RewriteStep::Closing);
  const int error = close(fd) == 0 ? 0 : errno;
  return injected ? injected : error;
}

// Asks the disk for length bytes of fd's room from offset, so that writing them cannot run out on
// the way. Keeping the size, a reservation past the end leaves the content as it is. A file system
// that cannot reserve (ext2) gives 0: the writes find out.
int Reserve(int fd, off_t offset, off_t length, bool keepSize) {
  if (length <= 0) return 0;
  for (;;) {
    if (fallocate(fd, keepSize ? FALLOC_FL_KEEP_SIZE : 0, offset, length) == 0) return 0;
    if (errno == EINTR) continue;
    return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : errno;
  }
}

// A reservation in the old file that failed may have taken part of its room and marked the file
// modified: both go back as they were (the time where this user may set it).
void GiveBack(int fd, const struct stat& before) {
  struct stat now;
  if (fstat(fd, &now) != 0) return;
  if (now.st_blocks > before.st_blocks && ftruncate(fd, before.st_size) != 0) return;
  if (fstat(fd, &now) != 0) return;
  if (now.st_mtim.tv_sec != before.st_mtim.tv_sec || now.st_mtim.tv_nsec != before.st_mtim.tv_nsec) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    futimens(fd, times);
  }
}

// What of the old file a new file renamed over it would not keep, the first that stands in the way.
enum class Untaken { Nothing, Links, Owner, Attributes, Mode };

// The start of a refusal to rewrite a file in place: why it is not simply replaced.
std::string RewrittenInPlaceBecause(const std::string& path, const struct stat& old, Untaken untaken) {
  switch (untaken) {
    case Untaken::Links: return "The file " + path + " has other links";
    case Untaken::Attributes:
      return "The file " + path + " has extended attributes (an access list) its new file cannot be given";
    case Untaken::Mode: return "The file " + path + " has permission bits its new file cannot be given";
    default: break;
  }
  if (old.st_uid != geteuid()) return "The file " + path + " belongs to another user";
  return "The file " + path + " belongs to a group its new file cannot be given";
}

// The refusal when the copy of the old content that a rewrite in place keeps cannot be made; where it
// did not fit, it needed needed bytes of room and free were free.
std::string CopyRefusal(const std::string& because, int error, const std::string& path, off_t needed,
                        unsigned long long free) {
  std::string what;
  if (error == EFBIG)
    what = "that copy would be larger than the file size limit this program runs under.";
  else if (error == ENOSPC)
    what = "that copy does not fit: it needs " + SizeText(static_cast<uintmax_t>(needed)) +
           " of room on the disk, which has " + SizeText(free) + " free.";
  else if (error == EDQUOT)
    what = "that copy does not fit: it needs " + SizeText(static_cast<uintmax_t>(needed)) +
           " of room, and the disk quota is used up.";
  else if (error == EEXIST)
    what = "that copy cannot be made: the names it may take, " + NameOf(SafetyCopyName(path, 1)) + " and " +
           NameOf(SafetyCopyName(path, 2)) + " to " + NameOf(SafetyCopyName(path, kCopyNames)) + ", are all taken.";
  else
    what = "that copy cannot be made: " + InSentence(WriteErrorReason(error)) + ".";
  return because + ", so it is rewritten in place and a copy of its old content is kept meanwhile: " + what +
         " The old file is kept as it was.";
}

// Another user's file this user may write but not read cannot be copied aside to be put back.
bool RefusedUnreadable(const std::string& path, const struct stat& old, std::string* refusal) {
  if (old.st_uid == geteuid() || faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0) return false;
  *refusal = "The file " + path +
             " belongs to another user and may be written but not read: it would be rewritten in place, and its old "
             "content cannot be copied aside meanwhile to be put back should that fail. The old file is kept as it was.";
  return true;
}

// Opens the old file to read and write it. The user's own file that they may write but not read
// gets read permission for as long as the open takes.
int OpenToRewrite(const std::string& path, const struct stat& old) {
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES || old.st_uid != geteuid()) return fd;
  if (chmod(path.c_str(), (old.st_mode & 07777) | S_IRUSR) != 0) {
    errno = EACCES;
    return -1;
  }
  fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  const int error = errno;
  chmod(path.c_str(), old.st_mode & 07777);
  errno = error;
  return fd;
}

// Writes the kept old content (copy) back into the old file after a failed rewrite: 0, or the
// errno. *touched becomes true once the old file has been written to.
int PutBack(const std::string& path, const struct stat& old, const struct stat& before, int copy, bool* touched) {
  if (const int injected = Step(RewriteStep::PuttingBack)) return injected;
  const int fd = OpenToRewrite(path, old);
  if (fd < 0) return errno;
  struct stat now;
  int error = fstat(fd, &now) != 0 ? errno : 0;
  if (!error && (now.st_dev != before.st_dev || now.st_ino != before.st_ino)) error = ESTALE;  // not that file now
  if (!error) error = CopyBackKeepingHoles(copy, fd, touched);
  const int closed = CloseOld(fd);
  return error ? error : closed;
}

// What a rewrite in place tells besides its error.
struct RewriteReport {
  std::string refusal;    // why the old file was not written to, when it was the copy that could not be made
  std::string aftermath;  // after a failed put-back: what the file holds and where its old content is
  std::string stays;      // the copy of the old content that could not be removed, and why
  std::string copy;       // where that copy, or the one aftermath names, stays
};

// Removes the copy of the old content kept beside the file (and the record that marks it, where it
// has one), each only where it is still the one this save made: true when it went. One that cannot
// be removed stays, and the report says so.
bool RemoveSafetyCopy(const std::string& kept, int copy, int record, RewriteReport* report) {
  struct stat made;
  int error = Step(RewriteStep::Removing);
  if (!error) error = fstat(copy, &made) == 0 ? RemoveIfSame(kept, made) : errno;
  if (!error) {
    if (record >= 0 && fstat(record, &made) == 0) RemoveIfSame(RecordName(kept), made);
    return true;
  }
  report->stays = "The copy of its old content kept meanwhile stays in " + kept + ": it could not be removed (" +
                  InSentence(WriteErrorReason(error)) + "). Delete it once it is not needed.";
  report->copy = kept;
  return false;
}

// Why a save is not made while another rewrites the file in place.
std::string AnotherSaveText(const std::string& path) {
  return "Another save of the file " + path +
         " is running (in another copy of this program, or another user's). This save is not made, so that the two "
         "do not mix; save again once that one is done.";
}

// Writes the new file, whole aside, into the old file itself, so that its other links, owner
// and group stay the old file's. Before the old file is written to, its content is copied aside,
// synced and named beside it, so that it is there whole whatever moment the program dies. That
// copy is removed once the new content is on the disk, or once a failed rewrite has put the old
// content back; when that fails too it stays, and *aftermath says what the file now holds and
// where the old content is. The room for that copy and for the new content is asked for before
// the old file is written: without it the old file stays untouched and *refusal says which was
// missing when it was the copy. A copy whose removal fails stays, and the report says so.
// The file is held locked throughout, its copy too: another save of it meanwhile is refused, and a
// look for copies left by saves that did not finish passes this one's by. While the copy is there,
// the file names it, so that each of its names tells of it.
int WriteIntoOldFile(const AsideFile& aside, const struct stat& old, Untaken untaken, RewriteReport* report) {
  if (RefusedUnreadable(aside.target, old, &report->refusal)) return EACCES;
  // Beside the new file under a short name that is not its name: one as long as a folder holds
  // has no room for more.
  const std::string pending = aside.folder + (NameOf(aside.path) == "old" ? "/old-content" : "/old");
  const int target = OpenToRewrite(aside.target, old);
  if (target < 0) return errno;
  // A lock the file system cannot give (NFS without its lock service) is gone without.
  if (flock(target, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    close(target);
    report->refusal = AnotherSaveText(aside.target);
    return EWOULDBLOCK;
  }
  // Keeps the lock through the put-back, which opens the file anew after target is closed (and out
  // of any program started meanwhile, which would hold it on).
  const int held = fcntl(target, F_DUPFD_CLOEXEC, 0);
  int fresh = open(aside.path.c_str(), O_RDONLY | O_CLOEXEC);
  const int copy = fresh < 0 ? -1 : open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  struct stat before, incoming;
  int error = 0;
  if (held < 0 || fresh < 0 || copy < 0 || fstat(target, &before) != 0 || fstat(fresh, &incoming) != 0) error = errno;
  std::string kept;  // the copy's name beside the file, once it has it
  int record = -1;
  bool named = false;  // the file names its copy
  if (!error) {
    flock(copy, LOCK_EX | LOCK_NB);
    ShareLikeTheFile(copy, old, aside.target);
    const bool marked = MarkCopy(copy, aside.target, before);
    const std::vector<Span> data = DataSpans(target, before.st_size);
    struct statvfs disk;
    const unsigned long long free =
        fstatvfs(copy, &disk) == 0 ? static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize : 0;
    for (const Span& span : data)
      if (!error) error = Reserve(copy, span.start, span.end - span.start, false);
    if (!error) error = CopyKeepingHoles(target, copy, data, before.st_size);
    if (!error) error = NameSafetyCopy(pending, aside.target, !marked, &kept);
    if (!error && !marked) record = WriteRecord(kept, copy, before);
    if (!error) {
      std::error_code ignored;
      NameCopiesInFile(held, aside.target, before, std::filesystem::absolute(kept, ignored).string());
      named = true;
    }
    if (!error) error = Step(RewriteStep::CopyKept);
    if (error)
      report->refusal = CopyRefusal(RewrittenInPlaceBecause(aside.target, old, untaken), error, aside.target,
                                    BytesIn(data), free);
  }
  if (!error) {
    // An old file with holes may lack room for a shorter new content too.
    error = Reserve(target, 0, incoming.st_size, true);
    if (error) GiveBack(target, before);
  }
  bool touched = false, whole = false;
  if (!error) error = CopyOver(fresh, target, &touched, true, &whole);
  if (touched) {
    const int closed = CloseOld(target);
    if (!error) error = closed;
  } else {
    close(target);  // never written to
  }
  if (error && touched) {
    // Its room may be what the old content needs back: an open file keeps its room.
    close(fresh);
    fresh = -1;
    unlink(aside.path.c_str());
    bool backTouched = false;
    if (PutBack(aside.target, old, before, copy, &backTouched) != 0) {
      // A put-back that wrote nothing left what the rewrite wrote.
      const char* holds =
          backTouched ? " may not be whole: writing its old content back failed too; that content is kept in "
          : whole     ? " now holds the new content, but the disk may not have kept it whole; its old content is kept in "
                      : " now holds only part of the new content; its old content is kept in ";
      report->aftermath = "The file " + aside.target + holds + kept + ".";
      report->copy = kept;
      kept.clear();  // the only whole copy of it stays
    }
  }
  // The file names its copy for as long as the copy is there.
  if (!kept.empty() && RemoveSafetyCopy(kept, copy, record, report) && named)
    NameCopiesInFile(held, aside.target, before, std::string());
  // A copy the program made, saved over in place, is no such copy now.
  if (!error && held >= 0) fremovexattr(held, kOldContentMark);
  if (record >= 0) close(record);
  if (copy >= 0) close(copy);
  if (fresh >= 0) close(fresh);
  if (held >= 0) close(held);
  return error;
}

// Renames the new file at from over target, the file old where there is one, unless another save
// rewrites that file in place (it holds it locked): 0, or the errno, and then *refusal says why.
int RenameOver(const std::string& from, const std::string& target, const struct stat* old, std::string* refusal) {
  struct stat info;
  const int fd = old ? OpenRegularFile(target, &info) : -1;
  if (fd >= 0 && info.st_dev == old->st_dev && info.st_ino == old->st_ino && flock(fd, LOCK_SH | LOCK_NB) != 0 &&
      errno == EWOULDBLOCK) {
    close(fd);
    *refusal = AnotherSaveText(target);
    return EWOULDBLOCK;
  }
  const int error = std::rename(from.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (fd >= 0) close(fd);  // held meanwhile: a rewrite in place starting now is refused
  return error;
}

// Removes the private folder and what is left in it, and keeps the reason of a failure for
// WriteFailureReason. Gives done.
bool Finished(AsideFile* aside, bool done, int error, bool written, const std::string& refusal,
              const std::string& aftermath) {
  std::error_code ignored;
  std::filesystem::remove_all(aside->folder, ignored);
  *aside = AsideFile();
  tFailureReason = !refusal.empty() ? refusal : error ? WriteErrorReason(error) : written ? std::string() : tNotedRefusal;
  if (!aftermath.empty()) tFailureReason += (tFailureReason.empty() ? "" : " ") + aftermath;
  tNotedError = 0;
  tNotedRefusal.clear();
  return done;
}

}  // namespace

std::function<int(RewriteStep)> gRewriteStepHook;
std::function<int(NamingCall, const std::string&)> gNamingCallHook;

std::string SafetyCopyName(const std::string& target, int n) {
  const std::string name = NameOf(target);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();  // ".hidden" has no extension
  std::string stem = name.substr(0, dot);
  std::string extension = name.substr(dot);
  const std::string mark = n > 1 ? ".old-" + std::to_string(n) : ".old";
  // An extension that leaves no room for the stem beside the mark is cut as part of the name.
  if (mark.size() + extension.size() >= NAME_MAX) {
    stem = name;
    extension.clear();
  }
  // Within the longest name a folder holds, the stem gives way by whole UTF-8 characters.
  while (!stem.empty() && stem.size() + mark.size() + extension.size() > NAME_MAX) {
    while (!stem.empty() && (static_cast<unsigned char>(stem.back()) & 0xC0) == 0x80) stem.pop_back();
    if (!stem.empty()) stem.pop_back();
  }
  return FolderPartOf(target) + stem + mark + extension;
}

std::vector<std::string> LeftCopiesOfOldContent(const std::string& path) {
  std::vector<std::string> copies;
  const std::string target = FileNamedBy(path);
  struct stat file;
  if (target.empty() || stat(target.c_str(), &file) != 0) return copies;
  // Beside the name, then where the file itself names them (from any of its names); each once.
  std::vector<std::string> candidates = CopyNamesTaken(target);
  for (const std::string& copy : CopiesNamedIn(target, -1)) candidates.push_back(copy);
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& copy : candidates) {
    struct stat info;
    if (lstat(copy.c_str(), &info) != 0) continue;
    const std::pair<dev_t, ino_t> id(info.st_dev, info.st_ino);
    if (std::find(seen.begin(), seen.end(), id) != seen.end() || !IsProgramsCopy(copy, file)) continue;
    seen.push_back(id);
    copies.push_back(copy);
  }
  return copies;
}

std::string LeftCopiesText(const std::string& path) {
  const std::vector<std::string> copies = LeftCopiesOfOldContent(path);
  return copies.empty() ? std::string() : CopiesText(copies);
}

std::string SizeText(uintmax_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // Three figures: 1020 KB would show as "1.02e+03 KB".
  while (value >= 1000.0 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.3g %s", value, kUnits[unit]);
  return text;
}

bool ConfirmReplacing(const std::string& path) { return ConfirmReplacingAll({path}); }

bool ConfirmReplacingAll(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const std::string refusal = NotAFileReason(path);
    if (refusal.empty()) continue;
    ShowMessageBox("File is not saved.\n\n" + refusal, "Error", MessageIcon::Error);
    return false;
  }
  std::vector<std::string> taken;
  for (const std::string& path : paths)
    if (NameTaken(path)) taken.push_back(path);
  if (taken.empty()) return true;
  if (taken.size() == 1)
    return AskYesNo("The file " + NameOf(taken[0]) + " already exists.\nDo you want to replace it?", "Warning");
  constexpr size_t kNamed = 5;
  std::string names;
  for (size_t i = 0; i < std::min(taken.size(), kNamed); ++i) names += (i ? ", " : "") + NameOf(taken[i]);
  if (taken.size() > kNamed) names += " and " + std::to_string(taken.size() - kNamed) + " more";
  return AskYesNo("The files " + names + " already exist.\nDo you want to replace them?", "Warning");
}

bool BeginAside(const std::string& chosen, AsideFile* aside) {
  *aside = AsideFile();
  tNotedError = 0;
  tNotedRefusal.clear();
  tFailureReason.clear();
  // A link stays a link: the file it names is written, also when it does not exist yet.
  const std::string target = FileNamedBy(chosen);
  if (target.empty()) {
    tFailureReason = WriteErrorReason(ELOOP);
    return false;
  }
  tFailureReason = NotAFileReason(target);
  if (!tFailureReason.empty()) return false;
  // A file the user may not write stays as it is, as it did when it was written in place.
  struct stat entry;
  if (stat(target.c_str(), &entry) == 0 && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    tFailureReason = "Permission denied: the file " + target + " may not be written.";
    return false;
  }
  // Refused before anything is written, where the rewrite would be.
  if (stat(target.c_str(), &entry) == 0 && RefusedUnreadable(target, entry, &tFailureReason)) return false;
  const std::string name = NameOf(target);
  if (name.empty()) {
    tFailureReason = "No file name was given.";
    return false;
  }
  std::string folder = FolderPartOf(target) + ".saving-XXXXXX";
  if (!mkdtemp(folder.data())) {
    const int error = errno;
    const std::string named = FolderNamed(target);
    if (error == ENOENT || error == ENOTDIR)
      tFailureReason = "The folder " + named + " does not exist.";
    else if (error == EACCES || error == EPERM)
      // The old file may be writable, but its replacement is made beside it.
      tFailureReason = "The folder " + named +
                       " cannot be written: the new file is made there, beside the old one, before it takes its place.";
    else
      tFailureReason = WriteErrorReason(error);
    return false;
  }
  aside->target = target;
  aside->folder = folder;
  aside->path = folder + "/" + name;
  return true;
}

bool FinishAside(AsideFile* aside, bool written) {
  if (aside->folder.empty()) return false;
  bool replaced = false;
  int error = 0;
  RewriteReport report;
  const std::string target = aside->target;
  // The copies that saves which did not finish left of the file that is there now: a replaced file is
  // another file after.
  std::vector<std::string> left;
  if (written) left = LeftCopiesOfOldContent(target);
  if (written) {
    struct stat old;
    const bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    Untaken untaken = Untaken::Nothing;
    const int fd = open(aside->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno == ENOENT ? 0 : errno;  // no file at all: the writer's own fault, said by it
    } else {
      // A rename would make a new file: of this user, apart from the old file's other links. The
      // mode after the owner, whose change clears the set-id bits, and after the attributes: a file
      // copied into the old one because one of them cannot be given keeps its own mode, which must
      // let it be read.
      if (replacing && old.st_nlink > 1)
        untaken = Untaken::Links;
      else if (replacing && !TakeOwner(fd, old))
        untaken = Untaken::Owner;
      else if (replacing && !TakeAttributes(fd, target))
        untaken = Untaken::Attributes;
      else if (replacing && !TakeMode(fd, old))
        untaken = Untaken::Mode;
      // The new bytes on the disk before they take the name: a crash right after the rename
      // then finds the whole new file, not an empty one.
      if (fsync(fd) != 0) error = errno;
      if (close(fd) != 0 && !error) error = errno;
    }
    if (fd >= 0 && !error) {
      if (untaken != Untaken::Nothing)
        error = WriteIntoOldFile(*aside, old, untaken, &report);
      else
        error = RenameOver(aside->path, target, replacing ? &old : nullptr, &report.refusal);
      replaced = !error;
    }
  } else {
    error = tNotedError;
  }
  // A copy that stays beside the file, this save's or one an earlier save left, is told: after a
  // failure in the reason, after a save in a warning of its own.
  std::string told = report.stays;
  left.erase(std::remove(left.begin(), left.end(), report.copy), left.end());
  if (!left.empty())
    told += (told.empty() ? "" : " ") + CopiesText(left) +
            (left.size() == 1 ? " Delete it once it is not needed." : " Delete them once they are not needed.");
  if (!replaced && !told.empty()) report.aftermath += (report.aftermath.empty() ? "" : " ") + told;
  const bool done = Finished(aside, replaced, error, written, report.refusal, report.aftermath);
  if (replaced && !told.empty())
    ShowMessageBox("The file " + target + " is saved. " + told, "Warning", MessageIcon::Warning);
  return done;
}

bool FinishAsideAsNew(AsideFile* aside, bool written, const std::function<std::string()>& nextName,
                      std::string* named) {
  named->clear();
  if (aside->folder.empty()) return false;
  int error = 0;
  if (written) {
    const int fd = open(aside->path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = errno == ENOENT ? 0 : errno;  // no file at all: the writer's own fault, said by it
    } else {
      // The new bytes on the disk before they take the name.
      if (fsync(fd) != 0) error = errno;
      if (close(fd) != 0 && !error) error = errno;
      for (std::string name = aside->target; !error;) {
        error = NameWithoutReplacing(aside->path, name);
        if (!error) *named = name;
        if (error != EEXIST) break;
        // Taken meanwhile (another running copy of the program, a user's file): the next name.
        name = nextName ? nextName() : std::string();
        if (!name.empty()) error = 0;
      }
    }
  } else {
    error = tNotedError;
  }
  return Finished(aside, !named->empty(), error, written, std::string(), std::string());
}

namespace {

// Runs write into the aside file; a throw takes the aside file away before it goes on.
bool WriteAside(AsideFile* aside, const std::function<bool(const char* asidePath)>& write) {
  try {
    return write(aside->path.c_str());
  } catch (...) {
    FinishAside(aside, false);
    throw;
  }
}

}  // namespace

bool WriteAsNew(const std::string& path, const std::function<bool(const char* asidePath)>& write,
                const std::function<std::string()>& nextName, std::string* named) {
  named->clear();
  AsideFile aside;
  if (!BeginAside(path, &aside)) return false;
  const bool written = WriteAside(&aside, write);
  return FinishAsideAsNew(&aside, written, nextName, named);
}

bool WriteReplacing(const std::string& path, const std::function<bool(const char* asidePath)>& write) {
  AsideFile aside;
  if (!BeginAside(path, &aside)) return false;
  const bool written = WriteAside(&aside, write);
  return FinishAside(&aside, written);
}

std::string WriteErrorReason(int error) {
  if (!error) return std::string();
  switch (error) {
    case ENOSPC: return "There is no space left on the disk.";
    case EDQUOT: return "The disk quota is used up.";
    case EFBIG: return "The file would be larger than the file size limit this program runs under.";
    case EROFS: return "The disk is read-only.";
    case EACCES:
    case EPERM: return "Permission denied.";
    default: break;
  }
  std::string text = std::strerror(error);
  return text + ".";
}

void NoteWriteError(int error) {
  if (!tNotedError) tNotedError = error ? error : EIO;
}

void NoteWriteRefusal(const std::string& reason) {
  if (tNotedRefusal.empty()) tNotedRefusal = reason;
}

const std::string& WriteFailureReason() { return tFailureReason; }

std::string WithWriteFailureReason(const std::string& text) {
  return tFailureReason.empty() ? text : text + "\n\n" + tFailureReason;
}

std::string SetNotSavedText(const std::vector<std::string>& set, const std::vector<std::string>& notSaved) {
  if (set.size() == 1 && notSaved.size() == 1) return "File is not saved: " + notSaved[0];
  // The folder once when the set shares one.
  const std::string folder = notSaved.empty() ? std::string() : FolderPartOf(notSaved[0]);
  const bool oneFolder = std::all_of(notSaved.begin(), notSaved.end(),
                                     [&](const std::string& path) { return FolderPartOf(path) == folder; });
  constexpr size_t kNamed = 10;
  std::string names;
  for (size_t i = 0; i < std::min(notSaved.size(), kNamed); ++i)
    names += (i ? ", " : "") + (oneFolder ? NameOf(notSaved[i]) : notSaved[i]);
  if (notSaved.size() > kNamed) names += " and " + std::to_string(notSaved.size() - kNamed) + " more";
  const size_t saved = set.size() - std::min(set.size(), notSaved.size());
  std::string text = std::to_string(saved) + " of the " + std::to_string(set.size()) + " files " +
                     (saved == 1 ? "is" : "are") + " saved; not saved: " + names;
  if (oneFolder && !folder.empty()) text += " (in " + FolderNamed(notSaved[0]) + ")";
  return text + ".";
}

int WriteAll(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

bool WriteFileBytes(const char* path, const void* data, size_t size) {
  const int fd = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666) : -1;
  if (fd < 0) {
    NoteWriteError(path ? errno : EINVAL);
    return false;
  }
  int error = WriteAll(fd, data, size);
  if (close(fd) != 0 && !error) error = errno;
  if (error) NoteWriteError(error);
  return !error;
}

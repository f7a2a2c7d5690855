// Writing a file of the user's choosing: an existing file is replaced only after the user
// agreed, and only by a complete new file. The new file is written under the same name in a
// private folder beside the old one and renamed over it at the end, so a write that fails or
// is refused leaves the old file as it was. The replaced file keeps its permission bits, owner,
// group and extended attributes (its access list) and stays one file with its other links: where
// a rename cannot keep them, the complete new file is copied into the old one, while a copy of
// the old content is kept beside it under a name a user sees ("scan.old.stl").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// True when path is free, or the user answers Yes to "The file <name> already exists.\nDo you
// want to replace it?". A path that is a folder (or any other non-file) is refused with a
// message before anything is asked or written.
bool ConfirmReplacing(const std::string& path);
// The same for the files one command writes together: one question naming those that exist.
bool ConfirmReplacingAll(const std::vector<std::string>& paths);

// A file being written aside.
struct AsideFile {
  std::string target;  // the file replaced at the end: the chosen path, or the file a link there names
  std::string folder;  // the private folder beside target
  std::string path;    // where the writer writes: target's name inside folder
};
// Makes the private folder; false (nothing made) when it cannot be made or the file there
// may not be written.
bool BeginAside(const std::string& chosen, AsideFile* aside);
// With written, puts the new file in target's place with the permission bits, owner, group and
// extended attributes of the file it replaces: renamed over it where the new file can take them
// and target has no other links, else copied into the old file. Before the old file is written
// to, its content is copied beside it (SafetyCopyName: named only once whole, marked as the
// program's, readable by whoever could read the file, its holes kept) and synced, so that whatever
// moment the program dies the old content is there whole; the copy is removed once the new content
// is on the disk, or once the old content is put back (its holes kept) after a failure. When even
// that fails the copy stays and the reason says what the file holds and where its old content is.
// While the copy is there the file names it, where the file system keeps attributes. A copy that
// stays beside a saved file (its removal failed, or an earlier save left it) is told in a warning.
// The rewrite holds the file locked: a save of it meanwhile, by either road, is refused with the
// reason. Removes the private folder and whatever is left in it either way. True when target now
// holds the new file.
bool FinishAside(AsideFile* aside, bool written);

// Like FinishAside, for a file the program numbers itself (a camera video, a snapshot), which never
// replaces a file: with written, the new file takes target's name only while nothing has it, else
// the first name nextName gives in turn that nothing has (an empty name: there is none); *named is
// the name it got. It keeps the mode it was written with. Removes the private folder either way.
// True when the new file has its name.
bool FinishAsideAsNew(AsideFile* aside, bool written, const std::function<std::string()>& nextName,
                      std::string* named);

// The calls that give a file its name without replacing one there, and the extended attributes that
// mark a copy of the old content as the program's and name it on its file, for the test hook below.
enum class NamingCall { NoReplaceRename, Link, Mark };
// Test hook: called before each such call with the name to be given (for Mark, the file's); a nonzero
// errno fails the call as a file system without it would (EINVAL for the rename, EPERM or ENOSYS for
// the link, ENOTSUP for the attribute). Empty: off.
extern std::function<int(NamingCall, const std::string& name)> gNamingCallHook;

// The name beside target under which a rewrite in place keeps its old content: "scan.old.stl" for
// "scan.stl", "scan.old-<n>.stl" for n > 1 (the first of them that is free is taken).
std::string SafetyCopyName(const std::string& target, int n = 1);
// The copies of the old content of path's file that saves of it which did not finish (killed, or
// whose copy could not be removed) left, as the program marked them: under every name a save takes
// beside path, and wherever the file names them (a save through another of its names put its copy
// there). A file of such a name that the program did not make or made for another file, or the copy
// of a save that still runs, is never among them.
std::vector<std::string> LeftCopiesOfOldContent(const std::string& path);
// A line for the user naming them ("A save of this file that did not finish kept its content from
// before that save in /data/scan.old.stl."), or empty.
std::string LeftCopiesText(const std::string& path);

// The steps of a rewrite in place, for the test hook below.
enum class RewriteStep {
  CopyKept,     // the old content is whole and synced under its safety copy's name
  Overwriting,  // the first block of the new content is in the old file
  Written,      // all of it is, cut to its size, not yet synced
  Synced,       // and synced; the safety copy is still there
  Closing,      // the old file is about to be closed (after the rewrite or after a put-back)
  PuttingBack,  // a failed rewrite is about to write the old content back
  Naming,       // the copy of the old content, whole aside, is about to be given its name beside the file
  Removing,     // that copy is about to be removed (the new content on the disk, or the old one back)
};
// Test hook: called at each step of a rewrite in place; a nonzero errno fails that step (for
// Closing: the close; for Removing: the removal). Empty: off.
extern std::function<int(RewriteStep)> gRewriteStepHook;

// write(aside path), then FinishAside: true when path now holds what write wrote. An exception
// from write leaves no trace and goes on to the caller.
bool WriteReplacing(const std::string& path, const std::function<bool(const char* asidePath)>& write);
// write(aside path), then FinishAsideAsNew: true when the new file has a name (*named).
bool WriteAsNew(const std::string& path, const std::function<bool(const char* asidePath)>& write,
                const std::function<std::string()>& nextName, std::string* named);

// Why a write failed, for the message. A writer notes the errno of the write, flush or close
// that failed; BeginAside starts afresh and BeginAside and FinishAside add their own checks
// (the folder, the permission, the rename). All of it per thread.
void NoteWriteError(int error);
// A writer that refused for a reason of the library it writes with notes that reason, a
// sentence for the user; it becomes the failure's reason when no error was noted.
void NoteWriteRefusal(const std::string& reason);
// The reason of the last failed BeginAside, FinishAside or WriteReplacing on this thread, a
// sentence for the user ("There is no space left on the disk."); empty after a success or
// when the writer refused for a reason of its own (it has said so).
const std::string& WriteFailureReason();
// text, and below it the reason when one is known.
std::string WithWriteFailureReason(const std::string& text);
// The reason for the user of a write that failed with errno error (empty for 0).
std::string WriteErrorReason(int error);

// The message of a set of files written one by one when some were not: how many of the set
// were written and which were not ("File is not saved: <path>" for a set of one).
std::string SetNotSavedText(const std::vector<std::string>& set, const std::vector<std::string>& notSaved);

// A size for the user: "192 KB", "2.5 GB".
std::string SizeText(uintmax_t bytes);

// Writes size bytes to fd, again after a short write or an interruption: 0, or the errno of
// the write that failed (EIO for a write that wrote nothing).
int WriteAll(int fd, const void* data, size_t size);
// Writes size bytes to path (created or emptied), every write and the close checked; a
// failure is noted. True when all of them reached the file.
bool WriteFileBytes(const char* path, const void* data, size_t size);

/*
 * Path splitting, UTF-8-aware shortening, word splitting and numbered file-name generation, plus
 * the two folder globals and one message helper. Folder and name are split at the last "/" or "\"
 * via LastSeparator, and SplitPath builds on that. MakeNumberedFileNames combines SplitPath with a
 * digit check to produce a run of sibling file names. Only ShowValueMessage and the failure path
 * of MakeNumberedFileNames talk to the user, through ShowMessageBox.
 */
#include "platform/ShellHelpers.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "app/seam/UserInterface.h"

// Both folders start as "/" until something assigns them, so paths built from them before that
// point are rooted.
std::string gExeFolder = "/";
std::string gDataFolder = "/";

namespace {

// Accepting both separators lets Windows-style and POSIX-style input split the same way.
size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string GetFolderOfPath(const std::string& path) {
  size_t p = LastSeparator(path);
  // The folder keeps its trailing separator: "C:\a\b.txt" gives "C:\a\", and "b.txt" gives "".
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string GetFileNameOfPath(const std::string& path) {
  size_t p = LastSeparator(path);
  return p == std::string::npos ? path : path.substr(p + 1);
}

// Byte-wise comparison after tolower, so only ASCII letters fold; an empty suffix always matches.
bool EndsWithNoCase(const std::string& text, const std::string& suffix) {
  if (text.size() < suffix.size()) return false;
  const size_t offset = text.size() - suffix.size();
  for (size_t i = 0; i < suffix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[offset + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i])))
      return false;
  }
  return true;
}

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  size_t slash = LastSeparator(path);
  size_t nameStart = 0;
  if (slash != std::string::npos) {
    parts.folder = path.substr(0, slash + 1);
    nameStart = slash + 1;
  }
  size_t dot = path.rfind('.');
  // The extension must start inside the name: for "a.b/c" the dot lies in the folder, so name is
  // "c" and the extension is empty. For "/x/archive.tar.gz" the name is "archive.tar" and the
  // extension is ".gz".
  if (dot != std::string::npos && dot != 0 && dot >= nameStart) {
    parts.extension = path.substr(dot);
    parts.name = path.substr(nameStart, dot - nameStart);
  } else {
    parts.name = path.substr(nameStart);
  }
  return parts;
}

namespace {

// Bytes of the form 10xxxxxx continue a sequence and are never counted as characters.
bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte offset where character number n (from 0) begins; text.size() past the last.
size_t OffsetOfCharacter(const std::string& text, size_t n) {
  size_t at = 0;
  for (size_t seen = 0; at < text.size(); ++at) {
    // A continuation byte is skipped, so the returned offset always lands on a lead byte and a
    // sequence is never split.
    if (IsUtf8Continuation(text[at])) continue;
    if (seen++ == n) return at;
  }
  return text.size();
}

}  // namespace

size_t Utf8CharacterCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += IsUtf8Continuation(c) ? 0 : 1;
  return n;
}

std::string ShortenInMiddle(const std::string& text, size_t maxCharacters) {
  const size_t count = Utf8CharacterCount(text);
  // Limits below 5 are raised to 5.
  if (maxCharacters < 5) maxCharacters = 5;
  if (count <= maxCharacters) return text;
  const size_t kept = maxCharacters - 1;  // the ellipsis is one character
  // For maxCharacters 10 and a 20-character text: kept 9, head 3, tail 6. The result is the first
  // 3 characters, the ellipsis and the last 6, which is 10 in all.
  const size_t head = kept / 3, tail = kept - head;
  return text.substr(0, OffsetOfCharacter(text, head)) + "\xE2\x80\xA6" + text.substr(OffsetOfCharacter(text, count - tail));
}

std::string DataFolderFor(const std::string& documentsFolder) {
  return documentsFolder + "/ORVANE SCANNER/";
}

void ShowValueMessage(const std::string& text, float value) {
  // The caller's text is data, never a format.
  char number[64];
  // The value is formatted separately, so a "%" in text is shown literally. For "Scale" and 2.5
  // the message reads "Scale 2.500000 ".
  std::snprintf(number, sizeof number, " %.6f ", static_cast<double>(value));
  ShowMessageBox(text + number, "Information", MessageIcon::Information);
}

std::vector<std::string> SplitIntoWords(const std::string& text) {
  // Stream extraction splits on any run of whitespace; empty or all-blank text gives no words.
  std::istringstream in(text);
  std::vector<std::string> words;
  std::string word;
  while (in >> word) words.push_back(word);
  return words;
}

std::vector<std::string> MakeNumberedFileNames(const std::string& path, int count) {
  PathParts parts = SplitPath(path);
  const std::string& name = parts.name;
  // Only the last seven characters of the name are tested, and a name shorter than seven
  // characters fails at once.
  bool numbered = name.size() >= 7;
  for (size_t i = name.size() >= 7 ? name.size() - 7 : 0; numbered && i < name.size(); ++i)
    numbered = std::isdigit(static_cast<unsigned char>(name[i])) != 0;
  if (!numbered) {
    ShowMessageBox("The file name must end with a seven-digit number such as _1000000: " + GetFileNameOfPath(path),
                   "Error", MessageIcon::Error);
    return {};
  }
  std::vector<std::string> names;
  const std::string stem = name.substr(0, name.size() - 7);
  // Numbering always starts at 1000000, whatever digits the given name has. "scan_1000042.png"
  // with count 3 gives scan_1000000.png, scan_1000001.png and scan_1000002.png. A count of 0 or
  // less returns an empty list without any message.
  for (int i = 0; i < count; ++i) names.push_back(parts.folder + stem + std::to_string(i + 1000000) + parts.extension);
  return names;
}

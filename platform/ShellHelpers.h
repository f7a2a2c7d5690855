// Path and text helpers, the program's folders and small message helpers shared by
// the shell and the commands. Paths are built with "/"; both separators are read.
#pragma once

#include <string>
#include <vector>

extern std::string gExeFolder;   // the executable's folder, with a trailing "/"
extern std::string gDataFolder;  // documents folder + "/ORVANE SCANNER/"

// The part up to and including the last separator; empty when there is none.
std::string GetFolderOfPath(const std::string& path);
// The part after the last separator (the whole text when there is none).
std::string GetFileNameOfPath(const std::string& path);
bool EndsWithNoCase(const std::string& text, const std::string& suffix);

struct PathParts {
  std::string folder;     // up to and including the last separator
  std::string name;       // between folder and extension
  std::string extension;  // from the last "." on, dot included
};
PathParts SplitPath(const std::string& path);

// Characters of UTF-8 text (a sequence counts once; a stray byte counts as one).
size_t Utf8CharacterCount(const std::string& text);
// text cut in its middle to at most maxCharacters characters (maxCharacters >= 5), the cut marked
// by an ellipsis: about a third from its start, the rest from its end, where a path keeps its file
// name. UTF-8 sequences stay whole; text that fits is returned as it is.
std::string ShortenInMiddle(const std::string& text, size_t maxCharacters);

// gDataFolder for a documents folder (empty gives "/ORVANE SCANNER/").
std::string DataFolderFor(const std::string& documentsFolder);

// "Information" box with text followed by the value as " %.6f ".
void ShowValueMessage(const std::string& text, float value);
std::vector<std::string> SplitIntoWords(const std::string& text);

// name_1000000.ext, name_1000001.ext, ... for a first file whose name ends in seven
// digits. Empty (after an "Error" message) when the name does not end in seven digits.
std::vector<std::string> MakeNumberedFileNames(const std::string& path, int count);

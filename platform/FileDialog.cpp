#include "platform/FileDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <cctype>
#include <memory>

FileDialogResult (*gFileDialogOverride)(const FileDialogRequest& request) = nullptr;

std::vector<FileFilter> ParseWindowsFilter(const std::string& filter) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < filter.size()) {
    size_t end = filter.find('\0', start);
    if (end == std::string::npos) end = filter.size();
    if (end == start) break;  // the double terminator
    fields.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<FileFilter> filters;
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    FileFilter f;
    f.description = fields[i];
    const std::string& list = fields[i + 1];
    size_t p = 0;
    while (p <= list.size()) {
      size_t q = list.find(';', p);
      if (q == std::string::npos) q = list.size();
      std::string pattern = list.substr(p, q - p);
      while (!pattern.empty() && pattern.front() == ' ') pattern.erase(0, 1);
      if (!pattern.empty()) f.patterns.push_back(pattern);
      p = q + 1;
    }
    filters.push_back(f);
  }
  return filters;
}

std::string CaseInsensitivePattern(const std::string& pattern) {
  std::string out;
  for (char c : pattern) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      out += '[';
      out += static_cast<char>(std::tolower(u));
      out += static_cast<char>(std::toupper(u));
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// FLTK 1.3's chooser copies each filter's pattern into a 1024-byte buffer without a
// bound; a longer one ends the program. Patterns are kept below that.
constexpr size_t kLongestFltkPattern = 1000;

std::string LowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// {a,b} of the patterns (one pattern stands alone), at most kLongestFltkPattern long;
// *complete tells whether every pattern fitted.
std::string JoinPatterns(const std::vector<std::string>& patterns, bool* complete) {
  *complete = true;
  if (patterns.size() == 1) {
    *complete = patterns[0].size() <= kLongestFltkPattern;
    return patterns[0].substr(0, kLongestFltkPattern);
  }
  std::string out = "{";
  for (size_t i = 0; i < patterns.size(); ++i) {
    if (out.size() + patterns[i].size() + 2 > kLongestFltkPattern) {
      *complete = false;
      break;
    }
    if (i) out += ',';
    out += patterns[i];
  }
  return out + '}';
}

}  // namespace

std::string ToFltkFilter(const std::vector<FileFilter>& filters) {
  std::string out;
  for (const FileFilter& f : filters) {
    // "*.ply", "*.PLY" and "*.Ply" are one pattern once matching ignores case.
    std::vector<std::string> plain, bracketed;
    for (const std::string& p : f.patterns) {
      const std::string lower = LowerCase(p);
      bool seen = false;
      for (const std::string& q : plain) seen = seen || q == lower;
      if (seen) continue;
      plain.push_back(lower);
      bracketed.push_back(CaseInsensitivePattern(p));
    }
    if (plain.empty()) continue;
    bool complete = true;
    std::string pattern = JoinPatterns(bracketed, &complete);
    // Too long with every letter bracketed: the plain spellings, so that more of them fit.
    if (!complete) pattern = JoinPatterns(plain, &complete);
    out += f.description;
    out += '\t';
    out += pattern;
    out += '\n';
  }
  return out;
}

std::string CaseInsensitiveFltkFilter(const std::string& fltkFilter) {
  std::string out;
  size_t start = 0;
  while (start < fltkFilter.size()) {
    size_t end = fltkFilter.find('\n', start);
    if (end == std::string::npos) end = fltkFilter.size();
    std::string line = fltkFilter.substr(start, end - start);
    size_t tab = line.find('\t');
    if (tab == std::string::npos)
      out += CaseInsensitivePattern(line);
    else
      out += line.substr(0, tab + 1) + CaseInsensitivePattern(line.substr(tab + 1));
    if (end < fltkFilter.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

FileDialogResult RunFileDialog(const FileDialogRequest& request) {
  if (gFileDialogOverride) return gFileDialogOverride(request);
  Fl_Native_File_Chooser chooser;
  switch (request.kind) {
    case FileDialogKind::Open: chooser.type(Fl_Native_File_Chooser::BROWSE_FILE); break;
    case FileDialogKind::OpenMultiple: chooser.type(Fl_Native_File_Chooser::BROWSE_MULTI_FILE); break;
    case FileDialogKind::Save: chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE); break;
    case FileDialogKind::SaveConfirmOverwrite:
      chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
      chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
      break;
    case FileDialogKind::Folder: chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY); break;
  }
  chooser.title(request.title.c_str());
  if (!request.fltkFilter.empty()) chooser.filter(request.fltkFilter.c_str());
  chooser.filter_value(request.filterIndex);
  if (!request.directory.empty()) chooser.directory(request.directory.c_str());
  if (!request.presetFile.empty()) chooser.preset_file(request.presetFile.c_str());
  FileDialogResult result;
  if (chooser.show() == 0) {
    result.chosen = true;
    for (int i = 0; i < chooser.count(); ++i)
      if (const char* name = chooser.filename(i)) result.paths.push_back(name);
    result.chosen = !result.paths.empty();
  }
  result.filterIndex = chooser.filter_value();
  return result;
}

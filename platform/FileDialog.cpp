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

std::string ToFltkFilter(const std::vector<FileFilter>& filters) {
  std::string out;
  for (const FileFilter& f : filters) {
    out += f.description;
    out += '\t';
    if (f.patterns.size() == 1) {
      out += CaseInsensitivePattern(f.patterns[0]);
    } else {
      // FLTK takes one pattern per filter: join the alternatives as {a,b}.
      out += '{';
      for (size_t i = 0; i < f.patterns.size(); ++i) {
        if (i) out += ',';
        out += CaseInsensitivePattern(f.patterns[i]);
      }
      out += '}';
    }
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

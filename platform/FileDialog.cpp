#include "platform/FileDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_File_Browser.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Window.H>
#include <FL/filename.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/ShellHelpers.h"
#include "platform/WindowHintsGui.h"

FileDialogResult (*gFileDialogOverride)(const FileDialogRequest& request) = nullptr;
std::string gLastFileFolder;

void RememberFileFolder(const std::string& path) {
  if (path.empty()) return;
  if (fl_filename_isdir(path.c_str())) {
    gLastFileFolder = path;
    return;
  }
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) gLastFileFolder = path.substr(0, slash + 1);
}

std::string FileDialogStartFolder() {
  const char* home = std::getenv("HOME");
  for (const std::string& folder : {gLastFileFolder, gDataFolder, std::string(home ? home : "")})
    if (!folder.empty() && fl_filename_isdir(folder.c_str())) return folder;
  return ".";
}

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

std::string PlainPattern(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // "[pP]" reads as "p".
    if (pattern[i] == '[' && i + 3 < pattern.size() && pattern[i + 3] == ']' &&
        std::tolower(static_cast<unsigned char>(pattern[i + 1])) ==
            std::tolower(static_cast<unsigned char>(pattern[i + 2]))) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i + 1])));
      i += 3;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::vector<ChooserRow> ChooserRows(const std::string& fltkFilter) {
  std::vector<ChooserRow> rows;
  size_t start = 0;
  while (start < fltkFilter.size()) {
    size_t end = fltkFilter.find('\n', start);
    if (end == std::string::npos) end = fltkFilter.size();
    const std::string line = fltkFilter.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const size_t tab = line.find('\t');
    ChooserRow row;
    row.pattern = tab == std::string::npos ? line : line.substr(tab + 1);
    std::string description = tab == std::string::npos ? std::string() : line.substr(0, tab);
    const std::string shown = PlainPattern(row.pattern);
    if (description.empty())
      row.label = shown;
    else if (description.find('(') != std::string::npos || shown.size() > kLongestShownPattern)
      row.label = description;  // it names its patterns already, or they are too many to read
    else
      row.label = description + " (" + shown + ")";
    rows.push_back(row);
  }
  return rows;
}

namespace {

// The chooser's own filter list reads its patterns out of the labels; ours keeps them apart.
struct ChooserFilters {
  Fl_File_Chooser* chooser = nullptr;
  Fl_File_Browser* browser = nullptr;
  std::vector<ChooserRow> rows;
  Fl_Callback* ownCallback = nullptr;
  void* ownData = nullptr;
};

void ApplyRowPattern(ChooserFilters* filters, int index) {
  if (index < 0 || index >= static_cast<int>(filters->rows.size())) return;
  filters->browser->filter(filters->rows[index].pattern.c_str());
  filters->chooser->rescan_keep_filename();
}

void OnFilterChosen(Fl_Widget* widget, void* data) {
  auto* filters = static_cast<ChooserFilters*>(data);
  const int index = static_cast<Fl_Choice*>(widget)->value();
  if (index >= static_cast<int>(filters->rows.size())) {
    filters->ownCallback(widget, filters->ownData);  // the chooser's "Custom Filter"
    return;
  }
  ApplyRowPattern(filters, index);
}

// The chooser's own handling of the name field takes a relative name against the process's
// working folder and a lone leading '/' for "no folder", and then puts the cursor back where
// it was in a text it has rewritten: a name typed over the proposed folder comes out
// scrambled. Typed text is made absolute against the folder shown before the chooser sees it.
struct ChooserNameField {
  Fl_File_Chooser* chooser = nullptr;
  Fl_File_Browser* browser = nullptr;
  Fl_Callback* ownCallback = nullptr;
  void* ownData = nullptr;
  int typedUpTo = -1;  // where the last keystroke left the cursor: the next one continues there
  // The chooser's completion highlights a listed file as its name is typed and, with several files
  // allowed, returns the highlighted rows over the field: what the user did last decides instead.
  bool rowsPickedByHand = false;
  Fl_Callback* listCallback = nullptr;
  void* listData = nullptr;
};

// A row highlighted by the completion stays so only while it is the name typed.
void DeselectRowsOtherThan(Fl_File_Browser* browser, const std::string& text) {
  if (!browser) return;
  const std::string name = text.substr(text.rfind('/') + 1);
  bool changed = false;
  for (int i = 1; i <= browser->size(); ++i)
    if (browser->selected(i) && (!browser->text(i) || name != browser->text(i))) {
      browser->select(i, 0);
      changed = true;
    }
  if (changed) browser->redraw();
}

void OnRowPicked(Fl_Widget* widget, void* data) {
  auto* field = static_cast<ChooserNameField*>(data);
  field->rowsPickedByHand = true;
  field->listCallback(widget, field->listData);
}

// True when the text just typed or pasted into the name field (ending at position) begins a
// whole path of its own: a pasted absolute path beside other text, a typed '/' that meets
// another '/' (typed after the proposed folder, or into it), or a '/' that starts the typing
// at the end of the proposed name.
bool StartsWholePath(const std::string& text, int position, int typedUpTo) {
  const int event = Fl::event();
  if ((event != FL_KEYBOARD && event != FL_PASTE) || !Fl::event_text()) return false;
  const int length = Fl::event_length();
  const int start = position - length;
  if (length <= 0 || start < 0 || position > static_cast<int>(text.size())) return false;
  if (text.compare(static_cast<size_t>(start), static_cast<size_t>(length), Fl::event_text(),
                   static_cast<size_t>(length)) != 0 || text[start] != '/')
    return false;
  const bool before = start > 0 && text[start - 1] == '/';
  const bool after = position < static_cast<int>(text.size()) && text[position] == '/';
  if (event == FL_PASTE) return static_cast<int>(text.size()) > length;
  const bool freshAtEnd = start != typedUpTo && position == static_cast<int>(text.size());
  return length == 1 && (before || after || freshAtEnd);
}

void OnNameTyped(Fl_Widget* widget, void* data) {
  auto* field = static_cast<ChooserNameField*>(data);
  auto* input = static_cast<Fl_Input*>(widget);
  std::string text = input->value();
  int position = input->position(), mark = input->mark();
  if (StartsWholePath(text, position, field->typedUpTo)) {
    // The folder proposed (or what is left of it) is not part of a path typed anew.
    const std::string inserted(Fl::event_text(), static_cast<size_t>(Fl::event_length()));
    text = Fl::event() == FL_PASTE ? inserted : "/";
    position = mark = static_cast<int>(text.size());
    input->value(text.c_str());
    input->position(position, mark);
  }
  if (!text.empty() && text[0] != '/') {
    std::string folder = field->chooser->directory() ? field->chooser->directory() : "";
    if (folder.empty() || folder.back() != '/') folder += '/';
    text = folder + text;
    position += static_cast<int>(folder.size());
    mark += static_cast<int>(folder.size());
    input->value(text.c_str());
    input->position(position, mark);
  }
  // A path whose only '/' leads it lies in the root folder.
  const char* shown = field->chooser->directory();
  if (!text.empty() && text.rfind('/') == 0 && (!shown || std::string(shown) != "/")) {
    field->chooser->directory("/");
    input->value(text.c_str());
    input->position(position, mark);
  }
  field->ownCallback(widget, field->ownData);
  field->typedUpTo = Fl::event() == FL_KEYBOARD ? input->position() : -1;
  // Enter in the field takes what stands: rows picked by hand stay chosen.
  const bool enter = Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter;
  if ((Fl::event() == FL_KEYBOARD && !enter) || Fl::event() == FL_PASTE) {
    field->rowsPickedByHand = false;
    DeselectRowsOtherThan(field->browser, input->value());
  }
}

template <class T>
T* FindChild(Fl_Group* group) {
  for (int i = 0; i < group->children(); ++i) {
    if (T* typed = dynamic_cast<T*>(group->child(i))) return typed;
    if (Fl_Group* inner = group->child(i)->as_group())
      if (T* found = FindChild<T>(inner)) return found;
  }
  return nullptr;
}

int ChooserType(FileDialogKind kind) {
  switch (kind) {
    case FileDialogKind::OpenMultiple: return Fl_File_Chooser::MULTI;
    case FileDialogKind::Save: return Fl_File_Chooser::CREATE;
    case FileDialogKind::Folder: return Fl_File_Chooser::DIRECTORY;
    default: return Fl_File_Chooser::SINGLE;
  }
}

}  // namespace

namespace {

// The width the filter list needs for its longest row, box and arrow included.
int FilterListWidth(Fl_Choice* choice, const std::vector<ChooserRow>& rows) {
  fl_open_display();
  fl_font(choice->textfont(), choice->textsize());
  int widest = 0;
  for (const ChooserRow& row : rows) widest = std::max(widest, static_cast<int>(fl_width(row.label.c_str())));
  return widest + 2 * Fl::box_dx(choice->box()) + 30;
}

// FLTK opens a choice's list with the chosen row over the widget, however far the list then
// reaches past the screen's edge: the forty export formats under a chooser in the middle of a
// 1000-pixel screen end below it. The filter list opens moved into the work area instead; a
// list taller than the work area fills it, and FLTK scrolls it when the pointer or the arrow
// keys reach its edge.
constexpr int kMenuRowLeading = 4;  // what FLTK's menus add to each row's label height

const Fl_Menu_Item* PullDownOnWorkArea(Fl_Choice* choice) {
  const Fl_Menu_Item* first = choice->menu() ? choice->menu()->first() : nullptr;
  if (!first) return nullptr;
  // The list's measures as FLTK's menu window takes them.
  Fl_Boxtype box = choice->box();
  if (box == FL_NO_BOX || box == FL_FLAT_BOX) box = FL_UP_BOX;
  const int border = Fl::box_dy(box);
  int rowHeight = 1, rows = 0, selected = -1;
  for (const Fl_Menu_Item* m = first; m && m->text; m = m->next(), ++rows) {
    int labelHeight = 0;
    m->measure(&labelHeight, choice);
    rowHeight = std::max(rowHeight, labelHeight + kMenuRowLeading);
    if (m == choice->mvalue()) selected = rows;
  }
  const int height = rowHeight * rows - kMenuRowLeading + 2 * border + 3;
  int rootX = choice->x(), rootY = choice->y();
  for (Fl_Window* w = choice->window(); w; w = w->window()) {
    rootX += w->x();
    rootY += w->y();
  }
  const int top = selected >= 0 ? rootY + (choice->h() - rowHeight) / 2 - selected * rowHeight - border
                                : rootY + choice->h();
  int sx, sy, sw, sh;
  Fl::screen_work_area(sx, sy, sw, sh, rootX, rootY);
  const int lowest = sy + sh - height;
  const int shift = std::clamp(top, std::min(sy, lowest), std::max(sy, lowest)) - top;
  return choice->menu()->pulldown(choice->x(), choice->y() + shift, choice->w(), choice->h(), choice->mvalue(),
                                  choice);
}

// While a chooser is up, a click on its filter list (or Space on it) opens the list as above;
// every other event takes its usual way.
Fl_Choice* gFilterList = nullptr;
Fl_Event_Dispatch gDispatchBeforeChooser = nullptr;

int OpenFilterListOnWorkArea(int event, Fl_Window* window) {
  Fl_Choice* list = gFilterList;
  const bool opens =
      list && !Fl::grab() && list->active_r() && list->visible_r() &&
      (!Fl::modal() || Fl::modal() == list->top_window()) &&
      ((event == FL_PUSH && window == list->window() && Fl::event_inside(list)) ||
       (event == FL_KEYBOARD && Fl::focus() == list && Fl::event_key() == ' ' &&
        !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))));
  if (!opens) return gDispatchBeforeChooser ? gDispatchBeforeChooser(event, window) : Fl::handle_(event, window);
  if (Fl::visible_focus()) Fl::focus(list);
  const Fl_Menu_Item* picked = PullDownOnWorkArea(list);
  if (picked && !picked->submenu()) {
    if (picked != list->mvalue()) list->redraw();
    list->picked(picked);
  }
  return 1;
}

struct FilterListOnWorkArea {
  explicit FilterListOnWorkArea(Fl_Choice* list) {
    if (!list) return;
    gFilterList = list;
    gDispatchBeforeChooser = Fl::event_dispatch();
    Fl::event_dispatch(OpenFilterListOnWorkArea);
  }
  ~FilterListOnWorkArea() {
    if (!gFilterList) return;
    Fl::event_dispatch(gDispatchBeforeChooser);
    gFilterList = nullptr;
    gDispatchBeforeChooser = nullptr;
  }
};

FileDialogResult ShowChooser(const FileDialogRequest& request) {
  // FLTK's own chooser: the desktop's chooser (through FLTK) shows every filter's patterns in
  // its label and grows as wide as the longest, and matches only the case written.
  ChooserFilters filters;
  filters.rows = ChooserRows(request.fltkFilter);
  const int callerRows = static_cast<int>(filters.rows.size());
  const bool anyFile = std::any_of(filters.rows.begin(), filters.rows.end(),
                                   [](const ChooserRow& row) { return row.pattern == "*"; });
  if (!anyFile) filters.rows.push_back({"All Files (*)", "*"});
  Fl_File_Chooser chooser(request.directory.c_str(), nullptr, ChooserType(request.kind), request.title.c_str());
  filters.chooser = &chooser;
  // A box of no height in the chooser's window leads to its widgets.
  auto* probe = new Fl_Box(0, 0, 1, 0);
  chooser.add_extra(probe);
  Fl_Window* window = probe->window();
  Fl_Choice* choice = window ? FindChild<Fl_Choice>(window) : nullptr;
  filters.browser = window ? FindChild<Fl_File_Browser>(window) : nullptr;
  Fl_File_Input* nameInput = window ? FindChild<Fl_File_Input>(window) : nullptr;
  chooser.add_extra(nullptr);
  delete probe;
  ChooserNameField nameField;
  if (nameInput && nameInput->callback()) {
    nameField.chooser = &chooser;
    nameField.ownCallback = nameInput->callback();
    nameField.ownData = nameInput->user_data();
    nameInput->callback(OnNameTyped, &nameField);
    if (filters.browser && filters.browser->callback()) {
      nameField.browser = filters.browser;
      nameField.listCallback = filters.browser->callback();
      nameField.listData = filters.browser->user_data();
      filters.browser->callback(OnRowPicked, &nameField);
    }
  }
  if (choice && filters.browser) {
    // The rows go in as they read (the chooser's own list takes '/' and '&' as menu syntax
    // and stops at a length), its "Custom Filter" last.
    choice->clear();
    for (const ChooserRow& row : filters.rows) choice->replace(choice->add("row"), row.label.c_str());
    choice->replace(choice->add("custom"), Fl_File_Chooser::custom_filter_label);
    filters.ownCallback = choice->callback();
    filters.ownData = choice->user_data();
    choice->callback(OnFilterChosen, &filters);
    const int first = std::clamp(request.filterIndex, 0, static_cast<int>(filters.rows.size()) - 1);
    choice->value(first);
    ApplyRowPattern(&filters, first);
  }
  if (!request.presetFile.empty()) chooser.value(request.presetFile.c_str());
  if (window) {
    // Wide enough to show the filter rows whole (the list takes the window's extra
    // width), never wider or taller than the screen it opens on.
    int width = window->w();
    if (choice && filters.browser) width += std::max(0, FilterListWidth(choice, filters.rows) - choice->w());
    int sx, sy, sw, sh;
    Fl::screen_work_area(sx, sy, sw, sh);
    width = std::min(width, sw);
    const int height = std::min(window->h(), sh);
    window->size(width, height);
    // The chooser would show itself at its own start size otherwise.
    window->size_range(width, height);
  }
  FileDialogResult result;
  // Shown above the program's windows first; the chooser then lists the folder.
  if (window) ShowAboveProgramWindows(window);
  chooser.show();
  {
    const FilterListOnWorkArea opener(choice && filters.browser ? choice : nullptr);
    while (chooser.shown()) Fl::wait();
  }
  // The row the user ended on; the added "All Files" row leaves the caller's choice as it was.
  result.filterIndex = request.filterIndex;
  if (choice && choice->value() >= 0 && choice->value() < callerRows) result.filterIndex = choice->value();
  // The name in the field is the file chosen unless rows were picked by hand after it was typed
  // (the other kinds of chooser read the field only).
  const char* typed = nameInput ? nameInput->value() : nullptr;
  if (request.kind == FileDialogKind::OpenMultiple && !nameField.rowsPickedByHand && typed && *typed) {
    result.paths.push_back(typed);
  } else {
    for (int i = 1; i <= chooser.count(); ++i)
      if (const char* name = chooser.value(i)) result.paths.push_back(name);
  }
  result.chosen = !result.paths.empty();
  return result;
}

}  // namespace

FileDialogResult RunFileDialog(const FileDialogRequest& asked) {
  FileDialogRequest request = asked;
  if (request.directory.empty()) request.directory = FileDialogStartFolder();
  // The chooser would place a bare name in the process's working folder.
  if (!request.presetFile.empty() && request.presetFile.find('/') == std::string::npos) {
    std::string folder = request.directory;
    if (folder.back() != '/') folder += '/';
    request.presetFile = folder + request.presetFile;
  }
  FileDialogResult result = gFileDialogOverride ? gFileDialogOverride(request) : ShowChooser(request);
  if (result.chosen && !result.paths.empty()) RememberFileFolder(result.paths[0]);
  return result;
}

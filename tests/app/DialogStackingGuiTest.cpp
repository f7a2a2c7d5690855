// Message boxes and prompts open above the program's window that caused them: a second
// program window, a viewer of another toolkit (OpenCV's, here a plain X window of this
// process) and a viewer kept above the others. Built twice: on the tests' display without a
// window manager (the X server's own stacking), and with ORVANE_PRIVATE_WM on a display of
// its own where openbox manages the windows, as on a desktop.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/widgets/ZEL_MessageBox.h"
#include "platform/MessageDialog.h"
#include "platform/WindowHintsGui.h"
#include "tests/support/PrivateDesktop.h"

namespace {

using desktop::ListProperty;
using desktop::ManagerRuns;
using desktop::PumpUntil;
using desktop::Root;
using desktop::Viewable;

Atom Named(const char* name) { return XInternAtom(fl_display, name, False); }

Window TopLevelOf(Window window) {
  for (int depth = 0; window && depth < 16; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(fl_display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    if (parent == root) return window;
    window = parent;
  }
  return 0;
}

// The client windows bottom to top: the manager's list, or without one the root's children.
std::vector<Window> Stacking() {
  if (ManagerRuns()) {
    const std::vector<unsigned long> list = ListProperty(Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    return std::vector<Window>(list.begin(), list.end());
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> stack;
  if (XQueryTree(fl_display, Root(), &root, &parent, &children, &count)) stack.assign(children, children + count);
  if (children) XFree(children);
  return stack;
}

// Stacking position of a client (its frame without a manager's list); -1 when not there.
long StackIndex(Window client) {
  const std::vector<Window> stack = Stacking();
  const Window wanted = ManagerRuns() ? client : TopLevelOf(client);
  const auto at = std::find(stack.begin(), stack.end(), wanted);
  return at == stack.end() ? -1 : static_cast<long>(at - stack.begin());
}

bool Managed(Window client) { return !ManagerRuns() || StackIndex(client) >= 0; }

// A manager gives a new window the focus on its own time; a user acts only once it has it.
bool FocusSettled(Window client) {
  if (!ManagerRuns()) return true;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(fl_display, &focus, &revert);
  return focus != None && focus != PointerRoot && TopLevelOf(focus) == TopLevelOf(client);
}

Window TransientFor(Window window) {
  Window owner = 0;
  return XGetTransientForHint(fl_display, window, &owner) ? owner : 0;
}

bool HasState(Window window, const char* state) {
  const std::vector<unsigned long> states = ListProperty(window, "_NET_WM_STATE", XA_ATOM);
  return std::find(states.begin(), states.end(), Named(state)) != states.end();
}

// A top-level window of this process that FLTK did not make, like OpenCV's viewers: it says
// whose it is (_NET_WM_PID) and, when asked, that it is kept above.
Window ShowForeignViewer(bool keptAbove) {
  const Window w = XCreateSimpleWindow(fl_display, Root(), 600, 150, 320, 240, 0, 0, 0x808080);
  XStoreName(fl_display, w, "Corners of an image - Viewer");
  const unsigned long pid = static_cast<unsigned long>(getpid());
  XChangeProperty(fl_display, w, Named("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint;
  hints->input = True;
  XSetWMHints(fl_display, w, hints);
  XFree(hints);
  if (keptAbove) {
    const unsigned long above = Named("_NET_WM_STATE_ABOVE");
    XChangeProperty(fl_display, w, Named("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&above), 1);
  }
  XMapWindow(fl_display, w);
  XFlush(fl_display);
  return w;
}

Fl_Double_Window* ShowProgramWindow(const char* title, int x, int y) {
  auto* w = new Fl_Double_Window(x, y, 420, 300, title);
  w->end();
  w->show();
  return w;
}

// What a probe saw of the dialog while it was up.
struct Seen {
  bool found = false;
  Window dialog = 0, transientFor = 0;
  long index = -1, topOthers = -1;
  bool modal = false, above = false;
  bool focused = false;  // has the keyboard focus (always, without a manager)
};

Fl_Window* ShownWindowTitled(const char* title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (!w->parent() && w->shown() && w->label() && std::strcmp(w->label(), title) == 0) return w;
  return nullptr;
}

// What the dialog should come to: transient for owner, above every other program window,
// modal, kept above when a program window is, and taking the keys.
struct Wanted {
  Window owner = 0;
  bool keptAbove = false;
  bool MetBy(const Seen& s) const {
    return s.transientFor == owner && s.index > s.topOthers && s.modal && s.above == keptAbove && s.focused;
  }
};

// Runs show (which waits until its dialog is closed), looking at the dialog titled title once
// it is up and managed, then closing it.
struct Probe {
  Probe(const char* dialogTitle, std::vector<Window> programWindows, Wanted wantedState)
      : title(dialogTitle), others(std::move(programWindows)), wanted(wantedState) {}
  const char* title;
  std::vector<Window> others;
  Wanted wanted;
  Seen seen;
  std::chrono::steady_clock::time_point deadline;

  static void Poll(void* data) {
    auto* p = static_cast<Probe*>(data);
    Fl_Window* dialog = ShownWindowTitled(p->title);
    const bool up = dialog && Viewable(fl_xid(dialog)) && Managed(fl_xid(dialog));
    const bool late = std::chrono::steady_clock::now() > p->deadline;
    if (up) {
      XSync(fl_display, False);
      Seen s;
      s.found = true;
      s.dialog = fl_xid(dialog);
      s.transientFor = TransientFor(s.dialog);
      s.index = StackIndex(s.dialog);
      for (Window other : p->others) s.topOthers = std::max(s.topOthers, StackIndex(other));
      s.modal = HasState(s.dialog, "_NET_WM_STATE_MODAL");
      s.above = HasState(s.dialog, "_NET_WM_STATE_ABOVE");
      s.focused = FocusSettled(s.dialog);
      p->seen = s;
      // A manager applies the hints in steps (the owner's layer first, the requested states
      // later): look until it has done all, a wrong dialog until the deadline.
      if (p->wanted.MetBy(s) || late) {
        dialog->hide();
        return;
      }
    } else if (late) {
      if (dialog) dialog->hide();
      return;
    }
    Fl::repeat_timeout(0.02, Poll, data);
  }
  void Run(const std::function<void()>& show) {
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Fl::add_timeout(0.02, Poll, this);
    show();
    Fl::remove_timeout(Poll, this);
  }
};

#ifdef ORVANE_PRIVATE_WM
testing::Environment* const gDesktop =
    testing::AddGlobalTestEnvironment(new desktop::PrivateDesktop("1280x1024x24"));
#endif

// The same tests under openbox carry their own name, so that a report tells the two runs apart.
#ifdef ORVANE_PRIVATE_WM
#define DialogStacking DialogStackingUnderOpenbox
#endif

class DialogStacking : public testing::Test {
 public:
  void SetUp() override {
#ifdef ORVANE_PRIVATE_WM
    if (!desktop::PrivateDesktop::Ready()) GTEST_SKIP() << "Xvfb with openbox could not be started";
#endif
    fl_open_display();
    main_ = ShowProgramWindow("ORVANE SCANNER PRO (v2.1)", 40, 40);
    ASSERT_TRUE(PumpUntil([&] { return Up(fl_xid(main_)); }));
  }
  void TearDown() override {
    CloseOthers();
    delete main_;
    Fl::check();
  }
  // Every window but the main one.
  void CloseOthers() {
    for (Fl_Window* w : windows_) delete w;
    for (Window w : foreign_) XDestroyWindow(fl_display, w);
    windows_.clear();
    foreign_.clear();
    if (fl_display) XSync(fl_display, False);
    Fl::check();
  }
  static bool Up(Window w) { return Viewable(w) && Managed(w); }
  Window SecondWindow() {
    windows_.push_back(ShowProgramWindow("Structured Light 3D Scanning Module", 80, 90));
    const Window w = fl_xid(windows_.back());
    EXPECT_TRUE(PumpUntil([&] { return Up(w) && StackIndex(w) > StackIndex(fl_xid(main_)) && FocusSettled(w); }));
    return w;
  }
  Window Viewer(bool keptAbove) {
    const Window w = ShowForeignViewer(keptAbove);
    foreign_.push_back(w);
    EXPECT_TRUE(PumpUntil([&] { return Up(w) && FocusSettled(w); }));
    return w;
  }
  std::vector<Window> Others() const {
    std::vector<Window> all = {fl_xid(main_)};
    for (Fl_Window* w : windows_) all.push_back(fl_xid(w));
    all.insert(all.end(), foreign_.begin(), foreign_.end());
    return all;
  }
  // A message box as the program shows it.
  Seen MessageBox(const Wanted& wanted) {
    Probe probe{"Done", Others(), wanted};
    probe.Run([] { RunMessageDialog("Output files have been saved.", "Done", MessageIcon::Information, MessageButtons::Ok); });
    return probe.seen;
  }

  Fl_Double_Window* main_ = nullptr;
  std::vector<Fl_Window*> windows_;
  std::vector<Window> foreign_;
};

void ExpectAbove(const Seen& seen, Window owner, const char* what) {
  ASSERT_TRUE(seen.found) << what << ": the dialog never came up";
  EXPECT_EQ(seen.transientFor, owner) << what;
  EXPECT_GT(seen.index, seen.topOthers) << what << ": the dialog is not above every program window";
  EXPECT_TRUE(seen.focused) << what << ": the keys still go to another window";
}

TEST_F(DialogStacking, AMessageBoxOpensAboveTheWindowThatCausedIt) {
  // Each row opens its windows after the main window, the last one active.
  struct Row {
    const char* what;
    std::function<Window(DialogStacking*)> open;
    bool keptAbove;
  };
  const Row rows[] = {
      {"a second program window", [](DialogStacking* t) { return t->SecondWindow(); }, false},
      {"a second program window, the main one having had the last event (the view redraws)",
       [](DialogStacking* t) {
         const Window second = t->SecondWindow();
         Fl::first_window(t->main_);  // what any event of the main window does
         return second;
       },
       false},
      {"a viewer of another toolkit", [](DialogStacking* t) { return t->Viewer(false); }, false},
      {"a viewer kept above, then a program window",
       [](DialogStacking* t) {
         t->Viewer(true);
         return t->SecondWindow();
       },
       true},
  };
  for (const Row& row : rows) {
    const Window owner = row.open(this);
    const Seen seen = MessageBox({owner, row.keptAbove});
    ExpectAbove(seen, owner, row.what);
    EXPECT_TRUE(seen.modal) << row.what;
    EXPECT_EQ(seen.above, row.keptAbove) << row.what;
    CloseOthers();
  }
}

TEST_F(DialogStacking, PromptsAndImageWindowBoxesOpenAboveToo) {
  const Window owner = SecondWindow();
  // FLTK's common dialogs (questions and one-line answers), through the program's wrapper.
  Fl_Window* form = fl_message_icon()->window();
  fl_message_title("Warning");
  Probe question{"Warning", Others(), {owner, false}};
  question.Run([] { AskAboveProgramWindows([] { return fl_choice("Replace the file?", "No", "Yes", nullptr); }); });
  ExpectAbove(question.seen, owner, "fl_choice");
  EXPECT_TRUE(question.seen.modal);
  EXPECT_FALSE(form->shown());
  // Over a viewer of another toolkit, kept above, the one-line prompt.
  const Window viewer = Viewer(true);
  fl_message_title("Input");
  Probe input{"Input", Others(), {viewer, true}};
  input.Run([] { AskAboveProgramWindows([] { return fl_input("Angle:", "70.0") ? 1 : 0; }); });
  ExpectAbove(input.seen, viewer, "fl_input over a viewer");
  EXPECT_TRUE(input.seen.above);
  // The image window's own box: not modal, the caller goes on.
  CloseOthers();
  const Window second = SecondWindow();
  std::unique_ptr<VelApp::ZEL_MessageBox> box(
      new VelApp::ZEL_MessageBox("Image Window", "The picture could not be read.", 3, true, 101));
  const Window boxWindow = fl_xid(box.get());
  ASSERT_TRUE(PumpUntil([&] { return Up(boxWindow); }));
  // Up, the manager may still be restacking it: wait for what the checks below want.
  PumpUntil([&] { return TransientFor(boxWindow) == second && StackIndex(boxWindow) > StackIndex(second); });
  XSync(fl_display, False);
  EXPECT_EQ(TransientFor(boxWindow), second);
  EXPECT_GT(StackIndex(boxWindow), StackIndex(second));
  EXPECT_FALSE(HasState(boxWindow, "_NET_WM_STATE_MODAL"));
  box->hide();
}

TEST_F(DialogStacking, TheActiveWindowIsTheFocusedOneWhenItIsTheProgramsElseTheTopmost) {
  const Window second = SecondWindow();
  const Window viewer = Viewer(false);
  EXPECT_EQ(ActiveProgramWindow(), viewer);
  // The focus in the lower window of the program makes that one the active window.
  XSetInputFocus(fl_display, second, RevertToParent, CurrentTime);
  XSync(fl_display, False);
  EXPECT_EQ(ActiveProgramWindow(), second);
  // A dialog being shown is no owner of itself.
  EXPECT_EQ(ActiveProgramWindow(windows_.back()), viewer);
}

}  // namespace

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/GuiUserInterface.h"
#include "app/seam/UserInterface.h"
#include "app/widgets/ZEL_MessageBox.h"
#include "platform/MessageDialog.h"

namespace {

template <class T>
T* FindChild(Fl_Group* group, const char* label = nullptr) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    T* typed = dynamic_cast<T*>(w);
    if (typed && (!label || (w->label() && std::string(w->label()) == label))) return typed;
  }
  return nullptr;
}

TEST(ZelMessageBox, ShowsTitleTextAndIconAndHidesOnOk) {
  auto* box = new VelApp::ZEL_MessageBox("Image Window", "The picture could not be read.", 3, false, 101);
  Fl::check();
  EXPECT_TRUE(box->shown());
  EXPECT_STREQ(box->label(), "Image Window");
  EXPECT_EQ(box->w(), 458);
  EXPECT_EQ(box->h(), 132);
  int wx, wy, ww, wh;
  Fl::screen_work_area(wx, wy, ww, wh);
  EXPECT_EQ(box->x(), wx + ww / 2 - 229);  // centred even with the centre flag off
  auto* text = FindChild<Fl_Help_View>(box);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text->value()).find("The picture could not be read."), std::string::npos);
  EXPECT_EQ(text->w(), 388);
  auto* ok = FindChild<Fl_Button>(box, "OK");
  ASSERT_NE(ok, nullptr);
  // The icon box carries the error picture.
  bool hasIcon = false;
  for (int i = 0; i < box->children(); ++i)
    if (box->child(i)->image() && box->child(i)->image()->w() == 36) hasIcon = true;
  EXPECT_TRUE(hasIcon);
  ok->do_callback();
  EXPECT_FALSE(box->shown());
  delete box;
}

TEST(ZelMessageBox, IconKindsPickTheirPictures) {
  struct Case {
    int kind, height;
  } cases[] = {{0, 36}, {1, 36}, {2, 33}, {3, 36}, {9, 36}};
  for (const Case& c : cases) {
    VelApp::ZEL_MessageBox box("t", "x", c.kind, true, 101);
    int height = 0;
    for (int i = 0; i < box.children(); ++i)
      if (box.child(i)->image()) height = box.child(i)->image()->h();
    EXPECT_EQ(height, c.height) << "kind " << c.kind;
  }
}

TEST(ZelMessageBox, TwoBoxesEachHideOnlyThemselves) {
  VelApp::ZEL_MessageBox a("A", "first", 1, true, 101);
  VelApp::ZEL_MessageBox b("B", "second", 1, true, 101);
  FindChild<Fl_Button>(&b, "OK")->do_callback();
  EXPECT_TRUE(a.shown());
  EXPECT_FALSE(b.shown());
}

TEST(PlatformMessageDialog, CaptionIsTheTitleAndTextIsShown) {
  Fl_Window* dialog = BuildMessageDialog("Why don't you import a model first?", "Error", MessageIcon::Error,
                                         MessageButtons::Ok);
  dialog->show();
  Fl::check();
  EXPECT_STREQ(dialog->label(), "Error");
  EXPECT_EQ(MessageDialogText(dialog), "Why don't you import a model first?");
  auto* ok = FindChild<Fl_Button>(dialog, "OK");
  ASSERT_NE(ok, nullptr);
  ok->do_callback();
  EXPECT_FALSE(dialog->shown());
  EXPECT_EQ(MessageDialogAnswer(dialog), 1);
  delete dialog;
}

// A path too long for a line, deep in folders of long names.
std::string LongPath() {
  std::string path = "/home/user/scans";
  for (int i = 0; i < 8; ++i) path += "/averyveryverylongfoldername_" + std::to_string(10 + i);
  return path + "/object_0042_pass_03_decimated.ply";
}

// Whether shown is text with line breaks added only; where gives each added break's place in shown.
bool SameTextWithBreaksAdded(const std::string& shown, const std::string& text, std::vector<size_t>* where) {
  size_t j = 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (j < text.size() && shown[i] == text[j]) {
      ++j;
    } else if (shown[i] == '\n') {
      where->push_back(i);
    } else {
      return false;
    }
  }
  return j == text.size();
}

// A long message (a path that wraps, a reason below it) is drawn whole above the buttons: the
// lines its box draws in are the lines it was measured for. A word too long for a line (a path) is
// broken across lines, after a '/' where it can be, so that the box stays on the screen.
TEST(PlatformMessageDialog, ALongTextIsDrawnWholeInItsBox) {
  struct Row {
    std::string text;
    MessageButtons buttons;
    const char* breaksAfter;  // the characters an added line break follows; null: no break is added
  } rows[] = {
      {"The video /tmp/wr-home/Documents/ORVANE SCANNER/CapturedVideos/CVideo0.avi cannot be saved.\n\nThe "
       "folder /tmp/wr-home/Documents/ORVANE SCANNER/CapturedVideos does not exist.",
       MessageButtons::Ok, nullptr},
      {"The scan /home/user/scans/turntable_session_2024_03/object_0042_pass_03.ply has no points left.",
       MessageButtons::Ok, nullptr},
      {"The file does not exist: " + LongPath(), MessageButtons::Ok, "/"},
      {"The file " + LongPath() + " already exists. Do you want to replace it?", MessageButtons::YesNo, "/"},
      {"The model " + LongPath() + " has changed. Do you want to save it?", MessageButtons::SaveDiscardCancel, "/"},
      {"The name " + std::string(400, 'w') + " cannot be used.", MessageButtons::Ok, "w"},
  };
  int wx, wy, ww, wh;
  Fl::screen_work_area(wx, wy, ww, wh);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    Fl_Window* dialog = BuildMessageDialog(row.text, "Error", MessageIcon::Error, row.buttons);
    EXPECT_LE(dialog->w(), ww);
    const std::string shown = MessageDialogText(dialog);
    std::vector<size_t> breaks;
    EXPECT_TRUE(SameTextWithBreaksAdded(shown, row.text, &breaks)) << shown;
    if (!row.breaksAfter) {
      EXPECT_TRUE(breaks.empty()) << shown;
    } else {
      EXPECT_FALSE(breaks.empty()) << shown;
    }
    for (size_t at : breaks)
      EXPECT_TRUE(row.breaksAfter && at > 0 && std::strchr(row.breaksAfter, shown[at - 1])) << shown;
    Fl_Box* box = nullptr;
    for (int i = 0; i < dialog->children(); ++i)
      if (dialog->child(i)->label() && shown == dialog->child(i)->label()) box = dynamic_cast<Fl_Box*>(dialog->child(i));
    ASSERT_NE(box, nullptr);
    // FLTK draws a label aligned to a side 3 pixels in from each edge of its box.
    fl_font(FL_HELVETICA, box->labelsize());
    int width = box->w() - 6, height = 0;
    fl_measure(shown.c_str(), width, height, 0);
    EXPECT_LE(width, box->w() - 6);
    EXPECT_LE(height, box->h());
    // And no empty band below it.
    EXPECT_LE(box->h(), std::max(height, 40));
    // Every button on the dialog, below the text.
    for (int i = 0; i < dialog->children(); ++i) {
      auto* button = dynamic_cast<Fl_Button*>(dialog->child(i));
      if (!button) continue;
      EXPECT_LE(box->y() + height, button->y()) << button->label();
      EXPECT_GE(button->x(), 0) << button->label();
      EXPECT_LE(button->x() + button->w(), dialog->w()) << button->label();
    }
    delete dialog;
  }
}

// A text taller than the work area (a batch import that could not read a hundred files) scrolls whole
// in a box that fits the work area, its buttons on it; paths too long for a line are broken after a '/'.
TEST(PlatformMessageDialog, ATextTallerThanTheWorkAreaScrollsWholeInABoxThatFits) {
  std::string names, paths;
  for (int i = 1; i <= 150; ++i) {
    names += "/tmp/batch/scan_" + std::to_string(i) + ".ply\nThe file cannot be used.\n\n";
    paths += LongPath() + "_" + std::to_string(i) + "\nThe file cannot be used.\n\n";
  }
  struct Row {
    const std::string& text;
    bool breaksAdded;
  } rows[] = {{names, false}, {paths, true}};
  int wx, wy, ww, wh;
  Fl::screen_work_area(wx, wy, ww, wh);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 40));
    Fl_Window* dialog = BuildMessageDialog(row.text, "Error", MessageIcon::Error, MessageButtons::Ok);
    EXPECT_LE(dialog->h(), wh);
    EXPECT_LE(dialog->w(), ww);
    auto* display = FindChild<Fl_Text_Display>(dialog);
    ASSERT_NE(display, nullptr);
    ASSERT_NE(display->buffer(), nullptr);
    char* shownText = display->buffer()->text();
    const std::string shown = shownText;
    free(shownText);
    std::vector<size_t> breaks;
    EXPECT_TRUE(SameTextWithBreaksAdded(shown, row.text, &breaks));
    EXPECT_EQ(!breaks.empty(), row.breaksAdded);
    for (size_t at : breaks) EXPECT_EQ(shown[at - 1], '/');
    // The display holds each line beside its scroll bar.
    fl_font(FL_HELVETICA, display->textsize());
    int width = 0, height = 0;
    fl_measure(shown.c_str(), width, height, 0);
    EXPECT_LE(width, display->w() - display->scrollbar_width());
    auto* ok = FindChild<Fl_Button>(dialog, "OK");
    ASSERT_NE(ok, nullptr);
    EXPECT_LE(ok->y() + ok->h(), dialog->h());
    EXPECT_LE(ok->x() + ok->w(), dialog->w());
    delete dialog;
  }
}

// Presses a button of the first modal dialog once it is up.
void PressWhenShown(void* label) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (auto* button = FindChild<Fl_Button>(w, static_cast<const char*>(label))) {
      button->do_callback();
      return;
    }
  }
  Fl::repeat_timeout(0.01, PressWhenShown, label);
}

TEST(PlatformMessageDialog, RunReturnsTheAnswerOfTheButtonPressed) {
  Fl::add_timeout(0.0, PressWhenShown, const_cast<char*>("No"));
  EXPECT_EQ(RunMessageDialog("Do you want to enable?", "Warning", MessageIcon::Question, MessageButtons::YesNo), 0);
  Fl::add_timeout(0.0, PressWhenShown, const_cast<char*>("Yes"));
  EXPECT_EQ(RunMessageDialog("Do you want to enable?", "Warning", MessageIcon::Question, MessageButtons::YesNo), 1);
}

// Presses OK of a box once it is up, noting whether a menu held the events then.
struct OkPresser {
  int pressed = 0;
  int pressedUnderAMenu = 0;
};

void PressOkWhenShown(void* data) {
  auto* presser = static_cast<OkPresser*>(data);
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (auto* button = FindChild<Fl_Button>(w, "OK")) {
      ++presser->pressed;
      if (Fl::grab()) ++presser->pressedUnderAMenu;
      button->do_callback();
      return;
    }
  }
  Fl::repeat_timeout(0.01, PressOkWhenShown, data);
}

void SetFlag(void* flag) { *static_cast<bool*>(flag) = true; }

// A box that a worker shows while a menu is open would run inside the menu's loop, where it
// takes no click and the menu waits for it: the window hangs. It waits for the menu instead.
TEST(PostedMessages, AWorkersBoxWaitsForAnOpenMenuToClose) {
  const UserInterfaceHooks kept = InstalledUserInterface();
  InstallGuiUserInterface();
  Fl::lock();  // as the program's main does before any worker starts
  Fl_Window menu(0, 0, 40, 40);  // holds the events as an open menu does
  menu.end();
  menu.show();
  Fl::grab(&menu);
  OkPresser presser;
  Fl::add_timeout(0.0, PressOkWhenShown, &presser);
  bool posted = false;
  std::thread worker([&] {
    ShowMessageBox("The frames are not saved.", "Error");
    Fl::awake(SetFlag, &posted);  // runs after the box's own hand-over
  });
  worker.join();
  while (!posted) Fl::wait(0.05);
  EXPECT_EQ(presser.pressed, 0) << "shown while the menu held the events";
  Fl::grab(nullptr);
  menu.hide();
  while (presser.pressed == 0) Fl::wait(0.05);
  EXPECT_EQ(presser.pressedUnderAMenu, 0);
  Fl::remove_timeout(PressOkWhenShown, &presser);
  InstallUserInterface(kept);
}

// Presses OK of every box that comes up, noting its text, until stopped.
struct BoxReader {
  std::vector<std::string> texts;
  bool stopped = false;
  int Count(const std::string& text) const { return static_cast<int>(std::count(texts.begin(), texts.end(), text)); }
};

void ReadAndPressOk(void* data) {
  auto* reader = static_cast<BoxReader*>(data);
  if (reader->stopped) return;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (auto* button = FindChild<Fl_Button>(w, "OK"); button && w->shown()) {
      reader->texts.push_back(MessageDialogText(w));
      button->do_callback();
      break;
    }
  }
  Fl::repeat_timeout(0.01, ReadAndPressOk, data);
}

// A worker's error that arrives while a menu is open waits for the menu to close; when the user
// picks Exit from that menu the program ended without showing it. The end shows it, once; an
// information that waited too is not kept for the end.
TEST(PostedMessages, AWorkersErrorWaitingForTheMenuExitIsPickedFromIsShownByTheEnd) {
  const UserInterfaceHooks kept = InstalledUserInterface();
  InstallGuiUserInterface();
  Fl::lock();
  Fl_Window menu(0, 0, 40, 40);  // holds the events as the open File menu does
  menu.end();
  menu.show();
  Fl::grab(&menu);
  const std::string error = "The frames are not saved in /tmp/scans/CapturedImages/.";
  const std::string information = "Done.";
  bool posted = false;
  std::thread worker([&] {
    ShowMessageBox(error, "Error", MessageIcon::Error);
    ShowMessageBox(information, "Information");
    Fl::awake(SetFlag, &posted);  // runs after the boxes' own hand-overs
  });
  worker.join();
  while (!posted) Fl::wait(0.05);
  BoxReader reader;
  Fl::add_timeout(0.0, ReadAndPressOk, &reader);
  // Exit is picked: the menu closes and the program's end runs at once.
  Fl::grab(nullptr);
  menu.hide();
  InstalledUserInterface().shutdown(0);
  EXPECT_EQ(reader.Count(error), 1) << "the end did not show the error";
  // Had the program gone on, the boxes that waited come up now; the error is not shown again.
  while (reader.Count(information) == 0) Fl::wait(0.05);
  EXPECT_EQ(reader.Count(error), 1);
  EXPECT_EQ(reader.Count(information), 1);
  reader.stopped = true;
  Fl::remove_timeout(ReadAndPressOk, &reader);
  InstallUserInterface(kept);
}

}  // namespace

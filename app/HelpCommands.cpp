/*
 * Builds and tears down the Help menu's windows (About, keyboard shortcuts, mouse controls,
 * documentation) and opens help targets in the desktop. Each window has a global pointer that is
 * null while it is closed: its Show function returns early when the pointer is set, so at most one
 * of each exists. Its Close function, which is also the window's close-box callback, hides the
 * window, clears the pointer and schedules the deletion. The About pictures are drawn once into
 * static buffers; the reference cards are read from the data folder on each show and freed on
 * close. Every desktop open goes through gDesktopOpener, and a failure shows an error box.
 */
#include "app/HelpCommands.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Help_View.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>

#include <cmath>
#include <fstream>
#include <vector>

#include "app/MainWindow.h"
#include "app/seam/UserInterface.h"
#include "platform/Folders.h"
#include "platform/ShellHelpers.h"
#include "platform/UpdateCheck.h"

// Each pointer is non-null exactly while its window exists, and the Show functions test it.
Fl_Double_Window* gAboutWindow = nullptr;
Fl_Double_Window* gKeyboardShortcutsWindow = nullptr;
Fl_Double_Window* gMouseControlsWindow = nullptr;
Fl_Double_Window* gDocumentationWindow = nullptr;
// Non-null only while the documentation window exists, since it is deleted with that window.
Fl_Browser* gDocumentationBrowser = nullptr;
// Replaceable opener; OpenInDesktop treats a null pointer like a failed open.
bool (*gDesktopOpener)(const std::string& target) = OpenWithDesktop;

namespace {

// The same grey that the application sets as FLTK's background colour at start.
const Fl_Color kPanelGrey = fl_rgb_color(240, 240, 240);
// The reference cards shown while their window is open.
Fl_Image* gKeyboardPicture = nullptr;
Fl_Image* gMousePicture = nullptr;

// These texts are HTML for Fl_Help_View, so a literal > is written as &gt;.
const char* const kIntroHtml =
    "<b>Intro</b><br>ORVANE SCANNER allows you to make your own 3D scanner with a single camera and a video "
    "projector. It provides you a complete platform to do research on 3D scanning systems and helps you to "
    "analyze different parameters involved in SL 3D scanning. It is also an extensible mesh and points "
    "processing system that can perform smoothing, cleaning, filtering, decimation, reconstruction from points, "
    "registration, merging, and hole filling, etc. It has ability to import and export more than 60 well-known "
    "3D geometry file formats, including (<i>3D PDF ready</i>) U3D format. <br>Finally, ORVANE SCANNER also "
    "allows you to view, convert, edit, and enhance <i>2D images</i> in 3D environment. It has an array of "
    "features that include image viewing, smoothing, noise removal, edge detection, resizing, and color "
    "adjustments, etc."
    "<p>This build runs on Linux with FLTK, OpenGL, OpenCV, VTK and PCL. Help &gt; Documentation lists what it "
    "does and how to use it; Help &gt; Keyboard Shortcuts and Mouse Controls show the controls of the 3D view.";
const char* const kTitleHtml =
    "<center><h3>ORVANE SCANNER PRO v2.1 64-bit</h3><h6>(Jan 27 2015)</h6>"
    "<h4><a href=\"readme\">ReadMe</a></h4></center>";
const char* const kCreditsHtml =
    "<b>ORVANE SCANNER</b> is made by the ORVANE SCANNER developers.<br>"
    "Documentation: <a href=\"readme\">ReadMe.txt</a> beside the program.<br>"
    "Sample files, captured images and videos: the Help menu opens their folders in "
    "Documents/ORVANE SCANNER.<br>"
    "Built with FLTK, OpenGL, GLEW, OpenCV, VTK, PCL, Assimp, lib3ds, OpenCTM, TinyXML and Xerces-C.";

// The file sits in gExeFolder, joined to it without any added separator.
std::string ReadMePath() { return gExeFolder + "ReadMe.txt"; }

// Links in the About texts open the ReadMe in the desktop instead of a web page.
const char* AboutLink(Fl_Widget*, const char* uri) {
  // Any link whose target contains readme opens the ReadMe; returning null tells the help view not
  // to follow the link itself, so every other link does nothing.
  if (uri && std::string(uri).find("readme") != std::string::npos) OpenInDesktop(ReadMePath());
  return nullptr;
}

void CloseWindow(Fl_Double_Window*& window) {
  // The global is cleared before the deletion so that the Show function can build a new window;
  // Fl::delete_widget defers the delete, which lets this run from a callback of the very window
  // being closed.
  Fl_Double_Window* w = window;
  if (!w) return;
  w->hide();
  window = nullptr;
  Fl::delete_widget(w);
}

Fl_Button* OkButton(int x, int y, int w, int h, const char* label, Fl_Callback* callback) {
  // A return button, so Enter presses OK.
  auto* b = new Fl_Return_Button(x, y, w, h, label);
  b->box(FL_THIN_UP_BOX);
  b->color(kPanelGrey);
  b->labelsize(12);
  b->callback(callback);
  return b;
}

Fl_Help_View* HtmlView(int x, int y, int w, int h, const char* html) {
  auto* v = new Fl_Help_View(x, y, w, h);
  v->textfont(FL_HELVETICA);
  v->textsize(14);
  v->textcolor(FL_BLACK);
  v->color(kPanelGrey);
  // Every link click is routed to AboutLink instead of being loaded by the view.
  v->link(AboutLink);
  v->value(html);
  return v;
}

// Pictures read from the data folder; a missing file leaves the box empty.
Fl_Image* LoadDataPicture(const char* name) {
  // The caller owns the returned image and must delete it.
  auto* png = new Fl_PNG_Image((gDataFolder + "Images/" + name).c_str());
  if (png->fail()) {
    delete png;
    return nullptr;
  }
  return png;
}

void ShowCentred(Fl_Double_Window* w) {
  // Ends the group that the window's constructor opened, so widgets created later are not added to
  // this window.
  w->end();
  CentreInWorkArea(w);
  // Non-modal: it stays above the main window without blocking it.
  w->set_non_modal();
  w->show();
}

void OpenFolder(const char* sub) {
  // A sub-folder of the data folder; one that cannot be opened gets the error box from
  // OpenInDesktop.
  const std::string folder = gDataFolder + sub;
  OpenInDesktop(folder);
}

}  // namespace

void CentreInWorkArea(Fl_Double_Window* window) {
  WorkArea a = gWorkArea;
  // An empty stored work area falls back to FLTK's screen work area. Example: an area of
  // 0,0,1920,1040 and a 759x600 window give the position 581,220.
  if (a.w <= 0 || a.h <= 0) Fl::screen_work_area(a.x, a.y, a.w, a.h);
  window->position(a.x + a.w / 2 - window->w() / 2, a.y + a.h / 2 - window->h() / 2);
}

// True only when the opener reports success; otherwise the user is told and false is returned.
bool OpenInDesktop(const std::string& target) {
  if (gDesktopOpener && gDesktopOpener(target)) return true;
  ShowMessageBox("Could not open " + target + " in the desktop.", "Error", MessageIcon::Error);
  return false;
}

// ---- pictures --------------------------------------------------------------------

void DrawAboutEmblem(unsigned char* rgba) {
  // A lens with the projector's fringes on it: the program's emblem.
  const int size = 256;
  // Fills a 256x256 RGBA buffer of 262144 bytes row by row; the centre 127.5 lies between the
  // middle pixels, so the disc is symmetric.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      unsigned char* p = rgba + (y * size + x) * 4;
      const double dx = x - 127.5, dy = y - 127.5, r = std::sqrt(dx * dx + dy * dy);
      // Beyond radius 120 a pixel is fully transparent.
      if (r > 120) {
        p[0] = p[1] = p[2] = 0;
        p[3] = 0;
        continue;
      }
      // The stripes run along x + 0.35y with a period of about 39 pixels (2π/0.16); the shade
      // falls from 1 at the centre to 0.55 at radius 120.
      const double fringe = 0.5 + 0.5 * std::cos((x + 0.35 * y) * 0.16);
      const double shade = 1.0 - 0.45 * (r / 120.0);
      // Pixels beyond radius 108 form a solid rim without fringes. In the last pixel before the
      // edge the alpha falls linearly, e.g. r = 119.5 gives 127.
      const bool rim = r > 108;
      p[0] = static_cast<unsigned char>(rim ? 30 : 20 + 60 * fringe * shade);
      p[1] = static_cast<unsigned char>(rim ? 60 : 70 + 130 * fringe * shade);
      p[2] = static_cast<unsigned char>(rim ? 110 : 120 + 135 * shade);
      // Soft edge against the window.
      p[3] = static_cast<unsigned char>(r > 119 ? 255 * (120 - r) : 255);
    }
}

void DrawAboutBanner(unsigned char* rgba) {
  // Stripes of rising frequency, as the scanner projects them.
  const int w = 242, h = 100;
  // Fills a 242x100 RGBA buffer, all opaque; each band of 25 rows doubles the frequency from 0.05
  // to 0.4 radians per pixel, giving periods of about 126, 63, 31 and 16 pixels.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* p = rgba + (y * w + x) * 4;
      const int band = y / 25;
      const double f = 0.5 + 0.5 * std::cos(x * 0.05 * (1 << band));
      p[0] = static_cast<unsigned char>(40 + 40 * f);
      p[1] = static_cast<unsigned char>(90 + 110 * f);
      p[2] = static_cast<unsigned char>(150 + 100 * f);
      p[3] = 255;
    }
}

// ---- windows ---------------------------------------------------------------------

Fl_Double_Window* BuildAboutWindow() {
  // Widgets created after this constructor become the window's children until ShowCentred ends the
  // group.
  auto* w = new Fl_Double_Window(759, 600, "About");
  w->color(kPanelGrey);
  // The close box goes through the same teardown as the OK button.
  w->callback(CloseAboutWindow);
  auto* back = new Fl_Box(FL_THIN_DOWN_BOX, 10, 10, 740, 580, nullptr);
  back->color(kPanelGrey);
  auto* top = new Fl_Box(FL_THIN_DOWN_BOX, 10, 10, 740, 435, nullptr);
  top->color(kPanelGrey);
  // Drawn once and kept: the boxes do not own their pictures.
  static std::vector<unsigned char> emblem, banner;
  static Fl_RGB_Image* emblemImage = nullptr;
  static Fl_RGB_Image* bannerImage = nullptr;
  // Fl_RGB_Image shows the given buffer rather than a copy of it, so the buffers are static and
  // outlive every window; the images are made on the first About and reused by later ones.
  if (!emblemImage) {
    emblem.resize(256 * 256 * 4);
    DrawAboutEmblem(emblem.data());
    banner.resize(242 * 100 * 4);
    DrawAboutBanner(banner.data());
    emblemImage = new Fl_RGB_Image(emblem.data(), 256, 256, 4);
    bannerImage = new Fl_RGB_Image(banner.data(), 242, 100, 4);
  }
  auto* emblemBox = new Fl_Box(20, 20, 256, 256);
  emblemBox->color(kPanelGrey);
  emblemBox->image(emblemImage);
  auto* bannerBox = new Fl_Box(26, 470, 242, 100);
  bannerBox->color(kPanelGrey);
  bannerBox->image(bannerImage);
  HtmlView(290, 20, 450, 415, kIntroHtml);
  HtmlView(20, 285, 260, 150, kTitleHtml);
  HtmlView(290, 450, 450, 135, kCreditsHtml);
  OkButton(680, 570, 70, 20, "OK", CloseAboutWindow);
  return w;
}

void ShowAboutWindow(Fl_Widget*, void*) {
  // A second request while the window is open does nothing.
  if (gAboutWindow) return;
  gAboutWindow = BuildAboutWindow();
  ShowCentred(gAboutWindow);
}

void ShowKeyboardShortcuts(Fl_Widget*, void*) {
  if (gKeyboardShortcutsWindow) return;
  auto* w = new Fl_Double_Window(820, 594, "Keyboard Shortcuts");
  gKeyboardShortcutsWindow = w;
  w->box(FL_UP_BOX);
  w->color(FL_WHITE);
  w->callback(CloseKeyboardShortcuts);
  auto* frame = new Fl_Box(FL_THIN_DOWN_BOX, 8, 8, 802, 536, nullptr);
  frame->color(FL_WHITE);
  auto* picture = new Fl_Box(FL_THIN_DOWN_BOX, 10, 10, 800, 534, nullptr);
  picture->color(FL_WHITE);
  // Read anew on each show and freed by CloseKeyboardShortcuts once the window has been hidden.
  gKeyboardPicture = LoadDataPicture("KeyboardShortcuts.png");
  picture->image(gKeyboardPicture);
  OkButton(710, 562, 100, 24, "OK", CloseKeyboardShortcuts);
  ShowCentred(w);
}

void ShowMouseControls(Fl_Widget*, void*) {
  if (gMouseControlsWindow) return;
  auto* w = new Fl_Double_Window(372, 342, "Mouse Controls");
  gMouseControlsWindow = w;
  w->color(FL_WHITE);
  w->callback(CloseMouseControls);
  auto* frame = new Fl_Box(FL_THIN_DOWN_BOX, 8, 8, 354, 324, nullptr);
  frame->color(FL_WHITE);
  auto* picture = new Fl_Box(FL_FLAT_BOX, 10, 10, 352, 261, nullptr);
  picture->color(FL_WHITE);
  // Read anew on each show and freed by CloseMouseControls once the window has been hidden.
  gMousePicture = LoadDataPicture("MouseControls.png");
  picture->image(gMousePicture);
  OkButton(292, 310, 70, 22, "OK", CloseMouseControls);
  ShowCentred(w);
}

void ShowDocumentation(Fl_Widget*, void*) {
  if (gDocumentationWindow) return;
  auto* w = new Fl_Double_Window(640, 640, "Documentation");
  gDocumentationWindow = w;
  w->color(kPanelGrey);
  w->callback(CloseDocumentation);
  gDocumentationBrowser = new Fl_Browser(15, 15, 610, 570);
  gDocumentationBrowser->color(kPanelGrey);
  gDocumentationBrowser->has_scrollbar(Fl_Browser_::BOTH_ALWAYS);
  gDocumentationBrowser->textsize(13);
  // Lines are shown as written: no '@' formatting codes, no extra line after the last one.
  gDocumentationBrowser->format_char(0);
  // A missing or unreadable ReadMe leaves the browser empty without any message.
  std::ifstream readMe(ReadMePath());
  for (std::string line; std::getline(readMe, line);) {
    // Drops the carriage return of a CRLF line end so that it is not drawn.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    gDocumentationBrowser->add(line.c_str());
  }
  auto* ok = new Fl_Button(265, 600, 130, 24, "Ok");
  ok->color(kPanelGrey);
  ok->labelsize(12);
  ok->callback(CloseDocumentation);
  // The browser is the widget that takes up the window's resizing.
  w->resizable(gDocumentationBrowser);
  ShowCentred(w);
}

void CloseAboutWindow(Fl_Widget*, void*) { CloseWindow(gAboutWindow); }
void CloseKeyboardShortcuts(Fl_Widget*, void*) {
  CloseWindow(gKeyboardShortcutsWindow);
  // Deleted only after CloseWindow has hidden the window that shows it.
  delete gKeyboardPicture;
  gKeyboardPicture = nullptr;
}
void CloseMouseControls(Fl_Widget*, void*) {
  CloseWindow(gMouseControlsWindow);
  delete gMousePicture;
  gMousePicture = nullptr;
}
void CloseDocumentation(Fl_Widget*, void*) {
  // Cleared first because the browser is a child of the window and is deleted with it.
  gDocumentationBrowser = nullptr;
  CloseWindow(gDocumentationWindow);
}

// ---- the desktop -----------------------------------------------------------------

// The program's pages are its own documentation, kept beside it.
void OpenOnlineDocumentation(Fl_Widget*, void*) { OpenInDesktop(ReadMePath()); }
// The same target as OpenOnlineDocumentation; a failure shows the error box.
void OpenHomePage(Fl_Widget*, void*) { OpenInDesktop(ReadMePath()); }
void OpenVideoTutorials(Fl_Widget*, void*) { OpenInDesktop(ReadMePath()); }
void OpenHelpForum(Fl_Widget*, void*) { OpenInDesktop(ReadMePath()); }
// Each folder sits under the data folder and is not created here, so one that cannot be opened
// leads to the error box.
void OpenSampleFilesFolder(Fl_Widget*, void*) { OpenFolder("Samples"); }
void OpenCapturedImagesFolder(Fl_Widget*, void*) { OpenFolder("CapturedImages"); }
void OpenCapturedVideosFolder(Fl_Widget*, void*) { OpenFolder("CapturedVideos"); }
void CheckForUpdates(Fl_Widget*, void*) { win_sparkle_check_update_with_ui(); }

// The event loop outlives an exception a callback lets escape: a command that ran out of memory is
// reported in the out-of-memory family's words and the program goes on, its busy flags down.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <new>
#include <stdexcept>
#include <string>

#include "app/Application.h"
#include "app/seam/UserInterface.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/UiRecorder.h"

namespace {

bool gLoopWentOn = false;

void ThrowOutOfMemory(void*) {
  gReadingFiles = 1;
  throw std::bad_alloc();
}
void ThrowFromLibrary(void*) {
  gSmoothingMeshes = 1;
  throw std::runtime_error("a library gave up");
}
// Runs after the callback that threw, in the same loop: closing every window ends it.
void GoOnThenClose(void*) {
  gLoopWentOn = true;
  while (Fl_Window* window = Fl::first_window()) window->hide();
}

struct EscapeCase {
  const char* what;
  Fl_Timeout_Handler callback;
  const char* caption;
  const char* says;
};

}  // namespace

TEST(EventLoopGui, AnExceptionACallbackLetsEscapeIsReportedAndTheLoopGoesOn) {
  const EscapeCase cases[] = {
      {"allocation", ThrowOutOfMemory, "Memory Allocation Error - #0", "RAM memory is not enough"},
      {"library", ThrowFromLibrary, "Memory Allocation Error - #11", "Something went wrong"},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EnsureMainWindow();
    gMainWindow->show();
    while (!gMainWindow->shown()) Fl::wait();
    Ui().Clear();
    gLoopWentOn = false;
    Fl::add_timeout(0.0, c.callback);
    Fl::add_timeout(0.0, GoOnThenClose);
    EXPECT_EQ(RunEventLoop(), 0);
    EXPECT_TRUE(gLoopWentOn);
    EXPECT_FALSE(AnyBusyFlagSet());
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage(c.caption, c.says)) << Ui().messages[0].caption;
  }
}

// The drop target over the main window: dropped files are opened, the first as the
// model and the others appended to it.
#include "formats/DnDReceiverWidget.h"

#include <FL/Fl.H>

#include <string>

#include "app/seam/UserInterface.h"
#include "formats/ImportCommands.h"

DnDReceiver::DnDReceiver(int x, int y, int w, int h, const char* label) : Fl_Box(x, y, w, h, label) {}

int DnDReceiver::handle(int event) {
  switch (event) {
    case FL_ENTER:
    case FL_MOVE:
    case FL_LEAVE:
      // The pointer passes on to the widgets under the box (their tooltips included).
      return 0;
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
      return 1;
    case FL_PASTE: {
      // A running command owns the model until it ends; the drop is refused meanwhile.
      if (AnyBusyFlagSet()) return 1;
      const char* text = Fl::event_text();
      OpenDroppedFiles(text ? std::string(text, static_cast<size_t>(Fl::event_length())) : std::string());
      return 1;
    }
    default:
      return Fl_Box::handle(event);
  }
}

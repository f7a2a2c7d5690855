/*
 * A dialog showing the current model's vertex and triangle counts, surface area, volume, centre
 * and bounding box. ShowModelProperties builds the window and fills it at once through
 * UpdateModelProperties. Each Apply press runs UpdateModelProperties again, which recomputes every
 * value from ComputeModelProperties. CloseModelProperties, reached from OK or the window's close
 * button, hides the window, clears the shared pointers and defers the deletion. gValues and
 * gCentre point at live widgets only while gModelPropertiesWindow is non-null.
 */
#include "app/ModelPropertiesDialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>

#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/model/ModelProperties.h"

Fl_Double_Window* gModelPropertiesWindow = nullptr;

namespace {

// Indices into gValues, with kValueRowCount as its size; the centre is not a row here because it
// is a text output held in gCentre.
enum Row { kVertices, kTriangles, kArea, kVolume, kBoxVolume, kWidth, kHeight, kDepth,
           kMinX, kMinY, kMinZ, kMaxX, kMaxY, kMaxZ, kValueRowCount };
Fl_Value_Output* gValues[kValueRowCount] = {};
Fl_Output* gCentre = nullptr;

// Each row goes into the group currently being built, so it must be called between the window's
// creation and its end(); a null tooltip leaves the row without one.
Fl_Value_Output* ValueRow(int y, const char* label, const char* tooltip) {
  auto* o = new Fl_Value_Output(150, y, 135, 21, label);
  o->labelsize(11);
  o->textsize(11);
  o->value(0);
  if (tooltip) o->tooltip(tooltip);
  return o;
}

// The frames are created before the rows, so they are drawn beneath the rows they surround.
void Frame(int x, int y, int w, int h) { new Fl_Box(FL_THIN_DOWN_BOX, x, y, w, h, nullptr); }

}  // namespace

void ShowModelProperties(Fl_Widget*, void*) {
  // While the dialog is open, a second call does nothing, so there is never a second window.
  if (gModelPropertiesWindow) return;
  auto* w = new Fl_Double_Window(300, 520, "Model Properties");
  gModelPropertiesWindow = w;
  // Closing from the title bar goes through the same cleanup as OK.
  w->callback(CloseModelProperties);
  Frame(5, 5, 290, 65);
  Frame(5, 75, 290, 115);
  Frame(5, 195, 290, 90);
  Frame(5, 290, 290, 90);
  Frame(5, 385, 290, 90);
  gValues[kVertices] = ValueRow(15, "Total No. of Vertices: ", nullptr);
  gValues[kTriangles] = ValueRow(40, "Total No. of Triangles: ", nullptr);
  gValues[kArea] = ValueRow(85, "Surface Area: ", "Surface area of the current model.");
  gValues[kVolume] = ValueRow(110, "Surface Volume: ", "Surface volume of the current model.");
  // Text rather than a number, because FormatCentre puts all three coordinates in one string.
  gCentre = new Fl_Output(150, 135, 135, 21, "Center of Mass: ");
  gCentre->labelsize(11);
  gCentre->textsize(11);
  gCentre->value("0");
  gCentre->tooltip("Center of mass of the current model.");
  gValues[kBoxVolume] = ValueRow(160, "Bbox Volume: ", "Volume of the bounding box");
  gValues[kWidth] = ValueRow(205, "Width: ", "Mounding box width of the current model.");
  gValues[kHeight] = ValueRow(230, "Height: ", "Mounding box height of the current model.");
  gValues[kDepth] = ValueRow(255, "Depth: ", "Mounding box depth of the current model.");
  gValues[kMinX] = ValueRow(300, "Min X: ", "Minimum X of the bounding box.");
  gValues[kMinY] = ValueRow(325, "Min Y: ", "Minimum Y of the bounding box.");
  gValues[kMinZ] = ValueRow(350, "Min Z: ", "Minimum Z of the bounding box.");
  gValues[kMaxX] = ValueRow(395, "Max X: ", "Maximum X of the bounding box.");
  gValues[kMaxY] = ValueRow(420, "Max Y: ", "Maximum Y of the bounding box.");
  gValues[kMaxZ] = ValueRow(445, "Max Z: ", "Maximum Z of the bounding box.");
  auto* apply = new Fl_Button(140, 490, 70, 20, "Apply");
  apply->labelsize(11);
  apply->tooltip("Press to display model properties.");
  apply->callback(UpdateModelProperties);
  auto* ok = new Fl_Button(215, 490, 70, 20, "OK");
  ok->labelsize(11);
  ok->tooltip("Press to close the dialog.");
  ok->callback(CloseModelProperties);
  w->end();
  UpdateModelProperties();  // the model's values from the start, not zeros until Apply
  // Set before show(); without a main window the toolkit picks the place.
  if (gMainWindow) w->position(gMainWindow->x() + 10, gMainWindow->y() + 60);
  w->set_non_modal();
  w->show();
}

void UpdateModelProperties(Fl_Widget*, void*) {
  // Does nothing while the dialog is closed, because the row pointers are null then.
  if (!gModelPropertiesWindow) return;
  const ModelProperties p = ComputeModelProperties();
  gValues[kVertices]->value(p.vertexCount);
  gValues[kTriangles]->value(p.triangleCount);
  gValues[kArea]->value(p.area);
  gValues[kVolume]->value(p.volume);
  gCentre->value(FormatCentre(p.centre).c_str());
  gValues[kBoxVolume]->value(p.boxVolume);
  gValues[kWidth]->value(p.size.x);
  gValues[kHeight]->value(p.size.y);
  gValues[kDepth]->value(p.size.z);
  gValues[kMinX]->value(p.boxMin.x);
  gValues[kMinY]->value(p.boxMin.y);
  gValues[kMinZ]->value(p.boxMin.z);
  gValues[kMaxX]->value(p.boxMax.x);
  gValues[kMaxY]->value(p.boxMax.y);
  gValues[kMaxZ]->value(p.boxMax.z);
}

void CloseModelProperties(Fl_Widget*, void*) {
  Fl_Double_Window* w = gModelPropertiesWindow;
  if (!w) return;
  w->hide();
  gModelPropertiesWindow = nullptr;
  // Clears the pointers so that a later update cannot write to widgets that are about to be freed.
  for (Fl_Value_Output*& o : gValues) o = nullptr;
  gCentre = nullptr;
  // The deletion is deferred, because this can run inside the OK button's own callback.
  Fl::delete_widget(w);
}

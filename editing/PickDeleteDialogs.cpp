// "Pick And Delete Vertices" and "Pick And Delete Triangles", and the view's drawing of the picks.
#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>

#include <algorithm>

#include "app/model/Model.h"
#include "editing/PickDelete.h"
#include "editing/RepairCommands.h"
#include "editing/ToolDialogs.h"
#include "view/ModelBuffers.h"
#include "view/ModelDrawing.h"
#include "app/MainWindow.h"

namespace {

// Several windows may be open at once, so neither has a tool-window entry.
Fl_Double_Window* BuildPickWindow(const char* title, Fl_Callback* close, Fl_Callback* toggle, const char* tip) {
  // The window constructor makes it the current group, so the frame and button land inside it. The
  // group is left open for the caller to add Apply/Reset and close it with EndToolDialog.
  auto* w = new Fl_Double_Window(210, 205, title);
  w->color(fl_rgb_color(240, 240, 240));
  w->callback(close);
  auto* frame = new Fl_Box(5, 5, 200, 195);
  frame->box(FL_THIN_DOWN_BOX);
  frame->color(fl_rgb_color(235, 235, 235));
  // Starts unlit to match picking being off. Its callback reads the lit state to switch picking.
  auto* on = new Fl_Light_Button(50, 70, 90, 20, "Press to ON");
  on->color(fl_rgb_color(241, 241, 241));
  on->labelsize(11);
  on->value(0);
  on->tooltip(tip);
  on->callback(toggle);
  return w;
}

// Reads the live GL matrices and viewport. It must run during view drawing, while the view's
// context and transforms are current.
PickProjection CurrentProjection() {
  PickProjection p{};
  glGetDoublev(GL_MODELVIEW_MATRIX, p.modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, p.projection);
  glGetIntegerv(GL_VIEWPORT, p.viewport);
  return p;
}

void DrawRectangle(int x0, int y0, int x1, int y1) {
  // All attributes and both matrices are pushed, so whatever DrawSelectionRectangle changes is
  // restored for the rest of the view's drawing.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  DrawSelectionRectangle(x0, y0, x1, y1);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glPopAttrib();
}

}  // namespace

void ShowPickDeleteVerticesDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BuildPickWindow(
      "Pick And Delete Vertices", ClosePickDeleteVerticesDialog, TogglePickVertices,
      "If it is checked you can remove vertices/points from the point cloud. How to pick points by drag? "
      "'Hold_Down_Alt_Key_+_Left_Mouse_Button_+_Drag'. It would be better if you uncheck this button after done.");
  AddApplyButton(DeletePickedVerticesCommand);
  EndToolDialog(w);
}

void ShowPickDeleteTrianglesDialog(Fl_Widget*, void*) {
  Fl_Double_Window* w = BuildPickWindow(
      "Pick And Delete Triangles", ClosePickDeleteTrianglesDialog, TogglePickTriangles,
      "If it is checked you can remove triangles with vertices from the mesh. How to pick triangles by drag? "
      "'Hold_Down_Alt_Key_+_Left_Mouse_Button_+_Drag'. It would be better if you uncheck this button after done.");
  AddResetButton();
  AddApplyButton(DeletePickedTrianglesCommand);
  EndToolDialog(w);
}

void TogglePickVertices(Fl_Widget* button, void*) {
  // The button's lit state is the new picking state. A null widget switches picking off.
  SetVertexPicking(button && static_cast<Fl_Light_Button*>(button)->value());
  RequestViewRedraw();
}

void TogglePickTriangles(Fl_Widget* button, void*) {
  SetTrianglePicking(button && static_cast<Fl_Light_Button*>(button)->value());
  RequestViewRedraw();
}

void DeletePickedVerticesCommand(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  // Buffers are refreshed only when vertices were actually deleted, but the view is redrawn either
  // way.
  if (DeletePickedVertices() > 0) RefreshModelBuffersAfterEdit();
  RequestViewRedraw();
}

void DeletePickedTrianglesCommand(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  // Nonzero from DeletePickedTriangles means the model changed.
  if (DeletePickedTriangles()) RefreshModelBuffersAfterEdit();
  RequestViewRedraw();
}

void ClosePickDeleteVerticesDialog(Fl_Widget* window, void*) {
  // SetVertexPicking(false) zeroes the count, so it is saved here and written back after the list
  // is freed.
  const int count = gPickedVertexCount;
  SetVertexPicking(false);
  gPickedVertexCount = count;
  // Each menu call builds a new window, so a closed one is not kept.
  if (window) {
    window->hide();
    // Fl::delete_widget defers the deletion until control returns to the event loop, which lets a
    // window be deleted from its own callback.
    Fl::delete_widget(window);
  }
  RequestViewRedraw();
}

void ClosePickDeleteTrianglesDialog(Fl_Widget* window, void*) {
  const int count = gPickedTriangleCount;
  SetTrianglePicking(false);
  gPickedTriangleCount = count;
  if (window) {
    window->hide();
    Fl::delete_widget(window);
  }
  RequestViewRedraw();
}

// Called during view drawing. It first draws the current picks, then, while dragging, re-picks
// with this frame's rectangle and outlines it.
void DrawPickedVerticesAndPick(bool selecting, int startX, int startY, int endX, int endY) {
  if (gPickedVertexCount > 0 && gPickedVertices) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glPointSize(1.5f);
    glColor3ub(150, 0, 0);
    // The count is bounded by the capacity, so drawing never reads past the list.
    DrawPoints(gPickedVertices, nullptr, std::min(gPickedVertexCount, gPickedVertexCapacity));
    glPopAttrib();
  }
  // An open or a new project drops the list, not the switch its window shows lit: picking goes on
  // in the model that stands now.
  if (selecting && gPickVerticesOn && !gPickedVertices) SetVertexPicking(true);
  if (selecting && gPickVerticesOn && gPickedVertices) {
    PickVerticesInRectangle(startX, startY, endX, endY, CurrentProjection());
    DrawRectangle(startX, startY, endX, endY);
  }
}

void DrawPickedTrianglesAndPick(bool selecting, int startX, int startY, int endX, int endY) {
  if (gPickedTriangleCount > 0 && gPickedTriangles && gTriangles)
    DrawPickedTriangles(gPickedTriangles, std::min(gPickedTriangleCount, gPickedTriangleCapacity));
  // Same reallocation as for vertices: a list dropped by a reset is remade while the switch is
  // still on.
  if (selecting && gPickTrianglesOn && !gPickedTriangles) SetTrianglePicking(true);
  // Picking needs the model's triangles, so nothing is picked or outlined without them.
  if (selecting && gPickTrianglesOn && gPickedTriangles && gTriangles) {
    PickTrianglesInRectangle(startX, startY, endX, endY, CurrentProjection());
    DrawRectangle(startX, startY, endX, endY);
  }
}

/*
 * Builds the Graphs Module tool window and the chart windows that show cross-section profiles. The
 * module holds a point-count spinner and, for each section row, a Show button and an offset
 * spinner. These spinners are kept in file-level pointers so that Show and Save read their current
 * values; closing the module clears the pointers. Show opens a separate line chart of the row's
 * profile, placed beside the module. Save builds a file filter with one entry per row and writes
 * the row picked by the chosen filter to a text file.
 */
#include "editing/CrossSectionDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Chart.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <cstdio>
#include <string>
#include <vector>

#include "app/FileDialogs.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/CrossSections.h"
#include "editing/ToolDialogs.h"
#include "platform/FileReplacement.h"

namespace {

// Null while the module is closed, and PointCount then falls back to 200 points.
Fl_Spinner* gPointsSpinner = nullptr;
// One offset spinner per section row, indexed by row.
Fl_Spinner* gOffsetSpinners[kSectionRowCount] = {};

// Indexed by a row's fixed axis (0, 1 or 2), not by the row number.
const char* const kOffsetTooltips[3] = {
    "Specify the value of X-offset. It means that which cross-section of the model you want to view along "
    "X-axis? If you get some long sharp lines then just add a small offset value 0.001 or something like that, "
    "then you will see the exact cross-section.",
    "Specify the value of Y-offset. It means that which cross-section of the model you want to view along "
    "Y-axis? If you get some long sharp lines then just add a small offset value 0.001 or something like that, "
    "then you will see the exact cross-section.",
    "Specify the value of Z-offset. It means that which cross-section of the model you want to view along "
    "Z-axis? If you get some long sharp lines then just add a small offset value 0.001 or something like that, "
    "then you will see the exact cross-section."};

void CloseGraphs(Fl_Widget*, void*) {
  // The spinners go with the window; Save from elsewhere then falls back to the defaults.
  gPointsSpinner = nullptr;
  for (Fl_Spinner*& s : gOffsetSpinners) s = nullptr;
  CloseToolDialog(kToolGraphs);
}

// Fl::delete_widget defers the deletion until control returns to the event loop, so the chart
// window can be removed from inside its own callback.
void CloseChart(Fl_Widget* w, void*) {
  w->hide();
  Fl::delete_widget(w);
}

int PointCount() { return gPointsSpinner ? static_cast<int>(gPointsSpinner->value()) : 200; }

void ShowRow(Fl_Widget*, void* data) {
  if (RefuseWithoutModel()) return;
  // The button's user data carries the row number as a pointer-sized integer, set when the module
  // was built.
  const int row = static_cast<int>(reinterpret_cast<long>(data));
  ShowCrossSectionGraph(row, PointCount(), static_cast<float>(gOffsetSpinners[row]->value()));
}

// Beside the Graphs Module, each row a step further down and right so that charts of
// different rows do not hide one another; always on the work area.
void PlaceChart(Fl_Window* chart, int row) {
  // If neither the module nor the main window is present, the chart starts from (0, 0).
  int x = 0, y = 0;
  // Example: a module at x = 100 with width 230 puts row 0 at x = 340 and row 2 at x = 390.
  if (Fl_Window* module = gToolWindows[kToolGraphs]; module && module->shown()) {
    x = module->x() + module->w() + 10;
    y = module->y();
  } else if (gMainWindow) {
    x = gMainWindow->x() + 10;
    y = gMainWindow->y() + 60;
  }
  PlaceInWorkArea(chart, x + 25 * row, y + 25 * row);
}

}  // namespace

// A row outside 0 to 5 returns null and opens nothing.
Fl_Double_Window* ShowCrossSectionGraph(int row, int n, float offset) {
  if (row < 0 || row >= kSectionRowCount) return nullptr;
  const CrossSectionRow r = static_cast<CrossSectionRow>(row);
  auto* w = new Fl_Double_Window(500, 400, kCrossSectionChartTitles[row]);
  auto* chart = new Fl_Chart(20, 20, 460, 360);
  chart->type(FL_LINE_CHART);
  const CrossSectionAxes ax = CrossSectionAxesOf(r);
  // The chart's value range is the bounding box along the row's line axis, so profiles from
  // different offsets share one scale.
  chart->bounds(AxisValue(gBoundingBoxMin, ax.line), AxisValue(gBoundingBoxMax, ax.line));
  chart->clear();
  if (gVertices && gTriangles && gTriangleCount > 0 && n > 0) {
    std::vector<Float3> samples(CrossSectionCapacity(n));
    const int count = SampleCrossSection(r, gBoundingBoxMin, gBoundingBoxMax, offset, n, samples.data(),
                                         static_cast<int>(samples.size()));
    // Fl_Chart keeps a fixed number of entries unless told otherwise.
    chart->maxsize(count > 0 ? count : 1);
    for (int i = 0; i < count; ++i) {
      const double v = AxisValue(samples[i], ax.line);
      // Negative samples get a different bar colour index from the others.
      chart->add(v, "", v < 0 ? 88 : 72);
    }
  }
  // Ends widget grouping, so later widgets are not added to this chart window.
  w->end();
  w->resizable(w);
  w->callback(CloseChart);
  PlaceChart(w, row);
  w->show();
  return w;
}

void ShowCrossSectionGraphXZ(int n, float offset) { ShowCrossSectionGraph(kSectionXZ, n, offset); }
void ShowCrossSectionGraphYZ(int n, float offset) { ShowCrossSectionGraph(kSectionYZ, n, offset); }
void ShowCrossSectionGraphXY(int n, float offset) { ShowCrossSectionGraph(kSectionXY, n, offset); }
void ShowCrossSectionGraphZY(int n, float offset) { ShowCrossSectionGraph(kSectionZY, n, offset); }
void ShowCrossSectionGraphZX(int n, float offset) { ShowCrossSectionGraph(kSectionZX, n, offset); }
void ShowCrossSectionGraphYX(int n, float offset) { ShowCrossSectionGraph(kSectionYX, n, offset); }

void SaveCrossSectionGraph(Fl_Widget*, void*) {
  // The check uses only the model arrays, not the module, so Save works with the module closed by
  // falling back to default values.
  if (!gVertices || !gTriangles) {
    ShowMessageBox("Why don't you import a model first.", "Error", MessageIcon::Error);
    return;
  }
  SetupFileDialog();
  std::string filter;
  // Each filter entry is a title and a pattern, each ended by a NUL, with one extra NUL closing
  // the list.
  for (const char* title : kCrossSectionFilterTitles) {
    filter.append(title);
    filter.push_back('\0');
    filter.append("*.txt");
    filter.push_back('\0');
  }
  filter.push_back('\0');
  gOpenFileName.filter = filter;
  gOpenFileName.title = "Export Text File As";
  if (!ShowSaveFileDialog()) return;
  // filterIndex is one-based: picking the third entry writes row 2, "XY-Back View".
  const int row = gOpenFileName.filterIndex - 1;
  if (row < 0 || row >= kSectionRowCount) return;
  const std::string chosen = gOpenFileName.file;
  // With the module closed, the offset is 0.
  const float offset = gOffsetSpinners[row] ? static_cast<float>(gOffsetSpinners[row]->value()) : 0.0f;
  // ".txt" is always appended, so a name typed as "a.txt" becomes "a.txt.txt".
  const std::string path = chosen + ".txt";
  if (!ConfirmReplacing(path)) return;
  const int points = PointCount();
  // The profile is written to the path that WriteReplacing passes to the callback; that call's
  // result picks the message.
  if (WriteReplacing(path, [&](const char* aside) {
        return WriteCrossSection(static_cast<CrossSectionRow>(row), aside, points, offset);
      }))
    ShowMessageBox("File has been exported at " + path, "Done", MessageIcon::Information);
  else
    ShowMessageBox(WithWriteFailureReason("File is not saved."), "Error", MessageIcon::Error);
}

void ShowGraphsModule(Fl_Widget*, void*) {
  // Only one module exists at a time; asking again while it is open does nothing.
  if (gToolWindows[kToolGraphs]) return;
  auto* w = new Fl_Double_Window(230, 400, "Graphs Module");
  gToolWindows[kToolGraphs] = w;
  w->color(fl_rgb_color(240, 240, 240));
  // The close callback clears the spinner pointers before the window goes, so Show and Save never
  // read spinners that are gone.
  w->callback(CloseGraphs);
  const Fl_Color panel = fl_rgb_color(235, 235, 235);
  auto* frame = new Fl_Box(10, 10, 210, 380);
  frame->box(FL_ENGRAVED_BOX);
  frame->labelfont(1);
  frame->color(panel);
  frame->align(17);
  gPointsSpinner = new Fl_Spinner(60, 30, 120, 25, "N Points");
  gPointsSpinner->align(FL_ALIGN_TOP);
  gPointsSpinner->format("%.0f");
  gPointsSpinner->type(FL_INT_INPUT);
  gPointsSpinner->range(1, 100000);
  gPointsSpinner->step(1);
  gPointsSpinner->value(200);
  gPointsSpinner->labelsize(12);
  gPointsSpinner->textsize(10);
  gPointsSpinner->tooltip(
      "How many points do you want to draw on the graph? Increasing the number means higher accuracy.");
  for (int k = 0; k < kSectionRowCount; ++k) {
    // Rows are 50 pixels apart from y = 60; row 5 starts at y = 310 and ends at y = 355, just
    // above Save at y = 360.
    const int y = 60 + 50 * k;
    auto* box = new Fl_Box(15, y, 200, 45, kCrossSectionRowLabels[k]);
    box->box(FL_ENGRAVED_BOX);
    box->labelfont(1);
    box->labelsize(11);
    box->color(panel);
    box->align(17);
    auto* show = new Fl_Button(20, y + 15, 60, 25, "Show");
    show->down_box(FL_DOWN_BOX);
    show->labelfont(0);
    show->labelsize(11);
    show->tooltip("Show cross-section as a graph.");
    // The row number travels in the user data and is read back by ShowRow.
    show->callback(ShowRow, reinterpret_cast<void*>(static_cast<long>(k)));
    auto* offset = new Fl_Spinner(150, y + 15, 60, 25, kCrossSectionOffsetLabels[k]);
    offset->align(FL_ALIGN_LEFT);
    offset->format("%.*f");
    offset->type(FL_FLOAT_INPUT);
    offset->range(-1000000, 1000000);
    offset->step(0.001);
    offset->value(0);
    offset->labelsize(10);
    offset->textsize(10);
    // The tooltip is chosen by the row's fixed axis, the coordinate that the offset sets.
    offset->tooltip(kOffsetTooltips[CrossSectionAxesOf(static_cast<CrossSectionRow>(k)).fixed]);
    gOffsetSpinners[k] = offset;
  }
  auto* save = new Fl_Button(15, 360, 200, 25, "Save");
  save->down_box(FL_DOWN_BOX);
  save->labelfont(0);
  save->labelsize(11);
  save->tooltip("Save graphs to the disk.");
  save->callback(SaveCrossSectionGraph);
  w->end();
  // The module opens at the same offset from the main window that a chart uses when the module is
  // not shown.
  if (gMainWindow) w->position(gMainWindow->x() + 10, gMainWindow->y() + 60);
  // Non-modal, so the main window stays usable while the module is open.
  w->set_non_modal();
  w->show();
}

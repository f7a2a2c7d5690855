// "Mesh/PointCloud Filters": one of six cleaning filters, its parameters, and Apply on the model or on
// every patch.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>

#include <vector>

#include "app/seam/UserInterface.h"
#include "editing/ToolDialogs.h"
#include "processing/PclCommands.h"
#include "processing/PclWorkers.h"

namespace {

// Six filters, each with one light button, one slot in gFilterParameters and one entry in kFilters
// at the same index.
constexpr int kFilterCount = 6;
// These buttons act as a one-of-six choice only through SelectFilter; nothing else links them.
Fl_Light_Button* gFilterButtons[kFilterCount];
// The axis buttons toggle on their own and have no callback, so several may be lit at once;
// ApplyCleaningFilters picks one of them.
Fl_Light_Button *gAxisX, *gAxisY, *gAxisZ;
Fl_Spinner *gMinimum, *gMaximum, *gNPoints, *gThreshold, *gRadius, *gMinNeighbors, *gTolerance, *gPercent, *gLeaf;
// The parameter widgets of each filter, in the order of the buttons.
std::vector<Fl_Widget*> gFilterParameters[kFilterCount];

// Maps a button index to the filter that the workers run: index 3, the fourth button, means
// Downsampling, so this order must match the buttons made in ShowCleaningFiltersDialog.
const CleaningFilter kFilters[kFilterCount] = {CleaningFilter::PassThrough,  CleaningFilter::StatisticalRemoval,
                                               CleaningFilter::RadiusOutlier, CleaningFilter::Downsampling,
                                               CleaningFilter::OutlierRemoval, CleaningFilter::VoxelGrid};

// Lights only the button at index and activates only that filter's parameter widgets, greying the
// rest; an index outside 0 to 5 turns every button off and deactivates every parameter.
void SelectFilter(int index) {
  for (int i = 0; i < kFilterCount; ++i) {
    gFilterButtons[i]->value(i == index);
    for (Fl_Widget* w : gFilterParameters[i]) {
      if (i == index)
        w->activate();
      else
        w->deactivate();
    }
  }
}

void SelectPassThroughFilter(Fl_Widget*, void*) { SelectFilter(0); }
void SelectStatisticalRemovalFilter(Fl_Widget*, void*) { SelectFilter(1); }
void SelectRadiusOutlierFilter(Fl_Widget*, void*) { SelectFilter(2); }
void SelectDownsamplingFilter(Fl_Widget*, void*) { SelectFilter(3); }
void SelectOutlierRemovalFilter(Fl_Widget*, void*) { SelectFilter(4); }
void SelectVoxelGridFilter(Fl_Widget*, void*) { SelectFilter(5); }

void CloseCleaningFiltersDialog(Fl_Widget*, void*) { CloseToolDialog(kToolCleaningFilters); }

// A true result from RefuseWithoutModel stops Apply before any widget is read.
void ApplyCleaningFilters(Fl_Widget*, void*) {
  if (RefuseWithoutModel()) return;
  CleaningFilterSettings s;
  // If several buttons were lit the last one would win, but SelectFilter keeps exactly one lit, so
  // only one matches.
  for (int i = 0; i < kFilterCount; ++i)
    if (gFilterButtons[i]->value()) s.filter = kFilters[i];
  // X takes precedence over Y, and Y over Z: with Y and Z lit and X off the axis is "y", and with
  // none lit the name is empty.
  s.axis = gAxisX->value() ? "x" : gAxisY->value() ? "y" : gAxisZ->value() ? "z" : "";
  s.minimum = static_cast<float>(gMinimum->value());
  s.maximum = static_cast<float>(gMaximum->value());
  s.nPoints = static_cast<int>(gNPoints->value());
  s.threshold = static_cast<float>(gThreshold->value());
  s.radius = static_cast<float>(gRadius->value());
  s.minNeighbors = static_cast<int>(gMinNeighbors->value());
  s.tolerance = gTolerance->value();
  s.percentToRemove = gPercent->value();
  s.leafSize = static_cast<float>(gLeaf->value());
  // outcome starts at Nothing and is written inside the work; if the lambda never assigns it, for
  // instance because an exception leaves it first, the follow-up box below is not shown.
  CleaningOutcome outcome = CleaningOutcome::Nothing;
  RunPclCommand(&gFilteringPoints, [&] {
    outcome = ::ApplyCleaningFilters(s);
    // Only Changed reports success to RunPclCommand; EmptyResultKept counts as a failure there and
    // gets its own message below.
    return outcome == CleaningOutcome::Changed;
  });
  if (outcome == CleaningOutcome::EmptyResultKept)
    ShowMessageBox("No point would be left with these parameters; the model is left as it was.", "Information",
                   MessageIcon::Information);
}

// The filter buttons share x 20 and width 190, and the callers stack them at y steps of 20.
Fl_Light_Button* AddFilterButton(int y, const char* label, Fl_Callback* callback, const char* tooltip) {
  auto* b = new Fl_Light_Button(20, y, 190, 20, label);
  b->labelsize(10);
  b->down_box(FL_DOWN_BOX);
  b->callback(callback);
  b->tooltip(tooltip);
  return b;
}

Fl_Spinner* AddParameter(int x, int y, const char* label, double minimum, double maximum, double step, double value,
                         bool integer, const char* tooltip) {
  auto* s = new Fl_Spinner(x, y, 90, 20, label);
  s->align(FL_ALIGN_TOP_LEFT);
  s->labelsize(9);
  s->textsize(9);
  // Integer spinners accept only integer typing and show no decimals.
  s->type(integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
  // With "%.*f" the Fl_Spinner takes the number of decimals from the step, so a step of 0.01 shows
  // two.
  s->format(integer ? "%.0f" : "%.*f");
  s->range(minimum, maximum);
  s->step(step);
  s->value(value);
  s->tooltip(tooltip);
  return s;
}

// All axis buttons sit on one row at y 175, between the Minimum/Maximum row and the N Points row.
Fl_Light_Button* AddAxis(int x, const char* label, bool on, const char* tooltip) {
  auto* b = new Fl_Light_Button(x, 175, 60, 20, label);
  b->labelsize(10);
  b->value(on);
  b->tooltip(tooltip);
  return b;
}

const char* const kMeshNote =
    " This filter is applicable on both Mesh and Point Cloud. In case of a mesh, all shared triangles will also be "
    "removed along with the filtered points.";

}  // namespace

void ShowCleaningFiltersDialog(Fl_Widget*, void*) {
  // Only one instance is allowed: if a window is already registered in gToolWindows, the command
  // does nothing.
  if (gToolWindows[kToolCleaningFilters]) return;
  auto* w = new Fl_Double_Window(230, 370, "Mesh/PointCloud Filters");
  // The new window is the current FLTK group, so each widget created below becomes its child.
  gToolWindows[kToolCleaningFilters] = w;
  w->color(fl_rgb_color(240, 240, 240));
  w->callback(CloseCleaningFiltersDialog);
  auto* frame = new Fl_Box(5, 5, 220, 360);
  frame->box(FL_THIN_DOWN_BOX);
  frame->color(fl_rgb_color(235, 235, 235));

  // These tooltip strings are static because FLTK's tooltip() keeps the pointer instead of a copy;
  // they are built on the first call and stay valid after this function returns.
  static const std::string passTip =
      std::string("(PassThrough filter discards the out of range points from the point cloud. The range can be "
                  "defined in any axis using minimum and maximum values.") + kMeshNote;
  static const std::string statisticalTip =
      std::string("Statistical Removal Filter filters points based on spherical density criterion.") + kMeshNote;
  static const std::string radiusTip =
      std::string("RadiusOutlier Removal Filter filters points based on the number of neighbors they have. The point "
                  "will be discarded if it has less than the defined neighbors.") + kMeshNote;
  gFilterButtons[0] = AddFilterButton(20, "PassThrough Filter", SelectPassThroughFilter, passTip.c_str());
  gFilterButtons[1] = AddFilterButton(40, "Statistical Removal Filter", SelectStatisticalRemovalFilter,
                                      statisticalTip.c_str());
  gFilterButtons[2] = AddFilterButton(60, "RadiusOutlier Removal Filter", SelectRadiusOutlierFilter, radiusTip.c_str());
  gFilterButtons[3] = AddFilterButton(80, "Downsampling Filter", SelectDownsamplingFilter,
                                      "Downsampling Filter downsamples the data using average method. This filter is "
                                      "applicable only on Point Clouds.");
  gFilterButtons[4] = AddFilterButton(100, "Outlier Removal Filter", SelectOutlierRemovalFilter,
                                      "Outlier Removal Filter removes outliers from a pointset. This filter is "
                                      "applicable only on Point Clouds.");
  gFilterButtons[5] = AddFilterButton(120, "Voxel Grid Filter", SelectVoxelGridFilter,
                                      "Voxel Grid Filter creates a local 3D grid over a given PointCloud, and "
                                      "downsamples + filters the data. This filter is applicable only on Point Clouds.");

  // The parameter widgets go in pairs on each row, the left one at x 20 and the right one at x
  // 118.
  gMinimum = AddParameter(20, 152, "Minimum", -100000, 100000, 0.01, 0, false, "Specify the minimum value.");
  gMaximum = AddParameter(118, 152, "Maximum", -100000, 100000, 0.01, 100, false, "Specify the maximum value.");
  gAxisX = AddAxis(20, "X-axis", true, "If it is checked, X-axis will be considered for the filtering.");
  gAxisY = AddAxis(85, "Y-axis", false, "If it is checked, Y-axis will be considered for the filtering.");
  gAxisZ = AddAxis(150, "Z-axis", false, "If it is checked, Z-axis will be considered for the filtering.");
  gNPoints = AddParameter(20, 207, "N Points", 0, 100000, 1, 10, true,
                          "How many closest points you want to include for filtering?");
  gThreshold = AddParameter(118, 207, "Threshold", 0, 10000, 0.1, 0.9, false, "Specify the Threshold value.");
  gRadius = AddParameter(20, 239, "Radius", 0, 100000, 0.1, 1, false,
                         "Specify the radius around the point for filtering.");
  gMinNeighbors = AddParameter(118, 239, "Min Neighbors", 0, 10000, 1, 6, true,
                               "How many closest points you want to include for filtering?");
  // Tolerance and % To Remove are both limited to 0 to 1.
  gTolerance = AddParameter(20, 271, "Tolerance", 0, 1, 0.001, 0.001, false,
                            "Specify the Tolerance value. The minimum distance between two points.");
  gPercent = AddParameter(118, 271, "% To Remove", 0, 1, 0.1, 0.1, false, "Specify the percentage value for filtering.");
  gLeaf = AddParameter(20, 304, "Voxel Lead Size", 0, 10000, 0.01, 0.3, false,
                       "Specify the voxel grid leaf size. The value will be considered in X, Y, and Z direction.");
  // These lists are rebuilt each time the dialog opens because the widgets are new, and their
  // order follows the buttons.
  gFilterParameters[0] = {gMinimum, gMaximum, gAxisX, gAxisY, gAxisZ};
  gFilterParameters[1] = {gNPoints, gThreshold};
  gFilterParameters[2] = {gRadius, gMinNeighbors};
  gFilterParameters[3] = {gTolerance};
  gFilterParameters[4] = {gPercent};
  gFilterParameters[5] = {gLeaf};

  auto* apply = new Fl_Button(20, 340, 190, 20, "Apply");
  apply->labelsize(9);
  apply->color(fl_rgb_color(230, 230, 230));
  apply->callback(ApplyCleaningFilters);
  // The dialog opens with Statistical Removal chosen. This call must come after gFilterParameters
  // is filled, or the other filters' widgets would stay active.
  SelectFilter(1);
  EndToolDialog(w);
}

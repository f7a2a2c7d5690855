// The "CNC Cutting Simulation Module" window: it builds with its controls, refuses without a
// model, and a short simulation from its buttons cuts the model; tool paths go out and come
// back through "Exp Gc" and "Imp Gc"; closing stops the run.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "cnc/CncModuleDialog.h"
#include "cnc/CncState.h"
#include "cnc/CncViewGui.h"
#include "cnc/GCodeCommands.h"
#include "formats/ModelFiles.h"
#include "formats/OffFiles.h"
#include "platform/FileDialog.h"
#include "view/ViewCamera.h"
#include "tests/cnc/CncFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

Fl_Widget* FindWidget(Fl_Group* group, const char* label) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (w->label() && std::strcmp(w->label(), label) == 0) return w;
    if (auto* inner = w->as_group())
      if (Fl_Widget* found = FindWidget(inner, label)) return found;
  }
  return nullptr;
}

Fl_Widget* Control(const char* label) {
  Fl_Widget* w = FindWidget(CncDialogWindow(), label);
  EXPECT_NE(w, nullptr) << label;
  return w;
}

// Sets a check button and calls it, as a click does.
void Check(const char* label, int value) {
  auto* b = dynamic_cast<Fl_Button*>(Control(label));
  ASSERT_NE(b, nullptr) << label;
  if (b->type() == FL_RADIO_BUTTON)
    b->setonly();
  else
    b->value(value);
  b->do_callback();
}

void Press(const char* label) { Control(label)->do_callback(); }

float MinRadiusAboutX() {
  float r = 1e9f;
  // The side vertices only: the caps' centres lie on the axis.
  for (int i = 0; i < gVertexCount; ++i) {
    const float d = std::hypot(gVertices[i].y, gVertices[i].z);
    if (d > 1.0f) r = std::min(r, d);
  }
  return r;
}

bool Ticked(const char* label) {
  auto* b = dynamic_cast<Fl_Button*>(Control(label));
  return b && b->value() != 0;
}

// The mesh as a file of its own, for opening as a user does.
std::string WrittenModel(const MeshData& mesh, const char* name) {
  LoadIntoModel(mesh);
  const std::string path = TestTempFile(name);
  EXPECT_TRUE(WriteOFF(path.c_str()));
  return path;
}

std::string gChosenPath;
FileDialogResult Choose(const FileDialogRequest&) {
  FileDialogResult r;
  r.chosen = true;
  r.paths = {gChosenPath};
  return r;
}

}  // namespace

TEST_F(CncTest, TheDialogBuildsWithItsControlsAndRefusesWithoutAModel) {
  ShowCncSimulationDialog();
  Fl_Double_Window* w = CncDialogWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "CNC Cutting Simulation Module");
  EXPECT_EQ(w->w(), 670);
  EXPECT_EQ(w->h(), 360);
  ShowCncSimulationDialog();
  EXPECT_EQ(CncDialogWindow(), w);

  const char* spinners[] = {"C1 Radius", "C1 Cut Depth", "CL1-X", "CL1-Y", "CL1-Z", "C2 Radius", "C2 Cut Depth",
                            "CL2-X", "CL2-Y", "CL2-Z", "C Angle", "C Offset", "Feedrate", "Spindle Speed",
                            "Model length", "Model Dia"};
  for (const char* label : spinners) {
    auto* s = dynamic_cast<Fl_Spinner*>(Control(label));
    ASSERT_NE(s, nullptr) << label;
    EXPECT_EQ(s, CncDialogSpinner(label));
    EXPECT_DOUBLE_EQ(s->step(), 0.001);
  }
  EXPECT_DOUBLE_EQ(CncDialogSpinner("C Angle")->value(), -30.0);
  EXPECT_DOUBLE_EQ(CncDialogSpinner("Model length")->value(), 150.0);
  const char* buttons[] = {"Load Tools", "Ball Mill", "End Mill", "Aligned Bit", "Rotated Bit", "2-Tools - End Mill",
                           "2-Tools - Ball Mill", "Top", "Bottom", "Front", "Back", "Right", "Left", "Default",
                           "Generate Tool Path", "Surfaces - On/Off", "Exp Gc", "Imp Gc", "Run Gc",
                           "Show X vs Y Graph - Back View", "Save Graphs", "Smooth/Flat Rendering",
                           "Enable Multi-threading", "Reset Model", "Reset Parameters", "Stop After 1 Finish Round",
                           "Simulation - ON/OFF", "Apply", "OK"};
  for (const char* label : buttons) EXPECT_NE(dynamic_cast<Fl_Button*>(Control(label)), nullptr) << label;
  EXPECT_FALSE(Control("Enable Multi-threading")->active());

  Check("Simulation - ON/OFF", 1);
  EXPECT_TRUE(Ui().HasMessage("Error", "Why don't you import a triangular model first?"));
  EXPECT_EQ(gCncState.simulationOn, 0);
  Press("Exp Gc");
  EXPECT_TRUE(Ui().HasMessage("Error", "Why don't you create G-code first."));

  Press("OK");
  EXPECT_EQ(CncDialogWindow(), nullptr);
}

TEST_F(CncTest, AShortSimulationFromTheDialogCutsTheModel) {
  LoadIntoModel(MakeCylinderAlongX(0.0f, 150.0f, 25.0f, 150, 64));
  InstallCuttingToolModels();
  ShowCncSimulationDialog();
  ASSERT_NE(CncDialogWindow(), nullptr);
  Check("Load Tools", 1);
  EXPECT_EQ(gCncState.showTools, 1);
  EXPECT_GT(gVerticalEndMillMesh.triangleCount, 0);
  Check("End Mill", 1);
  EXPECT_EQ(gCncToolMode, CncToolMode::EndMill);
  EXPECT_DOUBLE_EQ(CncDialogSpinner("CL1-Z")->value(), 0.0);

  // Start just above the clearance, a little way along the workpiece.
  CncDialogSpinner("Feedrate")->value(20.0);
  CncDialogSpinner("CL1-X")->value(40.0);
  CncDialogSpinner("CL1-Y")->value(30.2);
  Check("Simulation - ON/OFF", 1);
  EXPECT_EQ(gCncState.simulationOn, 1);
  EXPECT_FLOAT_EQ(gCncState.feedRate, 20.0f);
  const float before = MinRadiusAboutX();
  for (int pass = 0; pass <= 20; ++pass) RunCncIdleStep(1000.0 + 50.0 * pass);
  EXPECT_LT(MinRadiusAboutX(), before - 1.5f);  // two below the surface, less the facets
  EXPECT_GT(gCncState.cutter1Position.x, 40.0f);
  EXPECT_DOUBLE_EQ(CncDialogSpinner("CL1-X")->value(), gCncState.cutter1Position.x);

  // Record a tool path on a 2 mm offset surface, export and import it.
  Check("Simulation - ON/OFF", 0);
  Ui().lineAnswers = {kCancelAnswer};
  Check("Generate Tool Path", 1);
  EXPECT_EQ(dynamic_cast<Fl_Button*>(Control("Generate Tool Path"))->value(), 0);
  EXPECT_EQ(gCncState.toolPathRecording, 0);
  Ui().lineAnswers = {"2"};
  Check("Generate Tool Path", 1);
  EXPECT_EQ(gCncState.toolPathRecording, 1);
  EXPECT_EQ(gRenderFlags.showOffsetSurface, 1);
  // Steps of 0.65 along X keep the probe off the rings' edges (one apart).
  CncDialogSpinner("Feedrate")->value(13.0);
  CncDialogSpinner("CL1-X")->value(40.3);
  Check("Simulation - ON/OFF", 1);
  for (int pass = 0; pass <= 10; ++pass) RunCncIdleStep(5000.0 + 50.0 * pass);
  EXPECT_GE(gToolPathPointCount, 5);  // at most one a pass; a probe along an edge finds none
  const int recorded = gToolPathPointCount;

  gChosenPath = TestTempFile("run");
  gFileDialogOverride = Choose;
  Press("Exp Gc");
  EXPECT_TRUE(Ui().HasMessage("Done", "File has been exported at " + gChosenPath + ".txt"));
  gChosenPath += ".txt";
  Press("Imp Gc");
  gFileDialogOverride = nullptr;
  EXPECT_EQ(gCncState.gcodeLoaded, 1);
  EXPECT_EQ(gToolPathPointCount, recorded);
  Check("Run Gc", 1);
  EXPECT_EQ(gCncState.gcodePlayback, 1);

  CncDialogWindow()->do_callback();
  EXPECT_EQ(CncDialogWindow(), nullptr);
  EXPECT_EQ(gCncState.simulationOn, 0);
  EXPECT_EQ(gCncState.toolPathRecording, 0);
  EXPECT_EQ(gCncState.showTools, 0);
  EXPECT_EQ(gCncToolMode, CncToolMode::EndMill);  // the mode outlives the window
}

// A model opened while the window is open resets the run: the window shows that reset (no tool,
// nothing switched on, the view as the open left it, the new workpiece's size), and the user's
// clicks on the same controls start a run on the new model.
TEST_F(CncTest, AModelOpenedWhileTheWindowIsOpenShowsTheResetRun) {
  InstallCuttingToolModels();
  const std::string first = WrittenModel(MakeCylinderAlongX(0.0f, 150.0f, 25.0f, 150, 64), "first.off");
  const std::string second = WrittenModel(MakeCylinderAlongX(0.0f, 120.0f, 18.0f, 120, 64), "second.off");
  ASSERT_NE(OpenModelFile(first.c_str(), true), 0);
  ShowCncSimulationDialog();
  ASSERT_NE(CncDialogWindow(), nullptr);
  Check("Load Tools", 1);
  Check("Ball Mill", 1);
  Check("Top", 1);
  Check("Simulation - ON/OFF", 1);
  EXPECT_EQ(gCncState.simulationOn, 1);
  EXPECT_EQ(gViewCamera.presetTop, 1);

  ASSERT_NE(OpenModelFile(second.c_str(), true), 0);
  EXPECT_EQ(gCncState.simulationOn, 0);
  EXPECT_EQ(gCncToolMode, CncToolMode::NoTool);
  for (const char* label : {"Load Tools", "Ball Mill", "Top", "Simulation - ON/OFF"}) EXPECT_FALSE(Ticked(label)) << label;
  EXPECT_NEAR(CncDialogSpinner("Model Dia")->value(), 36.0, 1e-3);
  EXPECT_NEAR(CncDialogSpinner("Model length")->value(), 120.0, 1e-3);

  // The same clicks again: the tool is drawn and cuts, at the new workpiece's size.
  Check("Load Tools", 1);
  EXPECT_EQ(gCncState.showTools, 1);
  EXPECT_GT(gVerticalEndMillMesh.triangleCount, 0);
  Check("Ball Mill", 1);
  EXPECT_EQ(gCncToolMode, CncToolMode::BallMill);
  EXPECT_NEAR(gCncState.workpieceDiameter, 36.0f, 1e-3);
  Check("Top", 1);
  EXPECT_EQ(gViewCamera.presetTop, 1);
  CncDialogSpinner("Feedrate")->value(20.0);
  const float before = MinRadiusAboutX();
  Check("Simulation - ON/OFF", 1);
  double now = 1000.0;
  for (int pass = 0; pass < 1000 && gCncState.approaching; ++pass) RunCncIdleStep(now += 50.0);
  for (int pass = 0; pass <= 20; ++pass) RunCncIdleStep(now += 50.0);
  EXPECT_LT(MinRadiusAboutX(), before - 1.5f);
  Press("OK");
  SetViewPreset(ViewPreset::Default);
}

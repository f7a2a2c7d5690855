/*
 * Holds the main menu as one static FLTK item table and dispatches the picks of items that carry
 * no callback of their own. MenuBarCallback takes the picked item from the bar and looks its label
 * up in kLabelActions, whose action reads the mark FLTK has just updated and sets view toggles,
 * render flags, presets or window sizes. Slash paths such as "File/Recent Files" are resolved by
 * walking the nested table, both to set marks and to find the recent-file rows. Those rows are
 * found by their callback and relabelled with shortened, escaped paths kept alive in file-scope
 * strings. MainMenuBar refuses clicks and matching shortcuts while a busy flag is set, and asks
 * for one view redraw after each handled pick.
 */
#include "app/MainMenu.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/HelpCommands.h"
#include "app/ModelPropertiesDialog.h"
#include "app/OptionsDialog.h"
#include "app/SystemInformationWindow.h"
#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "app/model/Backup.h"
#include "app/model/Normals.h"
#include "app/model/NormalsCommands.h"
#include "cnc/CncModuleDialog.h"
#include "editing/BorderEdges.h"
#include "editing/CrossSectionDialogs.h"
#include "editing/DuplicateRemoval.h"
#include "editing/PrimitiveDialogs.h"
#include "editing/RepairCommands.h"
#include "editing/SmoothingDialogs.h"
#include "editing/ToolDialogs.h"
#include "editing/Transforms.h"
#include "editing/TransformDialogs.h"
#include "formats/ModelFiles.h"
#include "imaging/ImageCommands.h"
#include "processing/PatchCommands.h"
#include "processing/PatchDialogs.h"
#include "processing/PclCommands.h"
#include "processing/ProcessingCommands.h"
#include "platform/ShellHelpers.h"
#include "platform/WindowHintsGui.h"
#include "view/ClipPlanes.h"
#include "view/Colorize.h"
#include "view/ScreenCapture.h"
#include "view/ScreenRecorder.h"
#include "view/ViewTextures.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "scan/CameraCalibrationDialog.h"
#include "scan/CameraModulePanel.h"
#include "scan/FringePatternDialog.h"
#include "scan/ScanningModuleWindow.h"
#include "scan/VirtualScannerWindow.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// Menu rows need the Fl_Callback signature (widget, data), but the plain commands take no
// arguments, so these wrappers drop both pointers and call the command.
void ReleaseBackupCommand(Fl_Widget*, void*) { ReleaseBackup(); }
// The same adaptation for the memory release; the widget and data pointers the menu passes are not
// used.
void ReleaseAdditionalMemoryCommand(Fl_Widget*, void*) { ReleaseAdditionalMemory(); }

}  // namespace

// clang-format off
Fl_Menu_Item gMainMenuItems[] = {
    // ---- File
    {"File", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"New Project", FL_ALT + 'n', NewProject, nullptr, 0, 0, 0, 0, 0},
      {"Import", FL_ALT + 'i', ImportFiles, nullptr, 0, 0, 0, 0, 0},
      {"Import without Barycenter                ", FL_ALT + 'o', ImportWithoutBarycenter, nullptr, 0, 0, 0, 0, 0},
      {"Append", FL_ALT + 'a', AppendModel, nullptr, 0, 0, 0, 0, 0},
      {"Reload", FL_ALT + 'r', ReloadModel, nullptr, 0, 0, 0, 0, 0},
      {"Recent Files", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\ScannedCup.ply", 0, OpenRecentFile1, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\lion.lwo", 0, OpenRecentFile2, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\mech_0.xyz", 0, OpenRecentFile3, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\bunny.iv", 0, OpenRecentFile4, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\cow.dae", 0, OpenRecentFile5, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\apple_0.asc", 0, OpenRecentFile6, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\3Dface_c.obj", 0, OpenRecentFile7, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\wheel.ctm", 0, OpenRecentFile8, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\CylinderForCNC.3ds", 0, OpenRecentFile9, nullptr, 0, 0, 0, 0, 0},
        {"C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\glass.off", 0, OpenRecentFile10, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Export", FL_ALT + 'x', ExportModel, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Save Screenshot            ", FL_ALT + 's', SaveScreenshot, nullptr, 0, 0, 0, 0, 0},
      {"Screen Video Recorder      ", FL_ALT + 'c', ShowScreenRecorder, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Exit", FL_ALT + 'q', SaveSettingsAndExit, nullptr, 0, 0, 0, 0, 0},
    {},
    // ---- View
    {"View", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Controls                                 ", 0, ShowViewControlsDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Reset View", '0', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {"Top", '1', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {"Bottom", '2', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {"Front", '3', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {"Back", '4', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {"Right", '5', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {"Left", '6', nullptr, nullptr, FL_MENU_RADIO | FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Set Current Window Size", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Maximum", FL_ALT + 'f', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1024 x 768 - Default             ", FL_ALT + 'f', nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"256 x 256", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"320 x 240", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"352 x 288", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"300 x 300", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"400 x 400", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"512 x 512", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"640 x 360", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"640 x 480", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"800 x 600", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"832 x 608", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1152 x 864", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1280 x 720", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1280 x 800", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1280 x 1024", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1400 x 900", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1600 x 900", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1680 x 1050", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
        {"1920 x 1080", 0, nullptr, nullptr, FL_MENU_RADIO, 0, 0, 0, 0},
      {},
      {"Perspective/Parallel View", 'o', nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
      {"Make Window Always On Top", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
    {},
    // ---- 2D
    {"2D", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Smoothing", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Bilateral\t\t               ", 0, ApplyImageBilateral, nullptr, 0, 0, 0, 0, 0},
        {"Gaussian\t\t               ", 0, ApplyImageGaussian, nullptr, 0, 0, 0, 0, 0},
        {"Median", 0, ApplyImageMedian, nullptr, 0, 0, 0, 0, 0},
        {"Blur", 0, ApplyImageBlur, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Filters", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Auto Contrast            ", 0, ApplyImageAutoContrast, nullptr, 0, 0, 0, 0, 0},
        {"Contrast                 ", 0, ApplyImageContrast, nullptr, 0, 0, 0, 0, 0},
        {"Brightness", 0, ApplyImageBrightness, nullptr, 0, 0, 0, 0, 0},
        {"Plot RGB", 0, ApplyImagePlotRGB, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Equalize RGB", 0, ApplyImageEqualizeRGB, nullptr, 0, 0, 0, 0, 0},
        {"Equalize GRAY", 0, ApplyImageEqualizeGray, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"RGB to GRAY", 0, ApplyImageRGBToGray, nullptr, 0, 0, 0, 0, 0},
        {"Split RED", 0, ApplyImageSplitRed, nullptr, 0, 0, 0, 0, 0},
        {"Split GREEN", 0, ApplyImageSplitGreen, nullptr, 0, 0, 0, 0, 0},
        {"Split BLUE", 0, ApplyImageSplitBlue, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Resize", 0, ApplyImageResize, nullptr, 0, 0, 0, 0, 0},
        {"Rotate", 0, ApplyImageRotate, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Open", 0, ApplyImageOpen, nullptr, 0, 0, 0, 0, 0},
        {"Close", 0, ApplyImageClose, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Erode", 0, ApplyImageErode, nullptr, 0, 0, 0, 0, 0},
        {"Dilate", 0, ApplyImageDilate, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Basic Erode", 0, ApplyImageBasicErode, nullptr, 0, 0, 0, 0, 0},
        {"Basic Dilate", 0, ApplyImageBasicDilate, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Effects", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Dot Patterns        ", 0, ApplyImageDotPatterns, nullptr, 0, 0, 0, 0, 0},
        {"Negative Image", 0, ApplyImageNegative, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Light Sharpness", 0, ApplyImageLightSharpness, nullptr, 0, 0, 0, 0, 0},
        {"Hard Sharpness", 0, ApplyImageHardSharpness, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Light Emboss", 0, ApplyImageLightEmboss, nullptr, 0, 0, 0, 0, 0},
        {"Hard Emboss", 0, ApplyImageHardEmboss, nullptr, 0, 0, 0, 0, 0},
        {"Gray Emboss", 0, ApplyImageGrayEmboss, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Edge Detection", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Gradient", 0, ApplyImageGradient, nullptr, 0, 0, 0, 0, 0},
        {"Black Hat", 0, ApplyImageBlackHat, nullptr, 0, 0, 0, 0, 0},
        {"Top Hat", 0, ApplyImageTopHat, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Boundary Extraction            ", 0, ApplyImageBoundaryExtraction, nullptr, 0, 0, 0, 0, 0},
        {"Sobel Edge Detection", 0, ApplyImageSobel, nullptr, 0, 0, 0, 0, 0},
        {"Laplacian Edge Detection", 0, ApplyImageLaplacian, nullptr, 0, 0, 0, 0, 0},
        {"Canny Edge Detection", 0, ApplyImageCanny, nullptr, 0, 0, 0, 0, 0},
        {"Extract Contours", 0, ApplyImageExtractContours, nullptr, 0, 0, 0, 0, 0},
        {"Adaptive Threshold", 0, ApplyImageAdaptiveThreshold, nullptr, 0, 0, 0, 0, 0},
        {"Border", 0, ApplyImageBorder, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Flip", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Horizontal     ", 0, ApplyImageFlipHorizontal, nullptr, 0, 0, 0, 0, 0},
        {"Vertical", 0, ApplyImageFlipVertical, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Revert to Original Image", FL_SHIFT + 'z', RevertToOriginalImage, nullptr, 0, 0, 0, 0, 0},
      {"Save Image with Applied Filter", FL_ALT + '9', SaveImageWithAppliedFilter, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Set Current Image As Background", FL_ALT + 'b', SetCurrentImageAsBackground, nullptr, 0, 0, 0, 0, 0},
      {"Set Current Screen As Background", FL_SHIFT + 'v', SetScreenAsBackground, nullptr, 0, 0, 0, 0, 0},
      {"Unload Background Image", FL_ALT + 'u', UnloadBackgroundImage, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Set Current Screen As Desktop Wallpaper         ", FL_ALT + 'w', SetScreenAsDesktopWallpaper, nullptr, 0, 0, 0, 0, 0},
    {},
    // ---- Create
    {"Create", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Sphere\t\t                     ", 0, ShowCreateSphereDialog, nullptr, 0, 0, 0, 0, 0},
      {"Torus", 0, ShowCreateTorusDialog, nullptr, 0, 0, 0, 0, 0},
      {"Cylinder", 0, ShowCreateCylinderDialog, nullptr, 0, 0, 0, 0, 0},
      {"Rectangle", 0, ShowCreateRectangleDialog, nullptr, 0, 0, 0, 0, 0},
    {},
    // ---- Rendering
    {"Rendering", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"&Texturing", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Apply Default UV Texture", 0, ApplyDefaultUVTexture, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Apply System Generated Linear UV Texture", 0, ApplyLinearUVTexture, nullptr, 0, 0, 0, 0, 0},
        {"Apply System Generated Linear UV Texture on Flat Surfaces", 0, ApplyLinearUVTextureOnFlatSurfaces, nullptr, 0, 0, 0, 0, 0},
        {"Apply Texture Projection", 0, ApplyTextureProjection, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Unload Texture", 0, UnloadModelTexture, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Load/Unload Image As Background", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
      {},
      {"Shaders", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Module", 0, ShowShadersDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Transparent", 0, EnableTransparentShader, nullptr, 0, 0, 0, 0, 0},
        {"Color Gradient", 0, EnableColorGradientShader, nullptr, 0, 0, 0, 0, 0},
        {"Normal Gradient", 0, EnableNormalGradientShader, nullptr, 0, 0, 0, 0, 0},
        {"Dots", 0, EnableDotsShader, nullptr, 0, 0, 0, 0, 0},
        {"Glass", 0, EnableGlassShader, nullptr, 0, 0, 0, 0, 0},
        {"Kill", 0, EnableKillShader, nullptr, 0, 0, 0, 0, 0},
        {"Default", 0, EnableDefaultShader, nullptr, 0, 0, 0, 0, 0},
        {"Toon", 0, EnableToonShader, nullptr, 0, 0, 0, 0, 0},
        {"Wood", 0, EnableWoodShader, nullptr, 0, 0, 0, 0, 0},
        {"Gold", 0, EnableGoldShader, nullptr, 0, 0, 0, 0, 0},
        {"Shiny Surface", 0, EnableShinySurfaceShader, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Disable Shaders", 0, DisableShaders, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Render", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Lighting", 0, ShowLightingDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Colors", 0, nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
        {"Transparency", 0, nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Triangle IDs", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Points", 'p', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Dots", 't', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Wireframe", 'l', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Hidden Lines", 'h', nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
        {"Silhouette Edges", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Border Edges", 'e', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Bounding Box Dimensions", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Bounding Box", 'b', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"3D Axis", FL_ALT + '3', nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
        {"Flat/Smooth Shade", 0, nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
        {"Vertex Normal", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Face Normal", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Mesh", 'm', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Animation", FL_SHIFT + 'r', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Grids", 'g', nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Cube", 'c', nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
      {},
      {"Translate, Rotate, Scale", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Translate                      ", 0, ShowTranslateDialog, nullptr, 0, 0, 0, 0, 0},
        {"Rotate", 0, ShowRotateDialog, nullptr, 0, 0, 0, 0, 0},
        {"Scale", 0, ShowScaleDialog, nullptr, 0, 0, 0, 0, 0},
        {"Compute Barycenter", 0, CenterAtBarycenter, nullptr, 0, 0, 0, 0, 0},
        {"Fit Mesh in a Unit Box", 0, FitMeshInUnitBox, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Mirror", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Plane YZ                       ", 0, MirrorInPlaneYZ, nullptr, 0, 0, 0, 0, 0},
        {"Plane XZ", 0, MirrorInPlaneXZ, nullptr, 0, 0, 0, 0, 0},
        {"Plane XY", 0, MirrorInPlaneXY, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Scene Animation", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Animation", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
        {"Animation Direction - Right/Left", 0, nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_VALUE, 0, 0, 0, 0},
      {},
      {"Batch Process", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Import PointClouds", 0, BatchImportPointClouds, nullptr, 0, 0, 0, 0, 0},
        {"Import Meshes", 0, BatchImportMeshes, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Cleaning Filters (pointclouds or meshes)", 0, ShowCleaningFiltersDialog, nullptr, 0, 0, 0, 0, 0},
        {"Merge PointClouds", 0, ShowMergePointCloudsDialog, nullptr, 0, 0, 0, 0, 0},
        {"Optimized Smooth PointClouds", 0, ShowSmoothPointCloudsDialog, nullptr, 0, 0, 0, 0, 0},
        {"Refine Smooth PointClouds/Meshes    ", 0, ShowRefineSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Register PointClouds", 0, ShowRegisterPointCloudsDialog, nullptr, 0, 0, 0, 0, 0},
        {"Triangulate\t\t\t", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
          {"  2D   ", 0, ShowBatchTriangulate2DDialog, nullptr, 0, 0, 0, 0, 0},
          {"  3D   ", 0, ShowGreedyTriangulationDialog, nullptr, 0, 0, 0, 0, 0},
        {},
        {"Fast Mesh Cleaning Filter", 0, ShowFastMeshCleaningDialog, nullptr, 0, 0, 0, 0, 0},
        {"Register Meshes", 0, ShowRegisterMeshesDialog, nullptr, 0, 0, 0, 0, 0},
        {"Fast Register Meshes", 0, ShowFastRegisterMeshesDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Export PointClouds", 0, BatchExportPointClouds, nullptr, 0, 0, 0, 0, 0},
        {"Export Meshes", 0, BatchExportMeshes, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Triangulate\t\t\t", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"2D", 0, ShowTriangulate2DDialog, nullptr, 0, 0, 0, 0, 0},
        {"3D - Fast", 0, ShowGreedyTriangulationDialog, nullptr, 0, 0, 0, 0, 0},
        {"3D - Slow", 0, ShowTriangulate3DSlowDialog, nullptr, 0, 0, 0, 0, 0},
        {"Poisson Reconstruction", 0, ShowPoissonReconstructionDialog, nullptr, 0, 0, 0, 0, 0},
        {"Marching Cube", 0, ReconstructMarchingCubes, nullptr, 0, 0, 0, 0, 0},
        {"Unorganized Points", 0, ReconstructFromUnorganizedPoints, nullptr, 0, 0, 0, 0, 0},
        {"Gaussian Splat", 0, ShowGaussianSplatDialog, nullptr, 0, 0, 0, 0, 0},
        {"PowerCrust Mesh", 0, ReconstructPowerCrust, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Tools\t\t\t\t", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Merge Meshes", 0, ShowMergeMeshesDialog, nullptr, 0, 0, 0, 0, 0},
        {"Fill Holes", 0, ShowFillHolesDialog, nullptr, 0, 0, 0, 0, 0},
        {"Voxelize Mesh", 0, ShowVoxelizeMeshDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Recompute Border Edges", 0, RecomputeBorderEdges, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Smoothing", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Laplacian Smooth                    ", 0, ShowLaplacianSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Laplacian Smooth (Advanced)", 0, ShowLaplacianSmoothAdvancedDialog, nullptr, 0, 0, 0, 0, 0},
        {"Laplacian using Weighted Angle", 0, ShowWeightedAngleSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Laplacian HC-Smooth", 0, ShowLaplacianHCSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Taubin Smooth", 0, ShowTaubinSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Taubin Smooth (Advanced)", 0, ShowTaubinSmoothAdvancedDialog, nullptr, 0, 0, 0, 0, 0},
        {"Fujiwara Smooth", 0, ShowFujiwaraSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Borders or Edges Smoothing", 0, ShowBorderSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Mesh Mean Filter", 0, ShowMeshMeanFilterDialog, nullptr, 0, 0, 0, 0, 0},
        {"Mesh Median Filter", 0, ShowMeshMedianFilterDialog, nullptr, 0, 0, 0, 0, 0},
        {"Smooth Face Normals", 0, ShowFaceNormalSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Feature Preserving Belyaev Smooth", 0, ShowBelyaevSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Susan Smooth", 0, ShowSusanSmoothDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Refine Smooth (pointclouds or meshes)", 0, ShowRefineSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Surfel Smooth (pointclouds or meshes)", 0, ShowSurfelSmoothDialog, nullptr, 0, 0, 0, 0, 0},
        {"Average Smooth (pointclouds or meshes)", 0, ShowAverageSmoothDialog, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Subdivision", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Loop", 0, SubdivideLoop, nullptr, 0, 0, 0, 0, 0},
        {"Loop (Modified)", 0, SubdivideLoopModified, nullptr, 0, 0, 0, 0, 0},
        {"Butterfly", 0, SubdivideButterfly, nullptr, 0, 0, 0, 0, 0},
        {"Butterfly (Modified)", 0, SubdivideButterflyModified, nullptr, 0, 0, 0, 0, 0},
        {"Linear", 0, SubdivideLinear, nullptr, 0, 0, 0, 0, 0},
        {"Sqrt(3)                             ", 0, SubdivideSqrt3, nullptr, 0, 0, 0, 0, 0},
        {"CatmullClark                        ", 0, SubdivideCatmullClark, nullptr, 0, 0, 0, 0, 0},
        {"9-Split", 0, Subdivide9Split, nullptr, 0, 0, 0, 0, 0},
        {"3-Split", 0, Subdivide3Split, nullptr, 0, 0, 0, 0, 0},
        {"Bi-tri", 0, SubdivideBiTri, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Data Reduction", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Mesh Decimation (Advanced Version)", 0, ShowMeshDecimationDialog, nullptr, 0, 0, 0, 0, 0},
        {"Using Cutting Planes", 0, ShowCuttingPlanesDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Overlap Points Removal/Merger", 0, ShowOverlapRemovalDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Cleaning Filters (pointclouds or meshes)", 0, ShowCleaningFiltersDialog, nullptr, 0, 0, 0, 0, 0},
        {"Remove Unused Points from Mesh", 0, RemoveUnusedPoints, nullptr, 0, 0, 0, 0, 0},
        {"Fast Mesh Cleaning Filter", 0, ShowFastMeshCleaningDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Remove Duplicate Points/Vertices", 0, RemoveDuplicateVertices, nullptr, 0, 0, 0, 0, 0},
        {"Remove Duplicate Triangles", 0, RemoveDuplicateTriangles, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Remove Selected Points", 0, ShowPickDeleteVerticesDialog, nullptr, 0, 0, 0, 0, 0},
        {"Remove Selected Triangles", 0, ShowPickDeleteTrianglesDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Remove Triangles based on Face Orientation", 0, RemoveTrianglesByFaceOrientation, nullptr, 0, 0, 0, 0, 0},
        {"Remove Triangles based on Area", 0, RemoveTrianglesByArea, nullptr, 0, 0, 0, 0, 0},
        {"Remove Triangles based on Edge Length", 0, RemoveTrianglesByEdgeLength, nullptr, 0, 0, 0, 0, 0},
        {"Remove Triangles based on Edge Angle", 0, RemoveTrianglesByEdgeAngle, nullptr, 0, 0, 0, 0, 0},
        {"Remove a Triangle based on Index ID", 0, RemoveTriangleById, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Normals", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Recompute Vertex Normals - Angle Weighted", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Recompute Vertex Normals - Nelson Max", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Recompute Vertex Normals with Feature Angle", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Recompute Face Normals", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Flip Mesh with Normals", 0, nullptr, nullptr, 0, 0, 0, 0, 0},
        {"Fix Triangle Winding and Normals", 0, ShowTriangleWindingDialog, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Material", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Apply Random Materials (Objects > 1)", 0, ApplyRandomMaterials, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Add Optimized Shines", 0, AddOptimizedShines, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"0.   My Mat", 0, ApplyMaterialMyMat, nullptr, 0, 0, 0, 0, 0},
        {"1.   Diffused", 0, ApplyMaterialDiffused, nullptr, 0, 0, 0, 0, 0},
        {"2.   Aluminium", 0, ApplyMaterialAluminium, nullptr, 0, 0, 0, 0, 0},
        {"3.   Brass", 0, ApplyMaterialBrass, nullptr, 0, 0, 0, 0, 0},
        {"4.   Bronze", 0, ApplyMaterialBronze, nullptr, 0, 0, 0, 0, 0},
        {"5.   Polished Bronze", 0, ApplyMaterialPolishedBronze, nullptr, 0, 0, 0, 0, 0},
        {"6.   Chrome", 0, ApplyMaterialChrome, nullptr, 0, 0, 0, 0, 0},
        {"7.   Copper", 0, ApplyMaterialCopper, nullptr, 0, 0, 0, 0, 0},
        {"8.   Polished Copper", 0, ApplyMaterialPolishedCopper, nullptr, 0, 0, 0, 0, 0},
        {"9.   Gold", 0, ApplyMaterialGold, nullptr, 0, 0, 0, 0, 0},
        {"10.  Polished Gold", 0, ApplyMaterialPolishedGold, nullptr, 0, 0, 0, 0, 0},
        {"11.  Pewter", 0, ApplyMaterialPewter, nullptr, 0, 0, 0, 0, 0},
        {"12.  Silver", 0, ApplyMaterialSilver, nullptr, 0, 0, 0, 0, 0},
        {"13.  Polished Silver", 0, ApplyMaterialPolishedSilver, nullptr, 0, 0, 0, 0, 0},
        {"14.  Emerald", 0, ApplyMaterialEmerald, nullptr, 0, 0, 0, 0, 0},
        {"15.  Jade", 0, ApplyMaterialJade, nullptr, 0, 0, 0, 0, 0},
        {"16.  Pearl", 0, ApplyMaterialPearl, nullptr, 0, 0, 0, 0, 0},
        {"17.  Ruby", 0, ApplyMaterialRuby, nullptr, 0, 0, 0, 0, 0},
        {"18.  Turquoise", 0, ApplyMaterialTurquoise, nullptr, 0, 0, 0, 0, 0},
        {"19.  Black_Plastic", 0, ApplyMaterialBlackPlastic, nullptr, 0, 0, 0, 0, 0},
        {"20.  Black_Rubber", 0, ApplyMaterialBlackRubber, nullptr, 0, 0, 0, 0, 0},
        {"22.  NoNe", 0, ApplyMaterialNone, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Colorize", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Module", 0, ShowColorizeMeshDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Change Contrast", 0, ChangeVertexColorContrast, nullptr, 0, 0, 0, 0, 0},
        {"Change Brightness", 0, ChangeVertexColorBrightness, nullptr, 0, 0, 0, 0, 0},
        {"RGB to GRAY", 0, ConvertVertexColorsToGray, nullptr, 0, 0, 0, 0, 0},
        {"Invert Color", 0, InvertVertexColors, nullptr, 0, 0, 0, 0, 0},
        {"Gamma Correction", 0, ApplyVertexColorGamma, nullptr, 0, 0, 0, 0, 0},
        {"Change Color Intensity", 0, ShowColorIntensityDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Selected Color to Mesh", 0, ApplySelectedColorToMesh, nullptr, 0, 0, 0, 0, 0},
        {"Selected Color to Appended Mesh/PointCloud", 0, ShowColorizeAppendedDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Gradient XYZ to RGB", 0, ApplyGradientXYZToRGB, nullptr, 0, 0, 0, 0, 0},
        {"Gradient From Min to Max", 0, ApplyGradientMinToMax, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Gradient From -X to X", 0, ApplyGradientAlongX, nullptr, 0, 0, 0, 0, 0},
        {"Gradient From -Y to Y", 0, ApplyGradientAlongY, nullptr, 0, 0, 0, 0, 0},
        {"Gradient From -Z to Z", 0, ApplyGradientAlongZ, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"2 Colors Gradient From -X to X", 0, ApplyTwoColorGradientAlongX, nullptr, 0, 0, 0, 0, 0},
        {"2 Colors Gradient From -Y to Y", 0, ApplyTwoColorGradientAlongY, nullptr, 0, 0, 0, 0, 0},
        {"2 Colors Gradient From -Z to Z", 0, ApplyTwoColorGradientAlongZ, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Rainbow Gradient From -X to X", 0, ApplyRainbowGradientAlongX, nullptr, 0, 0, 0, 0, 0},
        {"Rainbow Gradient From -Y to Y", 0, ApplyRainbowGradientAlongY, nullptr, 0, 0, 0, 0, 0},
        {"Rainbow Gradient From -Z to Z", 0, ApplyRainbowGradientAlongZ, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Reset to Original Color", 0, ClearVertexColors, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Graphs", 0, ShowGraphsModule, nullptr, 0, 0, 0, 0, 0},
      {"Sectioning", 0, ShowSectioningDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Model Properties", 0, ShowModelProperties, nullptr, 0, 0, 0, 0, 0},
    {},
    // ---- 3D Scanning
    {"3D Scanning", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Camera Module", 0, nullptr, nullptr, FL_MENU_TOGGLE | FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Camera Calibration", 0, ShowCameraCalibrationDialog, nullptr, 0, 0, 0, 0, 0},
      {"Generate Sinusoidal Patterns", 0, ShowFringePatternDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Real-Time 3D Scanning Module", 0, ShowScanningModule, nullptr, 0, 0, 0, 0, 0},
      {"Real-Time Virtual 3D Scanner", 0, ShowVirtualScanner, nullptr, 0, 0, 0, 0, 0},
    {},
    // ---- Tools
    {"Tools", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Simulation", 0, nullptr, nullptr, FL_SUBMENU | FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"CNC Simulation Module     ", 0, ShowCncSimulationDialog, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Generate Offset Surface", 0, GenerateOffsetSurfaceCommand, nullptr, 0, 0, 0, 0, 0},
        {"Show/Hide Offset Surface", 0, nullptr, nullptr, FL_MENU_TOGGLE, 0, 0, 0, 0},
      {},
      {"Backup", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"Create Internal Backup for Revert", 0, CreateInternalBackup, nullptr, 0, 0, 0, 0, 0},
        {"Revert", 0, RevertToBackup, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
        {"Release Backup", 0, ReleaseBackupCommand, nullptr, 0, 0, 0, 0, 0},
        {"Release Additional Memory + Backup   ", 0, ReleaseAdditionalMemoryCommand, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Theme", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
        {"GTK\t\t  ", 0, SetGtkTheme, nullptr, 0, 0, 0, 0, 0},
        {"Red Hat", 0, SetRedHatTheme, nullptr, 0, 0, 0, 0, 0},
        {"Aqua", 0, SetAquaTheme, nullptr, 0, 0, 0, 0, 0},
        {"Gleam", 0, SetGleamTheme, nullptr, 0, 0, 0, 0, 0},
      {},
      {"Background Color", 0, ShowBackgroundColorDialog, nullptr, 0, 0, 0, 0, 0},
      {"Save Settings", FL_SHIFT + 's', SaveSettings, nullptr, 0, 0, 0, 0, 0},
      {"Options                                 ", FL_ALT + 'p', ShowOptionsDialog, nullptr, 0, 0, 0, 0, 0},
    {},
    // ---- Help
    {"Help", 0, nullptr, nullptr, FL_SUBMENU, 0, 0, 0, 0},
      {"Keyboard Shortcuts              ", 0, ShowKeyboardShortcuts, nullptr, 0, 0, 0, 0, 0},
      {"Mouse Controls", 0, ShowMouseControls, nullptr, 0, 0, 0, 0, 0},
      {"System Information", 0, ShowSystemInformation, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Documentation", 0, ShowDocumentation, nullptr, 0, 0, 0, 0, 0},
      {"Online Documentation", 0, OpenOnlineDocumentation, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Captured Images", 0, OpenCapturedImagesFolder, nullptr, 0, 0, 0, 0, 0},
      {"Captured Videos", 0, OpenCapturedVideosFolder, nullptr, 0, 0, 0, 0, 0},
      {"Sample Files", 0, OpenSampleFilesFolder, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Home Page", 0, OpenHomePage, nullptr, 0, 0, 0, 0, 0},
      {"Video Tutorials", 0, OpenVideoTutorials, nullptr, 0, 0, 0, 0, 0},
      {"Help Forum", 0, OpenHelpForum, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"Check for Updates...", 0, CheckForUpdates, nullptr, FL_MENU_DIVIDER, 0, 0, 0, 0},
      {"About", 0, ShowAboutWindow, nullptr, 0, 0, 0, 0, 0},
    {},
    {}};

// clang-format on

// ---- label dispatch ------------------------------------------------------------------

namespace {

// FLTK flips a toggle's mark, or moves a radio group's mark, before the pick is reported, so an
// action that reads this gets the item's new state: a nonzero value() means FL_MENU_VALUE is set.
bool Marked(const Fl_Menu_Item& item) { return item.value() != 0; }

// The table gives this item FL_MENU_VALUE, so it starts marked. Picking it once unmarks it and
// turns the Shading toggle on; picking it again turns the toggle back off.
void SetShadingFromMark(const Fl_Menu_Item& item) {
  // A marked "Flat/Smooth Shade" means flat shading: the "Shading" toggle is off.
  SetViewToggle(kToggleShading, !Marked(item));
}

// Adapts a command that takes nothing to the LabelAction signature and ignores the item. Each
// template argument yields its own function, so the table holds one pointer per normals command.
template <void (*kCommand)()>
void RunCommand(const Fl_Menu_Item&) {
  kCommand();
}

// Passes the new mark to the main window's always-on-top setting: marked sets it, unmarked clears
// it.
void SetAlwaysOnTop(const Fl_Menu_Item& item) { SetWindowAlwaysOnTop(gMainWindow, Marked(item)); }
// These three only copy the mark into gRenderFlags. Nothing is drawn here; the view changes at the
// redraw MainMenuBar::handle asks for after a handled pick.
void SetOffsetSurfaceShown(const Fl_Menu_Item& item) { gRenderFlags.showOffsetSurface = Marked(item); }
void SetTriangleIdsShown(const Fl_Menu_Item& item) { gRenderFlags.showTriangleIds = Marked(item); }
void SetSilhouetteShown(const Fl_Menu_Item& item) { gRenderFlags.showSilhouette = Marked(item); }

// Turning colours on only sets gColorsShown. Turning them off also restores the default material
// and clears the Colors mark by path, so that the menu and the flag agree.
void SetColorsShown(const Fl_Menu_Item& item) {
  // Without a vertex colour array there is nothing to show or hide, and the call returns leaving
  // gColorsShown as it was.
  if (!gVertexColors) return;
  if (Marked(item)) {
    gColorsShown = 1;
    return;
  }
  // A menu pick runs outside the view's drawing, so the view's context is made current before the
  // default material is applied.
  MakeViewContextCurrent();
  ApplyMaterial(&kDefaultMaterial);
  gColorsShown = 0;
  // Clears the mark of the item at kColorsMenuPath and redraws the bar; it does so whether or not
  // the mark is already clear.
  SetMenuItemChecked(kColorsMenuPath, false);
}

// Reset View is a radio item, but its mark is not read: every pick resets the camera through
// ResetView.
void ResetViewFromMenu(const Fl_Menu_Item&) { ResetView(); }

// One function per preset. The rows name SetPresetFromMenu<ViewPreset::Top> and so on, so the
// preset travels as a template argument rather than as user data. The preset items form one radio
// group with Reset View, so a pick moves the mark to the chosen item.
template <ViewPreset kPreset>
void SetPresetFromMenu(const Fl_Menu_Item&) {
  SetViewPreset(kPreset);
}

// The item starts marked: perspective.
void SetPerspectiveFromMark(const Fl_Menu_Item& item) { gViewCamera.parallel = !Marked(item); }

// Unmarking only leaves transparent mode. Marking first makes sure a vertex colour array exists
// and sets its alpha, because the transparency here is carried by the vertex colours.
void SetTransparencyFromMark(const Fl_Menu_Item& item) {
  if (!Marked(item)) {
    gRenderFlags.transparentMode = 0;
    return;
  }
  CreateDefaultVertexColors();
  SetVertexColorAlpha();
  // Transparent mode is switched on only when a colour array exists after
  // CreateDefaultVertexColors; with none, transparentMode keeps its value.
  if (gVertexColors) gRenderFlags.transparentMode = 1;
}

// Both "Animation" items flip the toggle whatever their own mark says.
void FlipAnimation(const Fl_Menu_Item&) {
  // The toggle is read, inverted and stored, then read again for SetAnimation, so the two agree.
  // From off, one pick stores 1 and passes true; the next stores 0 and passes false.
  SetViewToggle(kToggleAnimate, !GetViewToggle(kToggleAnimate));
  SetAnimation(GetViewToggle(kToggleAnimate) != 0);
}

// Multiplying by -1 flips the sign on every pick, whatever the mark says: 1.0 becomes -1.0 and
// then 1.0 again. A zero direction would stay zero.
void ReverseAnimationDirection(const Fl_Menu_Item&) { gViewCamera.animDirection *= -1.0f; }

// For toggles that only mirror the mark. kToggle selects which view toggle is set, the same
// pattern the presets use.
template <int kToggle>
void SetToggleFromMark(const Fl_Menu_Item& item) {
  SetViewToggle(kToggle, Marked(item));
}

// The normal toggles also run their button's own callback, as a click on the button would.
template <int kToggle>
void SetToggleFromMarkAndRunIt(const Fl_Menu_Item& item) {
  // The toggle is stored first, so the button's callback sees the new state when it runs.
  SetViewToggle(kToggle, Marked(item));
  // gViewToggleButtons is indexed by the same toggle code, and the slot may be null.
  Fl_Check_Button* button = gViewToggleButtons[kToggle];
  // Fl_Widget::default_callback is the one FLTK gives a widget with no callback set, and it would
  // only queue the widget. Such buttons, and missing ones, get the toggle set and nothing more.
  if (button && button->callback() != Fl_Widget::default_callback) button->do_callback();
}

// kCode is the startup size code. In the label table the codes follow ascending width rather than
// the menu's order, so "300 x 300" is code 1 although the menu lists it after "352 x 288".
template <int kCode>
void SetWindowSizeFromMenu(const Fl_Menu_Item&) {
  int w = 1920, h = 1080;  // "Maximum": the centring clamps it to the screen
  // StartupSizeOfCode may fill w and h for the code. Whenever it leaves them alone,
  // ResizeMainWindowCentered gets the 1920 x 1080 set above.
  StartupSizeOfCode(kCode, &w, &h);
  ResizeMainWindowCentered(w, h);
  // Recorded after the resize, so gStartupWindowSize holds the last size picked. For "640 x 480"
  // it becomes 7.
  gStartupWindowSize = kCode;
}

// The mark FLTK has just flipped chooses the direction: marked loads a background image, unmarked
// unloads the background texture.
void SetBackgroundImageFromMark(const Fl_Menu_Item& item) {
  if (Marked(item))
    LoadBackgroundImage();
  else
    UnloadBackgroundTexture();
}

// Docks the camera panel at the right edge, or undocks it, by the item's new mark.
void SetCameraModuleFromMark(const Fl_Menu_Item& item) {
  if (Marked(item))
    ShowCameraModule();
  else
    HideCameraModule();
}

// One dispatch row. The label is compared with strcmp against the picked item's text, so padding
// spaces count, as in the "1024 x 768 - Default" row. The action receives the picked item so that
// it can read the item's mark.
struct LabelAction {
  const char* label;
  void (*action)(const Fl_Menu_Item& item);
};

// In order of precedence; the first text equal to the label runs.
const LabelAction kLabelActions[] = {
    {"Reset View", ResetViewFromMenu},
    {"Top", SetPresetFromMenu<ViewPreset::Top>},
    {"Bottom", SetPresetFromMenu<ViewPreset::Bottom>},
    {"Front", SetPresetFromMenu<ViewPreset::Front>},
    {"Back", SetPresetFromMenu<ViewPreset::Back>},
    {"Right", SetPresetFromMenu<ViewPreset::Right>},
    {"Left", SetPresetFromMenu<ViewPreset::Left>},
    {"Flat/Smooth Shade", SetShadingFromMark},
    {"Recompute Vertex Normals - Angle Weighted", RunCommand<OnRecomputeVertexNormalsAngleWeighted>},
    {"Recompute Vertex Normals - Nelson Max", RunCommand<OnRecomputeVertexNormalsNelsonMax>},
    {"Recompute Vertex Normals with Feature Angle", RunCommand<OnRecomputeVertexNormalsWithFeatureAngle>},
    {"Recompute Face Normals", RunCommand<OnRecomputeFaceNormals>},
    {"Flip Mesh with Normals", RunCommand<OnFlipMeshWithNormals>},
    {"Perspective/Parallel View", SetPerspectiveFromMark},
    {"Make Window Always On Top", SetAlwaysOnTop},
    {"Show/Hide Offset Surface", SetOffsetSurfaceShown},
    {"Load/Unload Image As Background", SetBackgroundImageFromMark},
    {"Triangle IDs", SetTriangleIdsShown},
    {"Colors", SetColorsShown},
    {"Transparency", SetTransparencyFromMark},
    {"Points", SetToggleFromMark<kTogglePoints>},
    {"Dots", SetToggleFromMark<kToggleDots>},
    {"Wireframe", SetToggleFromMark<kToggleWireframe>},
    {"Hidden Lines", SetToggleFromMark<kToggleHiddenLines>},
    {"Silhouette Edges", SetSilhouetteShown},
    {"Border Edges", SetToggleFromMark<kToggleEdges>},
    {"Bounding Box Dimensions", SetToggleFromMark<kToggleBBoxDimensions>},
    {"Bounding Box", SetToggleFromMark<kToggleBBox>},
    {"3D Axis", SetToggleFromMark<kToggle3DAxis>},
    {"Vertex Normal", SetToggleFromMarkAndRunIt<kToggleVertexNormals>},
    {"Face Normal", SetToggleFromMarkAndRunIt<kToggleFaceNormals>},
    {"Mesh", SetToggleFromMark<kToggleMesh>},
    {"Animation", FlipAnimation},
    {"Animation Direction - Right/Left", ReverseAnimationDirection},
    {"Grids", SetToggleFromMark<kToggleGrids>},
    {"Cube", SetToggleFromMark<kToggleInfo>},
    {"256 x 256", SetWindowSizeFromMenu<0>},
    {"300 x 300", SetWindowSizeFromMenu<1>},
    {"320 x 240", SetWindowSizeFromMenu<2>},
    {"352 x 288", SetWindowSizeFromMenu<3>},
    {"400 x 400", SetWindowSizeFromMenu<4>},
    {"512 x 512", SetWindowSizeFromMenu<5>},
    {"640 x 360", SetWindowSizeFromMenu<6>},
    {"640 x 480", SetWindowSizeFromMenu<7>},
    {"800 x 600", SetWindowSizeFromMenu<8>},
    {"832 x 608", SetWindowSizeFromMenu<9>},
    {"1024 x 768 - Default             ", SetWindowSizeFromMenu<10>},
    {"1152 x 864", SetWindowSizeFromMenu<11>},
    {"1280 x 720", SetWindowSizeFromMenu<12>},
    {"1280 x 800", SetWindowSizeFromMenu<13>},
    {"1280 x 1024", SetWindowSizeFromMenu<14>},
    {"1400 x 900", SetWindowSizeFromMenu<15>},
    {"1600 x 900", SetWindowSizeFromMenu<16>},
    {"1680 x 1050", SetWindowSizeFromMenu<17>},
    {"1920 x 1080", SetWindowSizeFromMenu<18>},
    {"Maximum", SetWindowSizeFromMenu<kMaximumSizeCode>},
    {"Camera Module", SetCameraModuleFromMark},
};

// A linear scan of kLabelActions in table order, in which the first exact match wins. A null label
// finds nothing. Every menu item with the same text reaches the same row, whatever submenu it sits
// in.
const LabelAction* FindLabelAction(const char* label) {
  if (!label) return nullptr;
  for (const LabelAction& row : kLabelActions)
    if (std::strcmp(row.label, label) == 0) return &row;
  // No row: the caller treats the label as having no label action.
  return nullptr;
}

}  // namespace

// True exactly when DispatchMenuLabel would run an action for this label.
bool HasLabelAction(const char* label) { return FindLabelAction(label) != nullptr; }

// Runs the row's action with the item, or returns false and runs nothing when the label has no
// row. The label is passed apart from the item, so a caller can dispatch from a copy while the
// item's own text changes.
bool DispatchMenuLabel(const char* label, const Fl_Menu_Item& item) {
  const LabelAction* row = FindLabelAction(label);
  if (!row) return false;
  row->action(item);
  return true;
}

// Handles a pick reported by the bar. mvalue() is the item last chosen, and its label selects the
// action.
void MenuBarCallback(Fl_Widget* menuBar, void*) {
  const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(menuBar)->mvalue();
  // With no item picked, the call prints to stdout and does nothing else.
  if (!item) {
    std::printf("NULL\n");
    return;
  }
  // An item without a label has no row to match, so nothing runs.
  if (!item->label()) return;
  // The action may change the item's label (the recent files): compare a copy.
  const std::string label = item->label();
  DispatchMenuLabel(label.c_str(), *item);
}

// ---- lookups ----------------------------------------------------------------------------

namespace {

// Matches path against the items of one menu level (up to its end record).
Fl_Menu_Item* FindInLevel(Fl_Menu_Item* item, const std::string& path) {
  // next(1) steps over a whole submenu to the following sibling. The walk stops at the record with
  // null text that closes the level.
  for (; item->text; item = item->next(1)) {
    const std::string label = item->text;
    // An exact match is tried before the path is split, so labels that hold a slash still resolve.
    // For "Rendering/Render/Flat/Smooth Shade", the Render level receives "Flat/Smooth Shade" and
    // matches it whole.
    if (path == label) return item;
    // A submenu label followed by '/' hands the rest of the path to its first child. "File/Recent
    // Files" matches "File" and then looks for "Recent Files" among File's items. Submenus with
    // the same name, such as the two "Smoothing" ones, are told apart by their parent in the path.
    if ((item->flags & FL_SUBMENU) && path.size() > label.size() && path.compare(0, label.size(), label) == 0 &&
        path[label.size()] == '/') {
      // A miss inside one submenu does not end the search; the scan goes on with the next sibling
      // at this level.
      if (Fl_Menu_Item* found = FindInLevel(item + 1, path.substr(label.size() + 1))) return found;
    }
  }
  return nullptr;
}

}  // namespace

// A null table or path gives null. Otherwise the search starts at the top level, where a path such
// as "File/Recent Files" begins.
Fl_Menu_Item* FindMenuItem(Fl_Menu_Item* items, const char* path) {
  if (!items || !path) return nullptr;
  return FindInLevel(items, path);
}

// Sets or clears FL_MENU_VALUE on the item named by a slash path in gMainMenuItems. An unknown
// path changes nothing and skips the redraw.
void SetMenuItemChecked(const char* path, bool checked) {
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, path);
  if (!item) return;
  if (checked)
    item->set();
  else
    item->clear();
  // When the bar is not built yet, the mark is still stored in the table.
  if (gMainMenuBar) gMainMenuBar->redraw();
}

// ---- recent files --------------------------------------------------------------------------

namespace {

// Fl_Menu_Item::label keeps the pointer it is given rather than a copy. The recent-file row texts
// therefore live here, one string per slot, for as long as the rows show them.
std::string gRecentFileLabels[kRecentFileCount];

// The menu shows '&' and '@' doubled as typed once; a control character (a file name may hold one)
// would break the row, and shows as '?'.
std::string MenuDisplayText(const std::string& text) {
  std::string shown;
  for (char c : text) {
    // Bytes below 0x20 and DEL count as control characters. The bytes of non-ASCII UTF-8
    // characters are 0x80 or above and pass unchanged.
    const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
    shown += control ? '?' : c;
    // FLTK reads '&' in a label as a shortcut underline mark and '@' as a symbol prefix; doubling
    // them shows each one literally. Example: "R&D" followed by a tab and "scan" becomes
    // "R&&D?scan".
    if (c == '&' || c == '@') shown += c;
  }
  return shown;
}

// The widest a recent file's row may be: the message boxes' reading width, and at most half the
// work area, so that the submenu opens beside the File menu on a small screen too.
int RecentFileRowWidthLimit() {
  // Worked values: a 900-pixel work area gives min(560, 450) = 450. A 300-pixel one gives 150,
  // which is raised to the floor of 200. An unknown area (w of 0) keeps 560.
  int limit = 560;
  if (gWorkArea.w > 0) limit = std::min(limit, gWorkArea.w / 2);
  return std::max(limit, 200);
}

// A path as its row shows it: whole when it fits, else cut in its middle ("/home/ann/...
// /scans/cup.ply"), as desktop programs show long paths. Measured in the menu's font; without a
// display (a headless run) no menu shows, and the path stays whole.
std::string RecentFileRowText(const std::string& path) {
  // ShortenInMiddle takes its length in characters, so the search bounds below count UTF-8
  // characters, not bytes.
  const size_t count = Utf8CharacterCount(path);
  // fl_display is FLTK's connection to the display. Without one there is nothing to measure the
  // text with.
  if (!fl_display) return path;
  // fl_width measures in the current font, so this sets the bar's font, or FLTK's defaults when
  // the bar is not built.
  fl_font(gMainMenuBar ? gMainMenuBar->textfont() : FL_HELVETICA,
          gMainMenuBar ? gMainMenuBar->textsize() : FL_NORMAL_SIZE);
  const double limit = RecentFileRowWidthLimit();
  // Each probe cuts the path to the given number of characters and measures the result in pixels
  // against the limit.
  auto fits = [&](size_t characters) { return fl_width(ShortenInMiddle(path, characters).c_str()) <= limit; };
  if (fits(count)) return path;
  // The most characters that fit.
  size_t low = 5, high = count;
  // A binary search that keeps low as a length taken to fit and high as one that does not. low
  // starts at 5 without being tested, so no row is cut to fewer than five characters. For an
  // 80-character path whose cuts fit up to 46 characters, the loop ends with low 46 and high 47.
  while (low + 1 < high) {
    const size_t middle = (low + high) / 2;
    (fits(middle) ? low : high) = middle;
  }
  // The longest cut found, which is at or under the limit except at the five-character floor.
  return ShortenInMiddle(path, low);
}

// Rows are found by callback because their labels change with the files shown: slot 0 is the row
// that calls OpenRecentFile1. The callback table is indexed without a check, so callers keep slot
// within 0 to kRecentFileCount-1.
Fl_Menu_Item* RecentFileItem(int slot) {
  static Fl_Callback* const callbacks[kRecentFileCount] = {
      OpenRecentFile1, OpenRecentFile2, OpenRecentFile3, OpenRecentFile4, OpenRecentFile5,
      OpenRecentFile6, OpenRecentFile7, OpenRecentFile8, OpenRecentFile9, OpenRecentFile10};
  // Found through the table's fixed labels on each call.
  Fl_Menu_Item* recent = FindMenuItem(gMainMenuItems, "File/Recent Files");
  if (!recent) return nullptr;
  // Scans only the Recent Files level, from its first child up to its end record.
  for (Fl_Menu_Item* item = recent + 1; item->text; item = item->next(1))
    if (item->callback_ == callbacks[slot]) return item;
  return nullptr;
}

}  // namespace

// Shortens by measured width first and escapes second. The width test runs on the path as it
// reads, since each doubled '&' or '@' shows as a single character.
std::string RecentFileMenuText(const std::string& path) { return MenuDisplayText(RecentFileRowText(path)); }

// Returns an empty string for a slot outside 0 to kRecentFileCount-1 or for a row that is not
// found. Otherwise it returns the text the row currently shows, which gRecentFileLabels owns once
// RefreshRecentFileMenuLabels has run.
const char* RecentFileMenuLabel(int slot) {
  if (slot < 0 || slot >= kRecentFileCount) return "";
  Fl_Menu_Item* item = RecentFileItem(slot);
  return item && item->text ? item->text : "";
}

// Rebuilds every row text from gRecentFiles, stores it in gRecentFileLabels and points the row at
// it. Until the first call, the rows show the sample paths written in the table.
void RefreshRecentFileMenuLabels() {
  for (int slot = 0; slot < kRecentFileCount; ++slot) {
    // Assigning a new string may move its buffer, which is why the item's label pointer is set
    // again right after.
    gRecentFileLabels[slot] = RecentFileMenuText(gRecentFiles[slot]);
    if (Fl_Menu_Item* item = RecentFileItem(slot)) item->label(gRecentFileLabels[slot].c_str());
  }
  if (gMainMenuBar) gMainMenuBar->redraw();
}

// ---- the menu bar -------------------------------------------------------------------------

namespace {

// The menu bar: it filters events while work is running and asks for a view redraw after each
// handled pick.
class MainMenuBar : public Fl_Menu_Bar {
 public:
  MainMenuBar(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}
  int handle(int event) override {
    // AnyBusyFlagSet is checked on every event. Only presses and shortcuts that match one of the
    // menu's items are refused; every other event goes to the base class.
    if (AnyBusyFlagSet()) {
      // A command started now could free the arrays the running one works on.
      if (event == FL_PUSH) {
        fl_beep();
        // Returning 1 marks the event as used, so FLTK passes it no further and no menu opens.
        return 1;
      }
      // test_shortcut() returns the item whose shortcut matches the current key event, or null. A
      // shortcut that matches no item is not swallowed here.
      if (event == FL_SHORTCUT && menu() && menu()->test_shortcut()) {
        fl_beep();
        return 1;
      }
    }
    const int handled = Fl_Menu_Bar::handle(event);
    // A picked command has run by now: whatever it changed is drawn, also where it asked for
    // no redraw (one frame per command).
    if (handled && (event == FL_PUSH || event == FL_SHORTCUT || event == FL_KEYBOARD)) RequestViewRedraw();
    return handled;
  }
};

}  // namespace

// Callers receive the subclass through the base type. Like any FLTK widget, it is added to the
// group that is current when it is constructed.
Fl_Menu_Bar* NewMainMenuBar(int x, int y, int w, int h) { return new MainMenuBar(x, y, w, h); }

// The main menu table against the menu as the user must see it: every label with its
// trailing blanks and tabs, shortcut and kind, in order, with the submenu nesting.
#include <gtest/gtest.h>

#include <FL/Enumerations.H>
#include <FL/Fl_Menu_Item.H>

#include <string>
#include <vector>

#include "app/MainMenu.h"

namespace {

// One expected row per record that has text, in table order, with every end record left out.
// Depth, label, shortcut and flags are compared whole, so any added flag bit, an extra blank or a
// moved item fails the match.
struct ExpectedItem {
  // This is the submenu nesting level. 0 is a top-level menu such as "File", and 3 is the deepest,
  // as for "  2D   " under Rendering, Batch Process, Triangulate.
  int depth;
  // The label is compared byte for byte, trailing blanks and tabs included. These same strings are
  // the keys the menu bar's label dispatch matches exactly and the parts FindMenuItem takes in a
  // path.
  const char* label;
  // The key plus any modifier, as stored in shortcut_. For example, FL_ALT + 'n' for New Project.
  // Two size items, "Maximum" and "1024 x 768 - Default", share FL_ALT + 'f'.
  int shortcut;
  // The item's whole flags word. FL_SUBMENU means the item's children follow it inline, up to a
  // null-text record. FL_MENU_VALUE means a toggle starts marked.
  int flags;
  // This is matched against whether callback_ is set, not against which function it is.
  bool ownCallback;  // false: dispatched by its label (or a submenu)
};

// clang-format off
const ExpectedItem kExpectedMenu[] = {
    {0, "File", 0, FL_SUBMENU, false},
    {1, "New Project", FL_ALT + 'n', 0, true},
    {1, "Import", FL_ALT + 'i', 0, true},
    {1, "Import without Barycenter                ", FL_ALT + 'o', 0, true},
    {1, "Append", FL_ALT + 'a', 0, true},
    {1, "Reload", FL_ALT + 'r', 0, true},
    {1, "Recent Files", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\ScannedCup.ply", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\lion.lwo", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\mech_0.xyz", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\bunny.iv", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\cow.dae", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\apple_0.asc", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\3Dface_c.obj", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\wheel.ctm", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\CylinderForCNC.3ds", 0, 0, true},
    {2, "C:\\Program Files\\ORVANE SCANNER\\Samples\\models\\glass.off", 0, 0, true},
    {1, "Export", FL_ALT + 'x', FL_MENU_DIVIDER, true},
    {1, "Save Screenshot            ", FL_ALT + 's', 0, true},
    {1, "Screen Video Recorder      ", FL_ALT + 'c', FL_MENU_DIVIDER, true},
    {1, "Exit", FL_ALT + 'q', 0, true},
    {0, "View", 0, FL_SUBMENU, false},
    {1, "Controls                                 ", 0, FL_MENU_DIVIDER, true},
    {1, "Reset View", '0', FL_MENU_RADIO, false},
    {1, "Top", '1', FL_MENU_RADIO, false},
    {1, "Bottom", '2', FL_MENU_RADIO, false},
    {1, "Front", '3', FL_MENU_RADIO, false},
    {1, "Back", '4', FL_MENU_RADIO, false},
    {1, "Right", '5', FL_MENU_RADIO, false},
    {1, "Left", '6', FL_MENU_RADIO | FL_MENU_DIVIDER, false},
    {1, "Set Current Window Size", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "Maximum", FL_ALT + 'f', FL_MENU_RADIO, false},
    {2, "1024 x 768 - Default             ", FL_ALT + 'f', FL_MENU_RADIO, false},
    {2, "256 x 256", 0, FL_MENU_RADIO, false},
    {2, "320 x 240", 0, FL_MENU_RADIO, false},
    {2, "352 x 288", 0, FL_MENU_RADIO, false},
    {2, "300 x 300", 0, FL_MENU_RADIO, false},
    {2, "400 x 400", 0, FL_MENU_RADIO, false},
    {2, "512 x 512", 0, FL_MENU_RADIO, false},
    {2, "640 x 360", 0, FL_MENU_RADIO, false},
    {2, "640 x 480", 0, FL_MENU_RADIO, false},
    {2, "800 x 600", 0, FL_MENU_RADIO, false},
    {2, "832 x 608", 0, FL_MENU_RADIO, false},
    {2, "1152 x 864", 0, FL_MENU_RADIO, false},
    {2, "1280 x 720", 0, FL_MENU_RADIO, false},
    {2, "1280 x 800", 0, FL_MENU_RADIO, false},
    {2, "1280 x 1024", 0, FL_MENU_RADIO, false},
    {2, "1400 x 900", 0, FL_MENU_RADIO, false},
    {2, "1600 x 900", 0, FL_MENU_RADIO, false},
    {2, "1680 x 1050", 0, FL_MENU_RADIO, false},
    {2, "1920 x 1080", 0, FL_MENU_RADIO, false},
    {1, "Perspective/Parallel View", 'o', FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {1, "Make Window Always On Top", 0, FL_MENU_TOGGLE, false},
    {0, "2D", 0, FL_SUBMENU, false},
    {1, "Smoothing", 0, FL_SUBMENU, false},
    {2, "Bilateral\t\t               ", 0, 0, true},
    {2, "Gaussian\t\t               ", 0, 0, true},
    {2, "Median", 0, 0, true},
    {2, "Blur", 0, 0, true},
    {1, "Filters", 0, FL_SUBMENU, false},
    {2, "Auto Contrast            ", 0, 0, true},
    {2, "Contrast                 ", 0, 0, true},
    {2, "Brightness", 0, 0, true},
    {2, "Plot RGB", 0, FL_MENU_DIVIDER, true},
    {2, "Equalize RGB", 0, 0, true},
    {2, "Equalize GRAY", 0, FL_MENU_DIVIDER, true},
    {2, "RGB to GRAY", 0, 0, true},
    {2, "Split RED", 0, 0, true},
    {2, "Split GREEN", 0, 0, true},
    {2, "Split BLUE", 0, FL_MENU_DIVIDER, true},
    {2, "Resize", 0, 0, true},
    {2, "Rotate", 0, FL_MENU_DIVIDER, true},
    {2, "Open", 0, 0, true},
    {2, "Close", 0, FL_MENU_DIVIDER, true},
    {2, "Erode", 0, 0, true},
    {2, "Dilate", 0, FL_MENU_DIVIDER, true},
    {2, "Basic Erode", 0, 0, true},
    {2, "Basic Dilate", 0, 0, true},
    {1, "Effects", 0, FL_SUBMENU, false},
    {2, "Dot Patterns        ", 0, 0, true},
    {2, "Negative Image", 0, FL_MENU_DIVIDER, true},
    {2, "Light Sharpness", 0, 0, true},
    {2, "Hard Sharpness", 0, FL_MENU_DIVIDER, true},
    {2, "Light Emboss", 0, 0, true},
    {2, "Hard Emboss", 0, 0, true},
    {2, "Gray Emboss", 0, 0, true},
    {1, "Edge Detection", 0, FL_SUBMENU, false},
    {2, "Gradient", 0, 0, true},
    {2, "Black Hat", 0, 0, true},
    {2, "Top Hat", 0, FL_MENU_DIVIDER, true},
    {2, "Boundary Extraction            ", 0, 0, true},
    {2, "Sobel Edge Detection", 0, 0, true},
    {2, "Laplacian Edge Detection", 0, 0, true},
    {2, "Canny Edge Detection", 0, 0, true},
    {2, "Extract Contours", 0, 0, true},
    {2, "Adaptive Threshold", 0, 0, true},
    {2, "Border", 0, 0, true},
    {1, "Flip", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "Horizontal     ", 0, 0, true},
    {2, "Vertical", 0, 0, true},
    {1, "Revert to Original Image", FL_SHIFT + 'z', 0, true},
    {1, "Save Image with Applied Filter", FL_ALT + '9', FL_MENU_DIVIDER, true},
    {1, "Set Current Image As Background", FL_ALT + 'b', 0, true},
    {1, "Set Current Screen As Background", FL_SHIFT + 'v', 0, true},
    {1, "Unload Background Image", FL_ALT + 'u', FL_MENU_DIVIDER, true},
    {1, "Set Current Screen As Desktop Wallpaper         ", FL_ALT + 'w', 0, true},
    {0, "Create", 0, FL_SUBMENU, false},
    {1, "Sphere\t\t                     ", 0, 0, true},
    {1, "Torus", 0, 0, true},
    {1, "Cylinder", 0, 0, true},
    {1, "Rectangle", 0, 0, true},
    {0, "Rendering", 0, FL_SUBMENU, false},
    {1, "&Texturing", 0, FL_SUBMENU, false},
    {2, "Apply Default UV Texture", 0, FL_MENU_DIVIDER, true},
    {2, "Apply System Generated Linear UV Texture", 0, 0, true},
    {2, "Apply System Generated Linear UV Texture on Flat Surfaces", 0, 0, true},
    {2, "Apply Texture Projection", 0, FL_MENU_DIVIDER, true},
    {2, "Unload Texture", 0, FL_MENU_DIVIDER, true},
    {2, "Load/Unload Image As Background", 0, FL_MENU_TOGGLE, false},
    {1, "Shaders", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "Module", 0, FL_MENU_DIVIDER, true},
    {2, "Transparent", 0, 0, true},
    {2, "Color Gradient", 0, 0, true},
    {2, "Normal Gradient", 0, 0, true},
    {2, "Dots", 0, 0, true},
    {2, "Glass", 0, 0, true},
    {2, "Kill", 0, 0, true},
    {2, "Default", 0, 0, true},
    {2, "Toon", 0, 0, true},
    {2, "Wood", 0, 0, true},
    {2, "Gold", 0, 0, true},
    {2, "Shiny Surface", 0, FL_MENU_DIVIDER, true},
    {2, "Disable Shaders", 0, 0, true},
    {1, "Render", 0, FL_SUBMENU, false},
    {2, "Lighting", 0, FL_MENU_DIVIDER, true},
    {2, "Colors", 0, FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {2, "Transparency", 0, FL_MENU_TOGGLE | FL_MENU_DIVIDER, false},
    {2, "Triangle IDs", 0, FL_MENU_TOGGLE, false},
    {2, "Points", 'p', FL_MENU_TOGGLE, false},
    {2, "Dots", 't', FL_MENU_TOGGLE, false},
    {2, "Wireframe", 'l', FL_MENU_TOGGLE, false},
    {2, "Hidden Lines", 'h', FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {2, "Silhouette Edges", 0, FL_MENU_TOGGLE, false},
    {2, "Border Edges", 'e', FL_MENU_TOGGLE, false},
    {2, "Bounding Box Dimensions", 0, FL_MENU_TOGGLE, false},
    {2, "Bounding Box", 'b', FL_MENU_TOGGLE, false},
    {2, "3D Axis", FL_ALT + '3', FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {2, "Flat/Smooth Shade", 0, FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {2, "Vertex Normal", 0, FL_MENU_TOGGLE, false},
    {2, "Face Normal", 0, FL_MENU_TOGGLE, false},
    {2, "Mesh", 'm', FL_MENU_TOGGLE, false},
    {2, "Animation", FL_SHIFT + 'r', FL_MENU_TOGGLE, false},
    {2, "Grids", 'g', FL_MENU_TOGGLE, false},
    {2, "Cube", 'c', FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {1, "Translate, Rotate, Scale", 0, FL_SUBMENU, false},
    {2, "Translate                      ", 0, 0, true},
    {2, "Rotate", 0, 0, true},
    {2, "Scale", 0, 0, true},
    {2, "Compute Barycenter", 0, 0, true},
    {2, "Fit Mesh in a Unit Box", 0, 0, true},
    {1, "Mirror", 0, FL_SUBMENU, false},
    {2, "Plane YZ                       ", 0, 0, true},
    {2, "Plane XZ", 0, 0, true},
    {2, "Plane XY", 0, 0, true},
    {1, "Scene Animation", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "Animation", 0, FL_MENU_TOGGLE, false},
    {2, "Animation Direction - Right/Left", 0, FL_MENU_TOGGLE | FL_MENU_VALUE, false},
    {1, "Batch Process", 0, FL_SUBMENU, false},
    {2, "Import PointClouds", 0, 0, true},
    {2, "Import Meshes", 0, FL_MENU_DIVIDER, true},
    {2, "Cleaning Filters (pointclouds or meshes)", 0, 0, true},
    {2, "Merge PointClouds", 0, 0, true},
    {2, "Optimized Smooth PointClouds", 0, 0, true},
    {2, "Refine Smooth PointClouds/Meshes    ", 0, 0, true},
    {2, "Register PointClouds", 0, 0, true},
    {2, "Triangulate\t\t\t", 0, FL_SUBMENU, false},
    {3, "  2D   ", 0, 0, true},
    {3, "  3D   ", 0, 0, true},
    {2, "Fast Mesh Cleaning Filter", 0, 0, true},
    {2, "Register Meshes", 0, 0, true},
    {2, "Fast Register Meshes", 0, FL_MENU_DIVIDER, true},
    {2, "Export PointClouds", 0, 0, true},
    {2, "Export Meshes", 0, 0, true},
    {1, "Triangulate\t\t\t", 0, FL_SUBMENU, false},
    {2, "2D", 0, 0, true},
    {2, "3D - Fast", 0, 0, true},
    {2, "3D - Slow", 0, 0, true},
    {2, "Poisson Reconstruction", 0, 0, true},
    {2, "Marching Cube", 0, 0, true},
    {2, "Unorganized Points", 0, 0, true},
    {2, "Gaussian Splat", 0, 0, true},
    {2, "PowerCrust Mesh", 0, 0, true},
    {1, "Tools\t\t\t\t", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "Merge Meshes", 0, 0, true},
    {2, "Fill Holes", 0, 0, true},
    {2, "Voxelize Mesh", 0, FL_MENU_DIVIDER, true},
    {2, "Recompute Border Edges", 0, 0, true},
    {1, "Smoothing", 0, FL_SUBMENU, false},
    {2, "Laplacian Smooth                    ", 0, 0, true},
    {2, "Laplacian Smooth (Advanced)", 0, 0, true},
    {2, "Laplacian using Weighted Angle", 0, 0, true},
    {2, "Laplacian HC-Smooth", 0, 0, true},
    {2, "Taubin Smooth", 0, 0, true},
    {2, "Taubin Smooth (Advanced)", 0, 0, true},
    {2, "Fujiwara Smooth", 0, 0, true},
    {2, "Borders or Edges Smoothing", 0, 0, true},
    {2, "Mesh Mean Filter", 0, 0, true},
    {2, "Mesh Median Filter", 0, 0, true},
    {2, "Smooth Face Normals", 0, 0, true},
    {2, "Feature Preserving Belyaev Smooth", 0, 0, true},
    {2, "Susan Smooth", 0, FL_MENU_DIVIDER, true},
    {2, "Refine Smooth (pointclouds or meshes)", 0, 0, true},
    {2, "Surfel Smooth (pointclouds or meshes)", 0, 0, true},
    {2, "Average Smooth (pointclouds or meshes)", 0, 0, true},
    {1, "Subdivision", 0, FL_SUBMENU, false},
    {2, "Loop", 0, 0, true},
    {2, "Loop (Modified)", 0, 0, true},
    {2, "Butterfly", 0, 0, true},
    {2, "Butterfly (Modified)", 0, 0, true},
    {2, "Linear", 0, 0, true},
    {2, "Sqrt(3)                             ", 0, 0, true},
    {2, "CatmullClark                        ", 0, 0, true},
    {2, "9-Split", 0, 0, true},
    {2, "3-Split", 0, 0, true},
    {2, "Bi-tri", 0, 0, true},
    {1, "Data Reduction", 0, FL_SUBMENU, false},
    {2, "Mesh Decimation (Advanced Version)", 0, 0, true},
    {2, "Using Cutting Planes", 0, FL_MENU_DIVIDER, true},
    {2, "Overlap Points Removal/Merger", 0, FL_MENU_DIVIDER, true},
    {2, "Cleaning Filters (pointclouds or meshes)", 0, 0, true},
    {2, "Remove Unused Points from Mesh", 0, 0, true},
    {2, "Fast Mesh Cleaning Filter", 0, FL_MENU_DIVIDER, true},
    {2, "Remove Duplicate Points/Vertices", 0, 0, true},
    {2, "Remove Duplicate Triangles", 0, FL_MENU_DIVIDER, true},
    {2, "Remove Selected Points", 0, 0, true},
    {2, "Remove Selected Triangles", 0, FL_MENU_DIVIDER, true},
    {2, "Remove Triangles based on Face Orientation", 0, 0, true},
    {2, "Remove Triangles based on Area", 0, 0, true},
    {2, "Remove Triangles based on Edge Length", 0, 0, true},
    {2, "Remove Triangles based on Edge Angle", 0, 0, true},
    {2, "Remove a Triangle based on Index ID", 0, 0, true},
    {1, "Normals", 0, FL_SUBMENU, false},
    {2, "Recompute Vertex Normals - Angle Weighted", 0, 0, false},
    {2, "Recompute Vertex Normals - Nelson Max", 0, 0, false},
    {2, "Recompute Vertex Normals with Feature Angle", 0, 0, false},
    {2, "Recompute Face Normals", 0, 0, false},
    {2, "Flip Mesh with Normals", 0, 0, false},
    {2, "Fix Triangle Winding and Normals", 0, 0, true},
    {1, "Material", 0, FL_SUBMENU, false},
    {2, "Apply Random Materials (Objects > 1)", 0, FL_MENU_DIVIDER, true},
    {2, "Add Optimized Shines", 0, FL_MENU_DIVIDER, true},
    {2, "0.   My Mat", 0, 0, true},
    {2, "1.   Diffused", 0, 0, true},
    {2, "2.   Aluminium", 0, 0, true},
    {2, "3.   Brass", 0, 0, true},
    {2, "4.   Bronze", 0, 0, true},
    {2, "5.   Polished Bronze", 0, 0, true},
    {2, "6.   Chrome", 0, 0, true},
    {2, "7.   Copper", 0, 0, true},
    {2, "8.   Polished Copper", 0, 0, true},
    {2, "9.   Gold", 0, 0, true},
    {2, "10.  Polished Gold", 0, 0, true},
    {2, "11.  Pewter", 0, 0, true},
    {2, "12.  Silver", 0, 0, true},
    {2, "13.  Polished Silver", 0, 0, true},
    {2, "14.  Emerald", 0, 0, true},
    {2, "15.  Jade", 0, 0, true},
    {2, "16.  Pearl", 0, 0, true},
    {2, "17.  Ruby", 0, 0, true},
    {2, "18.  Turquoise", 0, 0, true},
    {2, "19.  Black_Plastic", 0, 0, true},
    {2, "20.  Black_Rubber", 0, 0, true},
    {2, "22.  NoNe", 0, 0, true},
    {1, "Colorize", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "Module", 0, FL_MENU_DIVIDER, true},
    {2, "Change Contrast", 0, 0, true},
    {2, "Change Brightness", 0, 0, true},
    {2, "RGB to GRAY", 0, 0, true},
    {2, "Invert Color", 0, 0, true},
    {2, "Gamma Correction", 0, 0, true},
    {2, "Change Color Intensity", 0, FL_MENU_DIVIDER, true},
    {2, "Selected Color to Mesh", 0, 0, true},
    {2, "Selected Color to Appended Mesh/PointCloud", 0, FL_MENU_DIVIDER, true},
    {2, "Gradient XYZ to RGB", 0, 0, true},
    {2, "Gradient From Min to Max", 0, FL_MENU_DIVIDER, true},
    {2, "Gradient From -X to X", 0, 0, true},
    {2, "Gradient From -Y to Y", 0, 0, true},
    {2, "Gradient From -Z to Z", 0, FL_MENU_DIVIDER, true},
    {2, "2 Colors Gradient From -X to X", 0, 0, true},
    {2, "2 Colors Gradient From -Y to Y", 0, 0, true},
    {2, "2 Colors Gradient From -Z to Z", 0, FL_MENU_DIVIDER, true},
    {2, "Rainbow Gradient From -X to X", 0, 0, true},
    {2, "Rainbow Gradient From -Y to Y", 0, 0, true},
    {2, "Rainbow Gradient From -Z to Z", 0, FL_MENU_DIVIDER, true},
    {2, "Reset to Original Color", 0, 0, true},
    {1, "Graphs", 0, 0, true},
    {1, "Sectioning", 0, FL_MENU_DIVIDER, true},
    {1, "Model Properties", 0, 0, true},
    {0, "3D Scanning", 0, FL_SUBMENU, false},
    {1, "Camera Module", 0, FL_MENU_TOGGLE | FL_MENU_DIVIDER, false},
    {1, "Camera Calibration", 0, 0, true},
    {1, "Generate Sinusoidal Patterns", 0, FL_MENU_DIVIDER, true},
    {1, "Real-Time 3D Scanning Module", 0, 0, true},
    {1, "Real-Time Virtual 3D Scanner", 0, 0, true},
    {0, "Tools", 0, FL_SUBMENU, false},
    {1, "Simulation", 0, FL_SUBMENU | FL_MENU_DIVIDER, false},
    {2, "CNC Simulation Module     ", 0, FL_MENU_DIVIDER, true},
    {2, "Generate Offset Surface", 0, 0, true},
    {2, "Show/Hide Offset Surface", 0, FL_MENU_TOGGLE, false},
    {1, "Backup", 0, FL_SUBMENU, false},
    {2, "Create Internal Backup for Revert", 0, 0, true},
    {2, "Revert", 0, FL_MENU_DIVIDER, true},
    {2, "Release Backup", 0, 0, true},
    {2, "Release Additional Memory + Backup   ", 0, 0, true},
    {1, "Theme", 0, FL_SUBMENU, false},
    {2, "GTK\t\t  ", 0, 0, true},
    {2, "Red Hat", 0, 0, true},
    {2, "Aqua", 0, 0, true},
    {2, "Gleam", 0, 0, true},
    {1, "Background Color", 0, 0, true},
    {1, "Save Settings", FL_SHIFT + 's', 0, true},
    {1, "Options                                 ", FL_ALT + 'p', 0, true},
    {0, "Help", 0, FL_SUBMENU, false},
    {1, "Keyboard Shortcuts              ", 0, 0, true},
    {1, "Mouse Controls", 0, 0, true},
    {1, "System Information", 0, FL_MENU_DIVIDER, true},
    {1, "Documentation", 0, 0, true},
    {1, "Online Documentation", 0, FL_MENU_DIVIDER, true},
    {1, "Captured Images", 0, 0, true},
    {1, "Captured Videos", 0, 0, true},
    {1, "Sample Files", 0, FL_MENU_DIVIDER, true},
    {1, "Home Page", 0, 0, true},
    {1, "Video Tutorials", 0, 0, true},
    {1, "Help Forum", 0, FL_MENU_DIVIDER, true},
    {1, "Check for Updates...", 0, FL_MENU_DIVIDER, true},
    {1, "About", 0, 0, true},
};
// clang-format on

struct SeenItem {
  // The same fields as ExpectedItem, read back from the table by Walk.
  int depth;
  // The label is held as a std::string, so EXPECT_EQ compares text rather than pointers and prints
  // both labels on a mismatch.
  std::string label;
  int shortcut;
  int flags;
  bool ownCallback;
};

// Appends the records of one level, starting at item, until the null-text record that ends that
// level. It recurses into each submenu straight after recording the submenu's own row. The result
// is a pre-order list that matches the order of kExpectedMenu, with end records left out.
void Walk(const Fl_Menu_Item* item, int depth, std::vector<SeenItem>* seen) {
  // Each level must end in a null-text record, or the loop reads past the table.
  for (; item->text; ++item) {
    // Only whether a callback is present is kept, which is what ownCallback compares.
    seen->push_back({depth, item->text, item->shortcut_, item->flags, item->callback_ != nullptr});
    if (item->flags & FL_SUBMENU) {
      // A submenu's children start at the next record and are recorded one level deeper.
      Walk(item + 1, depth + 1, seen);
      // Skip to this submenu's end record.
      int open = 1;
      // The loop moves forward until this submenu's own end record balances it. Nested submenus
      // raise open and their end records lower it. For "File", the nested "Recent Files" takes
      // open to 2 and its end record takes it back to 1. File's end record brings it to 0, and the
      // for loop's ++item then lands on "View".
      while (open > 0) {
        ++item;
        if (!item->text)
          --open;
        else if (item->flags & FL_SUBMENU)
          ++open;
      }
    }
  }
}

// The table is flattened once and checked row by row against kExpectedMenu, so a failure names the
// first record that differs rather than only reporting unequal tables.
TEST(MainMenuTable, MatchesTheMenuItemForItem) {
  std::vector<SeenItem> seen;
  Walk(gMainMenuItems, 0, &seen);
  // The array's byte size over its element size gives the number of expected rows.
  const size_t expectedCount = sizeof kExpectedMenu / sizeof kExpectedMenu[0];
  // The count is asserted first, so the loop below never indexes seen past its end. A missing or
  // extra record stops the test before the per-item checks, whose results would all be shifted.
  ASSERT_EQ(seen.size(), expectedCount);
  for (size_t i = 0; i < expectedCount; ++i) {
    const ExpectedItem& want = kExpectedMenu[i];
    const SeenItem& got = seen[i];
    // Each failure carries the row index and the expected label. Labels with tabs or trailing
    // blanks print as they are, so the quotes show where they end.
    SCOPED_TRACE("item " + std::to_string(i) + " \"" + want.label + "\"");
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.shortcut, want.shortcut);
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.ownCallback, want.ownCallback);
  }
}

// Walks the flat table record by record, end records included, and requires each record to leave
// label type, font, size, colour and user data at zero. The zeros are the toolkit's defaults, so
// any record that sets its own look or data fails here.
TEST(MainMenuTable, EveryRecordKeepsTheToolkitDefaultsForItsLook) {
  // depth counts the submenus entered and not yet closed. It tells a submenu's end record from the
  // table's final one.
  int depth = 0;
  const Fl_Menu_Item* item = gMainMenuItems;
  for (;; ++item) {
    // The checks run before the text test, so every end record, including the table's last, is
    // checked too.
    EXPECT_EQ(item->labeltype_, 0);
    EXPECT_EQ(item->labelfont_, 0);
    EXPECT_EQ(item->labelsize_, 0);
    // Fl_Color is unsigned, hence 0u.
    EXPECT_EQ(item->labelcolor_, 0u);
    EXPECT_EQ(item->user_data_, nullptr);
    // A null text at depth 0 ends the table, and the loop breaks with item still on it. Any other
    // null text closes one submenu.
    if (!item->text) {
      if (depth == 0) break;  // the table's own end record
      --depth;
    } else if (item->flags & FL_SUBMENU) {
      ++depth;
    }
  }
  // The final end record's offset plus one is the number of records. This is the 371 that
  // MenuDispatch's SetUp copies and TearDown restores, so a table that grows or shrinks must
  // change both.
  EXPECT_EQ(item - gMainMenuItems + 1, 371);  // records including every end record
}

}  // namespace

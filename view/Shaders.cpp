/*
 * Compiles the GLSL pair of a preset from the data folder's Shaders folder into one linked
 * program, keeps its ids in three globals that BindShaderProgram and the unload path read, and
 * sets the render flags the preset asks for. Each Enable… command passes its row in kShaderPresets
 * to EnableShader, which makes the view's context current, unloads the old program, loads the new
 * one and posts a redraw. The same table gives the "OpenGL Shaders" window one button per row, and
 * that window exists at most once.
 */
#include "view/Shaders.h"

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <string>

#include "platform/ShellHelpers.h"
#include "app/widgets/LabelFitWidgets.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "view/Colorize.h"
#include "view/GlContext.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"

// The linked program; 0 sends the mesh draw down the fixed pipeline, since BindShaderProgram then
// binds nothing.
unsigned gShaderProgram = 0;
// Set only after a successful link, and zeroed by UnloadShaderProgram once the object is deleted.
unsigned gVertexShader = 0;
unsigned gFragmentShader = 0;

// Row order is fixed: EnableShader indexes this table by the numbers the Enable… functions pass,
// so row 8 must stay "woodtexture" for EnableWoodShader. Transparent and Glass set transparentMode
// and additiveBlend to 1; the others set transparentMode 0 and keep additiveBlend (-1); only Toon
// leaves a model without colours uncoloured.
const ShaderPreset kShaderPresets[11] = {
    {"EnableTransparentShader", "Transparent", "Transparent", "transparent", true, 1, 1, EnableTransparentShader},
    {"EnableColorGradientShader", "Color Gradient", "Color Gradient", "colors", true, 0, -1,
     EnableColorGradientShader},
    {"EnableNormalGradientShader", "Normal Gradient", "Normal Gradient", "colors2", true, 0, -1,
     EnableNormalGradientShader},
    {"EnableDotsShader", "Dots", "Dots", "dots", true, 0, -1, EnableDotsShader},
    {"EnableGlassShader", "Glass", "Glass", "glass", true, 1, 1, EnableGlassShader},
    {"EnableKillShader", "Kill", "Kill", "kill", true, 0, -1, EnableKillShader},
    {"EnableDefaultShader", "Default", "Default", "default", true, 0, -1, EnableDefaultShader},
    {"EnableToonShader", "Toon", "Toon", "toon", false, 0, -1, EnableToonShader},
    {"EnableWoodShader", "Wood", "Wood", "woodtexture", true, 0, -1, EnableWoodShader},
    {"EnableGoldShader", "Gold", "Gold", "gold", true, 0, -1, EnableGoldShader},
    {"EnableShinySurfaceShader", "Shiny Surface", "Shiny", "shiny_surface", true, 0, -1, EnableShinySurfaceShader},
};

// ---- loading ---------------------------------------------------------------------------

char* ReadTextFile(const char* path) {
  if (!path) return nullptr;
  std::FILE* file = std::fopen(path, "r");
  if (!file) return nullptr;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  std::fclose(file);
  // An empty file counts as missing, so LoadShaderProgram reports it as not found.
  if (text.empty()) return nullptr;
  // With nothrow a failed allocation returns null like the other failures; the extra byte holds
  // the terminator.
  char* buffer = new (std::nothrow) char[text.size() + 1];
  if (!buffer) return nullptr;
  text.copy(buffer, text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

namespace {

// Shows text in an error box and returns 0, so each failing path of LoadShaderProgram can end in a
// single return Fail(...).
int Fail(const char* text) {
  ShowMessageBox(text, "Error", MessageIcon::Error);
  return 0;
}

void PrintInfoLog(GLuint object, bool program) {
  GLint length = 0;
  if (program)
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  // A length of 1 or less is an empty log, at most the terminating NUL, so nothing is printed.
  if (length <= 1) return;
  std::string log(static_cast<size_t>(length), '\0');
  if (program)
    glGetProgramInfoLog(object, length, nullptr, &log[0]);
  else
    glGetShaderInfoLog(object, length, nullptr, &log[0]);
  std::fprintf(stderr, "%s\n", log.c_str());
}

// A null length array makes GL read the source up to its NUL; on failure the compiler's log goes
// to stderr.
bool Compile(GLuint shader, const char* source) {
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (!status) PrintInfoLog(shader, false);
  return status != 0;
}

}  // namespace

int LoadShaderProgram(const char* vertexPath, const char* fragmentPath) {
  // A failed load leaves no objects behind and no program in use.
  gShaderProgram = 0;
  // GL 2.0 provides the shader entry points; this is checked before any file is read.
  if (!OpenGL2Supported())
    return Fail("OpenGL version of THIS PC does not support GLShaders. OpenGL >= 2.0 is required.");
  // From here each failure frees the buffers and shader objects that exist at that step, and no
  // others.
  char* vertexText = ReadTextFile(vertexPath);
  if (!vertexText) return Fail("System could not find the vertex shader file.");
  char* fragmentText = ReadTextFile(fragmentPath);
  if (!fragmentText) {
    delete[] vertexText;
    return Fail("System could not find the fragment shader file.");
  }
  const GLuint vertex = glCreateShader(GL_VERTEX_SHADER);
  if (!vertex) {
    delete[] vertexText;
    delete[] fragmentText;
    return Fail("System could not create vertex shader. Graphics Card or GPU is not compatible.");
  }
  const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
  if (!fragment) {
    glDeleteShader(vertex);
    delete[] vertexText;
    delete[] fragmentText;
    return Fail("System could not create fragment shader. Graphics Card or GPU is not compatible.");
  }
  const bool vertexOk = Compile(vertex, vertexText);
  // The fragment shader is compiled only when the vertex shader compiled, so one failure gives one
  // message, naming the vertex shader.
  const bool fragmentOk = vertexOk && Compile(fragment, fragmentText);
  // glShaderSource has copied the text into GL, so the buffers can go before the outcome is known.
  delete[] vertexText;
  delete[] fragmentText;
  if (!vertexOk || !fragmentOk) {
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return Fail(!vertexOk ? "System could not compile Vertex shader. Graphics Card or GPU is not compatible."
                          : "System could not compile fragment shader. Graphics Card or GPU is not compatible.");
  }
  const GLuint program = glCreateProgram();
  // Set before linking; the failure branch below returns it to 0 after deleting the program.
  gShaderProgram = program;
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // The shaders are detached before deletion so the deleted program holds no reference to them.
  if (!linked) {
    PrintInfoLog(program, true);
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    glDeleteProgram(program);
    gShaderProgram = 0;
    return Fail("System could not link shader program. Graphics Card or GPU is not compatible.");
  }
  // Only a linked program records its shader ids; UnloadShaderProgram detaches and deletes through
  // these.
  gVertexShader = vertex;
  gFragmentShader = fragment;
  return 1;
}

void UnloadShaderProgram() {
  // Without loaded extensions the GL 2.0 entry points are null, so nothing is called.
  if (!GlExtensionsLoaded() || !glCreateProgram) return;
  if (gShaderProgram) {
    if (gVertexShader) glDetachShader(gShaderProgram, gVertexShader);
    if (gFragmentShader) glDetachShader(gShaderProgram, gFragmentShader);
  }
  if (gVertexShader) glDeleteShader(gVertexShader);
  if (gFragmentShader) glDeleteShader(gFragmentShader);
  // gShaderProgram keeps the deleted id; callers zero it themselves, as EnableShader and
  // DisableShaders do.
  if (gShaderProgram) glDeleteProgram(gShaderProgram);
  gVertexShader = 0;
  gFragmentShader = 0;
}

bool BindShaderProgram() {
  if (!gShaderProgram) return false;
  glUseProgram(gShaderProgram);
  return true;
}

void UnbindShaderProgram() { glUseProgram(0); }

// ---- commands --------------------------------------------------------------------------

namespace {

// Example: row 8 loads Shaders/woodtexture.vert and .frag under gDataFolder, gives a model without
// colours grey ones, then sets transparentMode 0 and leaves additiveBlend as it was.
void EnableShader(int row) {
  const ShaderPreset& preset = kShaderPresets[row];
  // The GL calls below act on whichever context is current, so the view's is made current first.
  MakeViewContextCurrent();
  if (gShaderProgram) {
    UnloadShaderProgram();
    gShaderProgram = 0;
  }
  const std::string folder = gDataFolder + "Shaders/";
  const std::string vertex = folder + preset.stem + ".vert";
  const std::string fragment = folder + preset.stem + ".frag";
  // On failure the message has been shown and gShaderProgram is 0, but the render flags keep their
  // old values and no redraw is posted.
  if (!LoadShaderProgram(vertex.c_str(), fragment.c_str())) return;
  if (preset.createsColors) CreateDefaultVertexColors();
  gRenderFlags.transparentMode = preset.transparentMode;
  if (preset.additiveBlend >= 0) gRenderFlags.additiveBlend = preset.additiveBlend;
  PostViewRedisplay();
}

}  // namespace

void EnableTransparentShader(Fl_Widget*, void*) { EnableShader(0); }
void EnableColorGradientShader(Fl_Widget*, void*) { EnableShader(1); }
void EnableNormalGradientShader(Fl_Widget*, void*) { EnableShader(2); }
void EnableDotsShader(Fl_Widget*, void*) { EnableShader(3); }
void EnableGlassShader(Fl_Widget*, void*) { EnableShader(4); }
void EnableKillShader(Fl_Widget*, void*) { EnableShader(5); }
void EnableDefaultShader(Fl_Widget*, void*) { EnableShader(6); }
void EnableToonShader(Fl_Widget*, void*) { EnableShader(7); }
void EnableWoodShader(Fl_Widget*, void*) { EnableShader(8); }
void EnableGoldShader(Fl_Widget*, void*) { EnableShader(9); }
void EnableShinySurfaceShader(Fl_Widget*, void*) { EnableShader(10); }

// Returns at once when colours exist, so existing colours are never overwritten.
void CreateDefaultVertexColors() {
  if (gVertexColors) return;
  // Colours are marked hidden while the array is made, so an allocation failure leaves the view
  // showing none and the menu unchecked.
  gColorsShown = 0;
  SetMenuCheck(kColorsMenuPath, false);
  gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
  if (!gVertexColors) {
    ReportOutOfMemory(2, true);
    return;
  }
  for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f};
  MakeViewContextCurrent();
  // The old colour buffer is replaced by one sized for gVertexCount, in the view's context.
  DeleteColorBuffer();
  CreateColorBuffer(gVertexCount);
  gColorsShown = 1;
  SetMenuCheck(kColorsMenuPath, true);
}

// The alpha values need a colour array, so one is made first when the model has none.
void MakeTransparent(Fl_Widget*, void*) {
  CreateDefaultVertexColors();
  SetVertexColorAlpha();
  gRenderFlags.transparentMode = 1;
}

void MakeTransparentAdditive(Fl_Widget*, void*) {
  CreateDefaultVertexColors();
  SetVertexColorAlpha();
  gRenderFlags.additiveBlend = 1;
  gRenderFlags.transparentMode = 1;
}

// Besides unloading, binds program 0 so nothing stays in use; that call is skipped while its entry
// point is not loaded.
void DisableShaders(Fl_Widget*, void*) {
  MakeViewContextCurrent();
  if (gShaderProgram) UnloadShaderProgram();
  gRenderFlags.transparentMode = 0;
  gShaderProgram = 0;
  if (GlExtensionsLoaded() && glUseProgram) glUseProgram(0);
}

void SuggestShadersForLargeMesh() {
  // Only meshes strictly above 1,000,000 triangles; shading is switched on whether or not the user
  // accepts the Default shader.
  if (gTriangleCount <= 1000000) return;
  SetViewToggle(kToggleShading, true);
  if (AskYesNo(kLargeMeshQuestion, "Warning")) EnableDefaultShader();
}

// ---- "OpenGL Shaders" window ---------------------------------------------------------------

namespace {
// The one open window; null when none is open.
Fl_Window* gShadersWindow = nullptr;
// FLTK keeps the tooltip pointer it is given rather than a copy, so the text lives here as long as
// the buttons do.
std::string gShaderTooltip;
}  // namespace

Fl_Window* ShadersWindow() { return gShadersWindow; }

void CloseShadersDialog(Fl_Widget*, void*) {
  // Fl::delete_widget defers the deletion, so the window can be closed from its own callback;
  // clearing the pointer lets ShowShadersDialog build a new one.
  if (!gShadersWindow) return;
  gShadersWindow->hide();
  Fl::delete_widget(gShadersWindow);
  gShadersWindow = nullptr;
}

void ShowShadersDialog(Fl_Widget*, void*) {
  // An open window is neither rebuilt nor brought forward.
  if (gShadersWindow) return;
  int x = 0, y = 0;
  ToolWindowPosition(&x, &y);
  // The shader files live in the user's data folder here.
  std::string folder = gDataFolder + "Shaders";
  gShaderTooltip =
      "Apply shader to 3D object. You can even create your own shader. Parameters of shader will be needed to "
      "change from two files *.vert and *.frag which can be found here " +
      folder + ".";
  auto* win = new Fl_Window(x, y, 230, 360, "OpenGL Shaders");
  win->color(FL_GRAY);
  new Fl_Box(FL_ENGRAVED_FRAME, 10, 10, 210, 310, nullptr);
  // The 11 preset buttons stack 22 pixels apart from y 20, the last ending at 260, just above the
  // transparency pair at 262.
  for (int i = 0; i < 11; ++i) {
    auto* button = new Fl_Button(20, 20 + 22 * i, 190, 20, kShaderPresets[i].dialogLabel);
    button->callback(kShaderPresets[i].callback);
    button->tooltip(gShaderTooltip.c_str());
  }
  auto* transparent = new Fl_Button(20, 262, 95, 20, "Make Transparent");
  transparent->callback(MakeTransparent);
  transparent->tooltip("Apply transparency to 3D object with GL_ONE_MINUS_SRC_ALPHA.");
  auto* additive = new Fl_Button(115, 262, 95, 20, "Make Transparent");
  additive->callback(MakeTransparentAdditive);
  additive->tooltip("Apply transparency to 3D object with GL_ONE.");
  // Side by side the two labels would run into each other at the usual size.
  for (Fl_Button* half : {transparent, additive})
    FitLabel(half, FL_NORMAL_SIZE, 8, half->w() - 2 * Fl::box_dx(half->box()) - 4);
  auto* reset = new Fl_Button(10, 330, 210, 20, "Reset");
  reset->callback(DisableShaders);
  reset->tooltip("Reset to default.");
  win->end();
  // Closing from the title bar also goes through CloseShadersDialog, which deletes the window.
  win->callback(CloseShadersDialog);
  gShadersWindow = win;
  // Non-modal, so the view and menus keep working while the window is open.
  win->set_non_modal();
  win->show();
}

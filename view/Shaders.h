// The GLSL programs of "Rendering" > "Shaders": pairs of text files in the data
// folder's "Shaders/" folder, compiled and linked when chosen and bound around the
// mesh draw.
#pragma once

class Fl_Widget;
class Fl_Window;

extern unsigned gShaderProgram;   // program in use; 0 = the fixed pipeline
extern unsigned gVertexShader;    // shader objects of the program
extern unsigned gFragmentShader;

struct ShaderPreset {
  const char* command;      // the command's name
  const char* menuLabel;    // "Rendering" > "Shaders" item
  const char* dialogLabel;  // "OpenGL Shaders" button
  const char* stem;         // Shaders/<stem>.vert and .frag
  bool createsColors;       // gives a model without colours 0.6 grey first
  int transparentMode;      // value set on success
  int additiveBlend;        // value set on success; -1 leaves it unchanged
  void (*callback)(Fl_Widget*, void*);
};
extern const ShaderPreset kShaderPresets[11];

// The whole file in a new NUL-terminated buffer (delete[]); null for a null path,
// a file that cannot be opened or an empty one.
char* ReadTextFile(const char* path);
// Compiles and links the pair into gShaderProgram: 1 on success; 0 after an "Error"
// message, with every object it created deleted and gShaderProgram 0. Unload the
// program in use first.
int LoadShaderProgram(const char* vertexPath, const char* fragmentPath);
// Detaches and deletes the shaders and the program; gShaderProgram keeps its value.
void UnloadShaderProgram();
// Binds gShaderProgram around the mesh draw; false when there is none.
bool BindShaderProgram();
void UnbindShaderProgram();

void EnableTransparentShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableColorGradientShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableNormalGradientShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableDotsShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableGlassShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableKillShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableDefaultShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableToonShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableWoodShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableGoldShader(Fl_Widget* = nullptr, void* = nullptr);
void EnableShinySurfaceShader(Fl_Widget* = nullptr, void* = nullptr);

// Gives a model without colours a 0.6 grey colour array and shows it.
void CreateDefaultVertexColors();
void MakeTransparent(Fl_Widget* = nullptr, void* = nullptr);
void MakeTransparentAdditive(Fl_Widget* = nullptr, void* = nullptr);
// Back to the fixed pipeline, transparency off.
void DisableShaders(Fl_Widget* = nullptr, void* = nullptr);

// "OpenGL Shaders" window ("Rendering" > "Shaders" > "Module").
void ShowShadersDialog(Fl_Widget* = nullptr, void* = nullptr);
void CloseShadersDialog(Fl_Widget* = nullptr, void* = nullptr);
Fl_Window* ShadersWindow();

constexpr const char* kLargeMeshQuestion =
    "Mesh is too large having more than 1 million triangles. It is recommended to enable the OGL Shaders for "
    "maximum performance. Do you want to enable?";

// The user's ways of opening files as the current model, each wrapping OpenModelFile
// in the same frame: busy flag, recent files, large-mesh question, draw-model switch.
#include "formats/ImportCommands.h"

#include <cstdio>
#include <exception>
#include <string>

#include "app/FileDialogs.h"
#include "app/Settings.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/AppendModel.h"
#include "formats/ExportDialog.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"

const char* const kImportFltkFilter =
    "All Supported Formats\t*.{ply,fcs,stl,obj,off,3ds,prj,wrl,x3d,iv,ctm,vtk,dcm,ply.pcloud,xyz,asc,pts,3d,ac,ase,b3d,"
    "blend,B3d,bvh,cob,csm,dxf,hmp,irr,irrmesh,lwo,lws,lxo,md2,md3,md5,md5anim,md5mesh,md5camera,mdl,ms3d,nff,mesh.xml,"
    "meshxml,q3o,q3s,raw,smd,ter,x,xgl,zgl,dae,fbx,ifc,ifczip,jpg,jpeg,jpe,jp2,png,bmp,tif,tiff,pgm,ppm,pbm,dib,sr,ras}\n"
    "Stanford Polygon Format\t*.ply\n"
    "Faces Format v2.0\t*.fcs\n"
    "Stereolithography (ascii and binary)\t*.stl\n"
    "Wavefront\t*.{obj, mtl}\n"
    "Geomview Object File Format\t*.{off, coff}\n"
    "3D Studio MAX\t*.{3ds, prj}\n"
    "VRML (v1.0 and v2.0)\t*.wrl\n"
    "X3D Format\t*.x3d\n"
    "Inventor 3D Graphics v2.1\t*.iv\n"
    "OpenCTM Compressed Format\t*.ctm\n"
    "Visualisation Toolkit ASCII\t*.vtk\n"
    "DICOM\t*.dcm\n"
    "Scanned PointCloud\t*.ply.pcloud\n"
    "PointCloud XYZ\t*.xyz\n"
    "Points PTS with Transformation Mat\t*.pts\n"
    "ASC ascii Triplets Point Cloud\t*.asc\n"
    "Unreal\t*.3d\n"
    "AC3D Format\t*.ac\n"
    "3DSMAX ASE\t*.ase\n"
    "BlitzBasic 3D Format\t*.b3d\n"
    "Blender 3D\t*.blend\n"
    "Biovision BVH\t*.bvh\n"
    "TrueSpace\t*.cob\n"
    "CharacterStudio Motion\t*.csm\n"
    "AutoCAD DXF\t*.dxf\n"
    "3D GameStudio (3DGS)\t*.{hmp, mdl}\n"
    "Irrlicht (Mesh and Scene)\t*.{irrmesh, irr}\n"
    "LightWave Format\t*.{lwo, lws}\n"
    "Modo Format\t*.lxo\n"
    "Quake MD Format\t*.{md2, md3}\n"
    "Doom 3\t*.md5\n"
    "Milkshape 3D Format\t*.ms3d\n"
    "Neutral File Format\t*.nff\n"
    "Ogre XML Format\t*.mesh.xml\n"
    "Quick3D\t*.{q3d, q3s}\n"
    "PovRAY Raw\t*.raw\n"
    "Valve Model Format\t*.smd\n"
    "Terragen Terrain\t*.ter\n"
    "Direct X\t*.x\n"
    "XGL CAD Format\t*.{xgl, zgl}\n"
    "COLLADA Format\t*.dae\n"
    "Industry Foundation Classes (IFC)\t*.{ifc, ifczip}\n"
    "Image: JPG Format\t*{.jpg, jpeg, jpe, jp2}\n"
    "Image: PNG Format\t*.png\n"
    "Image: BMP Format\t*.bmp\n"
    "Image: DIB Format\t*.dib\n"
    "Image: TIF Format\t*.tif\n"
    "Image: TIFF Format\t*.tiff\n"
    "Image: PGM Format\t*.pgm\n"
    "Image: PPM Format\t*.ppm\n"
    "Image: PBM Format\t*.pbm\n"
    "Image: RAS Format\t*.ras\n"
    "Image: SR Format\t*.sr\n";

namespace {

void ProcessPendingEvents() {
  if (InstalledUserInterface().processEvents) InstalledUserInterface().processEvents();
}

std::string Capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// "*.{a, b}" or "*.a" -> {"a", "b"}
std::vector<std::string> PatternExtensions(const std::string& pattern) {
  std::vector<std::string> out;
  std::string body = pattern.substr(pattern.find('.') + 1);
  if (!body.empty() && body[0] == '{') body = body.substr(1, body.size() - 2);
  size_t p = 0;
  while (p <= body.size()) {
    size_t q = body.find(',', p);
    if (q == std::string::npos) q = body.size();
    std::string e = body.substr(p, q - p);
    while (!e.empty() && e[0] == ' ') e.erase(0, 1);
    if (!e.empty()) out.push_back(e);
    p = q + 1;
  }
  return out;
}

void AppendPair(std::string* filter, const std::string& title, const std::string& pattern) {
  filter->append(title);
  filter->push_back('\0');
  filter->append(pattern);
  filter->push_back('\0');
}

}  // namespace

const std::string& ImportWindowsFilter() {
  static std::string filter;
  if (!filter.empty()) return filter;
  std::vector<std::pair<std::string, std::string>> lines;
  std::string all = kImportFltkFilter;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    std::string line = all.substr(start, end - start);
    size_t tab = line.find('\t');
    lines.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    start = end + 1;
  }
  // The first pair: every non-image extension in three spellings.
  std::string first;
  for (const std::string& e : PatternExtensions(lines[0].second)) {
    if (e == "jpg") break;  // the image extensions follow
    if (e == "B3d") continue;
    for (const std::string& spelling : {e, Upper(e), Capitalised(e)}) {
      if (!first.empty()) first += "; ";
      first += "*." + spelling;
    }
  }
  AppendPair(&filter, "All Supported Formats ", first);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& title = lines[i].first;
    if (title.compare(0, 6, "Image:") == 0) continue;
    std::vector<std::string> extensions = PatternExtensions(lines[i].second);
    std::string shown, pattern;
    for (size_t k = 0; k < extensions.size(); ++k) {
      shown += (k ? ", *." : "*.") + extensions[k];
      pattern += (k ? ";*." : "*.") + extensions[k];
    }
    std::string fullTitle = title + " (" + shown + ")";
    if (title == "Wavefront") pattern = "*.obj";
    if (title == "Geomview Object File Format") pattern = "*.off";
    if (title == "ASC ascii Triplets Point Cloud") fullTitle = "ASC ascii Triplets PointCloud (*.asc)";
    if (title == "Modo Format") fullTitle = "Modo Format(*.lxo)";
    AppendPair(&filter, fullTitle, pattern);
  }
  AppendPair(&filter, "All files", "*.*");
  filter.push_back('\0');
  return filter;
}

void RunModelFileRoad(const std::function<void()>& road) {
  // The roads start only with no command running; whatever flag is up after a failure is theirs.
  const bool busyBefore = AnyBusyFlagSet();
  const Float3* const verticesBefore = gVertices;
  const Int3* const trianglesBefore = gTriangles;
  const int vertexCountBefore = gVertexCount, triangleCountBefore = gTriangleCount;
  const int drawModelBefore = gRenderFlags.drawModel;
  try {
    road();
  } catch (const std::exception&) {
    // What is not a standard exception (the end of the program among them) goes on up.
    const std::exception_ptr failure = std::current_exception();
    if (!busyBefore) ClearBusyFlags();
    DropSceneParsedAhead();
    if (gVertices != verticesBefore || gTriangles != trianglesBefore || gVertexCount != vertexCountBefore ||
        gTriangleCount != triangleCountBefore) {
      ResetSystem(true);
      SetWindowTitle(" ");
      gModelChanged = false;
    } else {
      gRenderFlags.drawModel = drawModelBefore;  // an append hides the model while it grows
    }
    ReportEscapedFailure(failure);
    EndProgressBar();
  }
}

void FinishAfterOneFile(const char* path, int opened) {
  if (opened) {
    AddRecentFile(path);
    // Shown behind the question about shaders.
    gRenderFlags.drawModel = 1;
    SuggestShadersForLargeMesh();
  }
  EndProgressBar();
}

namespace {

// The model after an append, its normals and buffers refreshed, drawn again.
void RefreshAppendedModel() {
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  if (gFaceNormals && gVertexCount > 0 && gTriangleCount > 0)
    ComputeVertexNormals(gFaceNormals, gTriangles, gVertexCount, gTriangleCount, gVertexNormals);
  if (gVertexColors) {
    UpdateColorBuffer(gVertexCount);
    gColorsShown = 1;
    SetMenuCheck(kColorsMenuPath, true);
  }
  if (gTexCoords) UpdateTexCoord2Buffer();
  if (gGeneratedTexCoords) UpdateTexCoord3Buffer();
  UpdateModelBuffers();
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  UpdateModelBoundingBox();
  gRenderFlags.drawModel = 1;
}

// One of several files appended; a file left out without a word from its reader is told, by name.
// What is appended is drawn before the next file is read, so that whatever the next one's reader
// asks or tells shows the model as it stands.
// One that runs short of memory is told so and leaves the model as the files before it made it.
void AppendOrTell(const std::string& path) {
  RunModelFileRoad([&path] {
    const int messagesBefore = gMessageBoxesShown;
    if (AppendModelFile(path.c_str()))
      RefreshAppendedModel();
    else if (gMessageBoxesShown == messagesBefore)
      ShowMessageBox(AppendFailureText(path.c_str()) + "\n" + path, "Error", MessageIcon::Error);
  });
}

// The files after the first, appended to the model that stands.
void AppendTheOthers(const std::vector<std::string>& paths) {
  BeginProgressBar();
  for (size_t i = 1; i < paths.size(); ++i)
    if (!paths[i].empty()) AppendOrTell(paths[i]);
  SuggestShadersForLargeMesh();
}

}  // namespace

void OpenSeveralFiles(const std::vector<std::string>& paths) {
  // The first file keeps its coordinates so that all files stay in their common place.
  if (!OpenModelFile(paths[0].c_str(), false)) return;
  AddRecentFile(paths[0].c_str());
  if (gVertexCount <= 0) return;
  AppendTheOthers(paths);
  EndProgressBar();
}

namespace {

void ImportChosenFiles() {
  if (AnyBusyFlagSet() || !ChangedModelMayBeDropped("Import")) return;
  if (ShowMultiFileChooser("Open Mesh, PointCloud or Image File", kImportFltkFilter, nullptr) == 0) {
    gReadingFiles = 0;
    return;
  }
  const std::vector<std::string> paths = ChosenFiles();
  gReadingFiles = 1;
  ProcessPendingEvents();
  if (paths.size() == 1) {
    FinishAfterOneFile(paths[0].c_str(), OpenModelFile(paths[0].c_str(), true));
  } else {
    OpenSeveralFiles(paths);
  }
  EndProgressBar();
  gReadingFiles = 0;
}

void ImportOneFileAsPlaced() {
  if (AnyBusyFlagSet() || !ChangedModelMayBeDropped("Import")) return;
  SetupFileDialog();
  gOpenFileName.defaultExtension = "3D Mesh";
  gOpenFileName.title = "Open 3D Mesh File";
  gOpenFileName.filter = ImportWindowsFilter();
  if (!ShowOpenFileDialog()) return;
  const std::string path = gOpenFileName.file;
  gReadingFiles = 1;
  ProcessPendingEvents();
  FinishAfterOneFile(path.c_str(), OpenModelFile(path.c_str(), false));
  gReadingFiles = 0;
}

void ReloadCurrentFile() {
  if (!gVertices || gCurrentFilePath.empty() || AnyBusyFlagSet() || !ChangedModelMayBeDropped("Reload")) return;
  gReadingFiles = 1;
  ProcessPendingEvents();
  SaveViewCameraForReload();
  const std::string path = gCurrentFilePath;
  if (OpenModelFile(path.c_str(), true)) {
    // The readers reset the camera; the user keeps the view they had, also behind the question.
    RestoreViewCameraAfterReload();
    gRenderFlags.drawModel = 1;
    SuggestShadersForLargeMesh();
  }
  EndProgressBar();
  gReadingFiles = 0;
}

}  // namespace

void ImportFiles(Fl_Widget*, void*) { RunModelFileRoad(ImportChosenFiles); }
void ImportWithoutBarycenter(Fl_Widget*, void*) { RunModelFileRoad(ImportOneFileAsPlaced); }
void ReloadModel(Fl_Widget*, void*) { RunModelFileRoad(ReloadCurrentFile); }

// ---- drops ------------------------------------------------------------------------

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "file:///a%20b.ply" or "file://host/a.ply" -> "/a b.ply"; other text stays as it is.
std::string UriToPath(const std::string& entry) {
  if (entry.compare(0, 7, "file://") != 0) return entry;
  std::string rest = entry.substr(7);
  size_t slash = rest.find('/');
  rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return path;
}

}  // namespace

std::vector<std::string> DroppedTextToPaths(const std::string& text) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!(line.size() > 0 && line[0] == '#'))  // comment lines of a URI list
      paths.push_back(UriToPath(line));
    if (end == text.size()) break;
    start = end + 1;
  }
  while (paths.size() > 1 && paths.back().empty()) paths.pop_back();
  return paths;
}

bool GivenFilesMayReplaceModel(const std::vector<std::string>& paths) {
  if (paths.empty() || paths[0].empty()) return false;
  // A file that cannot be opened, also one its reader refuses, is told before the model is asked about.
  if (paths.size() == 1)
    return CheckFileBeforeAskingToOpen(paths[0].c_str()) && ChangedModelMayBeDropped("Open", paths[0]);
  // The others are appended to the standing model when the first cannot be opened: nothing is dropped.
  const bool firstOpens = RefusalBeforeAskingToOpen(paths[0].c_str()).empty();
  return !firstOpens || ChangedModelMayBeDropped("Open", paths[0]);
}

void OpenGivenFiles(const std::vector<std::string>& paths) {
  if (paths.empty() || paths[0].empty()) return;
  if (paths.size() == 1) {
    FinishAfterOneFile(paths[0].c_str(), OpenModelFile(paths[0].c_str(), true));
    return;
  }
  if (OpenModelFile(paths[0].c_str(), false)) AddRecentFile(paths[0].c_str());
  DropSceneParsedAhead();
  // Appended to whatever model stands, also when the first file failed.
  if (gVertexCount > 0) AppendTheOthers(paths);
  EndProgressBar();
}

void OpenDroppedFiles(const std::string& text) {
  RunModelFileRoad([&text] {
    const std::vector<std::string> paths = DroppedTextToPaths(text);
    if (GivenFilesMayReplaceModel(paths)) OpenGivenFiles(paths);
    DropSceneParsedAhead();
  });
}

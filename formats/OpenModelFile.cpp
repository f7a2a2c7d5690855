// Open by extension: the one place where a file becomes the current model.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "editing/BorderEdges.h"
#include "editing/Transforms.h"
#include "formats/LoadedModel.h"
#include "formats/LwoFiles.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/RegularFile.h"
#include "scan/ScanState.h"

int gPointCloudLoaded = 0;
const char* const kWrittenButNotReadText =
    "The program writes files of this type (File > Export) but does not read them, so this one cannot be opened";

namespace {

OpenResult MeshIf(bool ok) { return ok ? OpenResult::Mesh : OpenResult::Failed; }
OpenResult CloudIf(bool ok) { return ok ? OpenResult::PointCloud : OpenResult::Failed; }

// A PLY file of vertices only is a point cloud.
OpenResult OpenPly(const char* p) {
  if (!ImportPLYFile(p)) return OpenResult::Failed;
  return gTriangleCount == 0 ? OpenResult::PointCloud : OpenResult::Mesh;
}
OpenResult OpenFcs(const char* p) { return MeshIf(ImportFCSFile(p)); }
OpenResult OpenStl(const char* p) { return MeshIf(ImportSTLFile(p)); }
// An OBJ or OFF file of vertices without faces is a point cloud, as a PLY file is.
OpenResult OpenObj(const char* p) {
  const int result = ImportOBJFile(p);
  if (result == 1) return gTriangleCount == 0 ? OpenResult::PointCloud : OpenResult::Mesh;
  return MeshIf(result == 2 && ImportWithAssimp(p));
}
OpenResult OpenOff(const char* p) {
  if (!ImportOFFFile(p)) return OpenResult::Failed;
  return gTriangleCount == 0 ? OpenResult::PointCloud : OpenResult::Mesh;
}
// A file our reader refused, saying why, stays refused: Assimp would open part of it after that box.
OpenResult Open3ds(const char* p) {
  const int messagesBefore = gMessageBoxesShown;
  return MeshIf(Import3DSFile(p) || (gMessageBoxesShown == messagesBefore && ImportWithAssimp(p)));
}
OpenResult OpenAssimp(const char* p) { return MeshIf(ImportWithAssimp(p)); }
OpenResult OpenWrl(const char* p) {
  const int messagesBefore = gMessageBoxesShown;
  if (ImportVRMLFile(p, false, true, false) || ImportSceneGraphFile(p)) return OpenResult::Mesh;
  // The plain VRML 2.0 scanner (no transforms, no USE) only reads a file neither reader takes:
  // a refusal (a limit, a bad value, a parse stopped on a fault, no object) has been said and stands.
  if (gMessageBoxesShown == messagesBefore && ImportVRMLFile(p, false, false, true)) return OpenResult::Mesh;
  EndProgressBar();
  return OpenResult::Failed;
}
OpenResult OpenX3d(const char* p) { return MeshIf(ImportSceneGraphFile(p)); }
OpenResult OpenIv(const char* p) { return MeshIf(ImportVRMLFile(p, true, false, false)); }
OpenResult OpenCtm(const char* p) { return MeshIf(ImportCTMFile(p)); }
OpenResult OpenVtk(const char* p) { return MeshIf(ImportVTKFile(p)); }
OpenResult OpenDcm(const char* p) { return MeshIf(ImportDICOMFolder(p)); }
OpenResult OpenXyz(const char* p) { return CloudIf(ImportPointCloudFile(p, true, false, false, false)); }
OpenResult OpenAsc(const char* p) { return CloudIf(ImportPointCloudFile(p, false, true, false, false)); }
OpenResult OpenPCloud(const char* p) { return CloudIf(ImportPointCloudFile(p, false, false, true, false)); }
OpenResult OpenPts(const char* p) { return CloudIf(ImportPointCloudFile(p, false, false, false, true)); }
// A polygon naming a point its layer does not hold is refused before Assimp reads the file,
// and a layer of several point lists, which Assimp does not read right, goes to our own
// reader alone. A refusal said by the library stands; a file it cannot read goes on to ours.
OpenResult OpenLwo(const char* p) {
  const LwoLayerCheck layers = CheckLwoLayers(p);
  if (!layers.sound) return OpenResult::Failed;
  if (layers.severalPointLists) return MeshIf(ImportLWOFile(p));
  const int messagesBefore = gMessageBoxesShown;
  return MeshIf(ImportWithAssimp(p) || (gMessageBoxesShown == messagesBefore && ImportLWOFile(p)));
}
// A file the import helper gave up on at its memory or time limit (a bomb of nested
// instances), or whose transforms or values the bridge refused, is refused with that
// reason: our own reader, which reads no transforms or instances, would open it as its
// bare geometry. A file the library could not read goes on to ours, which opens only a
// document that places nothing.
OpenResult OpenDae(const char* p) {
  bool forGood = false;
  if (ImportWithAssimp(p, &forGood)) return OpenResult::Mesh;
  if (forGood || RefuseWideText(p)) return OpenResult::Failed;
  if (ImportCOLLADAMesh(p)) return OpenResult::Mesh;
  return CloudIf(ImportCOLLADAPoints(p));
}
OpenResult OpenImage(const char* p) { return MeshIf(OpenImageAsMesh(p) != 0); }

// Extensions are matched with their dot, so "archiv" is not an Inventor file; "coff"
// and "q3d", which the dot-less test used to reach through "off" and "3d", are listed.
// The rows our own text readers try first refuse UTF-16 and UTF-32 text before them; a
// binary STL may begin with any bytes, and the libraries of the others read such text
// or say why they do not.
const OpenRow kOpenRows[] = {
    {"ply", OpenPly, false, "ImportPLYFile", true},
    {"fcs", OpenFcs, false, "ImportFCSFile", true},
    {"stl", OpenStl, false, "ImportSTLFile"},
    {"obj", OpenObj, false, "ImportOBJFile, ImportWithAssimp", true},
    {"off coff", OpenOff, false, "ImportOFFFile", true},
    {"3ds", Open3ds, false, "Import3DSFile, ImportWithAssimp"},
    {"prj", OpenAssimp, false, "ImportWithAssimp"},
    {"wrl", OpenWrl, false, "ImportVRMLFile, ImportSceneGraphFile, ImportVRMLFile", true},
    {"x3d", OpenX3d, false, "ImportSceneGraphFile"},
    {"iv", OpenIv, false, "ImportVRMLFile", true},
    {"ctm", OpenCtm, false, "ImportCTMFile"},
    {"vtk", OpenVtk, false, "ImportVTKFile"},
    {"dcm", OpenDcm, true, "ImportDICOMFolder"},
    {"xyz", OpenXyz, false, "ImportPointCloudFile", true},
    {"asc", OpenAsc, false, "ImportPointCloudFile", true},
    {"pcloud", OpenPCloud, false, "ImportPointCloudFile", true},
    {"pts", OpenPts, false, "ImportPointCloudFile", true},
    {"3d uc ac ase b3d blend bvh cob csm dxf hmp irr irrmesh", OpenAssimp, false, "ImportWithAssimp"},
    {"lwo", OpenLwo, false, "ImportWithAssimp, ImportLWOFile"},
    {"lws mot lxo md2 md3 md5 md5anim md5mesh md5camera mdl ms3d nff mesh.xml meshxml q3o q3s q3d raw smd ter x "
     "xgl zgl",
     OpenAssimp, false, "ImportWithAssimp"},
    {"dae", OpenDae, false, "ImportWithAssimp, ImportCOLLADAMesh, ImportCOLLADAPoints"},
    {"fbx ifc ifczip", OpenAssimp, false, "ImportWithAssimp"},
    {"jpg jpeg jpe jp2 bmp png tif tiff pgm ppm pbm sr ras dib", OpenImage, false, "OpenImageAsMesh"},
};

// The formats Export writes that no row reads.
const char* const kWrittenNotRead[] = {"pmesh", "m", "gts", "json", "idtf", "rwx", "amf", "u3d"};

bool RowMatches(const OpenRow& row, const std::string& path) {
  const char* p = row.extensions;
  while (*p) {
    const char* end = std::strchr(p, ' ');
    if (!end) end = p + std::strlen(p);
    if (EndsWithNoCase(path, "." + std::string(p, end))) return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

}  // namespace

const OpenRow* OpenRows(int* count) {
  *count = static_cast<int>(sizeof kOpenRows / sizeof kOpenRows[0]);
  return kOpenRows;
}

const OpenRow* FindOpenRow(const std::string& path) {
  for (const OpenRow& row : kOpenRows)
    if (RowMatches(row, path)) return &row;
  return nullptr;
}

namespace {

// Why no reader can make anything of the file: it is empty, or wide text where our own text reader of
// its type would read it first. Empty when the readers may try it.
std::string ContentRefusal(const char* path) {
  std::string refusal = EmptyFileRefusal(path);
  const OpenRow* row = FindOpenRow(path);
  if (refusal.empty() && row && row->ownTextReader) refusal = WideTextRefusal(path);
  return refusal;
}

}  // namespace

std::string ModelFileRefusal(const char* path) {
  // A file that is not there is told as such, whatever its name.
  std::string problem = RegularFileProblem(path);
  if (!problem.empty()) return problem;
  if (FindOpenRow(path)) return ContentRefusal(path);
  for (const char* extension : kWrittenNotRead)
    if (EndsWithNoCase(path, std::string(".") + extension)) return kWrittenButNotReadText + std::string(":\n") + path;
  return std::string("This file type cannot be opened:\n") + path;
}

bool RefusedBeforeReading(const char* path) {
  const std::string refusal = ContentRefusal(path);
  if (refusal.empty()) return false;
  ShowMessageBox(refusal, "Error", MessageIcon::Error);
  EndProgressBar();
  return true;
}

bool CheckModelFile(const char* path) {
  const std::string refusal = ModelFileRefusal(path);
  if (refusal.empty()) return true;
  ShowMessageBox(refusal, "Error", MessageIcon::Error);
  return false;
}

int OpenModelFile(const char* path, bool centreAtBarycentre) {
  if (!path) return 0;
  // Every path (chooser, command line, drop, the single-instance socket) passes here.
  // Empty files and wide text included.
  if (!CheckModelFile(path)) return 0;
  const OpenRow* row = FindOpenRow(path);
  gReaderFailureReason.clear();
  const int messagesBefore = gMessageBoxesShown;
  const OpenResult result = row->open(path);
  if (result == OpenResult::Failed) {
    // A failed open always tells the user, once, with the library's reason when it gave one.
    if (gMessageBoxesShown == messagesBefore) ReportFileDataMismatch();
    gReaderFailureReason.clear();
    EndProgressBar();
    return 0;
  }
  SetWindowTitle(" - " + GetFileNameOfPath(path));
  // The file replaced the scan's points: an offline scan no longer converts into the model.
  EndOfflineConversion();
  if (result == OpenResult::Mesh) {
    // A reader that prepares the model itself has centred it already.
    if (!row->preparesItself) PrepareNewModel(centreAtBarycentre);
    gPointCloudLoaded = 0;
    // A cloud opened before switched the view to points; a mesh is drawn as a mesh.
    SetViewToggle(kTogglePoints, false);
  } else {
    gPointCloudLoaded = 1;
  }
  gModelChanged = false;  // the model is the file's, placed as opening places it
  // Drawn, also behind what the command that opened it asks next.
  gRenderFlags.drawModel = 1;
  return 1;
}

void PrepareNewModel(bool centreAtBarycentre) {
  if (centreAtBarycentre) CenterAtBarycenter();
  PlaceCuttersForModel(gBoundingBoxMin, gBoundingBoxMax);
  if (gTriangleCount < 50000) {
    BeginProgressBar();
    ComputeBorderEdges();
    EndProgressBar();
  }
}

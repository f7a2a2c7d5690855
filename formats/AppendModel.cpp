#include "formats/AppendModel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "platform/ShellHelpers.h"
#include "app/model/Geometry.h"
#include "app/model/RenderFlags.h"
#include "app/seam/ViewHooks.h"
#include "app/seam/UserInterface.h"
#include "editing/DuplicateRemoval.h"
#include "formats/AssimpImport.h"
#include "formats/CoordinateRounding.h"
#include "formats/FcsFiles.h"
#include "formats/FiniteValues.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/LoadedModel.h"
#include "formats/LwoFiles.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/OffFiles.h"
#include "formats/PlyFiles.h"
#include "formats/PointCloudFiles.h"
#include "formats/Readers.h"
#include "formats/RegularFile.h"
#include "formats/SceneGraphFiles.h"
#include "formats/StlFiles.h"
#include "formats/TextIo.h"
#include "formats/ThreeDsFiles.h"
#include "formats/VrmlFiles.h"
#include "processing/MergeDuplicatePoints.h"
#include "processing/VtkImport.h"

const char* const kUnknownFileTypeText = "Unknown file type or not supported in this module.";

namespace {

const char* const kShortText = "File data doesn't match or incompatible.";
const char* const kLongText =
    "File data doesn't match or incompatible. Please try to match your file with the sample obj file of this "
    "software.";
constexpr ColorRGBA kGrey{0.6f, 0.6f, 0.6f, 1.0f};

// A part read for appending, with its objects when the format has them.
struct AppendPart {
  LoadedModel mesh;
  std::unique_ptr<ImportedObject[]> objects;
  int objectCount = 0;
};

bool Say(const char* text, bool endProgress) {
  ShowMessageBox(text, "Error", MessageIcon::Error);
  if (endProgress) EndProgressBar();
  return false;
}

// A reader that refused the file with its own message ends the row without another.
bool SaidOrSay(int messagesBefore, const char* text = kShortText) {
  if (gMessageBoxesShown != messagesBefore) {
    EndProgressBar();
    return false;
  }
  return Say(text, true);
}

const char* const kPointsBehindTrianglesText =
    "Point-cloud files (XYZ, ASC, PTS, .ply.pcloud, and PLY, OBJ, OFF or VTK files of vertices without faces) are "
    "appended only to a model without triangles.";
const char* const kOnlyPointsBehindCloudText =
    "Only point-cloud files (XYZ, ASC, PTS, .ply.pcloud, and PLY, OBJ, OFF or VTK files of vertices without faces) "
    "are appended to a point cloud opened from one.";

// Whether the model takes a part of this kind: points go only behind a model without
// triangles, and behind a cloud opened from a point-cloud file only points go.
bool ModelTakes(bool points) { return points ? gTriangleCount == 0 : gPointCloudLoaded != 1; }

// A part the model does not take: nothing is read, and the caller tells AppendFailureText, unless
// the file lost part of its text, which is told first.
bool NotTaken(const char* path) {
  gRemovedVertexCount = 0;
  EndProgressBar();
  const std::string lost = LostTextRefusal(path);
  if (!lost.empty()) ShowMessageBox(lost, "Error", MessageIcon::Error);
  return false;
}

// A PLY, OBJ or OFF file of vertices without faces is a point cloud, as Open opens it
// (looked at without a word: the reading says what is wrong with a file).
bool PlyHoldsPointsOnly(const char* path) { return PLYDeclaresVerticesOnly(path); }
bool ObjHoldsPointsOnly(const char* path) { return OBJHoldsVerticesOnly(path); }
bool OffHoldsPointsOnly(const char* path) { return OFFHoldsVerticesOnly(path); }

// ---- the mesh readers --------------------------------------------------------------

bool ReadPlyPart(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  const bool points = PlyHoldsPointsOnly(path);
  if (!ModelTakes(points)) return NotTaken(path);
  int vertices = 0, triangles = 0, hasColour = 0;
  if (!CountPLYElements(path, &vertices, &triangles, &hasColour)) return SaidOrSay(messagesBefore, kLongText);
  if (points ? vertices < 1 : vertices < 3 && triangles < 1) return Say(kLongText, true);
  LoadedModel& m = part->mesh;
  AllocateLoadedModel(&m, vertices, triangles, hasColour != 0);
  int written = 0;
  if (!ReadPLYMesh(path, m.vertices.get(), m.colors.get(), hasColour, m.triangles.get(), vertices, triangles, &written))
    return SaidOrSay(messagesBefore);
  m.vertexCount = vertices;
  m.triangleCount = written;
  // Points only: those with values that are not finite are left out, as Open leaves them.
  if (points) m.vertexCount = static_cast<int>(KeepFinitePoints(m.vertices.get(), m.colors.get(), vertices));
  if (m.vertexCount <= 0) EndProgressBar();
  return m.vertexCount > 0;
}

bool ReadFcsPart(const char* path, AppendPart* part) {
  int vertices = 0, faces = 0;
  if (!ReadFCSCounts(path, &vertices, &faces) || !(vertices >= 3 || faces >= 1) || vertices < 0 || faces < 0)
    return Say(kShortText, true);
  // A header count needs at least a byte per element in the file.
  const long long size = FileSizeOf(path);
  if (size >= 0 && (vertices > size || faces > size)) return Say(kShortText, true);
  LoadedModel& m = part->mesh;
  AllocateLoadedModel(&m, vertices, faces, false);
  const int messagesBefore = gMessageBoxesShown;
  if (!ReadFCSMesh(path, vertices, faces, m.vertices.get(), m.triangles.get())) return SaidOrSay(messagesBefore);
  m.vertexCount = vertices;
  m.triangleCount = faces;
  return true;
}

bool ReadStlPart(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  bool binary = false;
  StlCounts counts;
  if (!CountSTLFile(path, &binary, &counts)) return SaidOrSay(messagesBefore);
  const int facets = counts.facets;
  LoadedModel& m = part->mesh;
  AllocateLoadedModel(&m, 3LL * facets, facets, false);
  TriangleSoup soup = reinterpret_cast<TriangleSoup>(m.vertices.get());
  const bool read = binary ? ReadBinarySTL(path, 1.0f, facets, nullptr, soup)
                           : ReadASCIISTL(path, 1.0f, facets, nullptr, soup) == 3 * facets;
  if (!read) return SaidOrSay(messagesBefore);
  for (int i = 0; i < facets; ++i) m.triangles[i] = Int3{3 * i, 3 * i + 1, 3 * i + 2};
  m.vertexCount = 3 * facets;
  m.triangleCount = facets;
  if (facets > kStlUnifyAbove && AskYesNo("Do you want to unify duplicated vertices?", "Warning")) {
    int vertexCount = m.vertexCount, triangleCount = m.triangleCount;
    if (!MergeDuplicatePoints(m.vertices.get(), nullptr, m.triangles.get(), vertexCount, triangleCount,
                              m.vertices.get(), nullptr, m.triangles.get(), &vertexCount, &triangleCount) ||
        vertexCount < 2 || triangleCount < 1)
      return false;
    gRemovedVertexCount = m.vertexCount - vertexCount;
    m.vertexCount = vertexCount;
    m.triangleCount = triangleCount;
  }
  return true;
}

bool TakeAssimpPart(const char* path, AppendPart* part);

bool ReadObjPart(const char* path, AppendPart* part) {
  int vertices = 0, triangles = 0, texCount = 0;
  const int messagesBefore = gMessageBoxesShown;
  ObjLinesLeftOut linesLeftOut;
  const int counted = CountOBJForImport(path, &vertices, &triangles, &texCount, &linesLeftOut);
  if (counted == 0) return SaidOrSay(messagesBefore, kLongText);
  // Vertices without faces are a point cloud, as Open opens them, material library or not.
  const bool points = counted == 1 && triangles == 0 && vertices >= 1;
  if (!ModelTakes(points)) return NotTaken(path);
  if (points) {
    if (!ReadOBJPoints(path, vertices, linesLeftOut, &part->mesh)) return SaidOrSay(messagesBefore, kLongText);
    part->mesh.colors.reset();  // the grey of a cloud opened alone: appended points get a colour of their own
    return true;
  }
  if (counted == 2) {
    if (TakeAssimpPart(path, part)) {
      TellOBJLinesLeftOut(path);
      return true;
    }
    // A file Assimp cannot read is read by our own reader, as Open reads it.
    gReaderFailureReason.clear();
  }
  if (vertices < 3 && triangles < 1) return SaidOrSay(messagesBefore, kLongText);
  LoadedModel& m = part->mesh;
  AllocateLoadedModel(&m, vertices, triangles, false);
  const int texCapacity = std::max(texCount, vertices);
  std::unique_ptr<Float2[]> tex;
  if (texCount > 0) {
    tex.reset(NewModelArray<Float2>(texCapacity));
    if (!tex) ThrowAllocationFailure(4);
  }
  int trianglesRead = 0;
  if (!ReadOBJ(path, m.vertices.get(), m.triangles.get(), tex.get(), vertices, triangles, texCapacity, false,
               &trianglesRead))
    return SaidOrSay(messagesBefore, kLongText);
  if (tex) {
    m.texCoords.reset(NewModelArray<Float2>(vertices));
    if (!m.texCoords) ThrowAllocationFailure(4);
    std::copy(tex.get(), tex.get() + vertices, m.texCoords.get());
  }
  m.vertexCount = vertices;
  m.triangleCount = trianglesRead;
  linesLeftOut.Tell();
  return true;
}

bool ReadOffPart(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  if (!ModelTakes(OffHoldsPointsOnly(path))) return NotTaken(path);
  if (!ReadOFFFile(path, &part->mesh)) return SaidOrSay(messagesBefore, kLongText);
  // The grey of a cloud opened alone: appended points without colours of their own get none, as a PLY cloud's.
  if (part->mesh.triangleCount == 0 && !IsCOFFFile(path)) part->mesh.colors.reset();
  return true;
}

// OpenCTM and VTK's legacy reader run in the import helper, as for Import: a file that
// crashes the library fails here as any bad file, and the open model stays.
bool ReadCtmPart(const char* path, AppendPart* part) {
  ForeignScene scene;
  std::string reason;
  if (!ParseInHelper(ForeignFormat::Ctm, path, &scene, &reason) || scene.meshes.size() != 1) {
    // Memory that ran out is told as such: the file may be sound.
    if (IsReaderShortOfMemory(reason)) return Say(reason.c_str(), true);
    if (!reason.empty()) std::fprintf(stderr, "Append: %s\n", reason.c_str());
    return false;
  }
  const ForeignMesh& mesh = scene.meshes[0];
  const size_t vertexCount = mesh.vertices.size(), triangleCount = mesh.triangles.size();
  if (vertexCount == 0 || triangleCount == 0 || vertexCount > 2147483647u || triangleCount > 2147483647u) return false;
  const Int3& first = mesh.triangles[0];
  if (triangleCount == 1 && first.v0 == 0 && first.v1 == 0 && first.v2 == 0) return Say(kShortText, true);
  // An index past the vertices would be drawn and written from outside the model.
  const long long limit = static_cast<long long>(vertexCount);
  for (const Int3& t : mesh.triangles)
    for (int index : {t.v0, t.v1, t.v2})
      if (index < 0 || index >= limit) return Say(kShortText, true);
  LoadedModel& m = part->mesh;
  AllocateLoadedModel(&m, static_cast<long long>(vertexCount), static_cast<long long>(triangleCount), false);
  std::copy(mesh.vertices.begin(), mesh.vertices.end(), m.vertices.get());
  std::copy(mesh.triangles.begin(), mesh.triangles.end(), m.triangles.get());
  m.vertexCount = static_cast<int>(vertexCount);
  m.triangleCount = static_cast<int>(triangleCount);
  return true;
}

// A VTK file is a point cloud when it holds no face, as Open opens it: known from the helper's
// parse, the last one kept for the reason of a file the model does not take.
struct VtkLook {
  std::string path;
  bool points = false;
};
VtkLook gLastVtkLook;

bool VtkHoldsPointsOnly(const char* path) {
  if (path && gLastVtkLook.path == path) return gLastVtkLook.points;
  ForeignScene scene;
  std::string reason;
  return ParseInHelper(ForeignFormat::Vtk, path, &scene, &reason) && scene.meshes.size() == 1 &&
         !VtkMeshHasFace(scene.meshes[0]);
}

// Read as Open reads it: polygons cut into triangles as Open cuts them, points without a face a
// cloud, and what is left out told.
bool ReadVtkPart(const char* path, AppendPart* part) {
  ForeignScene scene;
  std::string leftOut;
  if (!ParseLegacyVtk(path, &scene, &leftOut)) {
    EndProgressBar();
    return false;
  }
  const ForeignMesh& mesh = scene.meshes.front();
  const bool points = !VtkMeshHasFace(mesh);
  gLastVtkLook = VtkLook{path, points};
  if (!ModelTakes(points)) return NotTaken(path);
  std::string told = leftOut;
  if (points ? !VtkPointsToCloud(mesh, leftOut, &part->mesh, &told) : !VtkMeshToModel(mesh, &part->mesh)) {
    EndProgressBar();
    return false;
  }
  // Appended points without colours of their own get one, as a PLY cloud's do.
  if (points && mesh.colors.empty()) part->mesh.colors.reset();
  if (!told.empty()) ShowMessageBox(told, "Warning", MessageIcon::Warning);
  return true;
}

// ---- the object readers --------------------------------------------------------------

bool Read3dsPart(const char* path, AppendPart* part) {
  int count = 0;
  const ThreeDsWalk walk = Read3DSObjectRecords(path, &part->objects, &count);
  if (walk != ThreeDsWalk::Read) {
    EndProgressBar();
    return false;
  }
  if (count == 0) return Say(kNoObjectText, true);
  part->objectCount = count;
  long long vertices = 0, triangles = 0;
  for (int i = 0; i < count; ++i) {
    vertices += part->objects[i].vertexCount;
    triangles += part->objects[i].faceCount;
  }
  if (vertices < 2 || triangles < 1) {
    part->objects.reset();
    part->objectCount = 0;
    return Say(kNoObjectText, true);
  }
  Apply3DSMaterialColors(path, part->objects.get(), count);
  return true;
}

// Assimp's objects of the file; false, saying nothing, when Assimp cannot read it.
bool TakeAssimpPart(const char* path, AppendPart* part) {
  // Assimp parses in the import helper; the bridge fills the global records: the model's own are set aside meanwhile.
  ImportedObject* held = gImportedObjects;
  const int heldRecords = gImportedObjectRecordCount, heldCount = gImportedObjectCount;
  gImportedObjects = nullptr;
  gImportedObjectRecordCount = 0;
  int vertices = 0, triangles = 0;
  bool built = false;
  try {
    built = BuildAssimpObjects(&vertices, &triangles, path);
  } catch (...) {
    FreeImportedObjects();
    gImportedObjects = held;
    gImportedObjectRecordCount = heldRecords;
    gImportedObjectCount = heldCount;
    throw;
  }
  if (built) {
    part->objects.reset(gImportedObjects);
    part->objectCount = gImportedObjectRecordCount;
  } else {
    FreeImportedObjects();
  }
  gImportedObjects = held;
  gImportedObjectRecordCount = heldRecords;
  gImportedObjectCount = heldCount;
  return built;
}

// A file Assimp cannot read is told as Open tells it, with the library's reason (the
// command said "Unknown file type" of it).
bool ReadPartWithAssimp(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  if (TakeAssimpPart(path, part)) return true;
  if (gMessageBoxesShown == messagesBefore) ReportFileDataMismatch();
  EndProgressBar();
  return false;
}

// Our own reader, with what it left out told with the part read; after the library could not read
// the file (libraryReason), also that our reader read it and what that leaves out.
bool ReadLwoMesh(const char* path, AppendPart* part, const std::string* libraryReason = nullptr) {
  std::string leftOut, notRead;
  if (!ReadLWOFile(path, &part->mesh, &leftOut, &notRead)) return false;
  if (libraryReason) WarnOnceOpened(OwnLwoReaderWarning(*libraryReason, notRead));
  WarnOnceOpened(leftOut);
  return true;
}

// As Open reads it: a polygon naming a point its layer does not hold is refused first, a
// layer of several point lists, which Assimp does not read right, is read by our own reader,
// and so is a file Assimp cannot read, unless the library's refusal was said.
bool ReadLwoPart(const char* path, AppendPart* part) {
  const LwoLayerCheck layers = CheckLwoLayers(path);
  if (!layers.sound) {
    EndProgressBar();
    return false;
  }
  if (layers.severalPointLists) return ReadLwoMesh(path, part);
  const int messagesBefore = gMessageBoxesShown;
  if (TakeAssimpPart(path, part)) return true;
  if (gMessageBoxesShown == messagesBefore) return ReadLwoMesh(path, part, &gReaderFailureReason);
  EndProgressBar();
  return false;
}

// The VRML, Inventor and scene-graph readers say nothing of a file they cannot take:
// the last one a row tries says it once.
bool TakeObjects(std::unique_ptr<ImportedObject[]>* records, int count, AppendPart* part) {
  part->objects = std::move(*records);
  part->objectCount = count;
  return true;
}

bool ReadVrmlPart(const char* path, bool isInventor, bool isVRML1, bool isVRML2, AppendPart* part) {
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  long long vertices = 0, faces = 0;
  std::string detail, leftOut;
  const int code = ReadVRMLObjects(path, isInventor, isVRML1, isVRML2, &records, &count, &vertices, &faces, nullptr,
                                   &detail, &leftOut);
  // A scene past the limits, with a bad transform or only shapes that are not read is refused for good.
  if (IsVrmlRefusal(code)) ShowMessageBox(detail, "Error", MessageIcon::Error);
  if (code != kVrmlRead || vertices < 1 || faces < 1 || vertices > 2147483647LL || faces > 2147483647LL)
    return false;
  if (!leftOut.empty()) ShowMessageBox(leftOut, "Warning", MessageIcon::Warning);
  return TakeObjects(&records, count, part);
}

bool ReadGraphPart(const char* path, AppendPart* part) {
  std::unique_ptr<ImportedObject[]> records;
  int count = 0;
  long long vertices = 0, faces = 0;
  if (!ReadSceneGraphObjects(path, &records, &count, &vertices, &faces)) return false;
  return TakeObjects(&records, count, part);
}

bool ReadWrlPart(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  if (ReadVrmlPart(path, false, true, false, part)) return true;
  if (gMessageBoxesShown == messagesBefore && ReadGraphPart(path, part)) return true;
  if (gMessageBoxesShown == messagesBefore && ReadVrmlPart(path, false, false, true, part)) return true;
  return SaidOrSay(messagesBefore);
}

bool ReadIvPart(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  return ReadVrmlPart(path, true, false, false, part) || SaidOrSay(messagesBefore);
}

bool ReadX3dPart(const char* path, AppendPart* part) {
  const int messagesBefore = gMessageBoxesShown;
  return ReadGraphPart(path, part) || SaidOrSay(messagesBefore);
}

// The objects one after the other, coloured by object (a random colour for those without).
void ObjectsToMesh(AppendPart* part) {
  long long vertices = 0, triangles = 0;
  for (int i = 0; i < part->objectCount; ++i) {
    vertices += part->objects[i].vertexCount;
    triangles += part->objects[i].faceCount;
  }
  LoadedModel& m = part->mesh;
  AllocateLoadedModel(&m, vertices, triangles, true, true);
  int at = 0, t = 0;
  for (int i = 0; i < part->objectCount; ++i) {
    const ImportedObject& o = part->objects[i];
    if (o.texCoords) AppendFloat2Array(m.texCoords.get(), at, o.texCoords, o.vertexCount);
    t = AppendOffsetTriangles(m.triangles.get(), t, o.faces, o.faceCount, at);
    at = AppendFloat3Array(m.vertices.get(), at, o.vertices, o.vertexCount);
  }
  FillRecordColors(part->objects.get(), part->objectCount, m.colors.get());
  m.vertexCount = static_cast<int>(vertices);
  m.triangleCount = static_cast<int>(triangles);
}

// ---- the point readers ----------------------------------------------------------------

// As Open reads the file, with what it says; only an XYZ file's colours are kept (the
// others' points get one random colour when merged).
bool ReadPointPart(const char* path, PointFileKind kind, AppendPart* part) {
  if (!ReadPointCloudFile(path, kind, &part->mesh)) return false;
  if (kind != PointFileKind::Xyz) part->mesh.colors.reset();
  return true;
}

bool ReadPCloudPart(const char* p, AppendPart* part) { return ReadPointPart(p, PointFileKind::PCloud, part); }
bool ReadXyzPart(const char* p, AppendPart* part) { return ReadPointPart(p, PointFileKind::Xyz, part); }
bool ReadAscPart(const char* p, AppendPart* part) { return ReadPointPart(p, PointFileKind::Asc, part); }
bool ReadPtsPart(const char* p, AppendPart* part) { return ReadPointPart(p, PointFileKind::Pts, part); }

// ---- the table -----------------------------------------------------------------------

struct Row {
  AppendRow row;
  bool (*read)(const char* path, AppendPart* part);
  bool objects;
  // For a format that holds a point cloud when it has no faces: whether path does.
  bool (*pointsOnly)(const char* path) = nullptr;
};

const Row kRows[] = {
    {{"ply", "PLY", false}, ReadPlyPart, false, PlyHoldsPointsOnly},
    {{"fcs", "FCS", false}, ReadFcsPart, false},
    {{"stl", "STL", false}, ReadStlPart, false},
    {{"obj", "OBJ", false}, ReadObjPart, false, ObjHoldsPointsOnly},
    {{"off coff", "OFF", false}, ReadOffPart, false, OffHoldsPointsOnly},
    {{"ctm", "OpenCTM", false}, ReadCtmPart, false},
    {{"vtk", "VTK", false}, ReadVtkPart, false, VtkHoldsPointsOnly},
    {{"3ds", "3DS objects", false}, Read3dsPart, true},
    {{"wrl", "VRML objects", false}, ReadWrlPart, true},
    {{"iv", "Inventor objects", false}, ReadIvPart, true},
    {{"x3d", "scene-graph objects", false}, ReadX3dPart, true},
    {{"lwo", "LightWave objects (Assimp; our own reader for a layer of several point lists or a file Assimp cannot "
             "read)", false},
     ReadLwoPart, true},
    {{"3d uc ac ase b3d blend bvh cob csm dxf hmp irr irrmesh lws mot lxo md2 md3 md5 md5anim md5mesh "
      "md5camera mdl ms3d nff mesh.xml meshxml q3o q3s q3d raw smd ter x xgl zgl dae fbx ifc ifczip prj",
      "Assimp objects", false},
     ReadPartWithAssimp, true},
    {{"pcloud", "point cloud (.ply.pcloud)", true}, ReadPCloudPart, false},
    {{"xyz", "point cloud (XYZ)", true}, ReadXyzPart, false},
    {{"asc", "point cloud (ASC)", true}, ReadAscPart, false},
    {{"pts", "point cloud (PTS)", true}, ReadPtsPart, false},
};
constexpr int kRowCount = sizeof kRows / sizeof kRows[0];

bool RowMatches(const AppendRow& row, const std::string& path) {
  const char* p = row.extensions;
  while (*p) {
    const char* end = std::strchr(p, ' ');
    if (!end) end = p + std::strlen(p);
    // With the dot, as the open table tests: "archiv" is no Inventor file.
    if (EndsWithNoCase(path, "." + std::string(p, end))) return true;
    p = *end ? end + 1 : end;
  }
  return false;
}

const Row* FindRow(const std::string& path) {
  for (const Row& r : kRows) {
    if (r.row.pointCloud && gTriangleCount > 0) continue;
    if (RowMatches(r.row, path)) return &r;
  }
  return nullptr;
}

// ---- merging ----------------------------------------------------------------------------

// An array of the model grown, made before any array of the model changes; new entries are zero.
template <class T>
struct Grown {
  std::unique_ptr<T[]> array;
  // Room for count entries; AllocationFailure with the family's number when there is none.
  void Make(long long count, int number) {
    array.reset(NewModelArray<T>(count));
    if (!array) ThrowAllocationFailure(number);
  }
  void MakeFor(const T* old, long long count, int number) {
    if (old) Make(count, number);
  }
  // The grown array takes old's place, old's first kept entries copied into it.
  void Take(T*& old, long long kept) {
    if (!array) return;
    if (old) std::copy(old, old + kept, array.get());
    delete[] old;
    old = array.release();
  }
};

// What the model's per-vertex and per-triangle arrays grow to, all made first: short of memory, the
// join is refused with the model as it was.
struct GrownModel {
  Grown<Float3> vertices, vertexNormals, offsetVertices, vertexNormalLines, faceNormals, faceNormalLines;
  Grown<Int3> triangles;
  long long v = 0, t = 0;

  GrownModel(long long newV, long long newT) : v(gVertexCount), t(gTriangleCount) {
    vertices.Make(newV, 0);
    vertexNormals.MakeFor(gVertexNormals, newV, 0);
    offsetVertices.MakeFor(gOffsetVertices, newV, 0);
    vertexNormalLines.MakeFor(gVertexNormalLines, 2 * newV, 0);
    if (newT != t) {
      triangles.Make(newT, 1);
      faceNormals.MakeFor(gFaceNormals, newT, 0);
      faceNormalLines.MakeFor(gFaceNormalLines, 2 * newT, 0);
    }
    if (!gFaceNormals && newT > 0 && !faceNormals.array) faceNormals.Make(newT, 0);
    if (!gVertexNormals && newT > 0) vertexNormals.Make(newV, 0);
  }
  // No allocation from here on.
  void Take() {
    vertices.Take(gVertices, v);
    vertexNormals.Take(gVertexNormals, v);
    offsetVertices.Take(gOffsetVertices, v);
    vertexNormalLines.Take(gVertexNormalLines, 2 * v);
    triangles.Take(gTriangles, t);
    faceNormals.Take(gFaceNormals, t);
    faceNormalLines.Take(gFaceNormalLines, 2 * t);
  }
};

// The arrays grow past what the view's buffers hold: the model is not drawn until the caller has
// refreshed them (and shows it again).
void HideModelWhileItGrows() { gRenderFlags.drawModel = 0; }

bool MergeMeshPart(LoadedModel* part) {
  if (gPointCloudLoaded == 1) {
    gRemovedVertexCount = 0;
    return false;
  }
  const int v = gVertexCount, t = gTriangleCount;
  const long long newV = static_cast<long long>(v) + part->vertexCount;
  const long long newT = static_cast<long long>(t) + part->triangleCount;
  if (newV > 2147483647LL || newT > 2147483647LL) return false;
  GrownModel grown(newV, newT);
  Grown<ColorRGBA> colors;
  if (gVertexColors || part->colors) colors.Make(newV, 2);
  Grown<Float2> tex;
  tex.MakeFor(gTexCoords, newV, 4);
  Grown<Float3> generated;
  generated.MakeFor(gGeneratedTexCoords, newV, 3);

  HideModelWhileItGrows();
  grown.Take();
  if (colors.array) {
    // The model's colours, grey where it had none; the part's, grey where it has none.
    ColorRGBA* c = colors.array.get();
    if (gVertexColors) std::copy(gVertexColors, gVertexColors + v, c);
    else std::fill(c, c + v, kGrey);
    for (int i = 0; i < part->vertexCount; ++i) c[v + i] = part->colors ? part->colors[i] : kGrey;
    DeleteModelArray(gVertexColors);
    gVertexColors = colors.array.release();
  }
  if (tex.array && part->texCoords)
    std::copy(part->texCoords.get(), part->texCoords.get() + part->vertexCount, tex.array.get() + v);
  tex.Take(gTexCoords, v);
  if (generated.array && part->texCoords)
    for (int i = 0; i < part->vertexCount; ++i)
      generated.array[v + i] = Float3{part->texCoords[i].u, part->texCoords[i].v, 0};
  generated.Take(gGeneratedTexCoords, v);
  std::copy(part->vertices.get(), part->vertices.get() + part->vertexCount, gVertices + v);
  AppendOffsetTriangles(gTriangles, t, part->triangles.get(), part->triangleCount, v);
  gVertexCount = static_cast<int>(newV);
  gTriangleCount = static_cast<int>(newT);
  return true;
}

bool MergePointPart(LoadedModel* part) {
  const int v = gVertexCount;
  const long long newV = static_cast<long long>(v) + part->vertexCount;
  if (newV > 2147483647LL) return false;
  const bool fileColors = part->colors != nullptr;
  // Every per-vertex array grows, not only the positions: the buffer refresh reads them all.
  GrownModel grown(newV, gTriangleCount);
  Grown<ColorRGBA> colors;
  if (gVertexColors || fileColors) colors.Make(newV, 2);
  Grown<Float2> tex;
  tex.MakeFor(gTexCoords, newV, 4);
  Grown<Float3> generated;
  generated.MakeFor(gGeneratedTexCoords, newV, 3);

  HideModelWhileItGrows();
  gBaseVertexCount = v;
  grown.Take();
  tex.Take(gTexCoords, v);
  generated.Take(gGeneratedTexCoords, v);
  std::copy(part->vertices.get(), part->vertices.get() + part->vertexCount, gVertices + v);
  if (colors.array) {
    // XYZ points keep their colours, over grey for a model without any; other points get one random
    // colour of their own.
    ColorRGBA* c = colors.array.get();
    if (gVertexColors) std::copy(gVertexColors, gVertexColors + v, c);
    else std::fill(c, c + v, kGrey);
    if (fileColors) {
      std::copy(part->colors.get(), part->colors.get() + part->vertexCount, c + v);
    } else {
      const ColorRGBA colour{RandomFraction(), RandomFraction(), RandomFraction(), 1.0f};
      std::fill(c + v, c + newV, colour);
    }
    DeleteModelArray(gVertexColors);
    gVertexColors = colors.array.release();
    if (!fileColors) RefreshView(ViewRefresh::ColorsRebuilt, static_cast<int>(newV));
  }
  gVertexCount = static_cast<int>(newV);
  return true;
}

}  // namespace

void GrowModelArraysForAppend(int newVertexCount, int newTriangleCount) {
  GrownModel grown(newVertexCount, newTriangleCount);
  grown.Take();
}

std::string AppendFailureText(const char* path) {
  for (const Row& r : kRows) {
    if (!path || !RowMatches(r.row, path)) continue;
    const bool points = r.row.pointCloud || (r.pointsOnly && r.pointsOnly(path));
    if (!ModelTakes(points)) return points ? kPointsBehindTrianglesText : kOnlyPointsBehindCloudText;
    break;
  }
  return kUnknownFileTypeText;
}

const AppendRow* AppendRows(int* count) {
  static AppendRow rows[kRowCount];
  for (int i = 0; i < kRowCount; ++i) rows[i] = kRows[i].row;
  *count = kRowCount;
  return rows;
}

const AppendRow* FindAppendRow(const std::string& path) {
  const Row* r = FindRow(path);
  return r ? &r->row : nullptr;
}

bool AppendModelFile(const char* path) {
  if (!path) return false;
  // As Open: a file that is not there, or no regular file (a FIFO would hold the reader), is told
  // as such whatever its name.
  if (!CheckRegularFile(path)) return false;
  const Row* row = FindRow(path);
  if (!row) return false;
  // An empty file, or text our own readers do not read, is refused as Open refuses it.
  gReaderFailureReason.clear();
  std::string zerosNote;
  if (RefusedBeforeReading(path, &zerosNote)) return false;
  // A mesh is not merged into a cloud opened from a point-cloud file: refused before the file is
  // read (a format that holds a cloud when it has no faces is looked at by its reader first).
  if (!row->row.pointCloud && !row->pointsOnly && !ModelTakes(false)) return NotTaken(path);
  AppendPart part;
  TakeWarningsOnceOpened();
  WarnOnceOpened(zerosNote);
  ForgetRoundedCoordinates();
  // The file is read beside the model and joined to it with every array made first: short of memory
  // (or stopped by a library's exception) anywhere before the join, it is refused in the
  // out-of-memory family's words and the model stays exactly as it was.
  bool points = false;
  try {
    const bool read = row->read(path, &part);
    // What a reader leaves for Open to tell over the model, told here as the file is read.
    std::string warning = TakeWarningsOnceOpened();
    if (!read) return false;
    // Points (a point-cloud file, or vertices without faces) join as a cloud's points do.
    points = row->row.pointCloud || (row->pointsOnly && !part.objects && part.mesh.triangleCount == 0);
    if (!points && part.objects) ObjectsToMesh(&part);
    const std::string rounded = RoundedCoordinatesWarning(part.mesh.vertices.get(), part.mesh.vertexCount);
    if (!rounded.empty()) warning += (warning.empty() ? "" : "\n\n") + rounded;
    if (!warning.empty()) ShowMessageBox(warning, "Warning", MessageIcon::Warning);
    if (points ? !MergePointPart(&part.mesh) : !MergeMeshPart(&part.mesh)) return false;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    TakeWarningsOnceOpened();
    DropSceneParsedAhead();
    ReportEscapedFailure(failure);
    return false;
  }
  // The adjacency tables are per vertex and per triangle too: rebuilt on demand for the grown model.
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  if (points) return true;
  if (part.objects) {
    for (int i = 0; i < part.objectCount; ++i) part.objects[i].ReleaseArrays();
    AddAppendedObjects(part.objects.get(), part.objectCount);
  }
  return true;
}

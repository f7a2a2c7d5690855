// Open by extension: the one place where a file becomes the current model.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "app/model/PolygonCut.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/RenderFlags.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "editing/BorderEdges.h"
#include "editing/Transforms.h"
#include "formats/CoordinateRounding.h"
#include "formats/FcsFiles.h"
#include "formats/FiniteValues.h"
#include "formats/AssimpFileChecks.h"
#include "formats/ImportHelper.h"
#include "formats/LibraryText.h"
#include "formats/LoadedModel.h"
#include "formats/LwoFiles.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/OffFiles.h"
#include "formats/PlyFiles.h"
#include "formats/PointCloudFiles.h"
#include "formats/Readers.h"
#include "formats/RegularFile.h"
#include "formats/StlFiles.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"
#include "formats/ThreeDsFiles.h"
#include "imaging/CurrentImage.h"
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
  return MeshIf(result == 2 && ImportOBJWithAssimp(p));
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
  if (ImportVRMLFile(p, false, true, false)) return OpenResult::Mesh;
  // A refusal of the VRML 1.0 reader stands: the others read the same text (a compressed file
  // unpacked again) and would only say it again. So does memory that ran out: a reader's failed
  // allocation leaves the row as an exception, and a scene too large for memory is refused in words.
  if (gMessageBoxesShown == messagesBefore && ImportSceneGraphFile(p)) return OpenResult::Mesh;
  // The plain VRML 2.0 scanner (no transforms, no USE) only reads a file neither reader takes:
  // a refusal (a limit, a bad value, a parse stopped on a fault, no object) has been said and stands.
  if (gMessageBoxesShown == messagesBefore && ImportVRMLFile(p, false, false, true)) return OpenResult::Mesh;
  EndProgressBar();
  return OpenResult::Failed;
}
OpenResult OpenX3d(const char* p) { return MeshIf(ImportSceneGraphFile(p)); }
OpenResult OpenIv(const char* p) { return MeshIf(ImportVRMLFile(p, true, false, false)); }
OpenResult OpenCtm(const char* p) { return MeshIf(ImportCTMFile(p)); }
// A legacy VTK file of points without a face is a point cloud, as a PLY file of vertices is.
OpenResult OpenVtk(const char* p) {
  if (!ImportVTKFile(p)) return OpenResult::Failed;
  return gTriangleCount == 0 ? OpenResult::PointCloud : OpenResult::Mesh;
}
OpenResult OpenDcm(const char* p) { return MeshIf(ImportDICOMFolder(p)); }
OpenResult OpenXyz(const char* p) { return CloudIf(ImportPointCloudFile(p, true, false, false, false)); }
OpenResult OpenAsc(const char* p) { return CloudIf(ImportPointCloudFile(p, false, true, false, false)); }
OpenResult OpenPCloud(const char* p) { return CloudIf(ImportPointCloudFile(p, false, false, true, false)); }
OpenResult OpenPts(const char* p) { return CloudIf(ImportPointCloudFile(p, false, false, false, true)); }
// A polygon naming a point its layer does not hold is refused before Assimp reads the file,
// and a layer of several point lists, which Assimp does not read right, goes to our own
// reader alone. A refusal said by the library stands; a file it cannot read goes on to ours,
// which says so.
OpenResult OpenLwo(const char* p) {
  const LwoLayerCheck layers = CheckLwoLayers(p);
  if (!layers.sound) return OpenResult::Failed;
  if (layers.severalPointLists) return MeshIf(ImportLWOFile(p));
  const int messagesBefore = gMessageBoxesShown;
  if (ImportWithAssimp(p)) return OpenResult::Mesh;
  return MeshIf(gMessageBoxesShown == messagesBefore && ImportLWOFileAfterLibrary(p, gReaderFailureReason));
}
// A file the import helper gave up on at its memory or time limit (a bomb of nested
// instances), or whose transforms or values the bridge refused, is refused with that
// reason: our own reader, which reads no transforms or instances, would open it as its
// bare geometry. A file the library could not read goes on to ours, which opens only a
// document that places nothing (in any encoding XML allows, as the library).
OpenResult OpenDae(const char* p) {
  bool forGood = false;
  if (ImportWithAssimp(p, &forGood)) return OpenResult::Mesh;
  if (forGood) return OpenResult::Failed;
  if (ImportCOLLADAMesh(p)) return OpenResult::Mesh;
  return CloudIf(ImportCOLLADAPoints(p));
}
OpenResult OpenImage(const char* p) { return MeshIf(OpenImageAsMesh(p) != 0); }

// ---- the readers' first steps -------------------------------------------------------
// Each reads a file as far as its row's open would refuse it first, and gives that refusal in the
// words the open would show (empty when the open goes on past it).

// What a step told when it stopped the file (held, not shown), or silent, the words its reader
// shows for a refusal it does not tell itself.
std::string RefusalOfStep(const std::function<bool()>& step, const std::string& silent) {
  std::string told;
  bool goesOn = false;
  {
    HeldMessages held;
    goesOn = step();
    told = held.Take();
  }
  EndProgressBar();
  if (goesOn) return std::string();
  return told.empty() ? silent : told;
}

// The first steps that read the file whole (the point formats', STL's facets, OBJ's counting pass, the
// chunks of 3DS and the layers of LWO) run ahead only on a file of at most this size, so the check takes
// no longer for a larger file; the open tells a larger file's fault, after the question.
constexpr long long kWholeStepBytes = 1 << 20;
bool ReadWholeAhead(const char* p) {
  const long long size = FileSizeOf(p);
  return size >= 0 && size <= kWholeStepBytes;
}

// A library's refusal, as the open shows it when the reader says nothing itself.
std::string MismatchWith(const std::string& reason) {
  if (IsReaderShortOfMemory(reason)) return reason;
  return reason.empty() ? std::string(kFileDataMismatchText) : std::string(kFileDataMismatchText) + "\n\n" + reason;
}

std::string PlyRefusal(const char* p) { return RefusalOfStep([p] { return CheckPLYHeader(p); }, kFileDataMismatchText); }
std::string FcsRefusal(const char* p) {
  int vertices = 0, faces = 0;
  return RefusalOfStep([&] { return CheckFCSCounts(p, &vertices, &faces); }, kFileDataMismatchText);
}
std::string StlRefusal(const char* p) {
  if (!ReadWholeAhead(p)) return std::string();
  bool binary = false;
  StlCounts counts;
  return RefusalOfStep([&] { return CountSTLFile(p, &binary, &counts); }, kStlHeaderMismatchText);
}
// A material library hands the file to Assimp, which is not asked ahead.
std::string ObjRefusal(const char* p) {
  if (!ReadWholeAhead(p)) return std::string();
  int vertices = 0, triangles = 0, texCoords = 0;
  return RefusalOfStep([&] { return CountOBJForImport(p, &vertices, &triangles, &texCoords) != 0; },
                       kFileDataMismatchText);
}
std::string OffRefusal(const char* p) {
  return RefusalOfStep([p] { return CheckOFFHeader(p); }, kOffMismatchText);
}
// Our reader's chunk walk; a file it cannot open at all goes on to Assimp.
std::string ThreeDsRefusal(const char* p) {
  if (!ReadWholeAhead(p)) return std::string();
  int objects = 0;
  std::string why;
  ThreeDsWalk walk = ThreeDsWalk::Read;
  const std::string told = RefusalOfStep(
      [&] {
        walk = Count3DSObjects(p, &objects, &why);
        return walk != ThreeDsWalk::Refused;
      },
      std::string());
  if (walk == ThreeDsWalk::Refused) return told;
  // Told in the words the open itself uses for a malformed file.
  if (walk == ThreeDsWalk::Malformed) return why.empty() ? kFileDataMismatchText : RefusalText(why);
  if (walk == ThreeDsWalk::Read && objects == 0) return kNoObjectText;
  return std::string();
}
// The points are read whole, into a model that is let go of.
std::string PointRefusal(const char* p, PointFileKind kind) {
  if (!ReadWholeAhead(p)) return std::string();
  return RefusalOfStep(
      [p, kind] {
        LoadedModel model;
        return ReadPointCloudFile(p, kind, &model);
      },
      kFileDataMismatchText);
}
std::string XyzRefusal(const char* p) { return PointRefusal(p, PointFileKind::Xyz); }
std::string AscRefusal(const char* p) { return PointRefusal(p, PointFileKind::Asc); }
std::string PCloudRefusal(const char* p) { return PointRefusal(p, PointFileKind::PCloud); }
std::string PtsRefusal(const char* p) { return PointRefusal(p, PointFileKind::Pts); }

// The scene readers know their files by how they begin (after a byte-order mark and blanks, in any
// letter case); every one of them passes over a file that begins otherwise, which the open then tells
// as data that does not match.
std::string BeginningRefusal(const char* p, std::initializer_list<const char*> beginnings) {
  // Compressed text that unpacks to no text is told as its reader tells it.
  const std::string packed = CompressedBeginningRefusal(p);
  if (!packed.empty()) return RefusalText(packed);
  const std::string start = TextBeginning(p, 63);
  size_t at = 0;
  while (at < start.size() && IsTextBlank(start[at])) ++at;
  for (const char* beginning : beginnings) {
    size_t k = 0;
    while (beginning[k] && at + k < start.size() && (start[at + k] | 0x20) == (beginning[k] | 0x20)) ++k;
    if (!beginning[k]) return std::string();
  }
  return kFileDataMismatchText;
}
// VRML 1.0 and 2.0, and what the scene graph reads besides: X3D, classic or XML.
std::string WrlRefusal(const char* p) { return BeginningRefusal(p, {"#vrml", "#x3d", "<"}); }
std::string X3dRefusal(const char* p) { return BeginningRefusal(p, {"<", "#vrml", "#x3d"}); }
std::string IvRefusal(const char* p) { return BeginningRefusal(p, {"#inventor"}); }
// Its layers are checked first; Assimp's refusal hands the file to our own reader.
std::string LwoRefusal(const char* p) {
  if (!ReadWholeAhead(p)) return std::string();
  return RefusalOfStep([p] { return CheckLwoLayers(p).sound; }, kFileDataMismatchText);
}

// The library's parse, kept for the open that follows.
std::string AssimpRefusal(const char* p) {
  const ForeignScene* scene = nullptr;
  std::string reason;
  bool forGood = false;
  if (!ParseAheadInHelper(ForeignFormat::Assimp, p, &scene, &reason, &forGood)) return MismatchWith(reason);
  return scene->meshes.empty() ? std::string(kNoObjectText) : std::string();
}
// A COLLADA file the library cannot read goes on to our own readers, unless it was stopped for good.
std::string DaeRefusal(const char* p) {
  const ForeignScene* scene = nullptr;
  std::string reason;
  bool forGood = false;
  if (ParseAheadInHelper(ForeignFormat::Assimp, p, &scene, &reason, &forGood))
    return scene->meshes.empty() ? std::string(kNoObjectText) : std::string();
  return forGood ? MismatchWith(reason) : std::string();
}
// The picture is decoded whole: its decoder has no step short of that.
std::string PictureRefusal(const char* p) {
  return RefusalOfStep([p] { return PictureCanBecomeMesh(p); }, kFileDataMismatchText);
}
std::string CtmRefusal(const char* p) {
  const ForeignScene* scene = nullptr;
  std::string reason;
  bool forGood = false;
  if (!ParseAheadInHelper(ForeignFormat::Ctm, p, &scene, &reason, &forGood)) return MismatchWith(reason);
  if (scene->meshes.size() != 1) return MismatchWith(reason);
  const ForeignMesh& mesh = scene->meshes[0];
  const bool degenerate = mesh.triangles.size() == 1 && mesh.triangles[0].v0 == 0 && mesh.triangles[0].v1 == 0 &&
                          mesh.triangles[0].v2 == 0;
  return degenerate ? MismatchWith(reason) : std::string();
}
std::string VtkRefusal(const char* p) {
  const ForeignScene* scene = nullptr;
  std::string reason;
  bool forGood = false;
  if (!ParseAheadInHelper(ForeignFormat::Vtk, p, &scene, &reason, &forGood)) return VtkFailureText(reason);
  // The one mesh is the model, a cloud of one point too.
  const bool model = scene->meshes.size() == 1 && !scene->meshes.front().vertices.empty();
  return model ? std::string() : MismatchWith(reason);
}

// Extensions are matched with their dot, so "archiv" is not an Inventor file; "coff"
// and "q3d", which the dot-less test used to reach through "off" and "3d", are listed.
// The rows our own text readers try first refuse UTF-16 and UTF-32 text before them (an STL
// file whose size is that of a binary STL is binary, whatever bytes it begins with); the
// libraries of the others read such text or say why they do not.
const OpenRow kOpenRows[] = {
    {"ply", OpenPly, false, "ImportPLYFile", true, nullptr, PlyRefusal},
    {"fcs", OpenFcs, false, "ImportFCSFile", true, nullptr, FcsRefusal},
    {"stl", OpenStl, false, "ImportSTLFile", true, SizeFitsBinarySTL, StlRefusal},
    {"obj", OpenObj, false, "ImportOBJFile, ImportWithAssimp", true, nullptr, ObjRefusal},
    {"off coff", OpenOff, false, "ImportOFFFile", true, nullptr, OffRefusal},
    {"3ds", Open3ds, false, "Import3DSFile, ImportWithAssimp", false, nullptr, ThreeDsRefusal},
    {"prj", OpenAssimp, false, "ImportWithAssimp", false, nullptr, AssimpRefusal},
    {"wrl", OpenWrl, false, "ImportVRMLFile, ImportSceneGraphFile, ImportVRMLFile", true, nullptr, WrlRefusal},
    {"x3d", OpenX3d, false, "ImportSceneGraphFile", true, nullptr, X3dRefusal},
    {"iv", OpenIv, false, "ImportVRMLFile", true, nullptr, IvRefusal},
    {"ctm", OpenCtm, false, "ImportCTMFile", false, nullptr, CtmRefusal},
    {"vtk", OpenVtk, false, "ImportVTKFile", false, nullptr, VtkRefusal},
    // DICOM asks for its threshold before it reads the series.
    {"dcm", OpenDcm, true, "ImportDICOMFolder"},
    {"xyz", OpenXyz, false, "ImportPointCloudFile", true, nullptr, XyzRefusal},
    {"asc", OpenAsc, false, "ImportPointCloudFile", true, nullptr, AscRefusal},
    {"pcloud", OpenPCloud, false, "ImportPointCloudFile", true, nullptr, PCloudRefusal},
    {"pts", OpenPts, false, "ImportPointCloudFile", true, nullptr, PtsRefusal},
    {"3d uc ac ase b3d blend bvh cob csm dxf hmp irr irrmesh", OpenAssimp, false, "ImportWithAssimp", false, nullptr,
     AssimpRefusal},
    {"lwo", OpenLwo, false, "ImportWithAssimp, ImportLWOFile", false, nullptr, LwoRefusal},
    {"lws mot lxo md2 md3 md5 md5anim md5mesh md5camera mdl ms3d nff mesh.xml meshxml q3o q3s q3d raw smd ter x "
     "xgl zgl",
     OpenAssimp, false, "ImportWithAssimp", false, nullptr, AssimpRefusal},
    {"dae", OpenDae, false, "ImportWithAssimp, ImportCOLLADAMesh, ImportCOLLADAPoints", false, nullptr, DaeRefusal},
    {"fbx ifc ifczip", OpenAssimp, false, "ImportWithAssimp", false, nullptr, AssimpRefusal},
    {"jpg jpeg jpe jp2 bmp png tif tiff pgm ppm pbm sr ras dib", OpenImage, false, "OpenImageAsMesh", false, nullptr,
     PictureRefusal},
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

// The format line decides text or binary, and header lines are read whole: the bytes up to the end
// of the line that ends the header, or of the first line the reader reads (~0ull: the whole file
// when no line tells it is binary; the reader then says what is wrong with its header).
unsigned long long TextHeaderEnd(const char* path, bool (*ends)(size_t line, std::string_view text, bool* binary)) {
  TextFile f(path);
  if (!f.file) return ~0ull;
  LineReader lines(f.file);
  std::string_view line;
  bool binary = false;
  for (size_t number = 1; lines.Next(&line); ++number)
    if (ends(number, line, &binary)) return binary ? static_cast<unsigned long long>(FileSizeOf(path) - lines.BytesLeft()) : ~0ull;
  return ~0ull;
}

std::string_view FirstWord(std::string_view line) {
  size_t at = 0;
  return NextWord(line, &at);
}

bool SameWord(std::string_view word, const char* name) {
  return word.size() == std::strlen(name) && strncasecmp(word.data(), name, word.size()) == 0;
}

// PLY: its format line, whatever a comment before it says; the header ends at end_header.
bool PlyHeaderLine(size_t, std::string_view line, bool* binary) {
  size_t at = 0;
  const std::string_view keyword = NextWord(line, &at);
  if (keyword == "format") *binary = NextWord(line, &at).substr(0, 7) == "binary_";
  return keyword == "end_header";
}
// OFF (its keyword line, "OFF BINARY" among them) and Inventor ("#Inventor V2.1 binary"): the first line.
bool OffFirstLine(size_t, std::string_view line, bool* binary) {
  size_t at = 0;
  const std::string_view keyword = NextWord(line, &at);
  *binary = keyword.size() >= 3 && SameWord(keyword.substr(keyword.size() - 3), "off") &&
            SameWord(NextWord(line, &at), "binary");
  return true;
}
bool InventorFirstLine(size_t, std::string_view line, bool* binary) {
  *binary = line.find("binary") != std::string_view::npos;
  return true;
}
// Legacy VTK: the version line, the title (of any length), then the type word's line.
bool VtkHeaderLine(size_t number, std::string_view line, bool* binary) {
  if (number <= 2 || FirstWord(line).empty()) return false;
  *binary = SameWord(FirstWord(line), "binary");
  return true;
}

// How much of the file our own reader of its row reads as text (or VTK's legacy reader, which
// reads zeros as a word): the header of a binary PLY, OFF or legacy VTK, the first line of a
// binary Inventor file, none of a binary STL, else the whole file.
unsigned long long TextBytesOfRow(const char* path, bool vtk) {
  if (vtk) return TextHeaderEnd(path, VtkHeaderLine);
  if (EndsWithNoCase(path, ".stl")) return IsBinarySTL(path) ? 0 : ~0ull;
  if (EndsWithNoCase(path, ".ply")) return TextHeaderEnd(path, PlyHeaderLine);
  if (EndsWithNoCase(path, ".off") || EndsWithNoCase(path, ".coff")) return TextHeaderEnd(path, OffFirstLine);
  if (EndsWithNoCase(path, ".iv")) return TextHeaderEnd(path, InventorFirstLine);
  return ~0ull;
}

// The rows whose readers take a gzip-compressed file (VRML97 allows it), and text of UTF-16 or
// UTF-32 that is XML (an X3D document in any encoding XML allows).
bool ReadsCompressed(const OpenRow& row) { return row.open == OpenWrl || row.open == OpenX3d || row.open == OpenIv; }
bool ReadsWideXml(const OpenRow& row) { return row.open == OpenWrl || row.open == OpenX3d; }

// How many characters of wide text are looked at for the '<' that begins XML.
constexpr size_t kWideXmlBlanksLookedPast = 1 << 16;

// Why no reader can make anything of the file: it is empty, wide text or compressed where our own
// text reader of its type would read it first (or VTK's), or text of that reader (or of legacy
// VTK) that holds zeros where part of it was lost.
// Empty when the readers may try it; *note then tells zeros that end the text (else empty).
std::string ContentRefusal(const char* path, std::string* note, bool anywhere = false) {
  if (note) note->clear();
  std::string refusal = EmptyFileRefusal(path);
  const OpenRow* row = FindOpenRow(path);
  const bool vtk = row && row->open == OpenVtk;
  if (!refusal.empty() || !row || (row->binaryWhateverItBegins && row->binaryWhateverItBegins(path))) return refusal;
  unsigned char head[64];
  size_t got = 0;
  {
    TextFile f(path);
    got = f.file ? std::fread(head, 1, sizeof head, f.file) : 0;
  }
  if (!(row->ownTextReader || vtk)) {
    // The library's text in UTF-16 or UTF-32, other than XML, is told here as the helper tells it.
    const TextUnits units = TextUnitsOfFile(path, head, got);
    if (units == TextUnits::None || units == TextUnits::Bytes || IsLibraryXmlFormat(path)) return refusal;
    return RefusalText(LibraryWideTextRefusal(units));
  }
  if (got >= 2 && head[0] == 0x1F && head[1] == 0x8B) {
    if (ReadsCompressed(*row)) return refusal;  // its reader looks at the text it unpacks
    return "The file cannot be used: it is gzip-compressed, which this reader does not read (unpack it first).";
  }
  const TextUnits units = TextUnitsOfBeginning(head, got);
  if (units != TextUnits::Bytes) {
    // XML without a declaration may begin with blanks before its first element.
    const std::string start = ReadsWideXml(*row) ? TextBeginning(path, kWideXmlBlanksLookedPast) : std::string();
    const size_t first = start.find_first_not_of(" \t\r\n");
    const bool xml = first != std::string::npos && start[first] == '<';
    if (!xml) return WideTextRefusal(path);
    return refusal;  // the XML reader looks at its characters
  }
  // Zeros inside the text stop its reader where they stand (each says so in these words, as it
  // reads); zeros that end it are looked for here, where the file ends in one, and in a header
  // before a binary body.
  const unsigned long long textBytes = TextBytesOfRow(path, vtk);
  if (textBytes == 0 || (textBytes == ~0ull && !vtk && !anywhere && !FileEndsInZero(path))) return refusal;
  TextZeros zeros;
  if (FindTextZerosInFile(path, TextUnits::Bytes, &zeros, textBytes)) {
    if (!ZerosLoseNothing(zeros)) refusal = RefusalText(TextZerosRefusal(zeros));
    else if (note) *note = TextZerosNote(zeros);
  }
  return refusal;
}

}  // namespace

std::string ModelFileRefusal(const char* path, std::string* note) {
  if (note) note->clear();
  // A file that is not there is told as such, whatever its name.
  std::string problem = RegularFileProblem(path);
  if (!problem.empty()) return problem;
  if (FindOpenRow(path)) return ContentRefusal(path, note);
  for (const char* extension : kWrittenNotRead)
    if (EndsWithNoCase(path, std::string(".") + extension)) return kWrittenButNotReadText + std::string(":\n") + path;
  return std::string("This file type cannot be opened:\n") + path;
}

std::string LostTextRefusal(const char* path) { return ContentRefusal(path, nullptr, true); }

bool RefusedBeforeReading(const char* path, std::string* note) {
  const std::string refusal = ContentRefusal(path, note);
  if (refusal.empty()) return false;
  ShowMessageBox(refusal, "Error", MessageIcon::Error);
  EndProgressBar();
  return true;
}

bool CheckModelFile(const char* path, std::string* note) {
  const std::string refusal = ModelFileRefusal(path, note);
  if (refusal.empty()) return true;
  ShowMessageBox(refusal, "Error", MessageIcon::Error);
  return false;
}

bool ChangedModelWouldBeLost() { return (gModelChanged && gVertexCount > 0) || gCurrentImageChanged; }

std::string RefusalBeforeAskingToOpen(const char* path) {
  std::string refusal = ModelFileRefusal(path);
  // Without a question the open itself tells what its reader refuses, read once.
  if (!refusal.empty() || !ChangedModelWouldBeLost()) return refusal;
  const OpenRow* row = FindOpenRow(path);
  if (!row || !row->firstRefusal) return refusal;
  const std::string reasonBefore = gReaderFailureReason;
  try {
    refusal = row->firstRefusal(path);
  } catch (const std::bad_alloc&) {
    // What the open would need more of than there is: told now, before anything is asked.
    DropSceneParsedAhead();
    EndProgressBar();
    refusal = kOutOfMemoryText;
  }
  gReaderFailureReason = reasonBefore;
  return refusal;
}

namespace {

// The text, and below it where saves of the file that did not finish kept its old content (left).
std::string WithLeftCopies(const std::string& text, const std::string& left) {
  return left.empty() ? text : text.empty() ? left : text + "\n\n" + left;
}

}  // namespace

bool CheckFileBeforeAskingToOpen(const char* path) {
  const std::string refusal = RefusalBeforeAskingToOpen(path);
  if (refusal.empty()) return true;
  DropSceneParsedAhead();
  ShowMessageBox(WithLeftCopies(refusal, LeftCopiesText(path)), "Error", MessageIcon::Error);
  EndProgressBar();
  return false;
}

namespace {

std::string gWarningOnceOpened;

// The row's readers, short of memory (or stopped by a library's exception), refuse the file in the
// out-of-memory family's words; nothing escapes to end the program. Readers fill their own arrays
// before the model is replaced, so the model stays; one stopped halfway through replacing it leaves
// no model rather than half of one.
OpenResult OpenRowGuarded(const OpenRow& row, const char* path) {
  const Float3* const verticesBefore = gVertices;
  const int vertexCountBefore = gVertexCount, triangleCountBefore = gTriangleCount;
  try {
    return row.open(path);
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    DropSceneParsedAhead();
    if (gVertices != verticesBefore || gVertexCount != vertexCountBefore || gTriangleCount != triangleCountBefore) {
      ResetSystem(true);
      SetWindowTitle(" ");
    }
    ReportEscapedFailure(failure);
    return OpenResult::Failed;
  }
}

int OpenFileAsItIs(const char* path, bool centreAtBarycentre) {
  // Every path (chooser, command line, drop, the single-instance socket) passes here.
  // Empty files and wide text included.
  std::string zerosNote;
  if (!CheckModelFile(path, &zerosNote)) return 0;
  const OpenRow* row = FindOpenRow(path);
  gReaderFailureReason.clear();
  gWarningOnceOpened.clear();
  WarnOnceOpened(zerosNote);
  ForgetRoundedCoordinates();
  const int messagesBefore = gMessageBoxesShown;
  const OpenResult result = OpenRowGuarded(*row, path);
  if (result == OpenResult::Failed) {
    // A failed open always tells the user, once, with the library's reason when it gave one.
    if (gMessageBoxesShown == messagesBefore) ReportFileDataMismatch();
    gReaderFailureReason.clear();
    gWarningOnceOpened.clear();
    EndProgressBar();
    return 0;
  }
  // Measured where the file put the points, before the centring moves them.
  WarnOnceOpened(RoundedCoordinatesWarning(gBoundingBoxMin, gBoundingBoxMax));
  SetWindowTitle(" - " + GetFileNameOfPath(path));
  FrameModelInView(false);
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
  // What the reader left out, told over the model it read, under the file's name.
  if (!gWarningOnceOpened.empty()) {
    const std::string warning = gWarningOnceOpened;
    gWarningOnceOpened.clear();
    ShowMessageBox(warning, "Warning", MessageIcon::Warning);
  }
  return 1;
}

}  // namespace

void WarnOnceOpened(const std::string& text) {
  // A file looked at twice on the way (a check, then its reader) is told of once.
  if (text.empty() || gWarningOnceOpened.find(text) != std::string::npos) return;
  gWarningOnceOpened += (gWarningOnceOpened.empty() ? "" : "\n\n") + text;
}

void WarnOfCrossingFaces(long long count) { WarnOnceOpened(CrossingFacesWarning(count)); }

std::string TakeWarningsOnceOpened() {
  std::string text;
  text.swap(gWarningOnceOpened);
  return text;
}

int OpenModelFile(const char* path, bool centreAtBarycentre) {
  if (!path) return 0;
  // A save of the file that did not finish kept its old content beside it: a refusal says where in
  // its box, an open in a box after it (with what it told meanwhile).
  const std::string left = LeftCopiesText(path);
  if (left.empty()) return OpenFileAsItIs(path, centreAtBarycentre);
  int opened = 0;
  std::string told;
  {
    HeldMessages held;
    opened = OpenFileAsItIs(path, centreAtBarycentre);
    told = held.Take();
  }
  ShowMessageBox(WithLeftCopies(told, left), opened ? "Warning" : "Error",
                 opened ? MessageIcon::Warning : MessageIcon::Error);
  return opened;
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

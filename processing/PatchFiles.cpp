/*
 * Reads and writes the patch list as separate files. An import stages one ScanPatch per file in
 * StagedPatches and reads each file through BatchReading, which collects what the readers said so
 * it can be told in one box at the end. Only when at least one file was read do the staged records
 * replace gScanPatches, and then the model is rebuilt from them. An export asks once about files
 * that already exist, writes each patch to a numbered file through WriteReplacing, and gathers
 * failed files in BatchWriteFailures for a single message. PTS points are stored moved by their
 * transform and are written back through its inverse.
 */
#include "processing/PatchFiles.h"

#include <vtkCleanPolyData.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "app/model/Normals.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "formats/CoordinateRounding.h"
#include "formats/FcsFiles.h"
#include "formats/FiniteValues.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/PlyFiles.h"
#include "formats/PointCloudFiles.h"
#include "formats/RegularFile.h"
#include "formats/StlFiles.h"
#include "formats/TextIo.h"
#include "platform/FileReplacement.h"
#include "platform/ShellHelpers.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"

namespace {

// Shown, followed by the path, when a name has none of the point extensions.
const char* const kBatchPointTypesText = "Import PointClouds reads XYZ, ASC and PTS files; this file is none of them";
const char* const kBatchMeshTypesText = "Import Meshes reads PLY, FCS and STL files; this file is none of them";
// Used when a PLY file has vertices but no faces.
const char* const kBatchNoTrianglesText =
    "The file holds points but no triangles: Import Meshes reads meshes (File > Import opens it as a point cloud).";

// The files of a batch import, each read with the readers' messages held: what they said is told at the
// end in one box, every file not read with its reason, then what was said of files that were read.
struct BatchReading {
  // files counts every call to Read and unread counts the calls that made no patch. unreadText and
  // notesText gather one entry per file, each starting with a blank line.
  int files = 0;
  int unread = 0;
  std::string unreadText, notesText;
  std::vector<std::string> readPaths;

  // read returns whether the patch was made. What the readers show while it runs is held and taken
  // as this file's text.
  bool Read(const std::string& path, const std::function<bool()>& read) {
    ++files;
    bool done = false;
    std::string said;
    // Drops warnings left by an earlier open and clears the rounded-coordinate record, so what
    // follows belongs to this file alone.
    TakeWarningsOnceOpened();
    ForgetRoundedCoordinates();
    {
      // held is confined to this block and ends with the read.
      HeldMessages held;
      try {
        // An exception leaves done false. The failure is reported inside the held scope, so its
        // text becomes the file's reason.
        done = read();
      } catch (const std::bad_alloc&) {
        // A file there is no memory for is told so, with the family's number of what ran out.
        ReportEscapedFailure(std::current_exception());
      } catch (const std::exception& e) {
        ReportProcessingFailure(e.what());
      }
      said = held.Take();
    }
    // What an open tells over the model it read (faces fanned, coordinates rounded) is a note here.
    const std::string leftFor = TakeWarningsOnceOpened();
    // said "A" and leftFor "B" give "A", a blank line, then "B". Leftover warnings of an unread
    // file are dropped.
    if (done && !leftFor.empty()) said += (said.empty() ? "" : "\n\n") + leftFor;
    if (done) readPaths.push_back(path);
    if (!done) {
      ++unread;
      // A file that failed without a word gets kFileDataMismatchText as its reason.
      unreadText += "\n\n" + path + "\n" + (said.empty() ? std::string(kFileDataMismatchText) : said);
    } else if (!said.empty()) {
      notesText += "\n\n" + path + "\n" + said;
    }
    return done;
  }
  // extra: what went wrong after the reading, or empty.
  void Show(const std::string& extra = std::string()) const {
    std::string text;
    // 2 unread of 5 files give "2 of the 5 files were not read:", followed by each path and
    // reason; 1 of 1 gives "1 of the 1 file was not read:".
    if (unread > 0)
      text = std::to_string(unread) + " of the " + std::to_string(files) + (files == 1 ? " file" : " files") +
             (unread == 1 ? " was" : " were") + " not read:" + unreadText;
    if (!notesText.empty()) text += std::string(text.empty() ? "" : "\n\n") + "Read, with these notes:" + notesText;
    if (!extra.empty()) text += (text.empty() ? "" : "\n\n") + extra;
    // No unread file, no note and no extra: nothing is shown.
    if (text.empty()) return;
    // It is an error when any file was unread or extra is given; notes alone make a warning.
    const bool error = unread > 0 || !extra.empty();
    ShowMessageBox(text, error ? "Error" : "Warning", error ? MessageIcon::Error : MessageIcon::Warning);
  }
};

// A list of patch records being filled; it replaces gScanPatches only when it holds a patch.
struct StagedPatches {
  // Allocated with nothrow new, so it is null when memory ran out; the imports test it before
  // reading.
  std::unique_ptr<ScanPatch[]> records;
  int capacity = 0;
  int count = 0;

  // n of 0 or less still gets one record, so Next is valid for the first file.
  explicit StagedPatches(int n) : records(new (std::nothrow) ScanPatch[std::max(n, 1)]), capacity(std::max(n, 1)) {}
  // The record at count. A failed read leaves it to be overwritten by the next file, because count
  // grows only on success.
  ScanPatch& Next() { return records[count]; }

  // The staged records become the patch list.
  void Install() {
    // The old list goes first, then ownership of the records passes to gScanPatches, so this
    // object frees nothing afterwards. capacity can exceed count when some files were not read.
    ReleasePatchList();
    gScanPatches = records.release();
    gPatchCapacity = capacity;
    gPatchCount = count;
  }
};

vtkSmartPointer<vtkPolyData> CleanMesh(vtkPolyData* mesh) {
  // Uses the shared clean settings.
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  ConfigureCleanStep(clean);
  clean->SetInputData(mesh);
  clean->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  // The result shares the filter's output data, which stays alive after the filter is gone.
  out->ShallowCopy(clean->GetOutput());
  return out;
}

// A header count needs at least a byte per element in the file.
bool CountFitsFile(const char* path, long long count) {
  // Any positive count passes when the size is negative; a count of 100 in a 50-byte file is
  // refused.
  const long long size = FileSizeOf(path);
  return count > 0 && (size < 0 || count <= size);
}

// One patch of an XYZ, ASC or PTS file, read as File > Import reads it; false, after telling why, when
// the file gives no points. Points with values that are not finite are left out, as opening leaves them.
bool ReadPointPatch(const std::string& path, int index, ScanPatch& patch) {
  const char* p = path.c_str();
  if (!CheckRegularFile(p)) return false;
  // Extensions are compared without case, PTS first, so scan.PTS is a PTS file.
  const bool pts = EndsWithNoCase(path, ".pts"), asc = !pts && EndsWithNoCase(path, ".asc"),
             xyz = !pts && !asc && EndsWithNoCase(path, ".xyz");
  if (!pts && !asc && !xyz) {
    ShowMessageBox(std::string(kBatchPointTypesText) + ":\n" + path, "Error", MessageIcon::Error);
    return false;
  }
  if (RefusedBeforeReading(p)) return false;
  LoadedModel read;
  float matrix[16];
  // matrix is filled only for PTS; the other kinds leave it unused.
  if (pts ? !ReadPTSFileWithPlacement(p, &read, matrix)
          : !ReadPointCloudFile(p, xyz ? PointFileKind::Xyz : PointFileKind::Asc, &read))
    return false;
  WarnOnceOpened(RoundedCoordinatesWarning(read.vertices.get(), read.vertexCount));
  // Each patch gets its own transform, identity unless a PTS file gives a matrix.
  patch.transform = vtkSmartPointer<vtkTransform>::New();
  vtkSmartPointer<vtkPolyData> data;
  // An XYZ file's own colours; the others take their patch's.
  if (!ConvertArraysToPolyData(read.vertices.get(), nullptr, xyz ? read.colors.get() : nullptr, read.vertexCount, 0,
                               data) ||
      !data)
    return false;
  if (!xyz) {
    // index is the number of patches staged so far, so the colours follow the patches read, not
    // the file order.
    const ColorRGBA c = PatchColor(index);
    AddUniformColorsToPolyData(c.r, c.g, c.b, data);
  }
  if (pts) {
    double elements[16];
    // The file's floats are widened to the doubles SetMatrix takes, in the same order.
    for (int k = 0; k < 16; ++k) elements[k] = matrix[k];
    patch.transform->SetMatrix(elements);
    patch.transform->Update();
    // The points are stored moved by the transform; WritePTSFile undoes this with the inverse on
    // export.
    auto move = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    move->SetInputData(data);
    move->SetTransform(patch.transform);
    move->Update();
    auto moved = vtkSmartPointer<vtkPolyData>::New();
    moved->ShallowCopy(move->GetOutput());
    data = moved;
  }
  patch.polyData = data;
  // Each patch gets a fresh normals filter.
  patch.normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  return true;
}

// One patch of a PLY, FCS or STL mesh; false, after telling why, when the file gives no mesh. Where the
// reader has not said why, the reason is the one File > Import gives for the format.
bool ReadMeshPatch(const std::string& path, int index, ScanPatch& patch) {
  const char* p = path.c_str();
  if (!CheckRegularFile(p)) return false;
  const bool ply = EndsWithNoCase(path, ".ply"), fcs = !ply && EndsWithNoCase(path, ".fcs"),
             stl = !ply && !fcs && EndsWithNoCase(path, ".stl");
  if (!ply && !fcs && !stl) {
    ShowMessageBox(std::string(kBatchMeshTypesText) + ":\n" + path, "Error", MessageIcon::Error);
    return false;
  }
  if (RefusedBeforeReading(p)) return false;
  // fail compares this count to see whether a reader already showed a box. Only when none did does
  // it give a reason: the STL header text for STL, the data mismatch for the others.
  const int messagesBefore = gMessageBoxesShown;
  gReaderFailureReason.clear();
  auto fail = [&]() {
    if (gMessageBoxesShown == messagesBefore) {
      if (stl)
        ShowMessageBox(kStlHeaderMismatchText, "Error", MessageIcon::Error);
      else
        ReportFileDataMismatch();
    }
    // The reason is cleared on every failure, so the next file starts with none.
    gReaderFailureReason.clear();
    return false;
  };
  patch.transform = vtkSmartPointer<vtkTransform>::New();
  if (stl) {
    // Our own count first: it names what is wrong and where, as File > Import does.
    bool binary = false;
    StlCounts counts;
    if (!CountSTLFile(p, &binary, &counts)) return fail();
    // And our own reading: the same facets as File > Import, whatever the header's bytes.
    const int facets = counts.facets;
    // Three corners per facet: 1000 facets take 3000 corners, and triangle i uses corners 3i, 3i+1
    // and 3i+2.
    std::unique_ptr<Float3[]> corners(NewModelArray<Float3>(3LL * facets));
    std::unique_ptr<Int3[]> triangles(NewModelArray<Int3>(facets));
    if (!corners || !triangles) {
      ReportOutOfMemory(!corners ? 0 : 1, false);
      return false;
    }
    // The corner array is what the STL readers fill as their triangle soup.
    TriangleSoup soup = reinterpret_cast<TriangleSoup>(corners.get());
    // An ASCII read that returns any count other than 3 × facets fails the file.
    if (binary ? !ReadBinarySTL(p, 1.0f, facets, nullptr, soup)
               : ReadASCIISTL(p, 1.0f, facets, nullptr, soup) != 3 * facets)
      return fail();
    for (int i = 0; i < facets; ++i) triangles[i] = Int3{3 * i, 3 * i + 1, 3 * i + 2};
    WarnOnceOpened(RoundedCoordinatesWarning(corners.get(), 3LL * facets));
    vtkSmartPointer<vtkPolyData> read;
    if (!ConvertArraysToPolyData(corners.get(), triangles.get(), nullptr, 3 * facets, facets, read) || !read)
      return fail();
    auto points = vtkSmartPointer<vtkPolyData>::New();
    // Cleaned with the shared settings, then deep-copied, so the patch holds data of its own.
    points->DeepCopy(CleanMesh(read));
    // At least three points and one polygon must remain after cleaning.
    if (points->GetNumberOfPoints() <= 2 || points->GetNumberOfPolys() < 1) return fail();
    const ColorRGBA c = PatchColor(index);
    AddUniformColorsToPolyData(c.r, c.g, c.b, points);
    patch.polyData = points;
    // For STL the cleaned mesh is both the point set and the mesh input.
    SetPatchMeshInput(patch, points);
    return true;
  }
  int v = 0, t = 0, hasColour = 0;
  if (ply) {
    if (!CountPLYElements(p, &v, &t, &hasColour)) return fail();
  } else if (!ReadFCSCounts(p, &v, &t)) {
    return fail();
  }
  if (ply && v > 0 && t <= 0) {
    // File > Import opens it as a point cloud.
    ShowMessageBox(kBatchNoTrianglesText, "Error", MessageIcon::Error);
    return false;
  }
  // Refused when v is 1 or less, t is 0 or less, or v exceeds the file's size in bytes; v = 2 and
  // t = 1 pass in any file of two or more bytes.
  if (v <= 1 || t <= 0 || !CountFitsFile(p, v)) return fail();
  std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(v));
  std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(v));
  std::unique_ptr<Int3[]> triangles(NewModelArray<Int3>(t));
  if (!vertices || !colors || !triangles) {
    ReportOutOfMemory(!colors ? 2 : !vertices ? 0 : 1, false);
    return false;
  }
  // Starts at t. The PLY reader sets it through its pointer; FCS keeps t.
  int written = t;
  if (ply) {
    // Every vertex starts opaque black before the PLY reader fills its colours.
    std::fill(colors.get(), colors.get() + v, ColorRGBA{0, 0, 0, 1});
    if (!ReadPLYMesh(p, vertices.get(), hasColour ? colors.get() : nullptr, hasColour, triangles.get(), v, t,
                     &written))
      return fail();
  } else if (!ReadFCSMesh(p, v, t, vertices.get(), triangles.get())) {
    return fail();
  }
  WarnOnceOpened(RoundedCoordinatesWarning(vertices.get(), v));
  // Files without vertex colours, and every FCS file, take the patch colour instead.
  if (!ply || !hasColour) std::fill(colors.get(), colors.get() + v, PatchColor(index));
  vtkSmartPointer<vtkPolyData> points, mesh;
  // Two sets from the same arrays: the points alone become the point set, and the points with
  // triangles, cleaned, become the mesh input.
  if (!ConvertArraysToPolyData(vertices.get(), nullptr, colors.get(), v, 0, points) ||
      !ConvertArraysToPolyData(vertices.get(), triangles.get(), colors.get(), v, written, mesh))
    return fail();
  patch.polyData = points;
  SetPatchMeshInput(patch, CleanMesh(mesh));
  return true;
}

// The points of patch i (0 without a point set).
vtkIdType PatchPointTotal(int i) {
  vtkPolyData* points = gScanPatches[i].polyData;
  return points ? points->GetNumberOfPoints() : 0;
}

// The mesh a mesh export writes for patch i, or null when it writes no file for it.
vtkPolyData* ExportedMesh(int i) {
  // A patch is written only when its mesh has at least two points, a polygon and a triangle.
  vtkPolyData* mesh = PatchMesh(i);
  if (!mesh || mesh->GetNumberOfPoints() <= 1 || mesh->GetNumberOfPolys() < 1 || PolyDataTriangleCount(mesh) < 1)
    return nullptr;
  return mesh;
}

// One question for the files of a batch export that are there already; false when the user
// keeps them (nothing is written then).
bool ConfirmBatchExport(const std::string& path, const char* extension, const std::function<bool(int)>& writes) {
  std::vector<std::string> names;
  // Only the patches that writes accepts are named, so ConfirmReplacingAll asks once about just
  // the files this export will write.
  for (int i = 0; i < gPatchCount; ++i)
    if (writes(i)) names.push_back(BatchExportFileName(path, i, extension));
  return ConfirmReplacingAll(names);
}

// The files of a batch that were not written, said once at the end: how many of the batch
// were, which were not, and why the first was not (the writers' own refusals have spoken).
struct BatchWriteFailures {
  std::vector<std::string> batch, notSaved;
  std::string reason;
  // Every name goes into batch; only the first failed file's reason is kept.
  void Note(const std::string& name, bool written) {
    batch.push_back(name);
    if (written) return;
    notSaved.push_back(name);
    if (reason.empty()) reason = WriteFailureReason();
  }
  void Show() const {
    // Shows only when a reason was recorded.
    if (reason.empty()) return;
    ShowMessageBox(SetNotSavedText(batch, notSaved) + "\n\n" + reason, "Error", MessageIcon::Error);
  }
};

}  // namespace

std::string BatchExportFileName(const std::string& path, int index, const char* extension) {
  std::string stem = path;
  // scan.PLY with index 2 and extension ply gives scan_2.ply; a path without the extension, like
  // scan, gives the same.
  const std::string ending = std::string(".") + extension;
  if (EndsWithNoCase(stem, ending)) stem.resize(stem.size() - ending.size());
  char number[32];
  std::snprintf(number, sizeof number, "_%d", index);
  return stem + number + ending;
}

bool WritePTSFile(const char* path, vtkPolyData* data, vtkTransform* transform) {
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  CNumericLocale cLocale;
  // The projection matrix written below is always identity.
  std::fprintf(file, "#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform Matrix\n");
  transform->Update();
  vtkMatrix4x4* m = transform->GetMatrix();
  // %.17g prints each double with enough digits to read it back exactly.
  for (int r = 0; r < 4; ++r)
    std::fprintf(file, "%.17g %.17g %.17g %.17g\n", m->GetElement(r, 0), m->GetElement(r, 1), m->GetElement(r, 2),
                 m->GetElement(r, 3));
  std::fprintf(file, "Projection Matrix\n");
  for (int r = 0; r < 4; ++r)
    std::fprintf(file, "%f %f %f %f\n", r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0, r == 2 ? 1.0 : 0.0, r == 3 ? 1.0 : 0.0);
  // Without points only the header is written, with no vertex count.
  if (data && data->GetNumberOfPoints() > 0) {
    // The stored points are moved by the transform, so its inverse brings them back to the file's
    // own frame. Reading the file back applies the matrix again.
    auto inverse = vtkSmartPointer<vtkTransform>::New();
    inverse->SetMatrix(m);
    inverse->Inverse();
    inverse->Update();
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(data);
    filter->SetTransform(inverse);
    filter->Update();
    vtkPolyData* own = filter->GetOutput();
    // The vertex count is narrowed to int for the header.
    std::fprintf(file, "Number of Vertices : %d\n", static_cast<int>(own->GetNumberOfPoints()));
    double x[3];
    for (vtkIdType i = 0; i < own->GetNumberOfPoints(); ++i) {
      own->GetPoint(i, x);
      std::fprintf(file, "%.17g %.17g %.17g\n", x[0], x[1], x[2]);
    }
  }
  return FinishWriting(file);
}

int ExportPatchClouds(const std::string& path, PatchCloudFormat format) {
  // PatchRecordsExist is checked first, so the loop below can index every patch.
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount)) return 0;
  const char* extension = format == PatchCloudFormat::Pts ? "pts" : format == PatchCloudFormat::Xyz ? "xyz" : "asc";
  // Every patch has its PTS file (a scanned one with its mesh's points); XYZ and ASC need points.
  if (!ConfirmBatchExport(path, extension,
                          [&](int i) { return format == PatchCloudFormat::Pts || PatchPointTotal(i) > 0; }))
    return 0;
  int written = 0;
  BatchWriteFailures failures;
  try {
    for (int i = 0; i < gPatchCount; ++i) {
      ScanPatch& patch = gScanPatches[i];
      vtkPolyData* points = patch.polyData;
      const vtkIdType n = PatchPointTotal(i);
      const std::string name = BatchExportFileName(path, i, extension);
      if (format == PatchCloudFormat::Pts) {
        // A patch without points writes its mesh's points. When the mesh is also null,
        // WritePTSFile writes the header alone.
        vtkPolyData* source = n > 0 ? points : PatchMesh(i);
        const bool saved =
            WriteReplacing(name, [&](const char* aside) { return WritePTSFile(aside, source, patch.transform); });
        // saved adds 1 or 0.
        written += saved;
        failures.Note(name, saved);
        continue;
      }
      // XYZ and ASC skip patches without points; no file is made for them.
      if (n <= 0) continue;
      std::unique_ptr<Float3[]> xyz(NewModelArray<Float3>(n));
      std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(n));
      if (!xyz || !colors) {
        ReportOutOfMemory(!xyz ? 0 : 2, true);
        // A memory failure ends the export and returns the number of files written so far.
        return written;
      }
      // The black fill stays unless the points carry colours.
      std::fill(colors.get(), colors.get() + n, ColorRGBA{0, 0, 0, 1});
      ConvertPolyDataToArrays(points, xyz.get(), nullptr, PolyDataHasColors(points) ? colors.get() : nullptr);
      const bool saved = WriteReplacing(name, [&](const char* aside) {
        // WriteXYZ receives the colours; WriteASC writes positions only.
        return format == PatchCloudFormat::Xyz ? WriteXYZ(1, aside, xyz.get(), colors.get(), n)
                                               : WriteASC(aside, xyz.get(), n);
      });
      written += saved;
      failures.Note(name, saved);
    }
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  failures.Show();
  return written;
}

int ExportPatchMeshes(const std::string& path, PatchMeshFormat format) {
  if (gPatchCount <= 0 || !PatchRecordsExist(gPatchCount)) return 0;
  const char* extension = format == PatchMeshFormat::Stl   ? "stl"
                          : format == PatchMeshFormat::Obj ? "obj"
                          : format == PatchMeshFormat::Fcs ? "fcs"
                                                           : "ply";
  // ExportedMesh chooses both the files asked about and the ones written, so the two lists match.
  if (!ConfirmBatchExport(path, extension, [](int i) { return ExportedMesh(i) != nullptr; })) return 0;
  int written = 0;
  BatchWriteFailures failures;
  try {
    for (int i = 0; i < gPatchCount; ++i) {
      vtkPolyData* mesh = ExportedMesh(i);
      if (!mesh) continue;
      const long long v = mesh->GetNumberOfPoints();
      const long long t = PolyDataTriangleCount(mesh);
      std::unique_ptr<Float3[]> vertices(NewModelArray<Float3>(v));
      std::unique_ptr<Int3[]> triangles(NewModelArray<Int3>(t));
      std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(v));
      // Face normals are filled only for STL.
      std::unique_ptr<Float3[]> faceNormals(NewModelArray<Float3>(t));
      if (!vertices || !triangles || !colors || !faceNormals) {
        ReportOutOfMemory(!colors ? 2 : !triangles ? 1 : 0, true);
        return written;
      }
      std::fill(colors.get(), colors.get() + v, ColorRGBA{0, 0, 0, 1});
      int count = 0;
      // count receives the number of triangles converted, which every writer uses.
      ConvertPolyDataToArrays(mesh, vertices.get(), triangles.get(), PolyDataHasColors(mesh) ? colors.get() : nullptr,
                              &count);
      // The vertex count is narrowed to int for the writers.
      const int vc = static_cast<int>(v);
      if (format == PatchMeshFormat::Stl) ComputeFaceNormals(vertices.get(), triangles.get(), count, faceNormals.get());
      const auto write = [&](const char* aside) {
        switch (format) {
          case PatchMeshFormat::Stl:
            return WriteSTL(aside, count, vertices.get(), faceNormals.get(), triangles.get());
          case PatchMeshFormat::Obj:
            return WriteOBJ(aside, vc, count, vertices.get(), nullptr, triangles.get(), nullptr);
          case PatchMeshFormat::Fcs:
            return WriteFCS(aside, vc, count, vertices.get(), triangles.get());
          default:
            return WritePLY(1, aside, vc, count, vertices.get(), colors.get(), triangles.get());
        }
      };
      const std::string name = BatchExportFileName(path, i, extension);
      const bool saved = WriteReplacing(name, write);
      written += saved;
      failures.Note(name, saved);
    }
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  failures.Show();
  return written;
}

bool ImportPointCloudPatches(const std::vector<std::string>& paths, std::vector<std::string>* read) {
  if (paths.empty()) return false;
  // One record per path, even for paths that will fail.
  StagedPatches staged(static_cast<int>(paths.size()));
  if (!staged.records) return false;
  BatchReading reading;
  for (const std::string& path : paths)
    if (reading.Read(path, [&] { return ReadPointPatch(path, staged.count, staged.Next()); })) ++staged.count;
  // Nothing read: the patches and the model that were there stay.
  if (staged.count == 0) {
    reading.Show();
    return false;
  }
  long long total = 0;
  for (int i = 0; i < staged.count; ++i) total += staged.records[i].polyData->GetNumberOfPoints();
  // Totals of 1 point or fewer, or more than 2147483647, refuse the import. The old patches stay,
  // because Install has not run yet.
  if (total <= 1 || total > 0x7fffffffLL) {
    reading.Show("The files read hold " + std::to_string(total) + (total == 1 ? " point" : " points") + " in all: " +
                 (total <= 1 ? "too few for a point cloud." : "more than a model can hold."));
    return false;
  }
  // Only a total that passes reaches this point, so the notes are shown before the model arrays
  // are made.
  reading.Show();
  std::unique_ptr<Float3[]> points(NewModelArray<Float3>(total));
  std::unique_ptr<ColorRGBA[]> colors(NewModelArray<ColorRGBA>(total));
  // The old list also stays when these arrays cannot be made, since the records are installed only
  // after this.
  if (!points || !colors) {
    ShowMessageBox(kOutOfMemoryText, "Memory Allocation Error - #1", MessageIcon::Error);
    return false;
  }
  long long at = 0;
  for (int i = 0; i < staged.count; ++i) {
    vtkPolyData* data = staged.records[i].polyData;
    const vtkIdType n = data->GetNumberOfPoints();
    // Each patch's slice starts black, and its own colours overwrite it.
    std::fill(colors.get() + at, colors.get() + at + n, ColorRGBA{0, 0, 0, 1});
    ConvertPolyDataToArrays(data, points.get() + at, nullptr, colors.get() + at);
    at += n;
  }
  // The staged records replace the old patch list here, before the model is built from the points.
  staged.Install();
  if (read) *read = reading.readPaths;
  // total was checked above, so the cast to int keeps its value.
  return InstallPatchCloudModel(points.get(), colors.get(), static_cast<int>(total), true);
}

bool ImportMeshPatches(const std::vector<std::string>& paths, std::vector<std::string>* read) {
  if (paths.empty()) return false;
  StagedPatches staged(static_cast<int>(paths.size()));
  if (!staged.records) return false;
  BatchReading reading;
  for (const std::string& path : paths)
    if (reading.Read(path, [&] { return ReadMeshPatch(path, staged.count, staged.Next()); })) ++staged.count;
  // The messages are shown whether or not anything was read.
  reading.Show();
  if (staged.count == 0) return false;
  staged.Install();
  if (read) *read = reading.readPaths;
  // The model is rebuilt from the meshes of the newly installed patches.
  return RebuildModelFromPatchMeshes(AppendPatches(gPatchCount), true, false);
}

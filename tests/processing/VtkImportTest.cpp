// Legacy .vtk and DICOM import: a round trip, quads triangulated, bad input leaves the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>

#include "app/model/Model.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "processing/VtkImport.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/UiRecorder.h"

namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("orvane_vtkimport_" + name)).string();
}

// Minimal DICOM files in explicit VR little endian: the tags a series reader needs.
class DicomFile {
 public:
  void Text(uint16_t group, uint16_t element, const char* vr, std::string value) {
    // Even lengths: UIDs pad with a zero byte, other texts with a space.
    if (value.size() % 2) value.push_back(std::string(vr) == "UI" ? '\0' : ' ');
    Short(group, element, vr, value);
  }
  void UShort(uint16_t group, uint16_t element, uint16_t value) {
    Short(group, element, "US", std::string(reinterpret_cast<const char*>(&value), 2));
  }
  void Pixels(const std::vector<uint16_t>& values) {
    Tag(0x7fe0, 0x0010, "OW");
    Put16(0);
    Put32(static_cast<uint32_t>(values.size() * 2));
    bytes_.append(reinterpret_cast<const char*>(values.data()), values.size() * 2);
  }
  // Preamble, "DICM", the file meta group (with its length) and the data set.
  void Write(const std::string& path, const std::string& instance) const {
    DicomFile meta;
    meta.Short(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.Text(0x0002, 0x0002, "UI", "1.2.840.10008.5.1.4.1.1.7");
    meta.Text(0x0002, 0x0003, "UI", instance);
    meta.Text(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    DicomFile length;
    const uint32_t size = static_cast<uint32_t>(meta.bytes_.size());
    length.Short(0x0002, 0x0000, "UL", std::string(reinterpret_cast<const char*>(&size), 4));
    std::ofstream out(path, std::ios::binary);
    out << std::string(128, '\0') << "DICM" << length.bytes_ << meta.bytes_ << bytes_;
  }

 private:
  void Short(uint16_t group, uint16_t element, const char* vr, const std::string& value) {
    Tag(group, element, vr);
    if (std::string(vr) == "OB") {
      Put16(0);
      Put32(static_cast<uint32_t>(value.size()));
    } else {
      Put16(static_cast<uint16_t>(value.size()));
    }
    bytes_ += value;
  }
  void Tag(uint16_t group, uint16_t element, const char* vr) {
    Put16(group);
    Put16(element);
    bytes_.append(vr, 2);
  }
  void Put16(uint16_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 2); }
  void Put32(uint32_t v) { bytes_.append(reinterpret_cast<const char*>(&v), 4); }
  std::string bytes_;
};

// A series of 16-bit slices of a sphere of radius 4 mm: 0.5 mm pixels, 1 mm slices,
// 1000 inside and 0 outside with a linear rim one pixel wide.
void WriteSphereSeries(const std::filesystem::path& folder, int size, int slices) {
  std::filesystem::create_directories(folder);
  const double centre = (size - 1) / 2.0, middle = (slices - 1) / 2.0;
  for (int k = 0; k < slices; ++k) {
    DicomFile file;
    const std::string instance = "1.2.826.0.1.3680043.9.7777.3." + std::to_string(k + 1);
    file.Text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7");
    file.Text(0x0008, 0x0018, "UI", instance);
    file.Text(0x0008, 0x0060, "CS", "OT");
    file.Text(0x0010, 0x0010, "PN", "Sphere^Test");
    file.Text(0x0018, 0x0050, "DS", "1");
    file.Text(0x0020, 0x000d, "UI", "1.2.826.0.1.3680043.9.7777.1");
    file.Text(0x0020, 0x000e, "UI", "1.2.826.0.1.3680043.9.7777.2");
    file.Text(0x0020, 0x0013, "IS", std::to_string(k + 1));
    file.Text(0x0020, 0x0032, "DS", "0\\0\\" + std::to_string(k));
    file.Text(0x0020, 0x0037, "DS", "1\\0\\0\\0\\1\\0");
    file.Text(0x0020, 0x1041, "DS", std::to_string(k));
    file.UShort(0x0028, 0x0002, 1);
    file.Text(0x0028, 0x0004, "CS", "MONOCHROME2");
    file.UShort(0x0028, 0x0010, static_cast<uint16_t>(size));
    file.UShort(0x0028, 0x0011, static_cast<uint16_t>(size));
    file.Text(0x0028, 0x0030, "DS", "0.5\\0.5");
    file.UShort(0x0028, 0x0100, 16);
    file.UShort(0x0028, 0x0101, 16);
    file.UShort(0x0028, 0x0102, 15);
    file.UShort(0x0028, 0x0103, 0);
    std::vector<uint16_t> pixels;
    for (int r = 0; r < size; ++r)
      for (int c = 0; c < size; ++c) {
        const double x = 0.5 * (c - centre), y = 0.5 * (r - centre), z = k - middle;
        const double inside = std::clamp((4.0 - std::sqrt(x * x + y * y + z * z)) / 0.5 + 0.5, 0.0, 1.0);
        pixels.push_back(static_cast<uint16_t>(std::lround(1000.0 * inside)));
      }
    file.Pixels(pixels);
    file.Write((folder / ("slice" + std::to_string(k + 1) + ".dcm")).string(), instance);
  }
}

}  // namespace

TEST(ImportVTKFile, RoundTripWithQuadsAndColours) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 8; ++i) points->InsertNextPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  auto quads = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) quads->InsertNextCell(4, f);
  auto colors = vtkSmartPointer<vtkFloatArray>::New();
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  for (int i = 0; i < 8; ++i) colors->InsertNextTuple3(i / 8.0, 0.5, 0.25);
  data->SetPoints(points);
  data->SetPolys(quads);
  data->GetPointData()->SetScalars(colors);
  const std::string path = TempPath("cube.vtk");
  auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
  writer->SetFileName(path.c_str());
  writer->SetInputData(data);
  ASSERT_EQ(writer->Write(), 1);

  ASSERT_NE(OpenModelFile(path.c_str(), true), 0);
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 12);
  EXPECT_TRUE(ModelIsClosed());  // no (0,0,0) triangles in place of quads
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[0].g, 0.5f);
  std::remove(path.c_str());
}

TEST(ImportVTKFile, BadFileLeavesTheModel) {
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  const std::string path = TempPath("bad.vtk");
  std::ofstream(path) << "not a vtk file\n";
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible."));
  EXPECT_FALSE(ImportVTKFile(TempPath("missing.vtk").c_str()));
  EXPECT_TRUE(before.SameAsModel());
  std::remove(path.c_str());
}

TEST(ImportDICOMFolder, ThresholdAnswersAndFolders) {
  struct Case {
    const char* answer;
    double threshold;
  } cases[] = {{"128.0", 128}, {"20000", 128}, {"10000", 10000}, {"10000.5", 10000.5}, {"abc", 128}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DicomThresholdFromAnswer(c.answer), c.threshold) << c.answer;
  EXPECT_EQ(FolderOfPath("/data/series/slice1.dcm"), "/data/series/");
  EXPECT_EQ(FolderOfPath("slice1.dcm"), "");
}

TEST(ImportDICOMFolder, CancelAndFoldersWithoutSeriesLeaveTheModel) {
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back(kCancelAnswer);
  EXPECT_FALSE(ImportDICOMFolder("/tmp/none/slice.dcm"));
  EXPECT_TRUE(before.SameAsModel());

  const std::filesystem::path folder = TempPath("empty_series");
  std::filesystem::create_directories(folder);
  Ui().lineAnswers.push_back("100");
  EXPECT_FALSE(ImportDICOMFolder((folder / "x.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));
  std::filesystem::remove_all(folder);
}

TEST(ImportDICOMFolder, ASeriesOfSlicesOpensAsItsSurface) {
  // Any file of the folder opens the whole series; the threshold picks the surface.
  const std::filesystem::path folder = TempPath("sphere_series_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  WriteSphereSeries(folder, 24, 14);
  std::ofstream(folder / "notes.txt") << "not a slice\n";
  LoadIntoModel(MakeUnitCube());
  Ui().lineAnswers.push_back("500");
  ASSERT_TRUE(ImportDICOMFolder((folder / "slice3.dcm").string().c_str()));
  EXPECT_GT(gTriangleCount, 300);
  EXPECT_TRUE(ModelIsClosed());
  // 8 mm across on every axis: the pixel spacing and the slice spacing are read.
  const float sides[3] = {gBoundingBoxMax.x - gBoundingBoxMin.x, gBoundingBoxMax.y - gBoundingBoxMin.y,
                          gBoundingBoxMax.z - gBoundingBoxMin.z};
  for (float side : sides) EXPECT_NEAR(side, 8.0f, 0.6f);

  // A threshold above every value gives no surface: the message, and the model stays.
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back("5000");
  EXPECT_FALSE(ImportDICOMFolder((folder / "slice1.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));

  std::filesystem::remove_all(folder);
}

// A slice whose pixels the reader cannot find: it sets its error code and goes on, and the
// surface would be made of a volume missing that slice.
TEST(ImportDICOMFolder, ASliceWithoutPixelsRefusesTheSeriesWithTheReadersWords) {
  const std::filesystem::path folder = TempPath("series_without_pixels_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  WriteSphereSeries(folder, 24, 14);
  // The seventh slice, its pixel data emptied.
  const std::filesystem::path seventh = folder / "slice7.dcm";
  std::string bytes;
  {
    std::ifstream in(seventh, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t pixels = bytes.rfind(std::string("\xe0\x7f\x10\x00OW", 6));
  ASSERT_NE(pixels, std::string::npos);
  std::ofstream(seventh, std::ios::binary | std::ios::trunc) << bytes.substr(0, pixels + 6) << std::string(6, '\0');
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back("500");
  EXPECT_FALSE(ImportDICOMFolder((folder / "slice3.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "VTK: There was a problem retrieving data from")) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  std::filesystem::remove_all(folder);
}

// Files found by fuzzing that break VTK's own parsers: they are read in the import helper,
// so they fail as any bad file and the model stays.
TEST(ImportVTKFile, AFileThatCrashesTheReaderFailsAndKeepsTheModel) {
  // A second DATASET after a cut-short TRIANGLE_STRIPS list: VTK's reading of polygon data read
  // through a null pointer. The helper stops at the list it cannot read and refuses the file.
  const std::string path = TempPath("known_crash.vtk");
  std::ofstream(path, std::ios::binary) << "# vtk DataFile Version 2.0\nstrip\nASCII\nDATASET POLYDATA\n"
                                           "POINTS 4 float\n0 0 0 1 0 0 0 1 0 1 1 0\nTRIANGLE_STRIPS 1 5\n4 I\n"
                                           "DATASET POLYDATA\nPOINTS 40 1 2 3\n";
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "The file cannot be used: the list of its 1 triangle strip (TRIANGLE_STRIPS) "
                                       "holds \"I\", which is not a number."));
  // A helper the library crashes fails the open the same way.
  const std::string helper = gImportHelperPath;
  gImportHelperPath = TempPath("crashing-helper.sh");
  std::ofstream(gImportHelperPath) << "#!/bin/sh\nkill -SEGV $$\n";
  std::filesystem::permissions(gImportHelperPath, std::filesystem::perms::owner_all);
  Ui().Clear();
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  gImportHelperPath = helper;
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible."));
  EXPECT_TRUE(Ui().HasMessage("Error", "The reader crashed on this file"));
  std::remove(path.c_str());
}

TEST(ImportDICOMFolder, ASliceThatAsksForGigabytesFailsWithinTheHelpersLimit) {
  // An element length far beyond the file: VTK's DICOM parser allocates gigabytes for it.
  static const char kSlice[] =
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x44\x49\x43\x4d\x02\x00\x00\x00\x55\x4c\x04\x00\x1c\x00\x00\x00\x02\x00\x10\x00\x55\x49\x14\x00\x31\x2e\x32\x2e\x38\x34\x30\x2e"
    "\x31\x30\x30\x30\x38\x2e\x31\x2e\x32\x2e\x31\x00\x08\x00\x60\x00\x43\x53\x02\x00\x43\x54\x20\x00\x13\x00\x4f\x4e\x4f\x43\x48\x52"
    "\x4f\x4d\x45\x32\x20\x28\x00\x10\x00\x55\x53\x02\x00\x08\x00\x28\x00\x11\x00\x55\x53\x02\x00\x08\x00\x28\x00\x30\x00\x44\x53\x04"
    "\x00\x31\x5c\x31\x20\x28\x00\x00\x01\x55\x53\x02\x00\x10\x00\x28\x00\x01\x01\x55\x53\x02\x00\x10\x00\x28\x00\x02\x01\x55\x53\x02"
    "\x00\x0f\x00\x28\x00\x03\x01\x55\x53\x02\x00\x00\x00\xe0\x7f\x10\x00\x4f\x57\x08\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8"
    "\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8"
    "\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8"
    "\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8"
    "\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00";
  const std::filesystem::path folder = TempPath("huge_slice_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "slice.dcm", std::ios::binary) << std::string(kSlice, sizeof kSlice - 1);
  ASSERT_EQ(sizeof kSlice - 1, 453u);
  const ImportHelperLimits saved = gImportHelperLimits;
  gImportHelperLimits.memoryBytes = 256LL << 20;
  gImportHelperLimits.seconds = 20;
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back("100");
  EXPECT_FALSE(ImportDICOMFolder((folder / "slice.dcm").string().c_str()));
  gImportHelperLimits = saved;
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));
  EXPECT_TRUE(Ui().HasMessage("Error", "its reader needed more than the 256 MB it may use"));
  std::filesystem::remove_all(folder);
}

// Open by extension centres a VTK model only when asked to, as it does every other mesh.
TEST(ImportVTKFile, CentredOnlyWhenAsked) {
  const std::string path = TempPath("offset.vtk");
  std::ofstream(path) << "# vtk DataFile Version 2.0\ntri\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                         "5 0 0 7 0 0 5 2 0\nPOLYGONS 1 4\n3 0 1 2\n";
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1);
  ASSERT_EQ(gVertexCount, 3);
  EXPECT_FLOAT_EQ(gVertices[0].x, 5.0f);
  EXPECT_FLOAT_EQ(gVertices[1].x, 7.0f);
  EXPECT_FLOAT_EQ(gVertices[2].y, 2.0f);
  ASSERT_EQ(OpenModelFile(path.c_str(), true), 1);
  float x = 0.0f, y = 0.0f;
  for (int i = 0; i < 3; ++i) {
    x += gVertices[i].x;
    y += gVertices[i].y;
  }
  EXPECT_NEAR(x / 3.0f, 0.0f, 1e-5f);
  EXPECT_NEAR(y / 3.0f, 0.0f, 1e-5f);
  std::remove(path.c_str());
}

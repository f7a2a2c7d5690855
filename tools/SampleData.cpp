#include "tools/SampleData.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <opencv2/imgcodecs.hpp>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "imaging/PictureFiles.h"
#include "platform/FileReplacement.h"
#include "scan/LiveScanning.h"
#include "tools/SampleMeshes.h"
#include "tools/SyntheticChessboard.h"

namespace fs = std::filesystem;

const char* const kOfflineScanSampleStem = "hemisphere";

namespace {

bool Exists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

// Records an existing file as kept; false when the caller should make it.
bool AlreadyThere(const std::string& path, SampleDataReport* report) {
  if (!Exists(path)) return false;
  report->kept.push_back(path);
  return true;
}

// Samples an earlier generator wrote that no longer do their job. A file that is exactly one of
// them (its size and FNV-1a hash) is ours, not the user's, and is made again.
struct SupersededSample {
  const char* fileName;
  std::uintmax_t size;
  std::uint64_t hash;
};
const SupersededSample kSupersededSamples[] = {
    // Stock along z: the CNC module turns its workpiece about x.
    {"CylinderForCNC.3ds", 111778, 0xf228e75a2bf8910fULL},
    // The offline set's notes when the set was PNG, a type its chooser does not open on.
    {"ReadMe.txt", 889, 0x19c1f1f05bd3b455ULL},
};

std::uint64_t HashOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::istreambuf_iterator<char> i(in), end; i != end; ++i) {
    hash ^= static_cast<unsigned char>(*i);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool IsSupersededSample(const std::string& path, const std::string& fileName) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return false;
  for (const SupersededSample& old : kSupersededSamples)
    if (fileName == old.fileName && size == old.size && HashOfFile(path) == old.hash) return true;
  return false;
}

void MakeFolder(const std::string& folder) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);
}

// Writes the file aside, so that a failed write leaves no cut file to be kept next time.
void Make(const std::string& path, const std::function<bool(const char*)>& write, SampleDataReport* report) {
  (WriteReplacing(path, write) ? report->written : report->failed).push_back(path);
}

bool AnswerYes(const std::string&, const std::string&, MessageIcon) { return true; }

std::string Extension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

// Tilts about x and y (degrees) and distances (mm) of the calibration photographs: the
// board fills a good part of the picture and no two views are alike.
const BoardShot kCalibrationShots[kCalibrationSampleCount] = {
    {0, 0, 480},    {25, 0, 480},   {-25, 0, 500},  {0, 25, 480},    {0, -25, 500},
    {18, 18, 520},  {-18, -15, 520}, {15, -20, 500}, {-20, 15, 510},  {10, 10, 470},
    {-10, -10, 540}, {26, -6, 530},  {-6, 26, 530},  {20, -16, 520},  {-20, 18, 540},
};

}  // namespace

std::string SampleModelsFolder(const std::string& dataFolder) { return dataFolder + "Samples/models/"; }
std::string CalibrationSamplesFolder(const std::string& dataFolder) {
  return dataFolder + "Samples/calibration_images/";
}
std::string OfflineScanSamplesFolder(const std::string& dataFolder) { return dataFolder + "Samples/offline_scan/"; }

std::string SubstituteModelName(const std::string& fileName) {
  return fileName.substr(0, fileName.size() - Extension(fileName).size()) + ".ply";
}

void WriteSampleModels(const std::string& folder, SampleWriterLookup lookup, SampleDataReport* report) {
  MakeFolder(folder);
  const UserInterfaceHooks previous = InstalledUserInterface();
  UserInterfaceHooks answering = previous;
  answering.askYesNo = AnswerYes;
  InstallUserInterface(answering);
  for (const SampleModel& sample : SampleModels()) {
    std::string name = sample.fileName;
    SampleWriter write = lookup(Extension(name));
    if (!write) {
      const std::string substitute = SubstituteModelName(name);
      report->substituted.push_back(name + " -> " + substitute);
      name = substitute;
      write = lookup(".ply");
    }
    const std::string path = folder + name;
    const bool superseded = IsSupersededSample(path, name);
    if (!superseded && AlreadyThere(path, report)) continue;
    LoadSampleIntoModel(sample.make());
    if (!superseded) {
      Make(path, [&](const char* aside) { return write && write(aside); }, report);
      continue;
    }
    // Replaced only by a complete new file: a failed write keeps the earlier sample.
    (WriteReplacing(path, [&](const char* aside) { return write && write(aside); }) ? report->replaced
                                                                                  : report->failed)
        .push_back(path);
  }
  ResetModel();
  InstallUserInterface(previous);
}

void WriteCalibrationSamples(const std::string& folder, SampleDataReport* report) {
  MakeFolder(folder);
  const SyntheticCamera camera;
  const SyntheticBoard board;
  const std::vector<int> jpeg{cv::IMWRITE_JPEG_QUALITY, 95};
  for (int i = 0; i < kCalibrationSampleCount; ++i) {
    const std::string path = folder + "img" + std::to_string(i) + ".jpg";
    if (AlreadyThere(path, report)) continue;
    const BoardShot& shot = kCalibrationShots[i];
    cv::Matx33d R;
    cv::Vec3d t;
    BoardPose(board, shot.tiltX, shot.tiltY, shot.z, &R, &t);
    const cv::Mat picture = RenderChessboard(camera, board, R, t);
    Make(path, [&](const char* aside) { return WritePictureFile(aside, picture, jpeg); }, report);
  }
}

SyntheticScanSettings OfflineScanSampleSettings() {
  // Made for the scanning window's start values, so the set scans as it is: a square
  // picture for the equal "Width" and "Height", vertical fringes (the question's Yes)
  // "Skew" to a picture, a flat plane, and a hemisphere as high as it is wide under
  // "Scale" (millimetres a fringe period stands for). The dome stands in a corner, off the
  // middle and the corners where the unwrapping methods start: against the reference, the
  // scan is brought to the plane's cycle there.
  const ScanSetup defaults;
  SyntheticScanSettings surface;
  surface.width = 480;
  surface.height = 480;
  surface.steps = 4;
  surface.verticalFringes = true;
  surface.fringePeriod = surface.width / static_cast<double>(defaults.skew);
  surface.tilt = 0.0;
  surface.hemisphereRadius = 100.0;
  surface.hemisphereRow = 330.0;
  surface.hemisphereColumn = 330.0;
  const double millimetresPerPixel = defaults.width / (surface.width - 1.0);
  surface.hemisphereHeight = surface.hemisphereRadius * millimetresPerPixel / defaults.scale;
  surface.border = 24;
  surface.seed = 36;
  return surface;
}

void WriteOfflineScanSample(const std::string& folder, SampleDataReport* report) {
  MakeFolder(folder);
  const SyntheticScanSettings surface = OfflineScanSampleSettings();
  auto nameOf = [&](size_t i) {
    return folder + kOfflineScanSampleStem + "_" + std::to_string(1000000 + i) + ".bmp";
  };
  const size_t count = 2 * surface.steps + 1;
  std::vector<size_t> missing;
  for (size_t i = 0; i < count; ++i)
    if (!AlreadyThere(nameOf(i), report)) missing.push_back(i);
  if (missing.empty()) return;
  // The noise is seeded, so a member made again equals the one that went missing.
  const SyntheticScan object = MakeSyntheticScan(surface, true);
  std::vector<cv::Mat> pictures = object.frames;
  pictures.push_back(object.colour);
  for (const cv::Mat& f : MakeSyntheticScan(surface, false).frames) pictures.push_back(f);
  for (size_t i : missing)
    Make(nameOf(i), [&](const char* aside) { return WritePictureFile(aside, pictures[i]); }, report);
  const std::string readMe = folder + "ReadMe.txt";
  const bool superseded = IsSupersededSample(readMe, "ReadMe.txt");
  if (!superseded && Exists(readMe)) return;
  const std::string about =
      "A 4-step offline scan set with its reference set (480 x 480 BMP, the type the chooser\n"
      "of the scanning window's step buttons opens on).\n"
      "hemisphere_1000000.bmp .. hemisphere_1000003.bmp: the fringes on the object,\n"
      "hemisphere_1000004.bmp: its texture, hemisphere_1000005.bmp .. hemisphere_1000008.bmp:\n"
      "the same fringes on the flat reference plane.\n"
      "The object: a hemisphere of radius 100 px on a flat plane, its middle at column 330,\n"
      "row 330 (off the picture's middle, where unwrapping may start), 0.96 fringe periods\n"
      "high; vertical fringes, 14.67 across the picture (one every 32.7 px).\n"
      "It is made for the scanning window's start values: open any of them with \"4-Step\"\n"
      "(Offline - Without Ref. Images), press \"Start Point Cloud Rendering\" and answer Yes\n"
      "(vertical fringes). \"Skew\" 14.67 takes the fringes away, and with \"Width\" 140 and\n"
      "\"Scale\" 30.48 the hemisphere is as high as it is wide (29 mm). With reference, pick\n"
      "a method of \"Offline - With Ref. Images\".\n"
      "An earlier version made the set as PNG (hemisphere_1000000.png ...); where those files\n"
      "are here they are kept, and \"png\" in the chooser's filter list shows them.\n";
  const bool written =
      WriteReplacing(readMe, [&](const char* aside) { return WriteFileBytes(aside, about.data(), about.size()); });
  if (superseded) (written ? report->replaced : report->failed).push_back(readMe);
}

void LayOutSampleData(const std::string& dataFolder, SampleWriterLookup lookup, SampleDataReport* report) {
  WriteSampleModels(SampleModelsFolder(dataFolder), lookup, report);
  WriteCalibrationSamples(CalibrationSamplesFolder(dataFolder), report);
  WriteOfflineScanSample(OfflineScanSamplesFolder(dataFolder), report);
}

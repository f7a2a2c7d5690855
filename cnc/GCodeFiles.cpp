#include "cnc/GCodeFiles.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "app/seam/UserInterface.h"
#include "formats/TextIo.h"
#include "formats/TextZeros.h"

namespace {

// This matches the six header lines that WriteGCodeFile prints.
constexpr int kHeaderLines = 6;
// One record fills a ToolPathPoint by memcpy, so the struct is assumed to be exactly fifteen
// contiguous floats in file order.
constexpr int kFieldsPerRecord = 15;

void ReportImportFailure(const std::string& path, const std::string& reason) {
  ShowMessageBox("The G-code file cannot be used:\n" + path + "\n" + reason, "Error", MessageIcon::Error);
}

// One whitespace-separated word as a finite float.
bool ParseNumber(const std::string& word, float* value) {
  const char* begin = word.c_str();
  char* end = nullptr;
  const float v = std::strtof(begin, &end);
  // Rejects empty words, trailing characters ("1.5x") and "inf" or "nan", because strtof accepts
  // the last two.
  if (end == begin || *end != '\0' || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

}  // namespace

bool WriteGCodeFile(const char* path, const ToolPathPoint* points, int count) {
  // A count of 0 with no points is allowed and writes a header-only file.
  if (!path || count < 0 || (count > 0 && !points)) return false;
  std::FILE* file = OpenForWriting(path, "w");
  if (!file) return false;
  // Held for the whole function, so every fprintf below runs while it lives.
  CNumericLocale cLocale;
  std::fprintf(file, "# G-Code\n# Total points %d\n# Created by ORVANE SCANNER\n# Author: ORVANE SCANNER\n"
                     "# .........\n# End_header\n", count);
  for (int i = 0; i < count; ++i) {
    const ToolPathPoint& p = points[i];
    std::fprintf(file, "%.9g %.9g %.9g  %.9g %.9g %.9g  %.9g %.9g %.9g  %.9g %.9g %.9g  %.9g %.9g %.9g\n", p.cutter1X,
                 p.cutter1Y, p.cutter1Z, p.cutter2X, p.cutter2Y, p.cutter2Z, p.frameTime, p.feedRate, p.spindleSpeed,
                 p.cutterRadius, p.workpieceLength, p.workpieceDiameter, p.toolAngle, p.cutDepth, p.cutterOffset);
  }
  // A full disk shows up at the flush or the close, not at the prints.
  return FinishWriting(file);
}

int ReadGCodePointCount(const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "File not found.\n");
    return -1;
  }
  std::string line;
  // The first line is skipped unchecked; a file with only one line gives 0.
  std::getline(in, line);
  if (!std::getline(in, line)) return 0;
  // "# Total points N": three words, then the count, then nothing.
  std::istringstream words(line);
  std::string a, b, c;
  long long count = 0;
  // For example, "# Total points 42" reads "#", "Total", "points", then 42. A line with no number,
  // such as "# Total points", gives 0.
  if (!(words >> a >> b >> c >> count)) return 0;
  std::string rest;
  if (words >> rest) return 0;
  // Counts beyond the int range give 0, which the import then rejects.
  if (count < 0 || count > 2147483647LL) return 0;
  return static_cast<int>(count);
}

bool ReadGCodePoints(const char* path, int maxRecords, std::vector<ToolPathPoint>* out) {
  out->clear();
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "File not found.\n");
    return false;
  }
  std::string line;
  // The empty loop body only consumes up to six lines.
  for (int i = 0; i < kHeaderLines && std::getline(in, line); ++i) {
  }
  // Fifteen numbers make a record wherever the line breaks fall.
  float fields[kFieldsPerRecord];
  int filled = 0;
  std::string word;
  // Stops after maxRecords complete records; a trailing partial record is dropped.
  while (static_cast<int>(out->size()) < maxRecords && in >> word) {
    // At the first bad word, any partly filled record is lost.
    if (!ParseNumber(word, &fields[filled])) break;
    if (++filled == kFieldsPerRecord) {
      ToolPathPoint p;
      std::memcpy(&p, fields, sizeof p);
      out->push_back(p);
      filled = 0;
    }
  }
  return true;
}

bool ImportGCodeFile(const char* path) {
  // A zero where part of the file was lost would end the points there, and a short file plays
  // what it has.
  TextZeros zeros;
  // If the zero scan itself fails, the import goes on.
  if (FindTextZerosInFile(path, TextUnits::Bytes, &zeros) && !ZerosLoseNothing(zeros)) {
    std::string why = TextZerosRefusal(zeros);
    // Capitalises the refusal text so it starts a sentence in the message.
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
    ReportImportFailure(path, why + ".");
    return false;
  }
  const int count = ReadGCodePointCount(path);
  if (count < 0) {
    ReportImportFailure(path, "The file cannot be opened.");
    return false;
  }
  // A header that gives 0 (malformed or missing) also ends up here.
  if (count < 1 || count > kToolPathCapacity) {
    ReportImportFailure(path, "Its second line must give the number of points (1 to 1000000).");
    return false;
  }
  std::vector<ToolPathPoint> records;
  if (!ReadGCodePoints(path, count, &records)) {
    ReportImportFailure(path, "The file cannot be opened.");
    return false;
  }
  if (records.empty()) {
    ReportImportFailure(path, "It holds no complete tool-path point.");
    return false;
  }
  // Sized by what was read: a short file plays what it has, never zeros in place of the rest.
  ToolPathPoint* points = NewModelArray<ToolPathPoint>(static_cast<long long>(records.size()));
  if (!points) {
    ReportImportFailure(path, "There is not enough memory for its points.");
    return false;
  }
  std::memcpy(points, records.data(), records.size() * sizeof(ToolPathPoint));
  // The old array is freed only now, after the new one exists, so every earlier failure keeps the
  // current path.
  FreeToolPathArray();
  gToolPathPoints = points;
  // For example, a header saying 500 over 320 records gives capacity and count 320.
  gToolPathCapacity = static_cast<int>(records.size());
  gToolPathPointCount = gToolPathCapacity;
  std::printf("\nFile has been opened successfully.\n");
  std::fflush(stdout);
  gCncState.gcodeLoaded = 1;
  return true;
}

std::string GCodeExportPath(const std::string& chosen) {
  const size_t n = chosen.size();
  // Case-insensitive check: "path.TXT" is kept and "a.gc" becomes "a.gc.txt".
  if (n >= 4 && strcasecmp(chosen.c_str() + n - 4, ".txt") == 0) return chosen;
  return chosen + ".txt";
}

// orvane-make-data <data folder>: lays out the samples of a fresh data folder (the ten
// sample models, the calibration photographs, the offline scan set). Files already
// there stay as they are, bar an earlier sample that no longer serves, which is made
// again and named. Exit code 1 when a file could not be written.
#include <cstdio>
#include <string>

#include "tools/SampleData.h"
#include "tools/SampleExportCommands.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  if (folder.empty() || folder.back() != '/') folder += '/';
  SampleDataReport report;
  LayOutSampleData(folder, ExportRowWriter, &report);
  for (const std::string& s : report.substituted) std::printf("no writer for the format yet: %s\n", s.c_str());
  for (const std::string& r : report.replaced) std::printf("replaced an earlier sample: %s\n", r.c_str());
  for (const std::string& f : report.failed) std::fprintf(stderr, "could not write %s\n", f.c_str());
  std::printf("Samples: %zu made, %zu replaced, %zu kept\n", report.written.size(), report.replaced.size(),
              report.kept.size());
  return report.failed.empty() ? 0 : 1;
}

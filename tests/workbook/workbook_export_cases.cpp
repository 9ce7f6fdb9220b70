// Writes the workbook cases the reader check opens: each case's result lines exported through the
// real workbook writer into the folder given, one workbook per case.
#include <cstdio>
#include <string>

#include "file_commands/result_export.h"
#include "program/globals.h"

namespace {

using namespace q5::core;

bool Export(const std::string& sample, const std::string& lines) {
  gSampleName = sample;
  gResultLines = lines;
  if (q5::files::ResultLines_Export() && gResultLines.empty()) return true;
  std::fprintf(stderr, "%s: not exported\n", sample.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  gDataFolder = std::string(argv[1]) + "/";
  bool ok = true;
  ok &= Export("fields", "ID\tDuration\tDate\r\nRun 1\t12.5\t\tFe  Ka\t" + std::string(60, 'L') +
                             "\r\nRun 2\t007\t1E3\tcaf\xC3\xA9\tcaf\xE9");
  ok &= Export("noheader", "\r\nS-0001\t1.5");
  gSeqMode = true;
  gResultLines.clear();
  std::string header = "ID\tFe";
  for (int run = 1; run <= 3; ++run) {
    gSeqNumber = run;
    ok &= Export("sequence", header + "\r\nSeq-000" + std::to_string(run) + "\t" + std::to_string(run));
    header.clear();
  }
  return ok ? 0 : 1;
}

// The workbook of a long sequence: 1000 result lines of 34 fields (30 element lines), filled and
// written through the real writer (the module of the program folder beside the bench folder), as
// one export does.
//
//   build-rel/bench/workbook_bench          (run from anywhere)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/bench_main.h"
#include "file_commands/result_export.h"
#include "platform/workbook/workbook.h"

namespace {

std::string Lines(int lines, int elementLines) {
  std::string text = "ID\tDuration\tDate\tTime";
  for (int e = 1; e <= elementLines; ++e) text += "\tEl" + std::to_string(e) + " Ka1";
  char value[32];
  for (int k = 1; k <= lines; ++k) {
    text += "\r\nSample-" + std::to_string(k) + "\t30.0\t01-Mar-2024\t10:11:12";
    for (int e = 1; e <= elementLines; ++e) {
      std::snprintf(value, sizeof value, "\t%.6f", k * 0.731 + e * 17.3);
      text += value;
    }
  }
  return text;
}

void BM_WorkbookOf1000Lines(benchmark::State& state) {
  const std::string lines = Lines(1000, 30);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "q5_workbook_bench";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "sequence.xlsx").string();
  for (auto _ : state) {
    std::unique_ptr<q5::workbook::Workbook> book = q5::workbook::NewXlsxWorkbook();
    if (book == nullptr) {
      state.SkipWithError("no workbook writer in the program folder");
      break;
    }
    std::string text = lines;
    q5::files::Excel_FillSheet(*book, 1, 0, "CFZ", text);
    book->FitColumns(1, 1, 256);
    if (book->SaveAs(path) != 0) state.SkipWithError("workbook not saved");
    book->Close();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WorkbookOf1000Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return q5::bench::ProgramBenchMain(argc, argv); }

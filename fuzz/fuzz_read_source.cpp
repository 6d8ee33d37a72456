// Feeds arbitrary bytes to the direct reader as an Access file and reads the seven source
// tables whole, every field of every row. The library is not instrumented: what it hands back
// must be checked by the reader before use, so a read out of bounds or a hang shows here.
// Errors that end a run (RunError) are expected answers to a damaged file. The reader captures
// standard error while it reads a table: run with ASAN_OPTIONS=log_path=... to keep the report
// of a fault found there.
#include <cstdint>
#include <string>

#include "converter/mdb_source.h"
#include "converter/run_error.h"
#include "converter/source_db.h"
#include "fuzz/fuzz_input_file.h"

namespace {

const FuzzInputFile& InputFile() {
  static const FuzzInputFile file("fuzz_read_source", ".dat");
  return file;
}

class CountedWarnings : public SourceWarnings {
 public:
  void Warn(const std::string& text) override {
    // A warning is one line.
    if (text.find('\n') != std::string::npos) __builtin_trap();
    ++Count;
  }
  std::size_t Count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  InputFile().Write(data, size);
  CountedWarnings warnings;
  try {
    const auto source = OpenMdbSource(InputFile().Path(), warnings);
    for (const char* table :
         {"Clients", "Firms", "Types", "Users", "MainTable", "Repaired", "Details"}) {
      try {
        const auto cursor = source->Select(table);
        std::size_t bytes = 0;
        while (cursor->Next()) {
          const SourceRow row = cursor->Row();
          for (const std::string& name : cursor->Fields().Names()) bytes += row.Field(name).size();
          (void)row.Describe();
        }
        if (cursor->Fetched() > 0 && bytes == SIZE_MAX) __builtin_trap();
      } catch (const RunError&) {
      }
    }
  } catch (const RunError&) {
  }
  return 0;
}

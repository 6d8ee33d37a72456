// Reads the input as a sequence of changes (AddCat, SetColNames, AddRow with and without the
// caller's IDs, RewriteRow, CreateBase) over a small base, makes them one save at a time and in
// one batch, and traps when the two bases, results or handles differ, or when the batch's
// handle is not what a load of its file gives.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fileutil/file_utils.h"
#include "sbase/SBase2.h"

namespace {

// The folder is made once per process, on the first call, and named by process id so that parallel
// jobs do not share files. APPDATA is set in the same step.
std::string Folder() {
  static const std::string folder = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_batch_" + std::to_string(::getpid());
    MakeDirWithSub(path + "/app");
    ::setenv("APPDATA", (path + "/app").c_str(), 1);
    return path;
  }();
  return folder;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  // Gives 0 past the end, so a step that has begun can finish on short input; Done() is asked only
  // between steps.
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A short value: mostly digits, sometimes bytes the format cannot hold.
  std::string Value() {
    static const char* const values[] = {"",  "1", "007", "7", "-2", "x", "Ж", "a\nb", "12", "3",
                                         "4", "5", "abc", "2147483647", "-2147483648", "0"};
    return values[Byte() % 16];
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Decodes one step and carries it out, giving the result as text so that unlike calls compare in
// one list. Which bytes it takes depends on the input alone, never on the base, so both runs make
// the same calls.
std::string Run(TBaseRec& base, Input& in) {
  const char* const cats[] = {"A", "B", "C", "a"};
  const std::string cat = cats[in.Byte() % 4];
  TStringArray row(in.Byte() % 4);
  for (auto& v : row) v = in.Value();
  switch (in.Byte() % 8) {
    case 0: return std::to_string(AddCatChecked(base, cat, in.Byte() % 4 - 1, in.Byte() % 3));
    case 1: return std::to_string(SetColNames(base, cat, row));
    case 2:
    case 3: {
      // A global switch, put back at once so that the other kinds of step run without it.
      UseRowDataID = in.Byte() % 2;
      const std::int32_t id = AddRow(base, cat, row);
      UseRowDataID = false;
      return std::to_string(id);
    }
    case 4:
    // The signed byte modulo 9 gives -8 to 8, so negative IDs are tried too.
    case 5: return std::to_string(RewriteRow(base, cat, static_cast<std::int8_t>(in.Byte()) % 9, row));
    case 6: return std::to_string(CreateBase(base));
    default: {
      TStringArray got;
      return GetValue(base, cat, 1, in.Byte() % 9) + "|" + std::to_string(GetRow(base, cat, in.Byte() % 9, got));
    }
  }
}

// A file that cannot be opened reads as empty.
std::string FileBytes(const std::string& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

// Category A has two columns and three rows with the IDs 1, 007 and 1, so a repeated ID and one
// with leading zeros are there from the start; B is empty.
const char* const Start =
    "CATEGORIES=2\r\nNAME=A\r\nLASTID=2\r\nCOLS=2\r\nROWS=3\r\nID\r\na1\r\na2\r\n1\r\nx\r\ny\r\n"
    "007\r\np\r\nq\r\n1\r\nx2\r\ny2\r\nNAME=B\r\nLASTID=0\r\nCOLS=0\r\nROWS=0\r\nID\r\n";

void WriteStart(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs(Start, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ConsoleEcho = false;
  LogToFile = false;
  SFPSUMessages = false;
  Folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Each step takes at least three bytes, so 400 bytes make at most 134 steps.
  if (size > 400) return 0;
  const std::string single = Folder() + "/single.sdb", batched = Folder() + "/batch.sdb";
  WriteStart(single);
  WriteStart(batched);
  std::vector<std::string> results[2];
  TBaseRec one, many;
  InitBase(one, single);
  InitBase(many, batched);
  if (!ReadBase(one) || !BeginBatch(many)) __builtin_trap();
  for (Input in(data, size); !in.Done();) results[0].push_back(Run(one, in));
  // A new Input starts again at the first byte and replays the same steps on the batch.
  for (Input in(data, size); !in.Done();) results[1].push_back(Run(many, in));
  // The batch has to end before its file is compared.
  if (!EndBatch(many)) __builtin_trap();
  if (results[0] != results[1] || FileBytes(single) != FileBytes(batched)) __builtin_trap();

  TBaseRec loaded;
  InitBase(loaded, batched);
  if (!ReadBase(loaded) || loaded.Categories != many.Categories) __builtin_trap();
  for (std::int32_t i = 1; i <= loaded.Categories; ++i) {
    const CatDataRec& a = loaded.CatData[i];
    const CatDataRec& b = many.CatData[i];
    // The counts must agree first, since those of a bound the loops that index both grids.
    if (a.CatName != b.CatName || a.LastID != b.LastID || a.Rows != b.Rows || a.Cols != b.Cols)
      __builtin_trap();
    // Starts at 0 to take in the ID column as well.
    for (std::int32_t c = 0; c <= a.Cols; ++c)
      for (std::int32_t r = 0; r <= a.Rows; ++r)
        if (a.Cells[c][r].View() != b.Cells[c][r].View()) __builtin_trap();
  }
  return 0;
}

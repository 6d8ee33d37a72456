#include "tests/common/output_capture.h"

#include <optional>

#include "platform/console.h"
#include "tests/common/test_files.h"

struct StdoutCapture::State {
  TempDir Folder{"kxconvert_stdout"};
  std::string Path = Folder / "stdout";
  std::optional<Redirect> Moved;
};

StdoutCapture::StdoutCapture() : state_(std::make_unique<State>()) {
  // std::cout writes as the program's own does (on Windows through the console layer).
  platform::RouteTextStreams();
  state_->Moved.emplace(1, state_->Path);
}

StdoutCapture::~StdoutCapture() = default;

std::string StdoutCapture::Take() {
  if (!state_->Moved) return "";
  state_->Moved.reset();
  return RedirectedText(ReadFileBytes(state_->Path));
}

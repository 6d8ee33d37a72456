#include "app/batch_input.h"

#include "platform/console.h"
#include "platform/system_error.h"

namespace {
constexpr std::size_t ReadSize = std::size_t{1} << 16;
}  // namespace

BatchInput::Got BatchInput::Next(std::string& Line) {
  for (;;) {
    const std::size_t lf = buffer_.find('\n', scanned_);
    if (lf != std::string::npos) {
      // A line that Notepad ended with CR LF reads as one ended with LF: no value holds a CR.
      const std::size_t end = lf > pos_ && buffer_[lf - 1] == '\r' ? lf - 1 : lf;
      Line.assign(buffer_, pos_, end - pos_);
      pos_ = scanned_ = lf + 1;
      return Got::Line;
    }
    scanned_ = buffer_.size();
    if (end_) {
      if (pos_ == buffer_.size()) return Got::End;
      Line.assign(buffer_, pos_, std::string::npos);
      pos_ = scanned_;
      return Got::Unterminated;
    }
    // The lines handed out make room, once they are at least half of what is held.
    if (pos_ > 0 && pos_ >= buffer_.size() / 2) {
      buffer_.erase(0, pos_);
      scanned_ -= pos_;
      pos_ = 0;
    }
    const std::size_t held = buffer_.size();
    buffer_.resize(held + ReadSize);
    const std::int64_t n = platform::ReadStandardInput(buffer_.data() + held, ReadSize);
    const platform::SystemErrorCode err = n < 0 ? platform::LastError() : 0;
    buffer_.resize(held + (n > 0 ? static_cast<std::size_t>(n) : 0));
    if (n < 0) {
      reason_ = platform::ErrorText(err);
      return Got::Failed;
    }
    if (n == 0) end_ = true;
  }
}

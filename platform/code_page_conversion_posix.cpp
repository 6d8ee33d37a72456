/*
 * Implements the converter on one iconv descriptor, which the constructor opens, every Run reuses
 * and the destructor closes.
 */
#include "platform/code_page_conversion.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace platform {

struct CodePageConverter::State {
  iconv_t Cd;
};

CodePageConverter::CodePageConverter(const std::string& to, const std::string& from)
    : to_(to), from_(from) {
  const iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  // Throwing here means the destructor never runs, so it can rely on state_ being set.
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("iconv cannot convert from " + from + " to " + to);
  state_ = std::make_unique<State>(State{cd});
}

CodePageConverter::~CodePageConverter() { ::iconv_close(state_->Cd); }

// The call with null arguments returns the descriptor to its initial state.
CodePageConverter::Stop CodePageConverter::Run(char*& in, std::size_t& inLeft, std::string& out) {
  ::iconv(state_->Cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[4096];
  while (inLeft > 0) {
    char* o = buffer;
    size_t oLeft = sizeof buffer;
    const size_t r = ::iconv(state_->Cd, &in, &inLeft, &o, &oLeft);
    const int err = r == static_cast<size_t>(-1) ? errno : 0;  // before the append can touch it
    // Output made before an error is kept. E2BIG only means that buffer is full, so the loop goes
    // on.
    out.append(buffer, static_cast<size_t>(o - buffer));
    if (err == EILSEQ) return Stop::Invalid;
    if (err == EINVAL) return Stop::Incomplete;
    if (err != 0 && err != E2BIG) return Stop::Invalid;
  }
  return Stop::Done;
}

}  // namespace platform

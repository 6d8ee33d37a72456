#pragma once
// Conversion of text between encodings named as iconv names them ("WINDOWS-1251", "UTF-8",
// "UTF-16LE"): glibc's iconv on POSIX; on Windows MultiByteToWideChar and WideCharToMultiByte,
// made to give the same answers as glibc's tables (a byte that a single-byte code page leaves
// undefined, such as 0x98 of Windows-1251, is refused on both, though Windows maps it onto a
// control character).
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class CodePageConverter {
 public:
  // Throws std::runtime_error when either encoding is unknown.
  CodePageConverter(const std::string& to, const std::string& from);
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;
  ~CodePageConverter();

  bool Is(const std::string& to, const std::string& from) const { return to == to_ && from == from_; }

  enum class Stop {
    Done,        // all input was taken
    Invalid,     // in points at input that cannot be converted (not valid, or lacking in to)
    Incomplete,  // in points at a sequence that the input ends inside of
  };
  // Converts as much as it can, appending to out, from a fresh start (no state from an earlier
  // call); in and inLeft are moved past what was taken.
  Stop Run(char*& in, std::size_t& inLeft, std::string& out);

 private:
  struct State;
  std::string to_, from_;
  std::unique_ptr<State> state_;
};

}  // namespace platform

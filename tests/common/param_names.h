#pragma once
// Names of parameterised cases from their text, so that a listing says what each case is. A
// name holds letters, digits and "_" only (GoogleTest's rule).
#include <map>
#include <string>
#include <string_view>

// text fit for a test name: ASCII letters and digits kept; each character in words replaced by its
// word (such as "CR" for '\r'), set apart by "_"; every run of other characters one "_"; none
// at either end. "empty" when nothing is left.
inline std::string TestNamePart(std::string_view text, const std::map<char, std::string>& words = {}) {
  std::string name;
  const auto separate = [&name] {
    if (!name.empty() && name.back() != '_') name += '_';
  };
  for (const char c : text) {
    if (const auto word = words.find(c); word != words.end()) {
      separate();
      name += word->second;
      name += '_';
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      name += c;
    } else {
      separate();
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name.empty() ? "empty" : name;
}

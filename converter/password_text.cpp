/*
 * Masks a message in two passes: first the password itself wherever it stands, then whatever
 * follows a "PWD=" key, which also catches a value that was cut short or altered and so no longer
 * equals the password.
 */
#include "converter/password_text.h"

#include "converter/source_db.h"

namespace {

void ReplaceAll(std::string& text, std::string_view what) {
  // An empty text is found at every position, so the loop would never end.
  if (what.empty()) return;
  // The search resumes after the three stars, so a password of "*" does not match its own
  // replacement.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 3))
    text.replace(at, what.size(), "***");
}

bool IsPwdKey(std::string_view text, size_t at) {
  static constexpr std::string_view Key = "PWD=";
  if (at + Key.size() > text.size()) return false;
  for (size_t i = 0; i < Key.size(); ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != Key[i]) return false;
  }
  return true;
}

// Where the value that starts at `from` ends: after its closing brace ("}}" is a brace inside
// it), or at ";", "'" or the end of the text.
size_t ValueEnd(std::string_view text, size_t from) {
  if (from < text.size() && text[from] == '{') {
    for (size_t i = from + 1; i < text.size(); ++i) {
      if (text[i] != '}') continue;
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return i + 1;
    }
    return text.size();
  }
  const size_t end = text.find_first_of(";'", from);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

std::string HidePassword(std::string text, std::string_view password) {
  ReplaceAll(text, OdbcValue(password));
  ReplaceAll(text, password);
  for (size_t at = 0; at < text.size(); ++at) {
    if (!IsPwdKey(text, at)) continue;
    const size_t from = at + 4;
    text.replace(from, ValueEnd(text, from) - from, "***");
    // With the loop's own step this lands just past "***": for "PWD=ab;", from is 4 and the scan
    // resumes at 7, the ";".
    at = from + 2;
  }
  return text;
}

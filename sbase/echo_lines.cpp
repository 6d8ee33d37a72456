/*
 * Composes the echoes of cell values and sends each line to the console, the log or both. The cell
 * echoes return early when both switches are off, else hand a composing lambda to EmitComposed,
 * which runs it on the batch log's block or on the shared scratch line. EchoLine then delivers the
 * scratch line.
 */
#include "sbase/echo_lines.h"

#include <charconv>

#include "fileutil/code_page.h"
#include "platform/console.h"

namespace {

// Appends a value turned from UTF-8 into the source code page; plain ASCII is copied as it is.
void AppendSourceText(std::string& Out, std::string_view Utf8) { AppendUtf8ToSource(Out, Utf8); }

void AppendNumber(std::string& Out, std::int32_t Value) {
  // Room for the longest value, -2147483648 with its 11 characters, so to_chars cannot run out of
  // space.
  char digits[12];
  Out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, Value).ptr - digits));
}

}  // namespace

void ConsoleLine(std::string_view Line) {
  platform::WriteLineBytes(ConsoleTarget == ConsoleStream::StdErr ? platform::StandardStream::Error
                                                                  : platform::StandardStream::Output,
                           Line);
}

void EchoLine(const TBaseRec& Base, const std::string& Line) {
  if (ConsoleEcho) ConsoleLine(Line);
  if (LogToFile) LogFileWrite(Base, Line);
}

std::string& ScratchLine() {
  // One buffer serves all callers: a second call wipes the line an earlier reference still points
  // to.
  static std::string line;
  line.clear();
  return line;
}

void EchoCellLine(const TBaseRec& Base, std::int32_t Col, std::string_view Value) {
  if (!ConsoleEcho && !LogToFile) return;
  const auto compose = [&](std::string& line) {
    // "Col" + Col + ": " in one append: this line comes for every cell written.
    char head[20] = {'C', 'o', 'l'};
    // The limit keeps two bytes back for the colon and the space: Col 7 gives "Col7: ", 6 bytes.
    char* end = std::to_chars(head + 3, head + sizeof head - 2, Col).ptr;
    *end++ = ':';
    *end++ = ' ';
    line.append(head, static_cast<std::size_t>(end - head));
    AppendSourceText(line, Value);
  };
  EmitComposed(Base, compose);
}

void EchoCellChange(const TBaseRec& Base, std::int32_t Col, std::string_view Old,
                    std::string_view New) {
  if (!ConsoleEcho && !LogToFile) return;
  const auto compose = [&](std::string& line) {
    line.append("Col");
    AppendNumber(line, Col);
    line.append(": OLD=");
    AppendSourceText(line, Old);
    line.append(" / NEW=");
    AppendSourceText(line, New);
  };
  EmitComposed(Base, compose);
}

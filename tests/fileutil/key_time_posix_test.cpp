// Keys read from a pseudo-terminal (POSIX).
#include <termios.h>

#include <vector>

#include "fileutil_posix_test_support.h"

namespace {

// The codes ReadKeyCode gives for bytes typed on stdin (read until the bytes run out).
std::vector<int> KeysFromTerminal(const Pty& pty, const std::string& typed, std::size_t count) {
  pty.Type(typed);
  const Redirect in(STDIN_FILENO, pty.Slave());
  std::vector<int> codes;
  for (std::size_t i = 0; i < count; ++i) codes.push_back(ReadKeyCode());
  return codes;
}

TEST(ReadKeyCode, DecodesKeysFromATerminal) {
  const struct {
    const char* typed;
    std::vector<int> codes;
  } cases[] = {
      {"a", {97}},
      {"\xe9", {233}},
      {"\x03", {3}},
      {"\x1b", {27}},
      {"\x1b[A", {372}},   {"\x1b[B", {380}},   {"\x1b[C", {377}},   {"\x1b[D", {375}},
      {"\x1bOA", {372}},   {"\x1bOD", {375}},
      {"\x1b[H", {371}},   {"\x1bOH", {371}},   {"\x1b[1~", {371}},  {"\x1b[7~", {371}},
      {"\x1b[F", {379}},   {"\x1bOF", {379}},   {"\x1b[4~", {379}},  {"\x1b[8~", {379}},
      {"\x1b[2~", {382}},  {"\x1b[3~", {383}},  {"\x1b[5~", {373}},  {"\x1b[6~", {381}},
      {"\x1bOP", {359}},   {"\x1bOS", {362}},   {"\x1b[11~", {359}}, {"\x1b[14~", {362}},
      {"\x1b[15~", {363}}, {"\x1b[17~", {364}}, {"\x1b[21~", {368}},
      {"\x1b[23~", {433}}, {"\x1b[24~", {434}},
      // Unknown sequences are swallowed whole and give Esc; the next key is read as itself.
      {"\x1b[1;5Az", {27, 'z'}},
      {"\x1b[99~q", {27, 'q'}},
      {"\x1b[[Ab", {27, 'b'}},
      {"\x1bOZc", {27, 'c'}},
      {"ab\x1b[Ac", {'a', 'b', 372, 'c'}},
      // A key that a UTF-8 terminal sends as several bytes is read whole, as its code in the
      // source code page, or "?" when the code page lacks it; nothing of it is left behind.
      {"\xd0\xb9z", {0xE9, 'z'}},
      {"\xe2\x82\xac", {0x88}},
      {"\xe4\xb8\xadq", {'?', 'q'}},
      {"\x1b\xd0\xb9z", {27, 'z'}},  // Alt plus such a letter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    Pty pty;
    SKIP_WITHOUT_PTY(pty);
    termios raw{};
    ASSERT_EQ(::tcgetattr(pty.Slave(), &raw), 0);
    ::cfmakeraw(&raw);  // typed bytes reach the reader unchanged
    ASSERT_EQ(::tcsetattr(pty.Slave(), TCSANOW, &raw), 0);
    EXPECT_EQ(KeysFromTerminal(pty, c.typed, c.codes.size()), c.codes);
  }
}

TEST(ReadKeyCode, GivesTheTerminalItsModeBack) {
  Pty pty;
  SKIP_WITHOUT_PTY(pty);
  EXPECT_EQ(KeysFromTerminal(pty, "q", 1), std::vector<int>{'q'});
  termios mode{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &mode), 0);
  EXPECT_NE(mode.c_lflag & ICANON, 0u);
  EXPECT_NE(mode.c_lflag & ECHO, 0u);
  EXPECT_NE(mode.c_lflag & ISIG, 0u);
}

}  // namespace

// iconv as MDB Tools' library and the project call it: glibc's on Linux, the project's own
// (platform/win_iconv) on Windows. One table of cases for both, so that names and text convert
// alike everywhere: the output, where a conversion stops and why.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

namespace {

struct Conversion {
  std::string Output;
  int Error = 0;            // errno where the conversion stopped; 0 when it took everything
  std::size_t Taken = 0;    // input bytes converted
};

// One call of iconv on the whole input, into an output of room bytes.
Conversion Convert(const char* to, const char* from, const std::string& input, std::size_t room = 64) {
  const iconv_t cd = ::iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv_open(" << to << ", " << from << ") failed";
    return {};
  }
  std::vector<char> buffer(room);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  char* out = buffer.data();
  std::size_t outLeft = buffer.size();
  Conversion result;
  if (::iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) result.Error = errno;
  result.Output.assign(buffer.data(), static_cast<std::size_t>(out - buffer.data()));
  result.Taken = input.size() - inLeft;
  ::iconv_close(cd);
  return result;
}

struct IconvCase {
  const char* Name;
  const char* To;
  const char* From;
  std::string Input;
  std::string Output;
  int Error;
  std::size_t Taken;
};

class IconvTest : public ::testing::TestWithParam<IconvCase> {};

TEST_P(IconvTest, ConvertsAndStopsAsGlibcDoes) {
  const IconvCase& c = GetParam();
  const Conversion result = Convert(c.To, c.From, c.Input);
  EXPECT_EQ(result.Output, c.Output);
  EXPECT_EQ(result.Error, c.Error);
  EXPECT_EQ(result.Taken, c.Taken);
}

const std::string Ucs2Re("\x20\x04\x35\x04", 4);  // "Ре"

INSTANTIATE_TEST_SUITE_P(
    Cases, IconvTest,
    ::testing::Values(
        // Jet 4 names: UCS-2LE, which has no surrogates
        IconvCase{"Ucs2ToUtf8", "UTF-8", "UCS-2LE", Ucs2Re, "Ре", 0, 4},
        IconvCase{"Ucs2SurrogatePairRefused", "UTF-8", "UCS-2LE", std::string("a\0\x3D\xD8\x00\xDE", 6), "a",
                  EILSEQ, 2},
        IconvCase{"Ucs2OddLastByteIsCut", "UTF-8", "UCS-2LE", std::string("A\0B", 3), "A", EINVAL, 2},
        IconvCase{"Utf8ToUcs2", "UCS-2LE", "UTF-8", "Ре", Ucs2Re, 0, 4},
        IconvCase{"Utf8BeyondTheBasicPlaneNotInUcs2", "UCS-2LE", "UTF-8", "a😀", std::string("a\0", 2), EILSEQ, 1},
        // UTF-16LE: pairs are characters, lone halves are not
        IconvCase{"Utf16PairToUtf8", "UTF-8", "UTF-16LE", std::string("\x3D\xD8\x00\xDE", 4), "😀", 0, 4},
        IconvCase{"Utf16LoneLowSurrogate", "UTF-8", "UTF-16LE", std::string("\x00\xDC", 2), "", EILSEQ, 0},
        IconvCase{"Utf16HighSurrogateThenLetter", "UTF-8", "UTF-16LE", std::string("\x3D\xD8" "a\0", 4), "",
                  EILSEQ, 0},
        IconvCase{"Utf16HighSurrogateCut", "UTF-8", "UTF-16LE", std::string("a\0\x3D\xD8", 4), "a", EINVAL, 2},
        IconvCase{"Utf8ToUtf16Pair", "UTF-16LE", "UTF-8", "😀", std::string("\x3D\xD8\x00\xDE", 4), 0, 4},
        // Jet 3 names and text: a single-byte code page; the bytes it leaves undefined refused
        IconvCase{"Cp1251ToUtf8", "UTF-8", "WINDOWS-1251", "\xD0\xE5\xEC\xEE\xED\xF2 \x88\xB9", "Ремонт €№", 0, 9},
        IconvCase{"Cp1251UndefinedByte", "UTF-8", "WINDOWS-1251", "a\x98z", "a", EILSEQ, 1},
        IconvCase{"Cp1252UndefinedByte", "UTF-8", "CP1252", "\x80\x81", "€", EILSEQ, 1},
        IconvCase{"Cp866", "UTF-8", "CP866", "\x80\xE0\xF0", "АрЁ", 0, 3},
        IconvCase{"Ibm866", "UTF-8", "IBM866", "\x80", "А", 0, 1},
        IconvCase{"Koi8R", "UTF-8", "KOI8-R", "\xF2\xC5", "Ре", 0, 2},
        IconvCase{"Koi8UBoxDrawing", "UTF-8", "KOI8-U", "\xAE\xBE\xA4", "╝╬є", 0, 3},
        IconvCase{"Iso8859_5", "UTF-8", "ISO-8859-5", "\xC0\xD5", "Ре", 0, 2},
        IconvCase{"Iso8859_1ControlsAreCharacters", "UTF-8", "ISO-8859-1", "\x80\x9F", "\u0080\u009F", 0, 2},
        IconvCase{"Utf8ToCp1251", "WINDOWS-1251", "UTF-8", "Ремонт €", "\xD0\xE5\xEC\xEE\xED\xF2 \x88", 0, 16},
        IconvCase{"LowerCaseName", "windows-1251", "utf-8", "Р", "\xD0", 0, 2},
        IconvCase{"Utf8NotInCp1251", "WINDOWS-1251", "UTF-8", "aü", "a", EILSEQ, 1},
        // UTF-8 that is not: cut, too long a form, a surrogate, beyond U+10FFFF, a stray byte
        IconvCase{"Utf8Cut", "WINDOWS-1251", "UTF-8", "a\xD0", "a", EINVAL, 1},
        IconvCase{"Utf8CutThreeBytes", "UTF-16LE", "UTF-8", "\xE2\x82", "", EINVAL, 0},
        IconvCase{"Utf8CutBeforeALetter", "WINDOWS-1251", "UTF-8", "\xD0z", "", EILSEQ, 0},
        IconvCase{"Utf8OverlongForm", "UTF-16LE", "UTF-8", "\xC0\x80", "", EILSEQ, 0},
        IconvCase{"Utf8OverlongThreeBytes", "UTF-16LE", "UTF-8", "\xE0\x80\x80", "", EILSEQ, 0},
        IconvCase{"Utf8Surrogate", "UTF-16LE", "UTF-8", "\xED\xA0\x80", "", EILSEQ, 0},
        IconvCase{"Utf8BeyondUnicode", "UTF-16LE", "UTF-8", "\xF4\x90\x80\x80", "", EILSEQ, 0},
        IconvCase{"Utf8StrayContinuation", "UTF-16LE", "UTF-8", "\x80", "", EILSEQ, 0}),
    [](const ::testing::TestParamInfo<IconvCase>& info) { return std::string(info.param.Name); });

// The source code page whole: every byte of Windows-1251 from 0x80, 0x98 (undefined) as "?".
TEST(IconvTest, Windows1251IsGlibcsByteForByte) {
  const std::string expected =
      "ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—?™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї"
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
  std::string text;
  for (int b = 0x80; b <= 0xFF; ++b) {
    const Conversion one = Convert("UTF-8", "WINDOWS-1251", std::string(1, static_cast<char>(b)));
    text += one.Error == 0 ? one.Output : "?";
    // And back to the same byte.
    if (one.Error == 0) {
      EXPECT_EQ(Convert("WINDOWS-1251", "UTF-8", one.Output).Output, std::string(1, static_cast<char>(b))) << b;
    }
  }
  EXPECT_EQ(text, expected);
}

TEST(IconvTest, FullOutputStopsBeforeTheCharacter) {
  const Conversion result = Convert("UTF-8", "WINDOWS-1251", "a\xD0", 2);
  EXPECT_EQ(result.Output, "a");
  EXPECT_EQ(result.Error, E2BIG);
  EXPECT_EQ(result.Taken, 1u);
}

TEST(IconvTest, UnknownNamesAreRefused) {
  for (const char* name : {"NO-SUCH-CODE", "CP", "WINDOWS-99999"}) {
    errno = 0;
    EXPECT_EQ(::iconv_open("UTF-8", name), reinterpret_cast<iconv_t>(-1)) << name;
    EXPECT_EQ(errno, EINVAL) << name;
  }
}

TEST(IconvTest, AResetCallWritesNothing) {
  const iconv_t cd = ::iconv_open("UTF-8", "UCS-2LE");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  char buffer[8];
  char* out = buffer;
  std::size_t outLeft = sizeof buffer;
  EXPECT_EQ(::iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(::iconv(cd, nullptr, nullptr, &out, &outLeft), 0u);
  EXPECT_EQ(outLeft, sizeof buffer);
  EXPECT_EQ(::iconv_close(cd), 0);
}

}  // namespace

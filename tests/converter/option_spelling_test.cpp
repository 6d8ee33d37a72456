/*
 * Checks which option an argument in another spelling (letter case, one dash, a slash) stands for,
 * by running a table of arguments through MeantOption against one fixed option list.
 */
#include "converter/option_spelling.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

// "-V" has no lowercase twin here, so "-v" differs from it by case alone; with "-v" added, that
// argument would be spelled right and its row below would no longer hold.
constexpr std::string_view Options[] = {"--force", "--save-each-row", "--summary", "--check",
                                        "--help",  "-h",              "--version", "-V"};

struct SpellingCase {
  std::string Arg;
  // Whether a leading "/" can introduce an option: "/force" gives "--force" with true and nothing
  // with false.
  bool SlashOptions;
  std::optional<std::string> Meant;
};

TEST(MeantOption, NamesTheOptionWrittenAnotherWay) {
  const SpellingCase cases[] = {
      {"--FORCE", false, "--force"},
      {"--Save-Each-Row", false, "--save-each-row"},
      {"-force", false, "--force"},
      {"-H", false, "-h"},
      {"-v", false, "-V"},
      {"/force", true, "--force"},
      {"/FORCE", true, "--force"},
      {"/help", true, "--help"},
      {"/h", true, "-h"},
      // A path on POSIX, where "/force" is a folder at the root.
      {"/force", false, std::nullopt},
      // Spelled right, or meaning no option: nothing to say.
      {"--force", false, std::nullopt},
      {"-h", true, std::nullopt},
      {"--forc", false, std::nullopt},
      {"--bogus", true, std::nullopt},
      {"/", true, std::nullopt},
      {"-", false, std::nullopt},
      {"--", false, std::nullopt},
      {"/Workshop", true, std::nullopt},
      {"force", true, std::nullopt},
  };
  // The flag is printed too, since "/force" stands in the table twice and the argument alone would
  // not tell which row failed.
  for (const SpellingCase& c : cases)
    EXPECT_EQ(MeantOption(c.Arg, Options, c.SlashOptions), c.Meant) << c.Arg << " " << c.SlashOptions;
}

}  // namespace

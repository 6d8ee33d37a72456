// The tool's line after "Category not found!".
#include <gtest/gtest.h>

#include "app/category_hint.h"
#include "app/name_case.h"

namespace {

TEST(CategoryHintTest, MatchesIgnoringCaseElseTheCategories) {
  struct Case {
    std::vector<std::string> Categories;
    std::string Asked;
    std::string Line;
  };
  // With 25 categories the line should list C1 to C20, then an ellipsis and the full count.
  std::vector<std::string> many;
  for (int i = 1; i <= 25; ++i) many.push_back(std::string(1, 'C').append(std::to_string(i)));
  std::string first20;
  for (int i = 1; i <= 20; ++i) first20.append(i > 1 ? ", C" : "C").append(std::to_string(i));
  // A request that matches in several spellings gets them all, in the base's order. The request
  // "ä" must not match "a": only case is ignored, not accents. In the last case the two-byte Ж
  // takes bytes 80 and 81, and the expected text stops after byte 79, so a letter is never cut in
  // half.
  const Case cases[] = {
      {{"CLIENTS", "ORDERS"}, "orders", "did you mean ORDERS?"},
      {{"Firms", "FIRMS", "x"}, "firms", "did you mean Firms or FIRMS?"},
      {{"a", "A", "b"}, "\xC3\xA4", "the categories of b.sdb: a, A, b"},
      {{"ЗАКАЗЫ"}, "Заказы", "did you mean ЗАКАЗЫ?"},
      {{"CLIENTS", "ORDERS"}, "NONE", "the categories of b.sdb: CLIENTS, ORDERS"},
      {{}, "ORDERS", "b.sdb holds no categories"},
      {many, "X", "the categories of b.sdb: " + first20 + ", ... (25 in all)"},
      {{std::string(79, 'a') + "Ж" + "tail"}, "x",
       "the categories of b.sdb: " + std::string(79, 'a') + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Asked);
    EXPECT_EQ(CategoryHint(c.Categories, c.Asked, "b.sdb"), c.Line);
  }
}

TEST(CategoryHintTest, FoldedCase) {
  // The distance from capital to small differs within a script: Ÿ (U+0178) folds back to ÿ
  // (U+00FF), Ѐ moves by 0x50 but А by 0x20.
  const std::pair<std::string, std::string> cases[] = {
      {"ORDERS Orders", "orders orders"},
      {"ÀÉÖ×ÞŸ", "àéö×þÿ"},            // × has no small letter
      {"ĀĹŊŹ", "āĺŋź"},
      {"ΑΩ", "αω"},
      {"ЀЏАЯ", "ѐџая"},
      {"ß € 1 \xFF", "ß € 1 \xFF"},      // no case, and a byte that is not UTF-8
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(FoldedCase(text), folded) << text;
}

}  // namespace

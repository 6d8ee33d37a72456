// The file names of an export: safe on Linux and Windows, and never two that a file system
// ignoring letter case takes for one.
#include <gtest/gtest.h>

#include "app/export_names.h"

namespace {

struct NameCase {
  std::string Category;
  std::string File;
};

TEST(ExportNamesTest, EachNameAlone) {
  const NameCase cases[] = {
      {"CLIENTS", "CLIENTS.csv"},
      {"Done works 2", "Done works 2.csv"},
      {"a<b>c:d\"e/f\\g|h?i*j", "a_b_c_d_e_f_g_h_i_j.csv"},
      {"tab\there\x01\x1F\x7F", "tab_here___.csv"},
      {"name. .", "name___.csv"},          // dots and blanks at the end
      {" .lead", " .lead.csv"},            // at the start they are allowed
      {"", "_.csv"},
      {".", "_.csv"},
      {"..", "__.csv"},
      {"/", "_.csv"},
      {"CON", "CON_.csv"},
      {"con", "con_.csv"},
      {"Nul.txt", "Nul_.txt.csv"},
      {"AUX .x", "AUX_ .x.csv"},
      {"prn", "prn_.csv"},
      {"COM1", "COM1_.csv"},
      {"lpt9.a.b", "lpt9_.a.b.csv"},
      {"COM0", "COM0_.csv"},
      {"COM\xC2\xB9", "COM\xC2\xB9_.csv"},
      {"CONIN$", "CONIN$_.csv"},
      {"conout$", "conout$_.csv"},
      {"CONSOLE", "CONSOLE.csv"},
      {"COM10", "COM10.csv"},
      {"xNUL", "xNUL.csv"},
      {"\xCA\xEB\xE8\xE5\xED\xF2\xFB", "Клиенты.csv"},  // Windows-1251, as the cells
      {"Заказы", "Заказы.csv"},
      {std::string(300, 'x'), std::string(200, 'x') + ".csv"},
      {std::string(199, 'x') + "Ж" + "z", std::string(199, 'x') + ".csv"},  // cut before Ж
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Category.substr(0, 40)));
    EXPECT_EQ(ExportFileNames({c.Category}), std::vector<std::string>{c.File});
  }
}

TEST(ExportNamesTest, NamesThatCollideGetASuffix) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"Orders", "ORDERS", "orders"}, {"Orders.csv", "ORDERS_2.csv", "orders_3.csv"}},
      {{"a/b", "a:b", "a_b"}, {"a_b.csv", "a_b_2.csv", "a_b_3.csv"}},
      {{"A", "a", "a_2"}, {"A.csv", "a_2.csv", "a_2_2.csv"}},
      {{"Заказы", "ЗАКАЗЫ", "Ёлка", "ёЛКА"},
       {"Заказы.csv", "ЗАКАЗЫ_2.csv", "Ёлка.csv", "ёЛКА_2.csv"}},
      {{"Ä", "ä", "Ő", "ő"}, {"Ä.csv", "ä_2.csv", "Ő.csv", "ő_2.csv"}},
      {{"CON", "con_"}, {"CON_.csv", "con__2.csv"}},
      {{"CLIENTS", "FIRMS", "ORDERS"}, {"CLIENTS.csv", "FIRMS.csv", "ORDERS.csv"}},
  };
  for (const auto& [categories, files] : cases) EXPECT_EQ(ExportFileNames(categories), files);
}

}  // namespace

// Which ODBC driver's cuts are named in warnings: MDB Tools', found by its library's file name.
#include <gtest/gtest.h>

#include <string>

#include "converter/odbc_source.h"

namespace {

TEST(OdbcDriverNameTest, OnlyMdbToolsDriverIsTakenForIt) {
  const std::pair<std::string, bool> cases[] = {
      {"libmdbodbc.so", true},
      {"libmdbodbcW.so.0", true},
      {"/usr/lib/x86_64-linux-gnu/odbc/libmdbodbc.so", true},
      {"LIBMDBODBC.DLL", true},
      // A driver that does not say keeps the warnings.
      {"", true},
      {"ACEODBC.DLL", false},
      {"odbcjt32.dll", false},
      {"libsqlite3odbc.so", false},
  };
  for (const auto& [name, mdbTools] : cases) EXPECT_EQ(IsMdbToolsDriver(name), mdbTools) << name;
}

}  // namespace

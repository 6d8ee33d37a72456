// The mappings that need no base: field lookup, joins, ratings, pay types and statuses, and the
// cells that an unknown pay type or status must leave empty whatever the previous row held.
#include <gtest/gtest.h>

#include <algorithm>

#include "converter/mappings.h"
#include "converter/run_error.h"
#include "fileutil/code_page.h"

namespace {

// A table in memory, its rows read as a cursor gives them.
struct SourceTable {
  SourceFields Fields;
  std::vector<std::vector<std::string>> Rows;
};

SourceTable Table(std::string name, std::vector<std::string> fields,
                  std::vector<std::vector<std::string>> rows) {
  return SourceTable{SourceFields(std::move(name), std::move(fields)), std::move(rows)};
}

SourceRow Row(const SourceTable& table, size_t row) {
  return SourceRow(table.Fields, table.Rows[row], row + 1);
}

// These mappings read nothing of the target base.
const TBaseRec NoBase{};

TEST(MappingsTest, ClientsJoinNamesAndPhonesAndRate) {
  struct Case {
    std::string TooBad, TooGood, Rating;
  };
  const Case cases[] = {{"True", "False", "1"}, {"True", "True", "5"}, {"False", "True", "5"},
                        {"False", "False", "0"}, {"true", "False", "0"}};
  for (const Case& c : cases) {
    // Field names in another letter case are found all the same.
    SourceTable t = Table("Clients", {"ID", "name", "Address", "PhoneH", "PhoneW", "TooBad", "TOOGOOD"},
                          {{"3", "\xC8\xE2\xE0\xED", "A", "", "", c.TooBad, c.TooGood}});
    TStringArray row(4);
    MapClients(Row(t, 0), NoBase, row);
    EXPECT_EQ(row, (TStringArray{"3", "Иван (A)", " / ", c.Rating})) << c.TooBad << c.TooGood;
  }
}

TEST(MappingsTest, UsersPayTypesAndUnknownTypeLeavesCellsEmpty) {
  struct Case {
    std::string CashType, CashValue, Salary, PercentType, Percent;
  };
  const Case cases[] = {
      {"1", "07", "7", "1", "0"},   {"2", "15", "0", "1", "15"}, {"3", "20", "0", "2", "20"},
      {"9", "500", "", "", ""},     {"1", "-250", "-250", "1", "0"}, {"0", "1", "", "", ""},
  };
  const std::vector<std::string> fields = {"Id",      "LastName", "FirstName", "FatherName",
                                           "Address", "Phone",    "CashType",  "CashValue"};
  // One buffer for the whole table, as the copy reuses it: every row starts from the
  // previous row's cells.
  TStringArray row(6);
  for (const Case& c : cases) {
    SourceTable t = Table("Users", fields, {{"4", "L", "F", "", "", "1", c.CashType, c.CashValue}});
    MapUsers(Row(t, 0), NoBase, row);
    EXPECT_EQ(row, (TStringArray{"4", "L F  ()", "1", c.Salary, c.PercentType, c.Percent}))
        << "CashType " << c.CashType;
  }
}

TEST(MappingsTest, OrdersStatusesAndUnknownStatusLeavesCellEmpty) {
  const std::pair<std::string, std::string> cases[] = {
      {"1", "Не готов"}, {"2", "Готов"}, {"3", "Проведен"}, {"4", "Проведен"},
      {"5", ""},         {"2", "Готов"}, {"0", ""},         {"-1", ""}};
  const std::vector<std::string> fields = {"Id",    "DocNum", "GetDate",  "ClientId", "Type",
                                           "Firm",  "Model",  "Number",   "Diagnose", "MemoField",
                                           "Attention1", "MasterId", "Status"};
  TStringArray row(18, "stale");
  for (const auto& [status, text] : cases) {
    SourceTable t = Table("MainTable", fields,
                          {{"7", "1007", "04.03.2020", "12", "1", "2", "M", "", "D", "", "\xD1", "3", status}});
    MapMainTable(Row(t, 0), NoBase, row);
    const TStringArray expected = {"7", "1007", "04.03.2020", "12", "12", "1", "2", "M ()", "1",
                                   "D// () //", "\xD1", "3", text, "", "", "", "", ""};
    EXPECT_EQ(row, expected) << "Status " << status;
  }
}

TEST(MappingsTest, MissingFieldsAndBadNumbersEndTheRunNamingTableRowAndField) {
  struct Case {
    SourceTable Source;
    TableMapping Mapping;
    std::string Message;
  };
  const std::vector<std::string> users = {"Id", "LastName", "FirstName", "FatherName",
                                          "Address", "Phone", "CashType"};
  Case cases[] = {
      {Table("Users", users, {{"5", "", "", "", "", "", "1"}}), MapUsers,
       "Users row 5: no field \"CashValue\""},
      {Table("Firms", {"Id"}, {{"2"}}), MapFirms, "Firms row 2: no field \"Name\""},
      {Table("Users", {"Id", "LastName", "FirstName", "FatherName", "Address", "Phone", "CashType", "CashValue"},
             {{"6", "", "", "", "", "", "1", "1.5"}}),
       MapUsers, "Users row 6 field \"CashValue\": \"1.5\" is not a whole number"},
      {Table("Users", {"Id", "LastName", "FirstName", "FatherName", "Address", "Phone", "CashType", "CashValue"},
             {{"8", "", "", "", "", "", "", "1"}}),
       MapUsers, "Users row 8 field \"CashType\": \"\" is not a whole number"},
      // Source text arrives in the source code page; the message shows it as UTF-8.
      {Table("MainTable", {"Id", "Status"}, {{"9", "\xF2\xF0\xE8"}}),
       [](const SourceRow& row, const TBaseRec&, TStringArray&) { row.WholeField("Status"); },
       "MainTable row 9 field \"Status\": \"три\" is not a whole number"},
      {Table("Firms", {"Id"}, {{"\xB9" "5"}}), MapFirms, "Firms row №5: no field \"Name\""},
  };
  for (Case& c : cases) {
    TStringArray row(6);
    try {
      c.Mapping(Row(c.Source, 0), NoBase, row);
      ADD_FAILURE() << "no error for: " << c.Message;
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
    }
  }
}

// The fields each table copy lists (looked up when its table starts) are exactly those its
// mapping reads: none missing from the list, none listed that it does not read.
TEST(MappingsTest, EachCopyListsExactlyTheFieldsItsMappingReads) {
  for (const TableCopy& copy : TableCopies) {
    SCOPED_TRACE(std::string(copy.Table));
    const std::vector<std::string> all(copy.Fields.begin(), copy.Fields.end());
    const auto map = [&](const std::vector<std::string>& fields) {
      SourceTable t = Table(std::string(copy.Table), fields, {std::vector<std::string>(fields.size(), "1")});
      TStringArray row(static_cast<size_t>(copy.RowLength));
      copy.Mapping(Row(t, 0), NoBase, row);
    };
    EXPECT_NO_THROW(map(all));
    for (std::size_t i = 0; i < all.size(); ++i) {
      std::vector<std::string> without = all;
      without.erase(without.begin() + static_cast<std::ptrdiff_t>(i));
      try {
        map(without);
        ADD_FAILURE() << "the mapping does not read \"" << all[i] << "\"";
      } catch (const RunError& e) {
        EXPECT_NE(std::string(e.what()).find("no field \"" + all[i] + "\""), std::string::npos)
            << e.what();
      }
    }
  }
}

TEST(MappingsTest, RequiredFieldsAreLookedUpBeforeAnyRow) {
  const SourceFields fields("MainTable", {"ID", "docnum"});
  EXPECT_NO_THROW(RequireFields(fields, std::vector<std::string_view>{"Id", "DocNum"}));
  try {
    RequireFields(fields, MainTableFields);
    ADD_FAILURE() << "no error";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "MainTable: no field \"GetDate\"");
  }
}

// Each cell named as copied from one field as read holds exactly that field's bytes: the final
// pass names it by that field. Every field gets a value of its own (whole numbers, since some
// are read as such), and the cell must hold the one of its field.
TEST(MappingsTest, CellsNamedAsReadHoldTheirFieldAsRead) {
  for (const TableCopy& copy : TableCopies) {
    std::vector<std::string> names(copy.Fields.begin(), copy.Fields.end());
    std::vector<std::string> values;
    for (std::size_t i = 0; i < names.size(); ++i) values.push_back(std::to_string(101 + i));
    SourceTable t = Table(std::string(copy.Table), names, {values});
    TStringArray row(static_cast<size_t>(copy.RowLength));
    copy.Mapping(Row(t, 0), NoBase, row);
    int named = 0;
    for (const CellOrigin& origin : AsReadCells) {
      if (origin.Category != copy.Category) continue;
      ++named;
      EXPECT_EQ(origin.Table, copy.Table);
      const auto field = std::find(names.begin(), names.end(), origin.Field);
      ASSERT_NE(field, names.end()) << origin.Field;
      EXPECT_EQ(row.at(static_cast<std::size_t>(origin.Column)), values[static_cast<std::size_t>(field - names.begin())])
          << origin.Category << " column " << origin.Column;
      EXPECT_EQ(OriginOfCell(origin.Category, origin.Column)->Field, origin.Field);
    }
    // Every row keeps its source Id.
    EXPECT_GE(named, 1) << copy.Category;
    EXPECT_NE(OriginOfCell(copy.Category, 0), nullptr);
  }
  EXPECT_EQ(OriginOfCell("ORDERS", 13), nullptr);  // the total, which the pass makes
  EXPECT_EQ(OriginOfCell("CLIENTS", 1), nullptr);   // made of two fields
}

}  // namespace

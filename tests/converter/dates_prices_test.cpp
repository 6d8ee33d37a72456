// The dates and prices pass: its rules as a table, run one save per change and in one batch; and
// the indexed pass against a plain scan of every table per order, on random tables whose order
// IDs repeat, and whose part IDs repeat or are each a row's own.
#include <gtest/gtest.h>

#include <random>

#include "converter/dates_prices.h"
#include "converter/run_error.h"
#include "converter/tracked_calls.h"
#include "fileutil/file_utils.h"
#include "fileutil/whole_number.h"
#include "tests/common/scoped_env.h"
#include "tests/common/test_files.h"

namespace {

// The pass as the run makes it.
void PassOfTheRun(TargetWriter& target) { SetDatesAndPrices(target); }

using Row = std::vector<std::string>;

// prefix + text (g++ 12 warns falsely about a literal + std::string temporary).
std::string Prefixed(const char* prefix, const std::string& text) {
  return std::string(prefix).append(text);
}

struct Tables {
  std::vector<Row> Orders;  // ID, status
  std::vector<Row> Works;   // ID, OrderID, price, date
  std::vector<Row> Parts;   // ID, OrderID, price
};

void Cat(std::string& text, const std::string& name, int cols, const std::vector<Row>& rows,
         const std::function<Row(const Row&)>& cells) {
  text += "NAME=" + name + "\r\nLASTID=0\r\nCOLS=" + std::to_string(cols) +
          "\r\nROWS=" + std::to_string(rows.size()) + "\r\nID\r\n";
  for (int c = 1; c <= cols; ++c) text += Prefixed("c", std::to_string(c)) + "\r\n";
  for (const Row& row : rows)
    for (const std::string& cell : cells(row)) text += cell + "\r\n";
}

// The three categories as the copies leave them (only the cells the pass reads are filled).
std::string BaseOf(const Tables& t) {
  std::string text = "CATEGORIES=3\r\n";
  Cat(text, "ORDERS", 17, t.Orders, [](const Row& o) {
    Row cells(18);
    cells[0] = o[0];
    cells[1] = Prefixed("n", o[0]);
    cells[12] = o[1];
    return cells;
  });
  Cat(text, "DONEWORKS", 5, t.Works, [](const Row& w) {
    return Row{w[0], w[1], "m", "r", w[2], w[3]};
  });
  Cat(text, "ADDEDDETAILS", 7, t.Parts, [](const Row& p) {
    return Row{p[0], p[1], "m", Prefixed("part ", p[0]), p[2], "1", "", ""};
  });
  return text;
}

// The pass as it was first written: every table scanned for every order.
void ScanningPass(TargetWriter& target) {
  TBaseRec& base = target.Base;
  TStringArray row;
  const std::int32_t orders = GetRowCount(base, "ORDERS");
  for (std::int32_t i = 1; i <= orders; ++i) {
    const std::string status = GetValueByPos(base, "ORDERS", 12, i);
    if (status == "Не готов") continue;
    const std::int32_t id = *ParseWholeNumber(GetValueByPos(base, "ORDERS", 0, i));
    const std::string idText = std::to_string(id);
    std::int64_t total = 0;
    std::string date;
    const std::int32_t works = GetRowCount(base, "DONEWORKS");
    for (std::int32_t j = 1; j <= works; ++j) {
      if (GetValueByPos(base, "DONEWORKS", 1, j) != idText) continue;
      date = GetValueByPos(base, "DONEWORKS", 5, j);
      total = *ParseWholeNumber(GetValueByPos(base, "DONEWORKS", 4, j));
      break;
    }
    const std::int32_t parts = GetRowCount(base, "ADDEDDETAILS");
    for (std::int32_t j = 1; j <= parts; ++j) {
      if (GetValueByPos(base, "ADDEDDETAILS", 1, j) != idText) continue;
      total += *ParseWholeNumber(GetValueByPos(base, "ADDEDDETAILS", 4, j));
      const std::int32_t partId = *ParseWholeNumber(GetValueByPos(base, "ADDEDDETAILS", 0, j));
      GetRow(base, "ADDEDDETAILS", partId, row);
      if (row.size() > 6) row[6] = date;
      RewriteRow(base, "ADDEDDETAILS", partId, row);
    }
    GetRow(base, "ORDERS", id, row);
    if (row.size() > 16) {
      row[13] = std::to_string(total);
      row[14] = date;
      if (status == "Проведен") row[16] = date;
    }
    RewriteRow(base, "ORDERS", id, row);
  }
}

class DatesPricesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleEcho = false;
    SFPSUMessages = false;
    UseRowDataID = false;
  }
  void TearDown() override { SFPSUMessages = true; }

  // Runs a pass over the tables in a folder of its own; the base and the log it leaves.
  std::pair<std::string, std::string> RunPass(const Tables& t, const std::string& name,
                                              bool batch, void (*pass)(TargetWriter&)) {
    const std::string base = dir_ / name;
    WriteFileBytes(base, BaseOf(t));
    TBaseRec handle;
    EngineCallTally calls;
    TargetWriter target{handle, calls};
    InitBase(handle, base);
    EXPECT_TRUE(batch ? BeginBatch(handle) : ReadBase(handle));
    pass(target);
    EXPECT_TRUE(!batch || EndBatch(handle));
    std::string log = ReadFileBytes(base + "_base.log");
    // Without stamps and the batch's own lines.
    std::string bodies;
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find('\n', at);
      std::string line = log.substr(at, end - at + 1);
      at = end + 1;
      if (const auto o = line.find(" TESTPC - "); o != std::string::npos) line.erase(0, o + 10);
      if (!line.starts_with("BeginBatch") && !line.starts_with("EndBatch")) bodies += line;
    }
    return {ReadFileBytes(base), bodies};
  }

  TempDir dir_;
  ScopedEnv appData_{"APPDATA", dir_ / "app"};
  ScopedEnv computerName_{"COMPUTERNAME", "TESTPC"};
};

TEST_F(DatesPricesTest, RulesOfThePassInBothModes) {
  const Tables t{
      {{"1", "Не готов"}, {"2", "Готов"}, {"3", "Проведен"}, {"4", "Готов"}, {"5", "Готов"},
       {"6", "Готов"}, {"7", ""}, {"8", "готов"}},
      {{"1", "1", "10", "d1"},       // an open order: nothing is converted, even a fraction
       {"2", "2", "500", "D2"},
       {"3", "3", "500", "D3"},
       {"4", "4", "70", "first"}, {"5", "4", "90", "second"},  // only the first counts
       {"6", "7", "1", "D7"}, {"7", "8", "2", "D8"}},
      {{"1", "1", "1,5"}, {"2", "2", "100"}, {"3", "2", "50"}, {"4", "3", "100"},
       {"5", "3", "50"}, {"6", "6", "40"}, {"7", "6", "2"}},
  };
  const auto cell = [](const std::string& base, const std::string& cat, int col, int id) {
    TBaseRec loaded;
    InitBase(loaded, base);
    EXPECT_TRUE(ReadBase(loaded));
    return GetValue(loaded, cat, col, id);
  };
  std::string bases[2];
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "one batch" : "one save per change");
    const std::string name = batch ? "batch.sdb" : "each.sdb";
    bases[batch] = RunPass(t, name, batch, PassOfTheRun).first;
    const std::string base = dir_ / name;
    struct Expect {
      int Order;
      std::string Price, Done, Posted;
    };
    for (const Expect& e : {Expect{1, "", "", ""}, Expect{2, "650", "D2", ""},
                            Expect{3, "650", "D3", "D3"}, Expect{4, "70", "first", ""},
                            Expect{5, "0", "", ""}, Expect{6, "42", "", ""},
                            Expect{7, "1", "D7", ""}, Expect{8, "2", "D8", ""}}) {
      SCOPED_TRACE(Prefixed("order ", std::to_string(e.Order)));
      EXPECT_EQ(cell(base, "ORDERS", 13, e.Order), e.Price);
      EXPECT_EQ(cell(base, "ORDERS", 14, e.Order), e.Done);
      EXPECT_EQ(cell(base, "ORDERS", 16, e.Order), e.Posted);
    }
    for (const auto& [part, date] : std::vector<std::pair<int, std::string>>{
             {1, ""}, {2, "D2"}, {3, "D2"}, {4, "D3"}, {5, "D3"}, {6, ""}, {7, ""}})
      EXPECT_EQ(cell(base, "ADDEDDETAILS", 6, part), date) << "part " << part;
  }
  EXPECT_EQ(bases[0], bases[1]);
}

// Random tables where order IDs and part IDs repeat (tables without a primary key): a rewrite
// of a repeated part ID moves parts between orders, and one of a repeated order ID changes the
// status that a later visit reads.
TEST_F(DatesPricesTest, IndexedPassEqualsTheScanningPass) {
  std::mt19937 random(3);
  const auto number = [&](int low, int high) {
    return std::to_string(std::uniform_int_distribution<int>(low, high)(random));
  };
  const std::vector<std::string> statuses = {"Не готов", "Готов", "Проведен", ""};
  // The first rounds with repeating part IDs, the last ones with every part ID its own.
  for (int round = 0; round < 30; ++round) {
    const bool distinctPartIds = round >= 25;
    SCOPED_TRACE(Prefixed("round ", std::to_string(round)));
    Tables t;
    const int orders = std::uniform_int_distribution<int>(1, 30)(random);
    for (int i = 0; i < orders; ++i)
      t.Orders.push_back({number(-1, orders), statuses[std::uniform_int_distribution<std::size_t>(0, 3)(random)]});
    // An order ID written otherwise ("07", "-0") is not the text of the order 7 or 0.
    const auto orderOf = [&](int i) {
      std::string id = number(0, orders + 3);
      if (i % 7 == 3) return Prefixed("0", id);
      if (i % 11 == 5) return Prefixed("-", id);
      return id;
    };
    for (int i = 0; i < orders; ++i)
      t.Works.push_back({number(1, 40), orderOf(i), number(0, 900), Prefixed("d", number(1, 9))});
    for (int i = 0; i < 2 * orders; ++i) {
      std::string id = distinctPartIds ? std::to_string(i + 1) : number(1, orders);
      if (i % 9 == 4) id = Prefixed("0", id);  // "07": read as 7 when it is turned into a number
      t.Parts.push_back({id, orderOf(i + 1), number(0, 90)});
    }
    for (const bool batch : {false, true}) {
      const auto scanned = RunPass(t, Prefixed("scan", std::to_string(batch)), batch, ScanningPass);
      const auto indexed = RunPass(t, Prefixed("index", std::to_string(batch)), batch, PassOfTheRun);
      EXPECT_TRUE(indexed.first == scanned.first) << (batch ? "batch" : "each");
      EXPECT_TRUE(indexed.second == scanned.second) << (batch ? "batch" : "each");
    }
  }
}

// A value the pass cannot turn into a number ends the run with a line in the source's words: the
// source table, the row's Id and the field, the text, and beside it the base's category, row ID
// and column; then what to do about it.
TEST_F(DatesPricesTest, AValueThatIsNoWholeNumberIsNamedInTheSourcesWords) {
  struct Case {
    const char* Name;
    Tables T;
    std::string Message;
    std::string NextStep;
  };
  const std::string correct = "Correct that value in the Access file and run again.";
  const Case cases[] = {
      {"price of a done work", {{{"2", "Готов"}}, {{"3", "2", "150,5", "d"}}, {}},
       "Repaired row 3 field \"Price\": \"150,5\" is not a whole number (DONEWORKS row 3 column 4)",
       correct},
      {"price of a part, in the source code page",
       {{{"2", "Готов"}}, {}, {{"7", "2", "12"}, {"9", "2", "1\xE0"}}},
       "Details row 9 field \"Price\": \"1а\" is not a whole number (ADDEDDETAILS row 9 column 4)",
       correct},
      {"empty price", {{{"4", "Проведен"}}, {{"1", "4", "", "d"}}, {}},
       "Repaired row 1 field \"Price\": \"\" is not a whole number (DONEWORKS row 1 column 4)",
       correct},
      {"total beyond 32 bits",
       {{{"5", "Готов"}}, {{"1", "5", "2000000000", "d"}}, {{"1", "5", "2000000000"}}},
       "MainTable row 5: the total 4000000000 of the prices of its done work and parts is not a "
       "32-bit whole number (ORDERS row 5 column 13)",
       "Correct the prices of that order's done work and parts in the Access file and run again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string base = dir_ / "failing.sdb";
    WriteFileBytes(base, BaseOf(c.T));
    TBaseRec handle;
    EngineCallTally calls;
    TargetWriter target{handle, calls};
    InitBase(handle, base);
    ASSERT_TRUE(BeginBatch(handle));
    try {
      SetDatesAndPrices(target);
      ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
      EXPECT_EQ(std::string(e.what()), c.Message);
      EXPECT_EQ(e.NextStep(), c.NextStep);
    }
    CancelBatch(handle);
  }
}

}  // namespace

#include "converter/mappings.h"

#include <string>

#include "fileutil/code_page.h"

// Each cell takes a field in one of two forms, chosen by name where the cell is filled:
// - converted to UTF-8 (ConvertedAppend, ConvertedCell): the free texts people typed (names,
//   addresses, models, notes, reports);
// - kept as read, in the source code page Windows-1251 byte for byte (AsReadCell, AsReadAppend):
//   IDs, numbers, prices, dates, phones and every other field.
// Cells are composed in the row buffer's own strings, which keep their storage from row to row:
// no string is made per field. Literal cells are assigned as std::string temporaries: g++ 12
// warns falsely (-Wrestrict) on assigning a string literal to an element here.
namespace {

// The field converted to UTF-8, appended.
void ConvertedAppend(std::string& cell, const SourceRow& row, std::string_view field) {
  AppendSourceToUtf8(cell, row.Field(field));
}

// The cell is the field converted to UTF-8.
void ConvertedCell(std::string& cell, const SourceRow& row, std::string_view field) {
  cell.clear();
  ConvertedAppend(cell, row, field);
}

// The cell is the field kept as read (Windows-1251).
void AsReadCell(std::string& cell, const SourceRow& row, std::string_view field) {
  cell = row.Field(field);
}

// The field kept as read (Windows-1251), appended.
void AsReadAppend(std::string& cell, const SourceRow& row, std::string_view field) {
  cell += row.Field(field);
}

// "<first field> (<second field>)", both converted to UTF-8, appended.
void ConvertedWithParenthesis(std::string& cell, const SourceRow& row, std::string_view first,
                              std::string_view inParenthesis) {
  ConvertedAppend(cell, row, first);
  cell += " (";
  ConvertedAppend(cell, row, inParenthesis);
  cell += ')';
}

// The technician ("Мастер", column 11) of the copied order that "HardwareId" names; empty
// when no order has that ID.
std::string OrderMaster(const SourceRow& row, const TBaseRec& target) {
  const std::int32_t orderId = row.WholeField("HardwareId");
  if (!CatExists(target, "ORDERS")) return {};
  return GetValue(target, "ORDERS", OrdersMasterColumn, orderId);
}

// Tables of one named thing: the ID and the name.
void MapName(const SourceRow& row, TStringArray& rowData) {
  AsReadCell(rowData[0], row, "Id");
  ConvertedCell(rowData[1], row, "Name");
}

}  // namespace

void MapClients(const SourceRow& row, const TBaseRec&, TStringArray& rowData) {
  AsReadCell(rowData[0], row, "Id");
  std::string& name = rowData[1];
  name.clear();
  ConvertedWithParenthesis(name, row, "Name", "Address");
  std::string& phones = rowData[2];
  AsReadCell(phones, row, "PhoneH");
  phones += " / ";
  AsReadAppend(phones, row, "PhoneW");
  rowData[3] = std::string("0");
  if (row.Field("TooBad") == "True") rowData[3] = std::string("1");
  if (row.Field("TooGood") == "True") rowData[3] = std::string("5");
}

void MapFirms(const SourceRow& row, const TBaseRec&, TStringArray& rowData) { MapName(row, rowData); }

void MapTypes(const SourceRow& row, const TBaseRec&, TStringArray& rowData) { MapName(row, rowData); }

void MapUsers(const SourceRow& row, const TBaseRec&, TStringArray& rowData) {
  AsReadCell(rowData[0], row, "Id");
  std::string& fullName = rowData[1];
  ConvertedCell(fullName, row, "LastName");
  fullName += ' ';
  ConvertedAppend(fullName, row, "FirstName");
  fullName += ' ';
  ConvertedWithParenthesis(fullName, row, "FatherName", "Address");
  AsReadCell(rowData[2], row, "Phone");
  const std::int32_t cashType = row.WholeField("CashType");
  const std::string cashValue = std::to_string(row.WholeField("CashValue"));
  switch (cashType) {
    case 1: rowData[3] = cashValue; rowData[4] = std::string("1"); rowData[5] = std::string("0"); break;
    case 2: rowData[3] = std::string("0"); rowData[4] = std::string("1"); rowData[5] = cashValue; break;
    case 3: rowData[3] = std::string("0"); rowData[4] = std::string("2"); rowData[5] = cashValue; break;
    // An unknown pay type leaves the pay cells empty, never the previous user's values.
    default: rowData[3].clear(); rowData[4].clear(); rowData[5].clear(); break;
  }
}

void MapMainTable(const SourceRow& row, const TBaseRec&, TStringArray& rowData) {
  AsReadCell(rowData[0], row, "Id");
  AsReadCell(rowData[1], row, "DocNum");
  AsReadCell(rowData[2], row, "GetDate");
  AsReadCell(rowData[3], row, "ClientId");
  AsReadCell(rowData[4], row, "ClientId");
  AsReadCell(rowData[5], row, "Type");
  AsReadCell(rowData[6], row, "Firm");
  std::string& model = rowData[7];
  model.clear();
  ConvertedWithParenthesis(model, row, "Model", "Number");
  rowData[8] = std::string("1");
  std::string& note = rowData[9];
  ConvertedCell(note, row, "Diagnose");
  note += "// (";
  ConvertedAppend(note, row, "MemoField");
  note += ") //";
  AsReadCell(rowData[10], row, "Attention1");
  AsReadCell(rowData[OrdersMasterColumn], row, "MasterId");
  std::string& status = rowData[OrdersStatusColumn];
  switch (row.WholeField("Status")) {
    case 1: status = std::string("Не готов"); break;
    case 2: status = std::string("Готов"); break;
    // Its 16 bytes do not fit in a string's own room: assigned, the cell keeps its storage.
    case 3:
    case 4: status.assign("Проведен"); break;
    // An unknown status leaves the cell empty, never the previous order's status.
    default: status.clear(); break;
  }
  for (std::int32_t k = OrdersStatusColumn + 1; k <= OrdersColumns; ++k) rowData[k].clear();
}

void MapRepaired(const SourceRow& row, const TBaseRec& target, TStringArray& rowData) {
  AsReadCell(rowData[0], row, "Id");
  AsReadCell(rowData[1], row, "HardwareId");
  rowData[2] = OrderMaster(row, target);
  ConvertedCell(rowData[3], row, "Diagnose");
  AsReadCell(rowData[4], row, "Price");
  AsReadCell(rowData[5], row, "RepairDate");
}

void MapDetails(const SourceRow& row, const TBaseRec& target, TStringArray& rowData) {
  AsReadCell(rowData[0], row, "Id");
  AsReadCell(rowData[1], row, "HardwareId");
  rowData[2] = OrderMaster(row, target);
  ConvertedCell(rowData[3], row, "Name");
  rowData[3] += " [-]";
  AsReadCell(rowData[4], row, "Price");
  rowData[5] = std::string("1");
  rowData[6].clear();
  rowData[7].clear();
}

const CellOrigin* OriginOfCell(std::string_view category, std::int32_t column) {
  for (const CellOrigin& origin : AsReadCells)
    if (origin.Category == category && origin.Column == column) return &origin;
  return nullptr;
}

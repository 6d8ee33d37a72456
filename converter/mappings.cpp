#include "converter/mappings.h"

#include <string>

#include "converter/Unit1.h"
#include "fileutil/code_page.h"

// Cells are composed in the row buffer's own strings, which keep their storage from row to row:
// no string is made per field. Literal cells are assigned as std::string temporaries: g++ 12
// warns falsely (-Wrestrict) on assigning a string literal to an element here.
namespace {

// The field's text turned into UTF-8, appended.
void AppendUtf8(std::string& cell, const SourceRow& row, std::string_view field) {
  AppendSourceToUtf8(cell, row.Field(field));
}

// The technician ("Мастер", column 11) of the copied order that "HardwareId" names; empty
// when no order has that ID.
std::string OrderMaster(const SourceRow& row) {
  const std::int32_t orderId = row.WholeField("HardwareId");
  if (!CatExists(TargetBase, "ORDERS")) return {};
  return GetValue(TargetBase, "ORDERS", 11, orderId);
}

}  // namespace

void MapClients(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  std::string& name = rowData[1];
  name.clear();
  AppendUtf8(name, row, "Name");
  name += " (";
  AppendUtf8(name, row, "Address");
  name += ')';
  std::string& phones = rowData[2];
  phones = row.Field("PhoneH");
  phones += " / ";
  phones += row.Field("PhoneW");
  rowData[3] = std::string("0");
  if (row.Field("TooBad") == "True") rowData[3] = std::string("1");
  if (row.Field("TooGood") == "True") rowData[3] = std::string("5");
}

void MapFirms(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  rowData[1].clear();
  AppendUtf8(rowData[1], row, "Name");
}

void MapTypes(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  rowData[1].clear();
  AppendUtf8(rowData[1], row, "Name");
}

void MapUsers(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  std::string& fullName = rowData[1];
  fullName.clear();
  AppendUtf8(fullName, row, "LastName");
  fullName += ' ';
  AppendUtf8(fullName, row, "FirstName");
  fullName += ' ';
  AppendUtf8(fullName, row, "FatherName");
  fullName += " (";
  AppendUtf8(fullName, row, "Address");
  fullName += ')';
  rowData[2] = row.Field("Phone");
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

void MapMainTable(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  rowData[1] = row.Field("DocNum");
  rowData[2] = row.Field("GetDate");
  rowData[3] = row.Field("ClientId");
  rowData[4] = row.Field("ClientId");
  rowData[5] = row.Field("Type");
  rowData[6] = row.Field("Firm");
  std::string& model = rowData[7];
  model.clear();
  AppendUtf8(model, row, "Model");
  model += " (";
  AppendUtf8(model, row, "Number");
  model += ')';
  rowData[8] = std::string("1");
  std::string& note = rowData[9];
  note.clear();
  AppendUtf8(note, row, "Diagnose");
  note += "// (";
  AppendUtf8(note, row, "MemoField");
  note += ") //";
  rowData[10] = row.Field("Attention1");
  rowData[11] = row.Field("MasterId");
  switch (row.WholeField("Status")) {
    case 1: rowData[12] = std::string("Не готов"); break;
    case 2: rowData[12] = std::string("Готов"); break;
    case 3:
    case 4: rowData[12] = std::string("Проведен"); break;
    // An unknown status leaves the cell empty, never the previous order's status.
    default: rowData[12].clear(); break;
  }
  for (size_t k = 13; k <= 17; ++k) rowData[k].clear();
}

void MapRepaired(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  rowData[1] = row.Field("HardwareId");
  rowData[2] = OrderMaster(row);
  rowData[3].clear();
  AppendUtf8(rowData[3], row, "Diagnose");
  rowData[4] = row.Field("Price");
  rowData[5] = row.Field("RepairDate");
}

void MapDetails(const SourceRow& row, TStringArray& rowData) {
  rowData[0] = row.Field("Id");
  rowData[1] = row.Field("HardwareId");
  rowData[2] = OrderMaster(row);
  rowData[3].clear();
  AppendUtf8(rowData[3], row, "Name");
  rowData[3] += " [-]";
  rowData[4] = row.Field("Price");
  rowData[5] = std::string("1");
  rowData[6].clear();
  rowData[7].clear();
}

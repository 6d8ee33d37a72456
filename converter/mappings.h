#pragma once
// How each source table fills the row buffer of its target category: element 0 the source
// "Id" (the row keeps it), element k the cell of column k. The target base is only read (the
// done works and parts look up the technician of their order in it).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "converter/source_db.h"
#include "converter/target_categories.h"
#include "sbase/SBase2.h"

using TableMapping = void (*)(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);

void MapClients(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapFirms(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapTypes(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapUsers(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapMainTable(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapRepaired(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapDetails(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);

// The fields each mapping reads, in the order it reads them: looked up when its table starts,
// so that a table without one of them fails whether or not it has rows.
inline constexpr std::string_view ClientsFields[] = {"Id",     "Name",   "Address", "PhoneH",
                                                     "PhoneW", "TooBad", "TooGood"};
inline constexpr std::string_view NameFields[] = {"Id", "Name"};
inline constexpr std::string_view UsersFields[] = {"Id",      "LastName", "FirstName", "FatherName",
                                                   "Address", "Phone",    "CashType",  "CashValue"};
inline constexpr std::string_view MainTableFields[] = {
    "Id",    "DocNum", "GetDate", "ClientId",  "Type",       "Firm",     "Model",
    "Number", "Diagnose", "MemoField", "Attention1", "MasterId", "Status"};
inline constexpr std::string_view RepairedFields[] = {"Id", "HardwareId", "Diagnose", "Price",
                                                      "RepairDate"};
inline constexpr std::string_view DetailsFields[] = {"Id", "HardwareId", "Name", "Price"};

struct TableCopy {
  std::string_view Table;
  std::string_view Category;
  std::int32_t RowLength;  // the category's columns plus the ID
  TableMapping Mapping;
  std::span<const std::string_view> Fields;  // every field the mapping reads
};

// In the order of the run: the orders before the done works and parts that look them up. Every
// mapping makes the source "Id" the row's ID in its category, so in each of these tables the
// Id is the key.
inline constexpr std::array<TableCopy, 7> TableCopies = {{
    {"Clients", "CLIENTS", 4, MapClients, ClientsFields},
    {"Firms", "FIRMS", 2, MapFirms, NameFields},
    {"Types", "DEVICES", 2, MapTypes, NameFields},
    {"Users", "MASTERS", 6, MapUsers, UsersFields},
    {"MainTable", "ORDERS", 18, MapMainTable, MainTableFields},
    {"Repaired", "DONEWORKS", 6, MapRepaired, RepairedFields},
    {"Details", "ADDEDDETAILS", 8, MapDetails, DetailsFields},
}};

// Each row buffer is as long as its category's columns in the target base, plus the ID.
consteval bool RowLengthsMatchTheSchema() {
  for (const TableCopy& copy : TableCopies) {
    bool found = false;
    for (const TargetCategory& category : TargetCategories)
      if (category.Name == copy.Category) {
        if (copy.RowLength != static_cast<std::int32_t>(category.Columns.size()) + 1) return false;
        found = true;
      }
    if (!found) return false;
  }
  return true;
}
static_assert(RowLengthsMatchTheSchema(), "a table copy's RowLength differs from the target schema");

// A cell that a mapping copies from one source field as read (in the source code page, byte
// for byte): where a value of the base comes from, for a message about it.
struct CellOrigin {
  std::string_view Category;
  std::int32_t Column;  // 0: the row ID
  std::string_view Table;
  std::string_view Field;
};

inline constexpr CellOrigin AsReadCells[] = {
    {"CLIENTS", 0, "Clients", "Id"},
    {"FIRMS", 0, "Firms", "Id"},
    {"DEVICES", 0, "Types", "Id"},
    {"MASTERS", 0, "Users", "Id"},
    {"MASTERS", 2, "Users", "Phone"},
    {"ORDERS", 0, "MainTable", "Id"},
    {"ORDERS", 1, "MainTable", "DocNum"},
    {"ORDERS", 2, "MainTable", "GetDate"},
    {"ORDERS", 3, "MainTable", "ClientId"},
    {"ORDERS", 4, "MainTable", "ClientId"},
    {"ORDERS", 5, "MainTable", "Type"},
    {"ORDERS", 6, "MainTable", "Firm"},
    {"ORDERS", 10, "MainTable", "Attention1"},
    {"ORDERS", OrdersMasterColumn, "MainTable", "MasterId"},
    {"DONEWORKS", 0, "Repaired", "Id"},
    {"DONEWORKS", 1, "Repaired", "HardwareId"},
    {"DONEWORKS", 4, "Repaired", "Price"},
    {"DONEWORKS", 5, "Repaired", "RepairDate"},
    {"ADDEDDETAILS", 0, "Details", "Id"},
    {"ADDEDDETAILS", 1, "Details", "HardwareId"},
    {"ADDEDDETAILS", 4, "Details", "Price"},
};

// The source field a cell was copied from as read; nullptr for a cell made otherwise.
const CellOrigin* OriginOfCell(std::string_view category, std::int32_t column);

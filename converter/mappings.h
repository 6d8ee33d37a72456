#pragma once
// How each source table fills the row buffer of its target category: element 0 the source
// "Id" (the row keeps it), element k the cell of column k. The target base is only read (the
// done works and parts look up the technician of their order in it).
#include <array>
#include <cstdint>
#include <string_view>

#include "converter/source_db.h"
#include "sbase/SBase2.h"

using TableMapping = void (*)(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);

void MapClients(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapFirms(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapTypes(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapUsers(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapMainTable(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapRepaired(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);
void MapDetails(const SourceRow& row, const TBaseRec& target, TStringArray& rowData);

struct TableCopy {
  std::string_view Table;
  std::string_view Category;
  std::int32_t RowLength;  // the category's columns plus the ID
  TableMapping Mapping;
};

// In the order of the run: the orders before the done works and parts that look them up.
inline constexpr std::array<TableCopy, 7> TableCopies = {{
    {"Clients", "CLIENTS", 4, MapClients},
    {"Firms", "FIRMS", 2, MapFirms},
    {"Types", "DEVICES", 2, MapTypes},
    {"Users", "MASTERS", 6, MapUsers},
    {"MainTable", "ORDERS", 18, MapMainTable},
    {"Repaired", "DONEWORKS", 6, MapRepaired},
    {"Details", "ADDEDDETAILS", 8, MapDetails},
}};

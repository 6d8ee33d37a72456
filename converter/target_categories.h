#pragma once
// The categories of the new workshop program's base, as the conversion creates them; also read
// by the sbase tool, which knows a converted base by them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct TargetCategory {
  std::string_view Name;
  std::int32_t Rows;  // empty rows that AddCat makes at once
  std::span<const std::string_view> Columns;
};

namespace target_columns {
inline constexpr std::string_view Num[] = {"NUM"};
inline constexpr std::string_view Masters[] = {"ФИО", "Номер телефона", "Оклад", "% type", "%"};
inline constexpr std::string_view Title[] = {"Название"};
inline constexpr std::string_view Clients[] = {"ФИО", "Телефон", "Рейтинг"};
inline constexpr std::string_view Orders[] = {
    "№",       "Дата приема", "ФИО клиента", "Телефон", "Устройство",      "Фирма",
    "Модель",  "Услуга",      "Примечание",  "Срочно",  "Мастер",          "Статус",
    "Цена",    "Дата завершения", "Оповещение", "Дата проводки", "BUSY"};
inline constexpr std::string_view StoreList[] = {"StoreCatsID", "Название", "Цена", "Кол-во", "Гарантия"};
inline constexpr std::string_view WorksList[] = {"WorksCatsID", "Название", "Цена"};
inline constexpr std::string_view AddedDetails[] = {"OrderID", "Мастер", "Название", "Цена",
                                                    "Кол-во",  "Дата",   "Гарантия"};
inline constexpr std::string_view DoneWorks[] = {"OrderID", "Мастер", "Отчет", "Цена", "Дата"};
inline constexpr std::string_view Called[] = {"NAME"};
inline constexpr std::string_view Docs[] = {"№",     "Дата",   "Операция", "Контрагент / клиент",
                                            "Сумма", "Статус", "Дата проводки"};
inline constexpr std::string_view DocsGoods[] = {"DocID", "Наименование", "Цена",
                                                 "Кол-во", "Сумма",       "Гарантия"};
inline constexpr std::string_view Contractors[] = {"Контрагент"};
}  // namespace target_columns

// In creation order, which is also their order in the file.
inline constexpr TargetCategory TargetCategories[] = {
    {"ORDERNUM", 1, target_columns::Num},
    {"MASTERS", 0, target_columns::Masters},
    {"DEVICES", 0, target_columns::Title},
    {"FIRMS", 0, target_columns::Title},
    {"SERVICES", 0, target_columns::Title},
    {"CLIENTS", 0, target_columns::Clients},
    {"ORDERS", 0, target_columns::Orders},
    {"STORECATS", 0, target_columns::Title},
    {"WORKSCATS", 0, target_columns::Title},
    {"STORELIST", 0, target_columns::StoreList},
    {"WORKSLIST", 0, target_columns::WorksList},
    {"ADDEDDETAILS", 0, target_columns::AddedDetails},
    {"DONEWORKS", 0, target_columns::DoneWorks},
    {"CALLED", 0, target_columns::Called},
    {"DOCNUM", 1, target_columns::Num},
    {"DOCS", 0, target_columns::Docs},
    {"DOCSGOODS", 0, target_columns::DocsGoods},
    {"CONTRACTORS", 0, target_columns::Contractors},
};

// The number of columns of a target category (the ID column not counted); a name that is not
// one of them does not compile where a constant is needed.
consteval std::int32_t ColumnCountOf(std::string_view category) {
  for (const TargetCategory& c : TargetCategories)
    if (c.Name == category) return static_cast<std::int32_t>(c.Columns.size());
  throw "not a target category";
}

// The number of a target category's column by its name, from 1; the same for a name that is
// not there.
consteval std::int32_t ColumnOf(std::string_view category, std::string_view column) {
  for (const TargetCategory& c : TargetCategories)
    if (c.Name == category)
      for (std::size_t k = 0; k < c.Columns.size(); ++k)
        if (c.Columns[k] == column) return static_cast<std::int32_t>(k + 1);
  throw "not a column of that target category";
}

// The columns of ORDERS that the table copies and the dates pass fill.
inline constexpr std::int32_t OrdersMasterColumn = ColumnOf("ORDERS", "Мастер");
inline constexpr std::int32_t OrdersStatusColumn = ColumnOf("ORDERS", "Статус");
inline constexpr std::int32_t OrdersPriceColumn = ColumnOf("ORDERS", "Цена");
inline constexpr std::int32_t OrdersDoneDateColumn = ColumnOf("ORDERS", "Дата завершения");
inline constexpr std::int32_t OrdersPostedDateColumn = ColumnOf("ORDERS", "Дата проводки");
inline constexpr std::int32_t OrdersColumns = ColumnCountOf("ORDERS");

// The columns whose cells the conversion stores as the source gives them, in the source code
// page (phones and "Attention1"): category and column number (1 is the first after the ID).
struct SourceCodePageColumn {
  std::string_view Category;
  std::int32_t Column;
};
inline constexpr SourceCodePageColumn SourceCodePageColumns[] = {
    {"MASTERS", 2}, {"CLIENTS", 2}, {"ORDERS", 10}};

#pragma once
// The categories of the new workshop program's base, as the conversion creates them; also read
// by the sbase tool, which knows a converted base by them.
#include <cstdint>
#include <string_view>
#include <vector>

struct TargetCategory {
  std::string_view Name;
  std::int32_t Rows;  // empty rows that AddCat makes at once
  std::vector<std::string_view> Columns;
};

// In creation order, which is also their order in the file.
inline const TargetCategory TargetCategories[] = {
    {"ORDERNUM", 1, {"NUM"}},
    {"MASTERS", 0, {"ФИО", "Номер телефона", "Оклад", "% type", "%"}},
    {"DEVICES", 0, {"Название"}},
    {"FIRMS", 0, {"Название"}},
    {"SERVICES", 0, {"Название"}},
    {"CLIENTS", 0, {"ФИО", "Телефон", "Рейтинг"}},
    {"ORDERS", 0, {"№", "Дата приема", "ФИО клиента", "Телефон", "Устройство", "Фирма", "Модель",
                   "Услуга", "Примечание", "Срочно", "Мастер", "Статус", "Цена",
                   "Дата завершения", "Оповещение", "Дата проводки", "BUSY"}},
    {"STORECATS", 0, {"Название"}},
    {"WORKSCATS", 0, {"Название"}},
    {"STORELIST", 0, {"StoreCatsID", "Название", "Цена", "Кол-во", "Гарантия"}},
    {"WORKSLIST", 0, {"WorksCatsID", "Название", "Цена"}},
    {"ADDEDDETAILS", 0, {"OrderID", "Мастер", "Название", "Цена", "Кол-во", "Дата", "Гарантия"}},
    {"DONEWORKS", 0, {"OrderID", "Мастер", "Отчет", "Цена", "Дата"}},
    {"CALLED", 0, {"NAME"}},
    {"DOCNUM", 1, {"NUM"}},
    {"DOCS", 0, {"№", "Дата", "Операция", "Контрагент / клиент", "Сумма", "Статус", "Дата проводки"}},
    {"DOCSGOODS", 0, {"DocID", "Наименование", "Цена", "Кол-во", "Сумма", "Гарантия"}},
    {"CONTRACTORS", 0, {"Контрагент"}},
};

// The columns whose cells the conversion stores as the source gives them, in the source code
// page (phones and "Attention1"): category and column number (1 is the first after the ID).
struct SourceCodePageColumn {
  std::string_view Category;
  std::int32_t Column;
};
inline constexpr SourceCodePageColumn SourceCodePageColumns[] = {
    {"MASTERS", 2}, {"CLIENTS", 2}, {"ORDERS", 10}};

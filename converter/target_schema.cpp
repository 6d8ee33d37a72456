#include "converter/target_schema.h"

#include <string_view>
#include <vector>

#include "converter/tracked_calls.h"

namespace {

struct TargetCategory {
  std::string_view Name;
  std::int32_t Rows;  // empty rows that AddCat makes at once
  std::vector<std::string_view> Columns;
};

// In creation order, which is also their order in the file.
const TargetCategory TargetCategories[] = {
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

}  // namespace

void CreateTargetBase(TargetWriter& target) {
  // Names and flags only: a batch that the run began on the handle stays.
  InitBase(target.Base, TargetBaseName);
  if (!TrackedCreateBase(target)) return;
  // One work array for every call; element 0 is never set.
  TStringArray work;
  for (const TargetCategory& category : TargetCategories) {
    const std::string name(category.Name);
    const auto cols = static_cast<std::int32_t>(category.Columns.size());
    TrackedAddCat(target, name, cols, category.Rows);
    work.resize(category.Columns.size() + 1);
    size_t k = 1;
    for (std::string_view column : category.Columns) work[k++] = std::string(column);
    TrackedSetColNames(target, name, work);
    if (name == "ORDERNUM" || name == "DOCNUM") {
      work[1] = std::string("0");
      TrackedRewriteRow(target, name, 1, work);
    } else if (name == "CALLED") {
      work[1] = std::string("Оповещен");
      TrackedAddRow(target, name, work);
      work[1] = std::string("Нет ответа");
      TrackedAddRow(target, name, work);
    }
  }
}

void CreateTargetBaseForCopies(TargetWriter& target) {
  CreateTargetBase(target);
  // The one service; every copied order refers to it as "1".
  TStringArray service(2);
  service[1] = "Ремонт";
  TrackedAddRow(target, "SERVICES", service);
  // From here on every copied row keeps its source ID.
  UseRowDataID = true;
}

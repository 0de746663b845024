// The register of imported invoices without its window: the list query built from the filters,
// the computed texts of a row, the deletion marks and the storages check over the loaded rows.
#ifndef IMPORT_IMPORTREGISTERFORMQUERY_H
#define IMPORT_IMPORTREGISTERFORMQUERY_H

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class IProgress;
class TDataSet;
class TDM;

namespace ImportRegister {

// The filter controls of the register window.
struct TFilters
{
    qint64 SupplierID = 0;          // a chosen supplier, else SupplierText
    QString SupplierText;
    qint64 ConsigneeID = 0;
    QString ConsigneeText;
    int HasStorage = 0;             // "ВСЕ", "Склад указан", "Склад НЕ указан"
    QDate MinDate, MaxDate;
    int InfoPreq = 0;               // "ВСЕ", "Пусто", "НЕ пусто"
    int CreateInvoiceDT = 0;        // "ВСЕ", "Не принятые в нашу базу", "Принятые в нашу базу"
    int Answer = 0;                 // "ВСЕ", "Не было ответа поставщику", "Был ответ поставщику"
    int EdoStatusFilled = 0;        // "ВСЕ", "Пусто", "НЕ пусто"
    int EdoID = 0;                  // "ВСЕ", "Отсутствует", "Назначен"
    bool NotShowDeleted = true;
    bool NotShowRejectedOrg = false;
    bool NotShowDuplicates = false;
    QString NumberDoc;              // the number edit above the grid
    QString EdoStatus;              // the EDO-status edit above the grid
    int Order = 1;                  // 0..3
};

struct TQuery
{
    QString SQL;
    QList<QPair<QString, QVariant>> Params;
};

// The list query of the filters; parameters bound by name.
TQuery BuildQuery(const TFilters& F);

// "", "Подтверждено", "Отвергнуто", "Расхождения" or "?".
QString AnswerTypeText(const QVariant& AnswerType);
// The three answer texts of the current row of DS from its type columns.
void CalcAnswerTexts(TDataSet* DS);

// Marks the documents deleted or clears the mark, each by its state, in one transaction; the
// current row of DS moves over them. One notice text per document (worded by how many were chosen).
QStringList ToggleDeleted(TDM& dm, TDataSet* DS, const QList<qint64>& IDs);

// The storages check: Mode 1 the current row, 2 the rows whose id IsSelected, 3 all. For each row
// not yet accepted, our storage by the supplier's codes (the consignee's code, else its name); a
// found storage that differs is written. The number of rows whose storage was found.
int CheckStorages(TDM& dm, TDataSet* DS, int Mode, const std::function<bool(qint64)>& IsSelected,
                  IProgress* Progress = nullptr);

} // namespace ImportRegister

#endif // IMPORT_IMPORTREGISTERFORMQUERY_H

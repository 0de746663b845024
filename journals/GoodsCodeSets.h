// Saved goods-code sets: named lists of goods patterns (goods ids, symbolic codes and names, with
// "%" as the wildcard and a leading "!" for negation) kept in GOODS_COLLECT / GOODS_COLLECT_ROWS,
// the list a window edits (CDS: ID, CODE, NAME, ID_GOODS, NAME_CURRENT) and the SQL condition it
// gives. Codes and names reach the condition as bound parameters, never as text of the SQL.
//
// The same unit writes rows of the bad-series report (manual set), AddBadSeriesReportRow.
#ifndef JOURNALS_GOODSCODESETS_H
#define JOURNALS_GOODSCODESETS_H

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TClientDataSet;
class TDataSet;
class TFbTransaction;
class TDBThread;
class TDM;

// The condition of a list of entries and the parameters it binds (names without the colon).
struct TNNVarsFilter
{
    QString SQL;
    QStringList ParamNames;
    QVariantList ParamValues;
    bool IsEmpty() const { return SQL.isEmpty(); }
};

// The condition of the entries in DS ("" when none). Raises "Не указан датасет в функции
// GetSQLFilter" and "Не указано имя поля ID" / "CODE" / "NAME" for missing arguments. Parameters
// are named ParamPrefix + "_C<n>" (codes) and ParamPrefix + "_N<n>" (names).
TNNVarsFilter GetNNVarsSQLFilter(const QString& FieldNameID, const QString& FieldNameCode,
                                 const QString& FieldNameName, TDataSet* DS,
                                 const QString& ParamPrefix = QStringLiteral("NNV"));
// Binds the filter's parameters on a background query.
void SetNNVarsParams(TDBThread* Thread, const TNNVarsFilter& Filter);
// ANDs the filter into a thread's SQL ("and (...)" appended) and binds it; nothing when empty.
void AddNNVarsFilter(TDBThread* Thread, const TNNVarsFilter& Filter);

// An open, empty list without change log, whose edits follow the rules of the set: a new code
// clears the goods id and name, a new name the id and code, a new id the code and name (only while
// its controls are enabled, not while loading); posting computes NAME_CURRENT.
TClientDataSet* CreateNNVarsDataset(TDM& Dm, QObject* Owner);
// NAME_CURRENT of an entry: the goods name by id, "<Шаблон>" for a code with "%" or "*", the
// names of the goods with the code, "" without either.
QString NNVarsCurrentName(TDM& Dm, qint64 IdGoods, const QString& Code);

struct TNNVariant
{
    QString Name;
    qint64 ID = 0;
};
// An empty first item with id 0, then the stored sets by name.
QList<TNNVariant> GetNNVarsNamesList(TDM& Dm);
// Id of the set of that name, 0 when none.
qint64 FindNNVariant(TDM& Dm, const QString& Name);
// Empties DS and, for a set id other than 0, appends its stored entries; moves to the first.
void LoadNNVariant(TDM& Dm, qint64 ID, TDataSet* DS);
// Stores the entries of DS as set ID (0: a new set of that name, inserted) in one write
// transaction; entries no longer in DS are deleted. Returns the set's id.
qint64 SaveNNVariant(TDM& Dm, qint64 ID, const QString& Name, TDataSet* DS);
// Deletes the set (its entries stay).
void DeleteNNVariant(TDM& Dm, qint64 ID);

// One row of the bad-series report (manual set), names looked up by the ids; in Tr when given
// (the caller commits it), else in a transaction of its own; returns 0.
int AddBadSeriesReportRow(TDM& Dm, int QuantityInDnmr, int QuantityOutDnmr, const QString& Letter, qint64 ID_GOODS,
                          qint64 ID_STORAGE, qint64 ID_SUPPLIER, qint64 ID_PRODUCER, qint64 QUANTITY_IN,
                          qint64 QUANTITY_OUT, const QDateTime& DateDoc, const QString& Seria,
                          const QString& Comments, TFbTransaction* Tr = nullptr);

#endif // JOURNALS_GOODSCODESETS_H

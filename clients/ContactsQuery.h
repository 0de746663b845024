// The select of the contacts window from its filters, and the display texts of its computed
// columns. Ids are written into the text as numbers, texts and dates go as parameters.
#ifndef CLIENTS_CONTACTSQUERY_H
#define CLIENTS_CONTACTSQUERY_H

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

class TDM;

enum class TContactsStatus { All = 0, NotDone = 1, Done = 2 };

struct TContactsFilter
{
    QDate MinDate, MaxDate;
    qint64 ManagerID = 0;
    QString ManagerText;
    bool CheckManager = true;
    bool CheckManagerOrg = true;
    qint64 OrgID = 0;
    QString OrgText;
    qint64 CuratorID = 0;
    QString CuratorText;
    qint64 ContactTypeID = 0;
    QString ContactTypeText;
    TContactsStatus Status = TContactsStatus::NotDone;
    QDate MinDateCC, MaxDateCC;
    bool OrderReverse = false;
};

struct TContactsQuery
{
    QString Select;     // select list and joins, up to and without " where"
    QString Condition;  // the main condition: "1=1" and the filters
    QString Order;
    QStringList ParamNames;
    QVariantList ParamValues;

    bool Reverse = false;

    QString SQL() const;
    // The statement of the background load: the rows of SQL, read straight from the order's index.
    // In the reverse order the contacts of one date and time come by falling id: the loader turns
    // each such run around (TDBContactsThread).
    QString LoadSQL() const;
    // The same select for one contact: "(" + condition + ") and c.id = :id".
    QString SingleRowSQL() const;
};

// The select list and joins; the column lists of the parent contact, the contract and its type
// come from the database's metadata.
QString ContactsSelectText(TDM& Dm);
TContactsQuery BuildContactsQuery(const TContactsFilter& Filter, const QString& SelectText);

// "Создано из контакта": the parent's date, time (when not zero) and information.
QString ContactParentText(const QVariant& IDParent, const QVariant& DateParent, const QVariant& TimeParent,
                          const QVariant& InfoParent);
// "Договор|Время" from the contract's start and end times.
QString ContactTimeContractText(const QVariant& TimeStart, const QVariant& TimeEnd);

#endif // CLIENTS_CONTACTSQUERY_H

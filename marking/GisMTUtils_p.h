// Shared details of the GIS MT client's units.
#ifndef MARKING_GISMTUTILS_P_H
#define MARKING_GISMTUTILS_P_H

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRecursiveMutex>
#include <QString>

class TDM;
class TDataSet;
class QJsonArray;
class QJsonObject;

namespace TGisMTUtils::Internal {

// The client lock: token look-ups, the engine setting and the logs.
QRecursiveMutex& ClientLock();
TDM& GisMTDM();
// A member as text: a string as it is, a number in its shortest form, true/false/null, an array
// or an object in compact JSON; empty for undefined.
QString JsonText(const QJsonValue& Value);
// The texts of an array's elements joined with ", ", else the value's text.
QString JoinedText(const QJsonValue& Value);
// The message of an exception, the full one of a transport failure.
QString ErrorText(const std::exception& E);
// "error_message", else "errorMessage": whether there is one, and its text.
bool OperatorError(const QJsonObject& O, QString& Text);

// ---- Rows of code answers (information, history, search) -----------------------------------------

enum class TCisRowsKind { Info, History, Search };

// Names of organisations and producers by INN, for names an answer leaves out.
class ICisNames
{
public:
    virtual ~ICisNames() = default;
    virtual QString OrgName(const QString& INN) = 0;
    virtual QString ProducerName(const QString& INN) = 0;
};

// The names from the data module's books, each INN asked once.
class TDMCisNames : public ICisNames
{
public:
    explicit TDMCisNames(TDM& Dm) : m_dm(Dm) {}
    QString OrgName(const QString& INN) override;
    QString ProducerName(const QString& INN) override;

private:
    TDM& m_dm;
    QHash<QString, QString> m_orgs, m_producers;
};

// The field definitions of the kind's dataset, in their order.
void DefineCisFields(TDataSet& DS, TCisRowsKind Kind);
// The display rules: "IS*" fields as "+; ; ;", memos in full.
void SetCisDisplay(TDataSet& DS);
// Appends rows of answer elements to a dataset whose fields are the kind's; the fields and
// members are looked up once.
class TCisRowWriter
{
public:
    TCisRowWriter(TDataSet& DS, TCisRowsKind Kind, ICisNames* Names);
    ~TCisRowWriter();
    // One row appended, filled from the element and posted (cancelled when the post fails).
    void Append(const QJsonObject& Element);

private:
    struct TResolved;
    struct TMembers;
    TDataSet& m_ds;
    TCisRowsKind m_kind;
    ICisNames* m_names;
    QList<TResolved>* m_fields;
    // The members the fields read, found by one pass over an element's members.
    TMembers* m_members;
};
// An answer of the information or history: an array gives a row per element (each an object,
// else EGISMT_LOGICAL "Неожиданный ответ сервера"); an object with the operator's error raises it;
// anything else "Неожиданный ответ сервера (не массив)".
void ReadCisAnswer(const QString& Answer, TDataSet& DS, TCisRowsKind Kind, ICisNames* Names);

// One page of the code search: isLastPage and the result array; raises EGISMT_LOGICAL for a
// page that breaks the protocol.
struct TCisSearchPage
{
    bool IsLastPage = false;
    QList<QJsonObject> Elements; // a non-object element is a null object with Valid false
    QList<bool> Valid;
};
TCisSearchPage ReadCisSearchPage(const QString& Answer);

} // namespace TGisMTUtils::Internal

#endif // MARKING_GISMTUTILS_P_H

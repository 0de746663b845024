// The book of requests to suppliers: headers in OUT_PREQ with their goods rows in OUT_PREQ_ROWS,
// and the sending of a ready request through the supplier's export script (the script does the
// transfer; the program hands it the request's values, rows, address and an optional PDF, and
// stamps DATE_SENT). Sending is serialised over all workstations by the named lock
// "ExportOnePreq".
#ifndef PRICES_R7REFELEMENTPREQUNIT_H
#define PRICES_R7REFELEMENTPREQUNIT_H

#include "core/Exception.h"
#include "prices/IPreqSender.h"
#include "refbooks/kmRefElementUnit.h"

#include <QDateTime>

// A request that is not marked ready cannot be sent.
class ExceptionCantUse : public Exception
{
public:
    explicit ExceptionCantUse(QString message, std::source_location where = std::source_location::current())
        : Exception(std::move(message), where) {}
};

class tr7RefElementPReq : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementPReq(QObject* Owner) : TkmRefElement(Owner) {}

    QString TableName() override { return QStringLiteral("OUT_PREQ"); }
    QString TableNameDetail() override { return QStringLiteral("OUT_PREQ_ROWS"); }
    QString AliasName() override { return QStringLiteral("z"); }
    QString SQLText() override;
    QString SQLTextDetail() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefEditFormClass GetEditFormClassDetail() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    void OnGetValuesDetail(QDialog* Form, bool IsInserting) override;
    void OnSetValuesDetail(QDialog* Form, bool IsInserting) override;

    // Stores DATE_SENT of the current request and updates the header at once.
    void SetDateSent(const QDateTime& Value);

    // Sends the current request through its export script (see the unit's header).
    void ExportOnePreq();
};

// The row query of one request (parameter :id), as the script and the list window read it.
QString PReqRowsSQL();

// Sends every ready, unsent request that has an address and a script, in id order; the first
// failure ends the run and is raised. Returns how many were read.
int ExportAllNotSentOutPreqs(bool ShowWait = true);

// Sends one request for a caller that only has its id (the request builder's "send now").
class TPreqSender : public IPreqSender
{
public:
    // False with the message when sending failed.
    bool ExportOnePreq(qint64 idPreq, QString& error) override;
};

#endif // PRICES_R7REFELEMENTPREQUNIT_H

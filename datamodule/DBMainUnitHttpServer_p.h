// What the paths of the local HTTP service share: the request being handled, the answer's
// building blocks and the reading of request members.
#ifndef DATAMODULE_DBMAINUNITHTTPSERVER_P_H
#define DATAMODULE_DBMAINUNITHTTPSERVER_P_H

#include "core/Exception.h"
#include "datamodule/DBMainUnitHttpRequests.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <string>

class TDM;
class TFbDatabase;

namespace HttpService {

// One request after its log-in: the worker's connection (the user's id in its context), the user
// and the body.
struct TRequest
{
    TDM& DM;
    TFbDatabase* DB = nullptr;
    qint64 UserID = 0;
    qint64 GroupID = 0; // 0: the user has no group, so every right
    QString Body;
};

// A refusal answered with a status of its own (the error object as its body), such as 409 for a
// check that another stored one already holds.
class EHttpRefusal : public Exception
{
public:
    EHttpRefusal(int Status, QString Message, std::source_location Where = std::source_location::current())
        : Exception(std::move(Message), Where), FStatus(Status) {}
    int Status() const { return FStatus; }

private:
    int FStatus;
};

// "name":"value" with the value escaped.
QString Pair(const QString& Name, const QString& Value);
// The success object's start: {"RESULT":"SUCCESS"
QString SuccessStart();
// The error object.
QString ErrorObject(const QString& Message);
// A whole answer written by the listener itself, the error object as its body, closing the
// connection: Status and its reason ("400 Bad Request").
std::string ErrorAnswer(const char* Status, const QString& Message);

// Throws Message unless the user's group holds the right Key (a user without a group holds all).
void RequireRight(const TRequest& Request, const QString& Key, const QString& Message);

// /SAVECASHDOC: the check stored once for its "CHECK_GUID", its references and quantities checked
// first.
QString SaveCashDoc(const TRequest& Request);

// The invoice paths: lists, reads of one invoice, saves of its marks.
QString InvoiceList(const TRequest& Request, bool Incoming);
QString InvoiceRead(const TRequest& Request, bool Incoming);
QString InvoiceSave(const TRequest& Request, bool Incoming);

} // namespace HttpService

#endif // DATAMODULE_DBMAINUNITHTTPSERVER_P_H

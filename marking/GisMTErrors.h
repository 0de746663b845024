// The exceptions of the GIS MT clients: EGISMT (a refusal or a bad answer), EGISMT_HARD (a
// transport failure, with the host, address, status and the answer), EGISMT_LOGICAL (an answer
// that breaks the protocol) and EGISMT_NO_HOSTS (no permissive-mode host left).
#ifndef MARKING_GISMTERRORS_H
#define MARKING_GISMTERRORS_H

#include "core/Exception.h"

class EGISMT : public Exception
{
public:
    using Exception::Exception;
};

class EGISMT_HARD : public EGISMT
{
public:
    EGISMT_HARD(const QString& Message, const QString& AHost, const QString& AUrl, int AStatus,
                const QString& AStatusMessage, const QString& APostData, const QString& AResultData,
                std::source_location Where = std::source_location::current())
        : EGISMT(Message, Where), Host(AHost), Url(AUrl), Status(AStatus), StatusMessage(AStatusMessage),
          PostData(APostData), ResultData(AResultData)
    {
    }
    // The message with every member: ", HOST: ", ", URL: ", ", STATUS: " ... ", RESULT: ".
    QString FullMessage() const
    {
        return message() + QStringLiteral(", HOST: ") + Host + QStringLiteral(", URL: ") + Url
               + QStringLiteral(", STATUS: ") + QString::number(Status) + QStringLiteral(", STATUS_MESSAGE: ")
               + StatusMessage + QStringLiteral(", POST_DATA: ") + PostData + QStringLiteral(", RESULT: ") + ResultData;
    }

    QString Host, Url;
    int Status = 0;
    QString StatusMessage, PostData, ResultData;
};

class EGISMT_LOGICAL : public EGISMT
{
public:
    using EGISMT::EGISMT;
};

class EGISMT_NO_HOSTS : public EGISMT
{
public:
    explicit EGISMT_NO_HOSTS(std::source_location Where = std::source_location::current())
        : EGISMT(QStringLiteral("Список серверов недоступен, либо не осталось не заблокированных нами серверов"), Where)
    {
    }
};

// The full message of an EGISMT_HARD, the plain one of any other exception.
inline QString GisMTErrorText(const std::exception& E)
{
    if (const auto* hard = dynamic_cast<const EGISMT_HARD*>(&E))
        return hard->FullMessage();
    return ExceptionMessage(E);
}

#endif // MARKING_GISMTERRORS_H

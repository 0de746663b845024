// The objects scripts hold for the clients of the HTTP and FTP helpers.
#ifndef DBKIT_SYNAPSEADVUNITSCRIPT_P_H
#define DBKIT_SYNAPSEADVUNITSCRIPT_P_H

#include "dbkit/SynapseAdvUnit.h"
#include "dbkit/SynapseAdvUnitFtp.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsStringList.h"

#include <QObject>
#include <QPointer>
#include <memory>

// TSynaClient: a client of no protocol of its own.
class TSynaClientObject : public QObject
{
    Q_OBJECT
public:
    TSynaClientObject() : m_plain(std::make_unique<TSynaClient>()) {}
    virtual TSynaClient& Client() { return *m_plain; }

protected:
    explicit TSynaClientObject(std::nullptr_t) {}

private:
    std::unique_ptr<TSynaClient> m_plain;
};

// THTTPSend; its Headers are a script list kept beside the client's own.
class THTTPSendObject : public TSynaClientObject
{
    Q_OBJECT
public:
    THTTPSendObject() : THTTPSendObject(std::make_unique<THTTPSend>()) {}
    TSynaClient& Client() override { return *m_http; }
    THTTPSend& Http() { return *m_http; }

    TfsStringList* const Headers = new TfsStringList(this);
    // Document as the script's memory stream, made on first use.
    TfsMemoryStream* DocumentStream()
    {
        if (!m_document)
            m_document = new TfsMemoryStream(m_http->Document, this);
        return m_document;
    }

    // The stream over the document goes before the client that owns the document.
    ~THTTPSendObject() override { delete m_document; }

protected:
    explicit THTTPSendObject(std::unique_ptr<THTTPSend> Http) : TSynaClientObject(nullptr), m_http(std::move(Http)) {}

private:
    std::unique_ptr<THTTPSend> m_http;
    TfsMemoryStream* m_document = nullptr;
};

class TkmHTTPSendObject : public THTTPSendObject
{
    Q_OBJECT
public:
    TkmHTTPSendObject() : THTTPSendObject(std::make_unique<TkmHTTPSend>()) {}
    TkmHTTPSend& Km() { return static_cast<TkmHTTPSend&>(Http()); }

    QPointer<QObject> ResultStream;
    QPointer<TfsStringList> ResultStrings;
};

class TFTPSendObject : public TSynaClientObject
{
    Q_OBJECT
public:
    TFTPSendObject() : TSynaClientObject(nullptr) {}
    TSynaClient& Client() override { return Ftp; }
    // DataStream as the script's memory stream, made on first use.
    TfsMemoryStream* DataStream()
    {
        if (!m_data)
            m_data = new TfsMemoryStream(Ftp.DataStream, this);
        return m_data;
    }

    ~TFTPSendObject() override { delete m_data; }

    TFTPSend Ftp;

private:
    TfsMemoryStream* m_data = nullptr;
};

// One entry of a listing, owned by the script list that holds it.
class TFTPListRecObject : public QObject
{
    Q_OBJECT
public:
    TFTPListRecObject(const TFTPListRec& Rec, QObject* Parent) : QObject(Parent), Rec(Rec) {}

    const TFTPListRec Rec;
};

// The socket classes exist for the declarations of scripts; no client hands one out.
class TBlockSocketObject : public QObject
{
    Q_OBJECT
};

#endif // DBKIT_SYNAPSEADVUNITSCRIPT_P_H

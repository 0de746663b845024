// The local JSON HTTP service of the data module: other workstations and outside programs run a
// connection test, save a retail check, run the batch picker's query, ask a marking code's status
// and read and mark invoices over HTTP with JSON bodies.
//
// It follows the workstation settings of section "httpserver" ("Active", "Port", "Address";
// loopback unless an address is named). On an address other than a loopback one it speaks HTTPS
// only ("HTTPS" asks for it on loopback too), with the certificate and key of "CertFile" and
// "KeyFile" or, when those are not named, a pair it makes on first use beside the workstation
// settings; the clients pin its fingerprint. Failed log-ins are logged (log "httpserver") and
// make the account and the address wait a pause doubling from "LoginDelayMs" (1000) before the
// next check (TLoginThrottle). It keeps "MaxConnections" (256) connections open at once, the idlest
// giving way to a new one; a client has "RequestTimeoutMs" (10000) for each step of a request: the
// TLS handshake, the first byte, the whole head (16 kB at most) from its first byte, and the
// body's start, which then goes on at a minimum rate. Every request logs in as a user of DB_USERS with HTTP
// Basic and runs as that user: on the worker's own connection, the user's id in its context, the
// user's group's rights checked. Answers are status 200 with one JSON object of string values:
// "RESULT" "SUCCESS" first, or exactly "RESULT" "ERROR" and "RESULT_TEXT". Requests run in a fixed
// pool of worker threads, several at once.
#ifndef DATAMODULE_DBMAINUNITHTTPSERVER_H
#define DATAMODULE_DBMAINUNITHTTPSERVER_H

#include <QDate>
#include <QMutex>
#include <QString>
#include <memory>

class TClientDataSet;
class TDM;

// The header of a retail check saved through /SAVECASHDOC.
struct TCashDocParams
{
    qint64 DOCREASON = 0;
    qint64 STORAGE = 0;
    qint64 ID_ORG_TO = 0;
    QString NAME_ORG_TO;
    double MARGINPERCENT = 0;
    double MARGINWITHSUMMARY = 0;
    double SUMMARY = 0;
    int PAYTYPE = 0;
    int CLIENTTYPE = 0;
    QString EGAISSIGN, EGAISURL, EGAISCHEQUEDATA;
    QString ADDINFO, INFOPREQ, EMAIL;
    QString CASHSERIALNUMBER, CASHSESSION;
    int CASHNUMBERDOC = 0;
    QString CASHSERIALNUMBERFN, CASHREGNUMBERFN, CASHNUMBERDOCFN, CASHSIGNDOCFN;
    qint64 ID_DB_USER = 0; // the user the request logged in as
    qint64 DSC_CP_T_ID_GENERATED = 0;
    QString DSC_CP_GUID_GENERATED;
    qint64 DSC_CP_ID_USED = 0;
    QString RECEPT_SERIA, RECEPT_NUMBER;
    QDate RECEPT_DATE;
    qint64 ID_PAYMENT = 0;
    QString CHECK_GUID; // the client's GUID of the sale; empty: none
};

// "register/shift/check" of a check the register numbered (a serial number and a check number);
// empty otherwise.
QString CashFiscalKey(const TCashDocParams& P);

struct TCashDocResult
{
    qint64 ID_INVOICE = 0;
    bool PartialBalance = false; // balances recalculated only in part
    int NegativeBalance = 0;     // batches the check left below zero
};

// The retail check writer; the cash desk registers it (TRegistration<ICashDocWriter>). It works
// on a connection of its own and raises on failure. A check whose CHECK_GUID is stored already is
// not stored again: the answer is the stored one's invoice.
class ICashDocWriter
{
public:
    virtual ~ICashDocWriter() = default;
    virtual TCashDocResult SaveCashDoc(TClientDataSet& Rows, const TCashDocParams& Params) = 0;
};

// The filter of the batch picker's card query asked through /GETCARDSQUERY.
struct TCardsQueryParams
{
    QString FilterCode;
    int FilterType = 0; // TCodeTypeEnum ordinal
    int CurrStorage = 0;
    qint16 BalancesType = 0;
    bool CanFreeChoise = false;
    qint16 ORDER = 0;
};

// The batch picker's card query; the picker registers it (TRegistration<ICardsQuery>).
class ICardsQuery
{
public:
    virtual ~ICardsQuery() = default;
    // Dm: the data module whose service answers.
    virtual void LoadCardsQuery(TDM& Dm, TClientDataSet& Destination, const TCardsQueryParams& Params) = 0;
};

class TDMHttpServer
{
public:
    explicit TDMHttpServer(TDM& DM);
    ~TDMHttpServer();
    TDMHttpServer(const TDMHttpServer&) = delete;
    TDMHttpServer& operator=(const TDMHttpServer&) = delete;

    // Brings the server in line with the workstation settings; a change of "Active", "Port" or
    // "Address" restarts it and is logged (log "httpserver"). Failures are logged and shown as a
    // notice, never raised. Main thread.
    void CheckHTTPServer();
    bool Active() const;
    // The port listened on (the one the system gave for the setting 0); 0 when off.
    int ListeningPort() const;
    // Whether it speaks HTTPS, and the fingerprint of its certificate then (empty otherwise).
    bool Https() const;
    QString Fingerprint() const;
    // Stops listening and waits for the requests under way.
    void Stop();

    class TImpl;

    struct TSettings
    {
        bool Active = false;
        int Port = 0;
        QString Address;
        bool Https = false;
        QString CertFile, KeyFile;
        int LoginDelayMs = 1000;
        int MaxConnections = 256;      // open at once
        int RequestTimeoutMs = 10000;  // a client's time for each step of a request
        bool operator==(const TSettings&) const = default;
    };

private:
    void Start(const TSettings& Settings);

    TDM& FDM;
    mutable QMutex FLock;
    std::unique_ptr<TImpl> FImpl;
    bool FActive = false;
    TSettings FSettings;
    QString FFingerprint;
};

#endif // DATAMODULE_DBMAINUNITHTTPSERVER_H

// The retirement registrar client: one exchange with the device, the send of an invoice's marks
// and the poll of their results.
#include "mdlp/MDLPRRUtils.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/Variants.h"
#include "core/kmStringUtilsCoding.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmWaitUnit1.h"
#include "services/CurlTransfer.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/pem.h>
#include <openssl/x509.h>

namespace TMDLPRRUtils {

namespace Internal = TMDLPUtils::Internal;
using TMDLPUtils::EMDLP;

namespace {

// RRQueryData and pollOne read this one copy at each use, so timings replaced through SetRRTimings
// apply from the next exchange or the next round of a poll.
TRRTimings rrTimings;

const QString RRLog = QStringLiteral("RRQueryData");

// Writes nothing unless the DEBUG flag file exists; the file is looked for on each call, so
// tracing can be switched without a restart.
void rrDebug(const QString& Text)
{
    if (FlagFileExists(QStringLiteral("DEBUG")))
        SaveToLog(RRLog, Text);
}

// "sha256//" and the Base64 of the SHA-256 of the certificate's public key, as libcurl pins it.
QString publicKeyPin(const QByteArray& Pem)
{
    // The BIO reads Pem's bytes in place without copying them, so Pem has to outlive it. Text that
    // holds no readable certificate gives an empty pin, which RRQueryData does not store.
    BIO* bio = BIO_new_mem_buf(Pem.constData(), int(Pem.size()));
    X509* cert = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    QString pin;
    if (cert) {
        unsigned char* der = nullptr;
        // With der null, OpenSSL allocates the output itself, hence the OPENSSL_free below. The
        // hash covers the whole encoded key structure, algorithm included, because that is what
        // libcurl hashes when it compares a pin.
        const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
        if (len > 0) {
            pin = QStringLiteral("sha256//")
                  + QString::fromLatin1(QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(der), len),
                                                                 QCryptographicHash::Sha256)
                                            .toBase64());
            OPENSSL_free(der);
        }
        X509_free(cert);
    }
    BIO_free(bio);
    return pin;
}

// The first certificate the peer showed on this transfer's connection.
QByteArray peerCertificate(CURL* Handle)
{
    // The list belongs to the curl handle and must not be freed here. It is filled only when
    // CURLOPT_CERTINFO was set before the transfer, which attempt() does for FirstUse.
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(Handle, CURLINFO_CERTINFO, &info) != CURLE_OK || !info || info->num_of_certs < 1)
        return {};
    for (curl_slist* item = info->certinfo[0]; item; item = item->next) {
        const QByteArray line(item->data);
        if (line.startsWith("Cert:"))
            return line.mid(5);
    }
    return {};
}

// How attempt() judges the peer. RRQueryData starts with System and falls back once: to Pinned
// when the workstation has a stored pin, otherwise to FirstUse, whose pin is then stored.
enum class TTrust { System, Pinned, FirstUse };

// What one transfer left behind. Http, Body and Pin are filled only when curl finished without an
// error; Stopped and TimedOut tell which condition ended the wait, so RRQueryData does not have to
// guess it from Code.
struct TAttempt
{
    CURLcode Code = CURLE_OK;
    bool Sent = false;      // the request left for the device
    bool TimedOut = false;
    bool Stopped = false;
    long Http = 0;
    QByteArray Body;
    QString Error;
    QString Pin;            // FirstUse: the pin of the peer's certificate
};

// Performs one transfer on a handle of its own and reports the outcome in the result, without
// turning it into a status. Clock is started by the caller and may already have run: a second
// attempt gets only what the first left of LimitMs.
TAttempt attempt(const QString& Address, const QString& Method, const QString& PostData, const QString& User,
                 TTrust Trust, const QString& Pin, const QElapsedTimer& Clock, qint64 LimitMs, TMyWait* Wait)
{
    TCurlTransfer t;
    t.SetUrl(Address);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = int(LimitMs);
    timeouts.StallSeconds = 0;
    t.SetTimeouts(timeouts);
    // The empty "Expect:" removes the header libcurl may add to larger posts, so the body is sent
    // without first waiting for a "100 Continue".
    t.SetList(CURLOPT_HTTPHEADER,
              {QByteArrayLiteral("Content-type: application/json; charset=UTF-8"), QByteArrayLiteral("Accept: application/json"),
               QByteArrayLiteral("Authorization: Basic ") + User.toUtf8().toBase64(), QByteArrayLiteral("Expect:")});
    CURL* h = t.Handle();
    const QByteArray body = PostData.toUtf8();
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, Method.toUtf8().constData());
    // Setting post fields makes curl send a body, so a GET without data skips them, while a POST
    // gets them even when empty. The size must be set before COPYPOSTFIELDS, which copies that
    // many bytes at once.
    if (!body.isEmpty() || Method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.constData());
    }
    const QByteArray pin = Pin.toLatin1();
    if (Trust != TTrust::System) {
        // The store does not vouch for the device: its pinned key decides, or it is pinned now.
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        if (Trust == TTrust::Pinned) {
            curl_easy_setopt(h, CURLOPT_PINNEDPUBLICKEY, pin.constData());
        } else {
            // Certificate details are collected during the handshake, so a new connection is
            // forced: a reused one would have no handshake to take them from.
            curl_easy_setopt(h, CURLOPT_CERTINFO, 1L);
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
        }
    }
    TAttempt a;
    // The stop is tested before the clock, so a user's stop that coincides with the time limit is
    // reported as a stop.
    const TCurlResult r = t.PerformWaiting(100, [&] {
        if (Internal::WaitStopped(Wait)) {
            a.Stopped = true;
            return false;
        }
        if (Clock.elapsed() > LimitMs) {
            a.TimedOut = true;
            return false;
        }
        return true;
    });
    // Bytes of request curl has sent, zero when the connection or the handshake failed.
    // RRQueryData relies on it twice: to repeat only a request that never left, and to tell "not
    // sent" from "no answer".
    long requestSize = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestSize);
    a.Sent = requestSize > 0;
    a.Code = r.Code;
    a.Error = r.ErrorText;
    if (r.Ok()) {
        a.Http = r.ResponseCode;
        a.Body = t.TakeBody();
        if (Trust == TTrust::FirstUse)
            a.Pin = publicKeyPin(peerCertificate(h));
    }
    return a;
}

// Also takes the negative local codes, which fall into the default branch: rrNoUser gives "-3:
// ..." with the local text in brackets.
QString requestError(const TRRStatus& S)
{
    switch (S.Status) {
    case 400:
        return QStringLiteral("400: Ошибка формата запроса (") + S.TExt + u')';
    case 409:
        return QStringLiteral("409: Задание с заданным rtRequestId уже существует (") + S.TExt + u')';
    default:
        return QString::number(S.Status) + QStringLiteral(": Неизвестная ошибка (") + S.TExt + u')';
    }
}

void setSecond(TMyWait* Wait, const QString& Text)
{
    if (Wait)
        Wait->SetAdvancedText(Text);
}

// Stores a result for a whole request, or for one position of it.
QVariant storeResult(TDM& DM, const QString& RequestId, int Result, const QString& Text, int Position = 0)
{
    // Without a position the update covers all rows of the request. Position 2 adds doc_adv = '2',
    // the number SendMarksToRR wrote for the second mark, and the row's id comes back for
    // SetIOStatus.
    QString sql = QStringLiteral("update out_invoices_marks_io set oper_result = :oper_result,oper_result_text = "
                                 ":oper_result_text,oper_result_dt =:oper_result_dt where request_id = :request_id");
    QVariantList params{Result, Text, QDateTime::currentDateTime(), RequestId};
    if (Position > 0) {
        sql += QStringLiteral(" and doc_adv = :doc_adv returning(id)");
        params << QString::number(Position);
    }
    return DM.ExecSQL(sql, params);
}

// Polls one request until it is done, has failed, or the attempts run out. The values written to
// oper_result are 1 for success, 2 for an error, 3 for queued and 4 for in progress. An HTTP
// status other than 200, local codes included, raises EMDLP and leaves the journal rows as they
// were.
void pollOne(TDM& DM, const QString& Id, TMyWait* Wait)
{
    for (int attemptNo = 1;; ++attemptNo) {
        TRRStatus s;
        RRQueryData(QStringLiteral("GET"), QStringLiteral("requests/") + Id, QString(), s, 0, Wait);
        if (s.Status != 200) {
            if (s.Status == 400)
                throw EMDLP(QStringLiteral("400: Ошибка формата запроса (") + s.TExt + u')');
            throw EMDLP(QString::number(s.Status) + QStringLiteral(": Неизвестная ошибка (") + s.TExt + u')');
        }
        const TRRPollAnswer answer = ParseRRPollAnswer(s.TExt);
        if (answer.Status == QLatin1String("wait") || answer.Status == QLatin1String("inProgress")) {
            const bool stopped = Internal::WaitStopped(Wait);
            // With the default timings this makes at most 30 polls with 29 pauses of 3 seconds,
            // about 87 seconds plus the exchanges. The stop is tested again after the pause, so
            // that a stop during it stores the last known state instead of starting another poll.
            if (attemptNo < rrTimings.PollAttempts && !stopped) {
                Internal::Delay(rrTimings.PollPauseMs, Wait);
                if (!Internal::WaitStopped(Wait))
                    continue;
            }
            // Giving up is not an error: the rows keep a provisional result, and a later
            // CheckMarksRRStatus can poll the same request again.
            if (answer.Status == QLatin1String("wait"))
                storeResult(DM, Id, 3, QStringLiteral("Задание находится в очереди"));
            else
                storeResult(DM, Id, 4, QStringLiteral("Задание в процессе выполнения"));
            return;
        }
        if (answer.Status == QLatin1String("error")) {
            storeResult(DM, Id, 2, QStringLiteral("Ошибка: ") + answer.ErrorDescription);
            return;
        }
        for (const TRRPollAnswer::TMark& m : answer.Marks) {
            // Either code being nonzero fails this mark alone; the other marks of the request are
            // still stored one by one.
            if (m.DeviceError != 0 || m.FlcError != 0) {
                QStringList parts;
                for (const QString& p : {GetRRDeviceErrorText(m.DeviceError), GetRRFlcErrorText(m.FlcError), m.Json})
                    if (!p.isEmpty())
                        parts << p;
                storeResult(DM, Id, 2, parts.join(QStringLiteral("; ")), m.Position);
            } else {
                const QVariant rowId = storeResult(DM, Id, 1, QStringLiteral("Успешно: ") + m.Json, m.Position);
                // An empty id means the update matched no journal row, so there is nothing whose
                // status could be set.
                if (!VarIsClear(rowId))
                    TMDLPUtils::SetIOStatus(true, AsInt64(rowId));
            }
        }
        return;
    }
}

} // namespace

QString RRCertPin()
{
    return AppIniFile().ReadString(QStringLiteral("mdlp"), CertPinKey, QString()).trimmed();
}

void SetRRCertPin(const QString& Value)
{
    AppIniFile().WriteString(QStringLiteral("mdlp"), CertPinKey, Value);
}

// The old value is handed back so that a caller can restore it later.
TRRTimings SetRRTimings(const TRRTimings& Value)
{
    return std::exchange(rrTimings, Value);
}

QString RRAddress(const QString& Path, TRRStatus& Status)
{
    if (Path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || Path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return Path;
    QString address = AppIniFile().GetMDLPRRAddress().trimmed();
    if (address.isEmpty()) {
        Status.Status = rrNoAddress;
        Status.TExt = QStringLiteral("Не указан адрес в настройках регистратора выбытия");
        return QString();
    }
    if (!address.endsWith(u'/'))
        address += u'/';
    address += QStringLiteral("v1/") + Path;
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        address = QStringLiteral("https://") + address;
    return address;
}

// The local checks of an exchange: false with Status set when it cannot take place.
static bool rrReady(const QString& Path, TRRStatus& Status, QString& Address, QString& User)
{
    // The checks run in the order active, user, address, and the first failure sets Status. A send
    // passes here twice: SendMarksToRR checks before it writes the journal, RRQueryData again
    // before the exchange.
    TAppIniFile& ini = AppIniFile();
    if (!ini.GetMDLPRRActive()) {
        Status.Status = rrInactive;
        Status.TExt = QStringLiteral("Регистратор выбытия отключен на данном рабочем месте");
        return false;
    }
    User = ini.GetMDLPRRUser().trimmed();
    if (User.isEmpty()) {
        Status.Status = rrNoUser;
        Status.TExt = QStringLiteral("Не указан пользователь в настройках регистраторва выбытия");
        return false;
    }
    Address = RRAddress(Path, Status);
    return !Address.isEmpty();
}

// Failures come back in Status rather than as exceptions, except for a stop. Any HTTP answer, 4xx
// and 5xx included, counts as a completed exchange, so callers must compare Status with the code
// they expect.
void RRQueryData(const QString& Method, const QString& Path, const QString& PostData, TRRStatus& Status, int Timeout,
                 TMyWait* Wait)
{
    Status = {};
    rrDebug(QStringLiteral("method: ") + Method + QStringLiteral(", url: ") + Path + QStringLiteral(", postdata: ") + PostData);
    // Timeout can only lengthen the limit: 0 gives the default minimum of 10000 ms, 25 gives 25000
    // ms.
    const qint64 limitMs = qMax(qint64(Timeout) * 1000, qint64(rrTimings.MinTimeoutMs));
    QString address, user;
    if (rrReady(Path, Status, address, user)) {
        rrDebug(QStringLiteral("address: ") + address);
        QElapsedTimer clock;
        clock.start();
        TAttempt a = attempt(address, Method, PostData, user, TTrust::System, QString(), clock, limitMs, Wait);
        // The system store rejected the certificate, so the request is tried once more by pin.
        // Requiring that nothing was sent keeps a POST from reaching the device twice.
        if (a.Code == CURLE_PEER_FAILED_VERIFICATION && !a.Sent) {
            const QString pin = RRCertPin();
            a = attempt(address, Method, PostData, user, pin.isEmpty() ? TTrust::FirstUse : TTrust::Pinned, pin, clock,
                        limitMs, Wait);
            // Set only after a completed FirstUse exchange, so a failed first contact pins
            // nothing.
            if (!a.Pin.isEmpty())
                SetRRCertPin(a.Pin);
        }
        // Comes before the tests of Code, because a stopped transfer would otherwise be reported
        // as a connection failure.
        if (a.Stopped)
            throw EAbort(QStringLiteral("Операция прервана"));
        if (a.Code == CURLE_OK) {
            Status.Status = int(a.Http);
            Status.TExt = QString::fromUtf8(a.Body);
        } else if (a.Code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
            Status.Status = rrCertChanged;
            Status.TExt = QStringLiteral("Сертификат регистратора выбытия по адресу ") + address
                          + QStringLiteral(" не совпадает с сохраненным на данном рабочем месте, обмен отменен. Если "
                                           "регистратор заменен, удалите сохраненный отпечаток (настройка [mdlp] RRCERTPIN)");
        } else if (!a.Sent && !a.TimedOut) {
            Status.Status = rrNotSent;
            Status.TExt = QStringLiteral("Нет связи с регистратором выбытия по адресу ") + address + QStringLiteral(": ")
                          + a.Error;
        } else {
            Status.Status = rrNoAnswer;
            Status.TExt = QStringLiteral("Не могу дождаться ответа по указанному адресу: ") + address;
        }
        // Refusals by rrReady do not get here and show up only in the debug trace.
        if (Status.Status < 0)
            SaveToLog(RRLog, Method + u' ' + address + QStringLiteral(": ") + Status.TExt);
    }
    rrDebug(QStringLiteral("status: ") + QString::number(Status.Status) + QStringLiteral(": ") + Status.TExt);
}

// Runs in a fixed order: read and check the marks, build the request, check the local settings,
// write the journal, post, poll. Every failure before the journal leaves the database untouched;
// from then on the request's GUID links the rows, the device's task and the poll.
void SendMarksToRR(const QList<qint64>& MarkIDs, TMyWait* Wait)
{
    TDM& dm = Internal::MDLPDM();
    struct TMark
    {
        qint64 ID = 0;
        QString Barcode;
        double Quantity = 0;
        int Dnmr = 1;
    };
    QList<TMark> marks;
    int notFound = 0, noBarcode = 0, noSgtin = 0, sent = 0, answered = 0;
    QString number;
    bool numberRead = false;
    // Problems are only counted here and raised after the loop, so that a message can give the
    // total for the whole selection.
    for (const qint64 id : MarkIDs) {
        const std::unique_ptr<TClientDataSet> row =
            dm.ReadQuery(QStringLiteral("select * from out_invoices_marks where id = :id"), QVariantList{id});
        if (row->IsEmpty()) {
            ++notFound;
            continue;
        }
        TMark m;
        m.ID = id;
        m.Barcode = row->FieldByName(QStringLiteral("barcode"))->AsString();
        const QVariant q = row->FieldByName(QStringLiteral("quantity"))->AsVariant();
        // A missing quantity means one whole package; a denominator of zero or less becomes 1,
        // which also keeps the division below defined.
        m.Quantity = VarIsClear(q) ? 1 : q.toDouble();
        const int d = AsInteger(row->FieldByName(QStringLiteral("quantity_dnmr"))->AsVariant());
        m.Dnmr = d > 0 ? d : 1;
        if (m.Barcode.trimmed().isEmpty())
            ++noBarcode;
        if (row->FieldByName(QStringLiteral("sgtin"))->AsString().trimmed().isEmpty())
            ++noSgtin;
        const int io = AsInteger(row->FieldByName(QStringLiteral("io_status"))->AsVariant());
        if (io == 3 || io == 4)
            ++sent;
        if (io == 5 || io == 6)
            ++answered;
        // The document number is looked up once, through the first mark found, and stands for the
        // whole request, so the marks are expected to belong to one invoice.
        if (!numberRead) {
            numberRead = true;
            number = dm.QueryValue(QStringLiteral("select a.number_doc from out_invoices a join out_invoices_rows b on a.id = "
                                                  "b.id_out_invoices where b.id =:id"),
                                   QVariantList{row->FieldByName(QStringLiteral("id_out_invoices_rows"))->AsVariant()})
                         .toString();
        }
        marks.append(m);
    }
    const QString cannot = QStringLiteral("Невозможно послать данные в РВ");
    // An empty selection, or one in which no mark was found, ends here as well, since no number
    // was read. The loops below therefore have at least one mark.
    if (number.trimmed().isEmpty())
        throw EMDLP(cannot + QStringLiteral(", поскольку не найден номер отправляемого документа"));
    if (noSgtin > 0)
        throw EMDLP(cannot + QStringLiteral(", поскольку в части из выбранных позиций (всего: ") + QString::number(noSgtin)
                    + QStringLiteral(") не указан SGTIN товара"));
    if (noBarcode > 0)
        throw EMDLP(cannot + QStringLiteral(", поскольку в части из выбранных позиций (всего: ") + QString::number(noBarcode)
                    + QStringLiteral(") не указана марка товара"));
    if (notFound > 0)
        throw EMDLP(cannot + QStringLiteral(", не найдено записей в базе данных: ") + QString::number(notFound)
                    + QStringLiteral(" из ") + QString::number(MarkIDs.size()));
    if (sent > 0
        && GetConfirm(QStringLiteral("В части из выбранных позиций (всего: ") + QString::number(sent)
                      + QStringLiteral(") марка уже посылалась в РВ\nПродолжить?"))
               != 1)
        throw EAbort(QStringLiteral("Операция прервана"));
    if (answered > 0
        && GetConfirm(QStringLiteral("Ответ из РВ в части из выбранных позиций (всего: ") + QString::number(answered)
                      + QStringLiteral(") уже был получен\nПродолжить?"))
               != 1)
        throw EAbort(QStringLiteral("Операция прервана"));

    setSecond(Wait, QStringLiteral("Отправка марок в РВ"));
    QJsonObject marksObject;
    for (int i = 0; i < marks.size(); ++i) {
        const TMark& m = marks[i];
        QJsonObject entry{{QStringLiteral("mark"), BytesToBase64(m.Barcode.toUtf8(), true)}};
        // Quantity 1 with denominator 3 is sent as soldPart "1/3". Quantity 2 with denominator 2
        // is a whole package and gets no soldPart, nor does a quantity of 0.
        const double ratio = m.Quantity / m.Dnmr;
        if (ratio != 0 && ratio != 1)
            entry.insert(QStringLiteral("soldPart"),
                         QString::number(m.Quantity, 'g', 15) + u'/' + QString::number(m.Dnmr));
        // Keys count from 1 and must equal the doc_adv written to the journal below, since pollOne
        // finds a mark's row by this position.
        marksObject.insert(QString::number(i + 1), entry);
    }
    // Serves as rvRequestId for the device, as request_id in the journal and as the last part of
    // the poll's path.
    const QString guid = CreateGUIDString(false);
    const QDateTime sendTime = QDateTime::currentDateTime();
    const QJsonObject request{
        {QStringLiteral("rvRequestId"), guid},
        {QStringLiteral("request"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("registerMarksByRequisites")},
                     {QStringLiteral("documentOut"),
                      QJsonObject{{QStringLiteral("type"), 0},
                                  {QStringLiteral("code"), QStringLiteral("0504204")},
                                  {QStringLiteral("codeName"), QStringLiteral("ТребованиеНакладная")},
                                  {QStringLiteral("date"), sendTime.toUTC().toString(Qt::ISODate)},
                                  {QStringLiteral("number"), number}}},
                     {QStringLiteral("marks"), marksObject}}}};
    const QString body = QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Indented));

    // The local checks come first: nothing is journalled for an exchange that cannot happen.
    TRRStatus s;
    QString address, user;
    if (!rrReady(QStringLiteral("requests"), s, address, user))
        throw EMDLP(requestError(s) + QStringLiteral("\nТекст запроса: ") + body);

    // The journal before the request: a device that did the work while the answer was lost still
    // has its rows to be polled.
    {
        // All rows go into one transaction, committed after the last insert, so the journal does
        // not get a part of the request.
        TFbTransaction tr(dm.FibDB());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("insert into out_invoices_marks_io (id_out_invoices_marks, io_type, request_id, document_dt, "
                                "oper_dt, doc_type, doc_adv) values (:id, 1, :request_id, :dt, :dt2, 'РВ', :doc_adv)"));
        for (int i = 0; i < marks.size(); ++i) {
            // Parameters are set by their place in the SQL text: id, request_id, the two times,
            // doc_adv. Reordering the placeholders means renumbering these calls.
            q.setParam(0, marks[i].ID);
            q.setParam(1, guid);
            q.setParam(2, sendTime);
            q.setParam(3, sendTime);
            q.setParam(4, QString::number(i + 1));
            q.execute();
        }
        scope.commit();
    }

    // A stop while the request is under way (EAbort) leaves its rows for the poll.
    RRQueryData(QStringLiteral("POST"), QStringLiteral("requests"), body, s, 0, Wait);
    if (s.Status != 201) {
        const QString error = requestError(s);
        // Only outcomes that settle the matter mark the rows as failed: an HTTP answer other than
        // 201, or a request that did not leave. After rrNoAnswer the device may have accepted the
        // task, so the rows stay open for a poll.
        if (s.Status > 0 || s.Status == rrNotSent || s.Status == rrCertChanged)
            storeResult(dm, guid, 2, error);
        throw EMDLP(error + QStringLiteral("\nТекст запроса: ") + body);
    }
    // The device has accepted the task by now; stopping here skips only the first poll.
    if (Internal::WaitStopped(Wait))
        throw EAbort(QStringLiteral("Операция прервана"));
    setSecond(Wait, QStringLiteral("Проверка статусов отправки в РВ"));
    CheckMarksRRStatus({guid}, Wait);
}

void CheckMarksRRStatus(const QStringList& RequestIds, TMyWait* Wait)
{
    TDM& dm = Internal::MDLPDM();
    setSecond(Wait, QStringLiteral("Сбор статусов отгрузки из РВ"));
    // Requests are polled one after another, and the first exception ends the run, leaving the
    // remaining ones unpolled.
    for (const QString& id : RequestIds) {
        try {
            // EAbort is caught first so that a user's stop passes on with its text unchanged. For
            // other errors the bare throw passes on the same object, with its extended message.
            pollOne(dm, id, Wait);
        } catch (const EAbort&) {
            throw;
        } catch (Exception& e) {
            e.setMessage(e.message() + QStringLiteral(" (процедура CheckMarksRRStatus)"));
            throw;
        }
    }
}

} // namespace TMDLPRRUtils

void TMDLPRRClient::SendMarksToRR(const QList<qint64>& MarkIDs, TMyWait* Wait)
{
    // The qualified name selects the free function; unqualified, the call would find this method
    // and recurse.
    TMDLPRRUtils::SendMarksToRR(MarkIDs, Wait);
}

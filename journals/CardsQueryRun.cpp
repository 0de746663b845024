/*
 * Gets the batch list either from the HTTP service or from the database, depending on the ini
 * settings. The slow call runs on a worker thread while the calling thread keeps handling events
 * and passes progress and stop requests between the wait window and the worker. Results go into
 * worker-side storage first and reach the caller's list only after the worker has ended. A
 * separate entry point serves requests with a direct database query on the calling thread, without
 * a wait window, and lets errors pass to its caller.
 */
#include "journals/CardsQueryRun.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "datamodule/DBMainUnitHttpClient.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <exception>

namespace cardsQueryRun {
namespace {

// Runs Body on a worker thread; the calling thread processes its messages meanwhile and passes
// a stop of WF on. The worker's failure is raised here.
void runWaiting(const std::function<void()>& Body, IWaitWindow* WF, const QString& WaitText,
                   TCardsQueryControl* Control)
{
    // Written by the worker and read only after wait() has reported its end, so it needs no lock.
    // The same wait keeps everything captured by reference alive while Body runs.
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            Body();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    worker->start();
    int shown = -1;
    while (!worker->wait(20)) {
        // Event handlers can run here in the middle of the caller's operation, so callers must
        // tolerate re-entry.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (WF && Control) {
            // A stop is only a request: the loop goes on until Body returns, and no exception is
            // raised for it here.
            if (WF->CheckStop())
                Control->Stop = true;
            // Zero means the worker has not published its connection yet; the window is updated
            // only when the number differs.
            if (Control->AttachmentID != 0 && WF->AttachmentID() != Control->AttachmentID)
                WF->SetAttachmentID(Control->AttachmentID);
            // The text changes only with a new non-zero count: 150 rows give WaitText followed by
            // " (150)".
            if (Control->Rows != shown && Control->Rows > 0) {
                shown = Control->Rows;
                WF->setText(WaitText + QStringLiteral(" (%1)").arg(shown));
            }
        } else if (WF && WF->CheckStop()) {
            worker->requestInterruption();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

bool fromService(TClientDataSet& CDS, const TCardsQueryArgs& Args, bool Direct, IWaitWindow* WF,
                    const QString& WaitText)
{
    try {
        // With the database as an alternative, a TEST call goes first; if it throws, the query is
        // not posted and the caller can fall back. This call runs on the calling thread, outside
        // the wait loop.
        if (Direct)
            HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 10);
        QString reply;
        const QString body = CardsQueryRequest(Args);
        runWaiting([&] { reply = HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETCARDSQUERY"), body, 0); },
                      WF, WaitText, nullptr);
        // Parsing happens back on the calling thread, so the worker never touches CDS. A bad reply
        // raises here and counts as a service failure.
        LoadCardsQueryAnswer(reply, CDS);
        return true;
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Запрос серверу"), 10, nkError);
        return false;
    }
}

} // namespace
} // namespace cardsQueryRun

QString CardsQueryRequest(const TCardsQueryArgs& Args)
{
    // The service reads the sort order from "ORDER".
    const QJsonObject o{{QStringLiteral("FilterCode"), Args.FilterCode},
                        {QStringLiteral("FilterType"), QString::number(Args.FilterType)},
                        {QStringLiteral("CurrStorage"), QString::number(Args.CurrStorage)},
                        {QStringLiteral("BalancesType"), QString::number(Args.BalancesType)},
                        {QStringLiteral("CanFreeChoise"), Args.CanFreeChoise ? QStringLiteral("1") : QStringLiteral("0")},
                        {QStringLiteral("ORDER"), QString::number(Args.Order)},
                        {QStringLiteral("ResultType"), QStringLiteral("DATASET")}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool GetCardsQuery(TDM& Dm, TClientDataSet& CDS, const TCardsQueryArgs& Args, IWaitWindow* WF, const QString& WaitText)
{
    TCustomIniFile* ini = DMHost().AppIni();
    if (ini && ini->ReadBool(QStringLiteral("httpclient"), QStringLiteral("active"), false)) {
        const bool direct = ini->ReadBool(QStringLiteral("httpclient"), QStringLiteral("CanUseDirectAccess"), true);
        if (cardsQueryRun::fromService(CDS, Args, direct, WF, WaitText))
            return true;
        // False is returned only here: the service failed and direct access is off. Otherwise
        // control goes on to the database query.
        if (!direct)
            return false;
    }
    try {
        TDBLoginParams login;
        if (!DataModuleLoginParams(Dm, login))
            throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
        TCardsQueryControl control;
        // The worker fills a list of its own; the caller's list is touched on this thread only.
        TClientDataSet filled;
        cardsQueryRun::runWaiting([&] { CardsQuery(filled, login, Args, &control); }, WF, WaitText, &control);
        // An empty FilterCode leaves the worker's list closed, and the caller's list then keeps
        // its contents. After a stop, the rows fetched so far are copied like a full result.
        if (filled.Active())
            CopyCardsList(filled, CDS);
        return true;
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        // A connection ended by an administrator's shutdown gives no notice; both phrases must
        // occur, in this letter case. Other failures are shown, yet true is returned for them as
        // well, so true does not prove that CDS was refilled.
        if (!(message.contains(QStringLiteral("CONNECTION SHUTDOWN"))
              && message.contains(QStringLiteral("KILLED BY DATABASE ADMINISTRATOR"))))
            ShowNotice(message, QStringLiteral("Ошибка запроса данных"), 10, nkError);
        return true;
    }
}

void TCardsQueryService::LoadCardsQuery(TDM& Dm, TClientDataSet& Destination, const TCardsQueryParams& Params)
{
    TDBLoginParams login;
    if (!DataModuleLoginParams(Dm, login))
        throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
    TCardsQueryArgs args;
    args.FilterCode = Params.FilterCode;
    args.FilterType = Params.FilterType;
    args.CurrStorage = Params.CurrStorage;
    args.BalancesType = Params.BalancesType;
    args.CanFreeChoise = Params.CanFreeChoise;
    args.Order = Params.ORDER;
    // The process-wide setting is read once per request here, whereas GetCardsQuery uses the value
    // its caller put into Args.
    args.Pow10AsDecimal = ::Pow10AsDecimal.load();
    // The answer's packet carries the data columns only.
    CardsQuery(Destination, login, args, nullptr, false);
}

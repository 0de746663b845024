#include "journals/CardsQueryRun.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/kmRationalUnit.h"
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

namespace {

// A pair of the answer by its name in any letter case; empty when missing.
QString cqrPair(const QJsonObject& Answer, const QString& Name)
{
    for (auto it = Answer.constBegin(); it != Answer.constEnd(); ++it)
        if (it.key().compare(Name, Qt::CaseInsensitive) == 0)
            return it.value().isString() ? it.value().toString() : it.value().toVariant().toString();
    return QString();
}

// Runs Body on a worker thread; the calling thread processes its messages meanwhile and passes
// a stop of WF on. The worker's failure is raised here.
void cqrRunWaiting(const std::function<void()>& Body, IWaitWindow* WF, const QString& WaitText,
                   TCardsQueryControl* Control)
{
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
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (WF && Control) {
            if (WF->CheckStop())
                Control->Stop = true;
            if (Control->AttachmentID != 0 && WF->AttachmentID() != Control->AttachmentID)
                WF->SetAttachmentID(Control->AttachmentID);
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

// The rows and data columns of Source into CDS, with the calculated columns added again.
void cqrCopyInto(TDataSet& Source, TClientDataSet& CDS)
{
    CDS.DisableControls();
    struct TEnable
    {
        TDataSet& Ds;
        ~TEnable() { Ds.EnableControls(); }
    } enabler{CDS};
    CDS.Close();
    CDS.ClearFields();
    CDS.FieldDefs().Clear();
    QList<int> data;
    for (int i = 0; i < Source.FieldCount(); ++i) {
        TField* f = Source.Fields(i);
        if (f->Calculated() || CardsCalcFieldNames().contains(f->FieldName(), Qt::CaseInsensitive))
            continue;
        data << i;
        TField* n = CDS.AddField(f->FieldName(), f->DataType(), f->Size(), fkData);
        n->SetPrecision(f->Precision());
    }
    AddCardsCalcFields(CDS);
    CDS.CreateDataSet();
    for (Source.First(); !Source.Eof(); Source.Next()) {
        QVariantList values;
        values.reserve(data.size());
        for (int i : data)
            values << Source.Fields(i)->Value();
        CDS.AppendRecord(values);
    }
    CDS.First();
}

bool cqrFromService(TClientDataSet& CDS, const TCardsQueryArgs& Args, bool Direct, IWaitWindow* WF,
                    const QString& WaitText)
{
    try {
        if (Direct)
            HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 10);
        QString reply;
        const QString body = CardsQueryRequest(Args);
        cqrRunWaiting([&] { reply = HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETCARDSQUERY"), body, 0); },
                      WF, WaitText, nullptr);
        LoadCardsQueryAnswer(reply, CDS);
        return true;
    } catch (const std::exception& e) {
        ShowNotice(ExceptionMessage(e), QStringLiteral("Запрос серверу"), 10, nkError);
        return false;
    }
}

} // namespace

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

void LoadCardsQueryAnswer(const QString& Reply, TClientDataSet& CDS)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("Ошибка: JSON ответа не распознан: ") + Reply);
    const QJsonObject answer = document.object();
    const QString result = cqrPair(answer, QStringLiteral("RESULT"));
    if (result != u"SUCCESS")
        throw Exception(QStringLiteral("Ошибка запроса к серверу: ") + result + QStringLiteral(": ")
                        + cqrPair(answer, QStringLiteral("RESULT_TEXT")));
    const QString packet = cqrPair(answer, QStringLiteral("DATASET"));
    if (packet.isEmpty())
        throw Exception(QStringLiteral("Не найден тэг \"DATASET\""));
    TClientDataSet loaded;
    LoadCDSFromBase64(packet, &loaded);
    cqrCopyInto(loaded, CDS);
}

bool GetCardsQuery(TClientDataSet& CDS, const TCardsQueryArgs& Args, IWaitWindow* WF, const QString& WaitText)
{
    TCustomIniFile* ini = DMHost().AppIni();
    if (ini && ini->ReadBool(QStringLiteral("httpclient"), QStringLiteral("active"), false)) {
        const bool direct = ini->ReadBool(QStringLiteral("httpclient"), QStringLiteral("CanUseDirectAccess"), true);
        if (cqrFromService(CDS, Args, direct, WF, WaitText))
            return true;
        if (!direct)
            return false;
    }
    try {
        TDBLoginParams login;
        if (!GetDataModuleLoginParams(login))
            throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
        TCardsQueryControl control;
        // The worker fills a list of its own; the caller's list is touched on this thread only.
        TClientDataSet filled;
        cqrRunWaiting([&] { CardsQuery(filled, login, Args, &control); }, WF, WaitText, &control);
        if (filled.Active())
            cqrCopyInto(filled, CDS);
        return true;
    } catch (const std::exception& e) {
        const QString message = ExceptionMessage(e);
        if (!(message.contains(QStringLiteral("CONNECTION SHUTDOWN"))
              && message.contains(QStringLiteral("KILLED BY DATABASE ADMINISTRATOR"))))
            ShowNotice(message, QStringLiteral("Ошибка запроса данных"), 10, nkError);
        return true;
    }
}

void TCardsQueryService::LoadCardsQuery(TClientDataSet& Destination, const TCardsQueryParams& Params)
{
    TDBLoginParams login;
    if (!GetDataModuleLoginParams(login))
        throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
    TCardsQueryArgs args;
    args.FilterCode = Params.FilterCode;
    args.FilterType = Params.FilterType;
    args.CurrStorage = Params.CurrStorage;
    args.BalancesType = Params.BalancesType;
    args.CanFreeChoise = Params.CanFreeChoise;
    args.Order = Params.ORDER;
    args.Pow10AsDecimal = ::Pow10AsDecimal.load();
    // The answer's packet carries the data columns only.
    CardsQuery(Destination, login, args, nullptr, false);
}

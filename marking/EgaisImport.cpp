/*
 * Runs one import session: takes the lock, asks the module for its list, counts the list by kind,
 * then walks it again for each kind of document and calls that kind's handler. The handlers share
 * the transaction FTr and the log FLog; a handler must commit what it wants kept, because Run
 * rolls back whatever is still open after it. EEgaisRefused costs one document, while another
 * exception from a handler ends the passes. The lower half holds the helpers the handlers use to
 * fetch, parse, query and delete.
 */
#include "marking/EgaisImport.h"

#include "datamodule/DBMainUnit.h"
#include "marking/EgaisImport_p.h"
#include "marking/ShowEGAISDocsUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QScopeGuard>

// The shared settings are read once here, so a change made during a run does not affect it. FDM is
// kept as a reference, so the data module must outlive the run.
TEgaisImportRun::TEgaisImportRun(TDM& Dm, const QString& BaseUrl) : FDM(Dm), FTransport(BaseUrl), FTr(Dm.UIBDB())
{
    FTr.setParams(true, false, true);
    TMyDBIniFile shared(nullptr, *Dm.Ini());
    FDeleteAfterRead = shared.GetEgaisDeleteDocsFromSiteAfterRead();
    FVolumeAddToName = shared.GetEgaisVolumeAddToName();
    FRTLLogs = shared.GetEgaisRTLLogs();
}

TEgaisImportRun::~TEgaisImportRun() = default;

QStringList TEgaisImportRun::Run()
{
    Line(QStringLiteral("Импорт данных из ЕГАИС:"));
    // Two runs at once would both find a waybill new and store it twice.
    if (!FDM.LockParam(EgaisImportLockName)) {
        Line(QStringLiteral("Ошибка: импорт данных из ЕГАИС уже выполняется на другом рабочем месте, повторите позже"));
        return FLog;
    }
    // Set only after LockParam succeeded, so a run that was turned away does not release the lock
    // of the run that holds it. From here on each way out of Run unlocks.
    const auto unlock = qScopeGuard([this] { FDM.UnLockparam(EgaisImportLockName, false); });

    const TEgaisReply reply = FTransport.GetList();
    if (!reply.Done) {
        Line(QStringLiteral("Ошибка: ") + EgaisNoDataText(FTransport.BaseUrl()));
        return FLog;
    }
    const TEgaisList list = ParseEgaisList(reply.Body);
    if (list.State != TEgaisList::Ok) {
        Line(QStringLiteral("Ошибка: ") + list.ErrorText());
        return FLog;
    }
    // Counting comes before the passes: Total is what the list offered, whatever the handlers
    // later do with it, and unknown entries are logged first.
    CountPass(list.Items);

    using THandler = void (TEgaisImportRun::*)(const TEgaisListItem&);
    // The order matters. ImportCard looks for the waybill among the imported invoices, and
    // ImportHistory looks for the EGAIS_WBREGID that ImportCard wrote, so a waybill, its card and
    // its history can all be filed in one run, however the list orders them.
    const std::pair<TEgaisDocKind, THandler> passes[] = {
        {TEgaisDocKind::WayBillV3, &TEgaisImportRun::ImportWayBill},
        {TEgaisDocKind::Form2RegInfo, &TEgaisImportRun::ImportCard},
        {TEgaisDocKind::TTNHistoryF2Reg, &TEgaisImportRun::ImportHistory},
        {TEgaisDocKind::Ticket, &TEgaisImportRun::ImportTicket},
        {TEgaisDocKind::ReplyRestsV2, &TEgaisImportRun::ImportRests},
        {TEgaisDocKind::ReplyBarcode, &TEgaisImportRun::ImportBarcodes}};
    // The two versions of a waybill and the two rests replies each share a pass.
    auto passKind = [](TEgaisDocKind Kind) {
        // Without this mapping a WayBillV4 item would match no row of passes and be skipped
        // without a word.
        if (Kind == TEgaisDocKind::WayBillV4)
            return TEgaisDocKind::WayBillV3;
        if (Kind == TEgaisDocKind::ReplyRestsShopV2)
            return TEgaisDocKind::ReplyRestsV2;
        // Unknown stays Unknown and matches no pass; CountPass has already logged it.
        return Kind;
    };
    try {
        for (const auto& [kind, handler] : passes) {
            for (const TEgaisListItem& item : list.Items) {
                if (!item.IsUrl() || passKind(item.Kind()) != kind)
                    continue;
                try {
                    (this->*handler)(item);
                } catch (const EEgaisRefused& e) {
                    Line(e.message());
                }
                // A refused document's writes are undone; what a handler only read is not kept open.
                if (FTr.inTransaction())
                    FTr.rollback();
            }
        }
    } catch (const std::exception& e) {
        // Only the document in hand is undone; what earlier handlers committed stays. The log then
        // ends with the fatal line, without the summary.
        if (FTr.inTransaction())
            FTr.rollback();
        Line(QStringLiteral("Фатальная ошибка: ") + ExceptionMessage(e));
        return FLog;
    }
    Summary();
    Line(QStringLiteral("Импорт данных из ЕГАИС завершен."));
    return FLog;
}

void TEgaisImportRun::CountPass(const QList<TEgaisListItem>& Items)
{
    for (const TEgaisListItem& item : Items) {
        const QString name = item.Name.toUpper();
        if (name == u"URL") {
            // Raised before the kind is known, so unknown documents are included: three URL items
            // with one of unknown type give FDocuments 3 and FUnknownDocuments 1.
            ++FDocuments;
            switch (item.Kind()) {
            case TEgaisDocKind::WayBillV3:
            case TEgaisDocKind::WayBillV4: ++FWayBills.Total; break;
            case TEgaisDocKind::Form2RegInfo: ++FCards.Total; break;
            case TEgaisDocKind::TTNHistoryF2Reg: ++FHistories.Total; break;
            case TEgaisDocKind::Ticket: ++FTickets.Total; break;
            case TEgaisDocKind::ReplyRestsV2:
            case TEgaisDocKind::ReplyRestsShopV2: ++FRests.Total; break;
            case TEgaisDocKind::ReplyBarcode: ++FBarcodes.Total; break;
            case TEgaisDocKind::Unknown:
                ++FUnknownDocuments;
                Line(QStringLiteral("Ошибка: Неожиданный тип документа ") + item.Text
                     + QStringLiteral(". Документ проигнорирован."));
                break;
            }
        } else if (name != u"VER") {
            // A VER element is expected and passes silently; other names that are not URL are
            // logged here.
            ++FUnknownElements;
            Line(QStringLiteral("Ошибка: Неожиданный элемент списка: ") + item.Name
                 + QStringLiteral(". Элемент проигнорирован."));
        }
    }
}

void TEgaisImportRun::Summary()
{
    if (FUnknownElements > 0)
        Line(QStringLiteral("Неизвестных записей в списке: %1").arg(FUnknownElements));
    // An empty list still gets its line, with 0.
    if (FDocuments > 0 || FUnknownDocuments == 0)
        Line(QStringLiteral("Документов :%1").arg(FDocuments));
    if (FUnknownDocuments > 0)
        Line(QStringLiteral("Неизвестных документов в списке: %1").arg(FUnknownDocuments));
    const std::pair<const char*, const TEgaisCounter*> kinds[] = {
        {"Накладные : всего :", &FWayBills}, {"Рег.карточки к накладным : всего :", &FCards},
        {"Тикеты : всего :", &FTickets},     {"Остатки : всего :", &FRests},
        {"Штрихкоды : всего :", &FBarcodes}, {"История движения : всего :", &FHistories}};
    for (const auto& [text, c] : kinds) {
        // Kinds absent from the list get no line. Skipped is derived, not counted: Total 5 and
        // Accepted 3 print as 2 skipped, so a handler may raise Accepted once per document at
        // most.
        if (c->Total > 0)
            Line(QString::fromUtf8(text) + QStringLiteral("%1, принято: %2, пропущено: %3, удалено: %4")
                                               .arg(c->Total)
                                               .arg(c->Accepted)
                                               .arg(c->Total - c->Accepted)
                                               .arg(c->Deleted));
    }
}

// FailText is the start of the log line and the address is appended to it. Throwing EEgaisRefused
// keeps a failed download from ending the run.
QByteArray TEgaisImportRun::Fetch(const QString& Url, const QString& FailText)
{
    const TEgaisReply reply = FTransport.Get(Url);
    // An error status carries no document.
    if (!reply.Done || reply.Status >= 400)
        throw EEgaisRefused(FailText + Url);
    return reply.Body;
}

QDomDocument TEgaisImportRun::Parse(const QByteArray& Data, const QString& Url)
{
    try {
        return ParseEgaisDocument(Data, Url);
    } catch (const Exception& e) {
        // Rethrown as a refusal; as a plain Exception it would reach the outer catch of Run and
        // stop the documents that follow.
        throw EEgaisRefused(e.message());
    }
}

// Call it after the commit, since the module's copy may be the only other one. A failed deletion
// is only a warning: the document is already stored, and Deleted is not raised.
void TEgaisImportRun::DeleteFromModule(const QString& Url, const QString& Warning, TEgaisCounter& Counter)
{
    if (!FDeleteAfterRead)
        return;
    if (TEgaisTransport::Deleted(FTransport.Delete(Url)))
        ++Counter.Deleted;
    else
        Line(Warning + Url);
}

// Values are bound by position, not by name: their order must follow the placeholders in the SQL
// text. With First = 1, two values fill parameters 1 and 2.
void EgaisSetParams(TFbQuery& Query, const QVariantList& Values, int First)
{
    for (int i = 0; i < Values.size(); ++i)
        Query.setParam(First + i, Values[i]);
}

// Returns the first column of the first row, or 0 when there is no row; callers take 0 as "not
// found".
qint64 TEgaisImportRun::FindId(const QString& Sql, const QVariantList& Params)
{
    TFbQuery q(&FTr);
    q.setSQL(Sql);
    EgaisSetParams(q, Params);
    q.execute();
    const qint64 id = q.eof() ? 0 : q.value(0).toLongLong();
    q.close();
    return id;
}

QByteArray TEgaisImportRun::ReadPack(const QString& Sql, qint64 Id)
{
    TFbQuery q(&FTr);
    q.setSQL(Sql);
    q.setParam(0, Id);
    q.execute();
    // A missing row and a NULL column both give an empty array, so the caller cannot tell them
    // apart.
    const QByteArray pack = q.eof() || q.isNull(0) ? QByteArray() : q.value(0).toByteArray();
    q.close();
    return pack;
}

// Does not commit; the caller decides when its statements become permanent.
void TEgaisImportRun::Exec(const QString& Sql, const QVariantList& Params)
{
    TFbQuery q(&FTr);
    q.setSQL(Sql);
    EgaisSetParams(q, Params);
    q.execute();
}

// The id of the outgoing document is appended last, so it must be the last placeholder of Sql.
// Params is a copy and the caller's list stays as it was. The update goes through FDM, not FTr, so
// the handler's commit or rollback does not cover it.
void TEgaisImportRun::MarkRequestAnswered(const TEgaisListItem& Item, const QString& Sql, QVariantList Params)
{
    const qint64 idExport = ExportDocId(Item.ReplyId);
    if (idExport == 0) {
        // Not a refusal: the document itself stays accepted, and only the missing link to the
        // request is logged.
        Line(QStringLiteral("Ошибка: не могу найти ID по документу к тикету ") + Item.Text
             + QStringLiteral(", документ принят, но результат не сохранен в исходящих документах"));
        return;
    }
    Params << idExport;
    FDM.ExecSQL(Sql, Params);
}

void TEgaisImportRun::NeedReplyId(const TEgaisListItem& Item)
{
    if (Item.ReplyId.isEmpty())
        throw EEgaisRefused(QStringLiteral("Ошибка: в тикете ") + Item.Text
                            + QStringLiteral(" не указан параметр replyid, документ проигнорирован"));
}

qint64 TEgaisImportRun::ExportDocId(const QString& TransportId)
{
    return FindId(QStringLiteral("select id from export_docs_egais where transportid = :transportid "), {TransportId});
}

QString ImportEgaisDocuments(TDM& Dm, const QString& BaseUrl)
{
    TEgaisImportRun run(Dm, BaseUrl);
    return run.Run().join(QStringLiteral("\r\n"));
}

QString ImportEgaisDocuments()
{
    // Without a data module there is no run to keep a log, so this case throws to the caller.
    if (!::DM)
        throw Exception(QStringLiteral("Нет модуля данных"));
    return ImportEgaisDocuments(*::DM);
}

QString TEgaisImportRegister::ImportEgaisDocuments()
{
    // The leading :: selects the free function; without it the method would call itself without
    // end.
    return ::ImportEgaisDocuments();
}

void TEgaisImportRegister::ShowEgaisDocuments()
{
    OpenEgaisDocumentsWindow();
}

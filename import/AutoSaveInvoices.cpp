/*
 * Turns a list of imported invoice ids into saved incoming invoices without user dialogs, one
 * document at a time. A run takes a named lock, opens an import window and an invoice form, and
 * links the two so that the import side fills the form. Each document is then loaded, matched
 * against the books, generated, checked, saved and closed. A failed document is journalled and the
 * loop moves on, while a failure outside the per-document step ends the run. Progress goes to a
 * log file and a database table, with desktop hints for some messages.
 */
#include "import/AutoSaveInvoices.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"

#include <QMap>
#include <QPointer>
#include <QScopeGuard>
#include <memory>

namespace autoSaveInvoices {
namespace {

// Serves as the log name, the lock name and the title of the closing hint. Processes exclude each
// other only while they use the same lock name.
const QString runName = QStringLiteral("AutoSaveInvoices");

// Keeps a reference to the data module, which must outlive the run object.
class TAutoSaveRun
{
public:
    explicit TAutoSaveRun(TDM& dm) : FDM(dm), FLog(runName, false, 1000000) {}

    // Kind picks the hint: 1 plain, 2 CreateHintW, 3 CreateHintE, any other value none. The log
    // and the table are written in every case. With ID 57 the log and hint text starts with
    // "Документ 57: ", while an ID of 0 means the message concerns the run as a whole.
    void AddSaveJournal(const QString& Message, int Kind, qint64 ID)
    {
        const QString line = ID != 0 ? QStringLiteral("Документ ") + QString::number(ID) + QStringLiteral(": ") + Message
                                     : Message;
        FLog.AddStr(line);
        if (Kind == 1)
            CreateHint(line);
        else if (Kind == 2)
            CreateHintW(line);
        else if (Kind == 3)
            CreateHintE(line);
        // The table gets the message without the prefix, because the id has its own column. An ID
        // of 0 is stored as NULL.
        FDM.ExecSQL(QStringLiteral("insert into import_invoices_save_journal (id_import_invoices,comments) values "
                                   "(:id_import_invoices,:comments)"),
                    {ID != 0 ? QVariant(ID) : QVariant(), Message});
    }

private:
    TDM& FDM;
    TLogFile FLog;
};

// The rejected-series names by type.
QMap<int, QString> badSeriesTypeNames(TDM& dm)
{
    QMap<int, QString> names;
    const QVariantList columns =
        dm.QueryValues2D(QStringLiteral("select result_type, result_name from get_typename_bs(0)"), {}, {}).toList();
    // The query result is read by column: the first list holds the types, the second the names at
    // the same positions. A missing column gives an empty list, so an empty result yields an empty
    // map.
    const QVariantList types = columns.value(0).toList(), texts = columns.value(1).toList();
    for (int i = 0; i < types.size(); ++i)
        names.insert(types[i].toInt(), texts.value(i).toString());
    return names;
}

// Raises when rows of the invoice fall into the forbidden rejected-series groups.
void checkBadSeriesGroups(TDM& dm, TInInvoiceData* Data, const QString& CheckBSGroups)
{
    // The try also covers the throw at its own end, so both found goods and query errors leave
    // with the same prefix.
    try {
        QString groupsText = CheckBSGroups;
        groupsText.replace(u',', u';');
        const QStringList groups = groupsText.split(u';', Qt::SkipEmptyParts);
        QMap<QString, int> counts;
        TClientDataSet* rows = Data->TaThis();
        // An empty field is passed to the query as NULL instead of an empty string.
        auto value = [rows](const char* f) {
            const QString v = rows->FieldByName(QLatin1String(f))->AsString();
            return v.isEmpty() ? QVariant() : QVariant(v);
        };
        // Runs one query per invoice row and moves the dataset's own cursor, which is left past
        // the last row.
        for (rows->First(); !rows->Eof(); rows->Next()) {
            const QVariant type = dm.QueryValue(
                QStringLiteral("select result_isbadseria from find_in_bad_series(:id_goods,:id_producer,:seria,:name,"
                               ":barcode,:GTIN)"),
                {rows->FieldByName(QStringLiteral("ID_GOODS"))->Value(),
                 rows->FieldByName(QStringLiteral("ID_PRODUCERS"))->Value(), value("SERIA"), value("NAME"),
                 value("BARCODE"), value("GTIN")});
            if (type.isNull() || type.toInt() == 0)
                continue;
            const QString text = QString::number(type.toInt());
            for (const QString& g : groups)
                if (g == text)
                    ++counts[g];
        }
        if (counts.isEmpty())
            return;
        const QMap<int, QString> names = badSeriesTypeNames(dm);
        QStringList parts;
        // Walking the caller's list keeps its order in the message. With groups "2;5", one row of
        // type 2 and three of type 5, the text has the name of 2 with count 1, then the name of 5
        // with count 3.
        for (const QString& g : groups) {
            if (!counts.contains(g))
                continue;
            QString name = names.value(g.trimmed().toInt());
            if (name.isEmpty())
                name = QStringLiteral("Другие забраковки");
            parts << name + QStringLiteral(", позиций: ") + QString::number(counts.take(g));
        }
        throw Exception(parts.join(QStringLiteral("; ")));
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Проверка на брак: ") + ExceptionMessage(e));
    }
}

// Hidden windows are left alone because showMinimized would make them visible. A null pointer is
// accepted.
void minimise(QWidget* W)
{
    if (W && W->isVisible() && !W->isMinimized())
        W->showMinimized();
}

} // namespace
} // namespace autoSaveInvoices

// Accepts commas and semicolons alike, trims each item and drops blank ones: "12, 15;; " gives
// "12" and "15". Order and duplicates are kept. Items are not checked for being numbers here; the
// main loop does that, so one bad item fails alone.
QStringList AutoSaveIDList(const QString& IDList)
{
    QString text = IDList;
    text.replace(u',', u';');
    QStringList items;
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

// Supplies a maker that creates the import window by its registered name, so this code needs no
// import window class. The maker is called only after the lock is taken.
int AutoSaveInvoices(TDM& Dm, const QString& IDList, bool DisablePriceWarnings, const QString& Comments, bool NoHints,
                     const QString& CheckBSGroups)
{
    return AutoSaveInvoices(Dm, [] { return CreateRegisteredForm(QStringLiteral("TImportInvoiceForm"), nullptr, false, false); },
                            IDList, DisablePriceWarnings, Comments, NoHints, CheckBSGroups);
}

// Returns the number of invoices saved, which is also 0 when another process holds the lock.
// Standard exceptions raised while the forms are set up or documents processed are journalled here
// and do not reach the caller.
int AutoSaveInvoices(TDM& Dm, const TImportWindowMaker& MakeImportWindow, const QString& IDList,
                     bool DisablePriceWarnings, const QString& Comments, bool NoHints, const QString& CheckBSGroups)
{
    TDM& dm = Dm;
    autoSaveInvoices::TAutoSaveRun run(dm);
    // Written before the lock is tried, so a refused run leaves a trace too.
    run.AddSaveJournal(QStringLiteral("Старт: ") + IDList, 0, 0);
    if (!Comments.isEmpty())
        run.AddSaveJournal(Comments, 0, 0);
    if (!dm.LockParam(autoSaveInvoices::runName)) {
        run.AddSaveJournal(QStringLiteral("Отменено: процедура уже выполняется другим процессом!"), 2, 0);
        return 0;
    }
    // Created only after the lock is obtained, so the early return above cannot release a lock
    // held by another process. From here every exit releases it, exceptions included.
    const auto unlock = qScopeGuard([&dm] { dm.Locks().UnLockparam(autoSaveInvoices::runName, false); });
    const QStringList items = AutoSaveIDList(IDList);
    int saved = 0;
    // Declared outside the try so that the outer handler can name the document in work.
    qint64 current = 0;
    {
        // The inner block destroys the wait window and both forms before the closing message is
        // shown. The wait window may be null, hence the checks on each use.
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет автоматическая генерация накладных"), true);
        if (wait)
            wait->SetProgressBounds(0, int(items.size()));
        std::unique_ptr<TForm> importForm;
        std::unique_ptr<TInInvoiceForm> invoiceForm;
        try {
            importForm.reset(MakeImportWindow());
            // A maker that returns null and a window lacking the interface end in the same error.
            IImportInvoiceAutoWork* work = importForm ? qobject_cast<IImportInvoiceAutoWork*>(importForm.get()) : nullptr;
            if (!work)
                throw Exception(QStringLiteral("Функция недоступна в данном проекте."));
            invoiceForm.reset(CreateAndShowForm<TInInvoiceForm>(nullptr, true, false));
            autoSaveInvoices::minimise(importForm.get());
            autoSaveInvoices::minimise(invoiceForm.get());
            invoiceForm->SetNoDialog(true);
            invoiceForm->SetDisablePriceWarnings(DisablePriceWarnings);
            work->SetNoDialog(true);
            work->SetInInvoiceForm(invoiceForm.get());
            for (const QString& item : items) {
                // Cleared first, so that an item that fails to parse is not journalled under the
                // previous document's id.
                current = 0;
                try {
                    bool ok = false;
                    current = item.toLongLong(&ok);
                    // Zero is refused even when it parses, since the journal uses it for "no
                    // document".
                    if (!ok || current == 0) {
                        current = 0;
                        throw Exception(item + QStringLiteral(" не является числом!"));
                    }
                    if (dm.QueryValue(QStringLiteral("select id from import_Invoices where id = :id"), {current}).isNull())
                        throw Exception(QStringLiteral("Не найден документ в реестре импортируемых накладных!"));
                    work->ImportInvoiceFromJournal(current);
                    TDataSet* table = work->ImportTable();
                    if (!table || !table->Active())
                        throw Exception(QStringLiteral("Таблица с импортируемой накладной не открыта!"));
                    if (table->IsEmpty())
                        throw Exception(QStringLiteral("Импортируемая накладная пуста!"));
                    // Unregistered positions stop this document only. It is journalled without a
                    // hint and not counted as saved.
                    if (work->AnalyseAllBooks() > 0) {
                        run.AddSaveJournal(QStringLiteral("Ошибка: не все позиции зарегистрированы, генерация остановлена"), 0,
                                           current);
                    } else {
                        // The new invoice is started by the generation once the document's
                        // storage is known; starting it here without one only raises notices.
                        invoiceForm->CloseInvoice(true);
                        // A remaining id means the form still holds an invoice, so the run stops
                        // before RegisterInvoice works on it.
                        if (invoiceForm->GetActiveID() != 0)
                            throw Exception(QStringLiteral("ID накладной не пуст, генерация остановлена."));
                        work->RegisterInvoice();
                        // The supplier's date is known only once the header is filled.
                        const QDate postDate = invoiceForm->State().Date(TInHeaderDate::DateDocOrgs);
                        // Compared only when both dates are valid. An invoice dated the 10th with
                        // a supplier date of the 12th is refused; equal dates pass.
                        if (postDate.isValid() && invoiceForm->GetDateDoc().isValid()
                            && invoiceForm->GetDateDoc() < postDate)
                            throw Exception(QStringLiteral("Дата накладной поставщика больше даты накладной"));
                        TInInvoiceData* data = invoiceForm->Data();
                        if (!data->TaThis() || !data->TaThis()->Active())
                            throw Exception(QStringLiteral("Накладная не открыта!"));
                        if (data->TaThis()->IsEmpty())
                            throw Exception(QStringLiteral("Накладная пуста!"));
                        invoiceForm->RowsView()->ShowSummary();
                        // The total is read after ShowSummary, and a missing summary object is
                        // treated like a zero total.
                        if (!invoiceForm->RowsView()->ThSummary || invoiceForm->RowsView()->ThSummary->GetSummarySup().isZero())
                            throw Exception(QStringLiteral("Нулевая сумма накладной!"));
                        // An empty group list switches the check off. A match throws, so the
                        // invoice is not saved.
                        if (!CheckBSGroups.isEmpty())
                            autoSaveInvoices::checkBadSeriesGroups(dm, data, CheckBSGroups);
                        QString templateName;
                        // The call fills templateName, and the template is applied before saving
                        // so that its changes are part of the saved invoice.
                        if (dm.Goods().InvAutoGenIsActive(invoiceForm->GetIDORG(), invoiceForm->GetIDStorage(),
                                                          invoiceForm->GetDateDoc(), templateName)
                            && !templateName.isEmpty())
                            invoiceForm->DoTemplate(templateName);
                        if (!invoiceForm->SaveInvoice())
                            throw Exception(QStringLiteral("Ошибка при сохранении накладной: ") + invoiceForm->MSGResult());
                        // The text is copied before the invoice is closed and decides below
                        // between "saved with remarks" and plain success.
                        const QString result = invoiceForm->MSGResult();
                        invoiceForm->CloseInvoice(true);
                        ++saved;
                        if (!result.isEmpty())
                            run.AddSaveJournal(QStringLiteral("Сохранено с замечаниями: ") + result, 0, current);
                        else
                            run.AddSaveJournal(QStringLiteral("Завершено успешно."), 0, current);
                    }
                } catch (const std::exception& e) {
                    run.AddSaveJournal(ExceptionMessage(e), 3, current);
                    try {
                        // Closes the failed invoice so that the next document starts from an empty
                        // form. An exception from closing is only logged; otherwise it would reach
                        // the outer handler and end the whole run.
                        invoiceForm->CloseInvoice(true);
                    } catch (...) {
                        LogCurrentException(QStringLiteral("closing a failed generated invoice"));
                    }
                }
                // Checked between documents, so a stop request never cuts one short. The throw is
                // outside the inner try and therefore ends the loop through the outer handler.
                if (wait && wait->CheckStop())
                    throw Exception(QStringLiteral("Остановлено пользователем"));
                if (wait)
                    wait->IncProgress();
            }
        } catch (const std::exception& e) {
            // NoHints reduces an error that ends the run to a journal entry without a hint.
            run.AddSaveJournal(ExceptionMessage(e), NoHints ? 0 : 3, current);
        }
    }
    // The total counts every listed item, including failed ones and those not reached: two saved
    // out of five reads "2 из 5".
    const QString end = QStringLiteral("Завершение. Обработано накладных: ") + QString::number(saved) + QStringLiteral(" из ")
                        + QString::number(items.size());
    run.AddSaveJournal(end, 0, 0);
    // The journal call above uses kind 0, so this is the only hint for the result, shown with the
    // run name as its title.
    CreateHint(end, autoSaveInvoices::runName);
    return saved;
}

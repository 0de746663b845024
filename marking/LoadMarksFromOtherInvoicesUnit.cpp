/*
 * Fills marks into stored incoming invoices that have none, taking them from later documents that
 * carry the same goods on. A query picks the invoices of flagged storages, then each one passes
 * through collectInvoiceMarks(), which gathers its marks in memory, and writeInvoiceMarks(), which
 * stores them in a transaction of its own. A lock held in the database for the whole run keeps a
 * second run out. The window version and the script procedure are thin layers that end in the same
 * worker function. A stop request is polled between steps and drops the invoice in hand, while
 * invoices already written stay.
 */
#include "marking/LoadMarksFromOtherInvoicesUnit.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/WaitWindow.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/MarksLaterDocs.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"
#include "services/LogFileUnit.h"
#include "shell/PoliciesUnit.h"

#include <QDate>
#include <vector>

namespace {

// Serves as the name of the log and of the lock. Runs exclude each other by this text, so a
// program with another spelling here would not see the lock of this one.
const QString loadMarksName = QStringLiteral("LoadMarksToInInvoices");
const QString loadMarksHeader = QStringLiteral("Автопоиск марок во вторичных накладных");

// Without a Progress there is nobody to ask for a stop, so the answer is false and the run goes to
// its end.
bool loadStopped(IProgress* Progress)
{
    return Progress && Progress->stopRequested();
}

void loadProgressText(IProgress* Progress, const QString& Text)
{
    if (Progress)
        Progress->setAdvancedText(Text);
}

// One candidate invoice, copied out of the query so that the search and the writing need no open
// cursor. Storage, Date and Number serve the log line; the work itself uses ID.
struct TInvoiceToFill
{
    qint64 ID = 0, Storage = 0;
    QDate Date;
    QString Number;
};

// The marks found for the rows of one invoice, in one set so that a mark met twice is taken once;
// the set's row key is the position of the row in Rows.
struct TInvoiceMarks
{
    std::vector<qint64> Rows;
    TFoundMarks Found;
};

// False when stopped.
bool collectInvoiceMarks(TDM& Module, qint64 Invoice, TInvoiceMarks& Marks, IProgress* Progress)
{
    // An invoice's rows are read up front into a list, and one walk object then serves them all.
    const QVariantList rows = Module.QueryValuesRows(QStringLiteral("select ir.id\r\n from in_invoices_rows ir\r\n where ir.id_in_invoices = :ID"),
                                                 {QStringLiteral("ID")}, {Invoice});
    TMarksLaterDocs walk(Module.FibDB());
    for (const QVariant& row : rows) {
        // The row is added before the search, so size() - 1 is its own position: the third row is
        // searched with key 2, and Rows[2] later gives back its ID.
        Marks.Rows.push_back(row.toLongLong());
        if (!walk.FindMarksInLaterDocs(row.toLongLong(), int(Marks.Rows.size() - 1), Marks.Found, Progress)
            || loadStopped(Progress))
            return false;
    }
    // Reached with an empty Found too, when no later document had a mark; the caller tells that
    // case from a stop by the true result.
    return true;
}

// The new marks of one invoice in one transaction; -1 when stopped (nothing written).
int writeInvoiceMarks(TDM& Module, const TInvoiceMarks& Marks, IProgress* Progress)
{
    // The invoice is written whole or not at all. Half of its marks would make the selecting query
    // count it as marked, and later runs would pass it over.
    TFbTransaction tr(Module.FibDB());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery insert(&tr);
    insert.setSQL(QStringLiteral("insert into in_invoices_marks\r\n(ID_IN_INVOICES_ROWS,BARCODE,SGTIN)\r\nvalues "
                                 "(:ID_IN_INVOICES_ROWS,:BARCODE,:SGTIN)\r\n"));
    // A mark may come with just one of its two codes; the empty one is stored as NULL and not as
    // an empty string.
    const auto orNull = [](const QString& Value) { return Value.isEmpty() ? QVariant() : QVariant(Value); };
    int written = 0;
    // The set started empty: every mark in it is new to the invoice.
    for (const TFoundMark& m : Marks.Found.Items()) {
        // Parameters are set by position, in the order of the VALUES list. IDPRIMARY is the
        // position that collectInvoiceMarks() gave the row, so Marks must be the same object it
        // filled.
        insert.setParam(0, Marks.Rows[size_t(m.IDPRIMARY)]);
        insert.setParam(1, orNull(m.Barcode));
        insert.setParam(2, orNull(m.Sgtin));
        insert.execute();
        ++written;
        // Checked after each insert, the last one included; leaving here skips the commit, and the
        // negative result cannot be taken for a count.
        if (loadStopped(Progress))
            return -1;
    }
    scope.commit();
    return written;
}

} // namespace

TLoadMarksResult LoadMarksToInInvoices(TDM& Module, int Days, bool OnlyMDLP, IProgress* Progress)
{
    TLogFile log(loadMarksName, false, 10000000);
    TLoadMarksResult result;
    // Set once the lock is really ours. A run refused by LockParam() must not release the lock of
    // the run that holds it.
    bool locked = false;
    try {
        if (!Module.LockParam(loadMarksName))
            throw Exception(QStringLiteral("Процедура LoadMarksToInInvoices уже идет"));
        locked = true;
        loadProgressText(Progress, QStringLiteral("Поиск накладных"));
        // Used twice: run alone to see whether any storage is flagged, then placed as the subquery
        // of the invoice selection.
        const QString storages = QStringLiteral("select id from orgs where IS_AUTO_LOAD_MARKS = 1");
        if (Module.QueryValuesRows(storages, {}, {}).isEmpty())
            throw Exception(QStringLiteral("Не найдено контрагентов с установленной опцией \"Автосбор марок в приходы из "
                                           "вторичных накладных\""));
        // Days of 7 and -7 both mean a week back, and 0 means today. The widening to 64 bits comes
        // before qAbs() because the smallest int has no positive counterpart in 32 bits.
        const QDate since = QDate::currentDate().addDays(-qAbs(qint64(Days)));
        // The flagged storages' invoices since the date of which no (MDLP) row has a mark.
        const QString sql =
            QStringLiteral("select distinct id,date_doc,number_doc,id_storage from (select i.id,i.date_doc,i.number_doc,"
                           "i.id_storage,sum((select count(*) from in_invoices_marks where id_in_invoices_rows = ir.id)) "
                           "as cnt_marks from in_invoices i join in_invoices_rows ir on ir.id_in_invoices = i.id "
                           "where i.id_storage in (")
            + storages + QStringLiteral(") and i.date_doc >= :DT")
            + (OnlyMDLP ? QStringLiteral(" and ") + TDMMarks::IDGOODSIsMDLPSQL(QStringLiteral("ir.id_goods")) : QString())
            + QStringLiteral(" group by i.id,i.date_doc,i.number_doc,i.id_storage) where cnt_marks = 0");
        // The query sums the marks over an invoice's rows: rows with 0, 2 and 0 marks give 2 and
        // rule the invoice out. The join drops invoices without rows, and with OnlyMDLP also those
        // without a row of MDLP goods.
        std::vector<TInvoiceToFill> invoices;
        {
            // The block ends the reading transaction before the long search starts and before the
            // writing transactions are opened.
            TFbTransaction tr(Module.FibDB());
            tr.setParams(false, false, false);
            TFbQuery q(&tr);
            q.setSQL(sql);
            q.setParam(QStringLiteral("DT"), since);
            // The columns come as id, date, number, storage, while the struct wants ID, Storage,
            // Date, Number; hence the order 0, 3, 1, 2.
            for (q.execute(); !q.eof(); q.next())
                invoices.push_back({q.value(0).toLongLong(), q.value(3).toLongLong(), q.value(1).toDate(),
                                    q.value(2).toString()});
        }
        loadProgressText(Progress, QStringLiteral("Поиск марок"));
        if (Progress) {
            Progress->setMax(qint64(invoices.size()));
            Progress->setPosition(0);
        }
        // Counts the invoices gone through, with or without marks found, so the bar reaches the
        // maximum set above.
        qint64 done = 0;
        for (const TInvoiceToFill& invoice : invoices) {
            TInvoiceMarks marks;
            if (!collectInvoiceMarks(Module, invoice.ID, marks, Progress))
                break;
            // An invoice for which nothing was found opens no transaction and leaves no log line;
            // it remains a candidate for the next run.
            if (!marks.Found.Items().empty()) {
                const int written = writeInvoiceMarks(Module, marks, Progress);
                if (written < 0)
                    break;
                log.AddStr(QStringLiteral("Накладная: ID = ") + QString::number(invoice.ID) + QStringLiteral(", дата: ")
                           + invoice.Date.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(", номер: ")
                           + invoice.Number + QStringLiteral(", склад: ") + QString::number(invoice.Storage)
                           + QStringLiteral(", марок добавлено: ") + QString::number(written));
                // The totals grow after the commit, so they hold what is stored even when a later
                // invoice fails or the run is stopped.
                result.Marks += written;
                ++result.Invoices;
            }
            if (Progress) {
                Progress->setPosition(++done);
                Progress->setAdvancedText(QStringLiteral("Добавлено: документов: ") + QString::number(result.Invoices)
                                          + QStringLiteral(", марок: ") + QString::number(result.Marks));
            }
            if (loadStopped(Progress))
                break;
        }
        // A stop arrives here as well: it counts as a normal end with the totals reached so far,
        // and Failed stays false.
        result.Text = result.Invoices > 0 ? QStringLiteral("Операция завершена, новых накладных: ")
                + QString::number(result.Invoices) + QStringLiteral(" марок: ") + QString::number(result.Marks)
                                          : QStringLiteral("Операция завершена, новых накладных и марок не найдено");
        log.AddStr(result.Text);
    } catch (const std::exception& e) {
        // A refused lock and a missing flagged storage come here too, as exceptions raised above,
        // and their text becomes the result's text.
        result.Failed = true;
        result.Text = ExceptionMessage(e);
        log.AddStr(QStringLiteral("Ошибка: ") + result.Text);
    }
    // Stands after the handler so that success, stop and failure all release the lock. An error of
    // the release is logged and not passed on, which keeps the result for the caller.
    if (locked) {
        try {
            Module.UnLockparam(loadMarksName, false);
        } catch (...) {
            LogCurrentException(loadMarksName);
        }
    }
    return result;
}

void LoadMarksToInInvoices(int Days, bool OnlyMDLP)
{
    if (!DM) {
        CreateHintE(QStringLiteral("Нет модуля данных"), loadMarksHeader);
        return;
    }
    // Declared outside the block so that it outlives the wait window, which closes at the block's
    // end, before the notice is shown.
    TLoadMarksResult result;
    {
        std::unique_ptr<IWaitWindow> wait =
            CreateWaitWindow(QStringLiteral("Идет поиск марок в последующих документах"), true);
        result = LoadMarksToInInvoices(*DM, Days, OnlyMDLP, wait.get());
    }
    if (result.Failed)
        CreateHintE(result.Text, loadMarksHeader);
    else
        CreateHintI(result.Text, loadMarksHeader, 120);
}

TFunctions_LoadMarksToInInvoices::TFunctions_LoadMarksToInInvoices(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The declaration is what scripts are compiled against; its name and single parameter must
    // agree with what CallMethod() tests and reads.
    AScript->AddMethod(QStringLiteral("procedure LoadMarksToInInvoices(Days: Integer)"),
                       Method(&TFunctions_LoadMarksToInInvoices::CallMethod), QStringLiteral("Ostrel"),
                       QStringLiteral("Найти и заполнить марки из вторичных наклданых для накладных складов, отмеченных в "
                                      "справочнике контрагентов меткой \"Автосбор марок в приходы из вторичных накладных\""));
}

// The name is compared in capitals, so it has to arrive that way. A script gives just the days;
// OnlyMDLP is fixed to true. The empty value is returned because the script sees a procedure.
QVariant TFunctions_LoadMarksToInInvoices::CallMethod(QObject*, TfsClassVariable*, const QString& MethodName,
                                                      TfsMethodParams& Params)
{
    if (MethodName == u"LOADMARKSTOININVOICES")
        LoadMarksToInInvoices(fsargs::Int(Params, 0), true);
    return {};
}

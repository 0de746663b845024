// Runs over the journal rows still to be processed: incoming notifications, outgoing documents and
// the tickets of sent documents; and the statuses of the marks of secondary incoming invoices.
#include "mdlp/MDLPUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit_p.h"

#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QElapsedTimer>

namespace TMDLPUtils {

namespace {

// Picks journal rows of one kind with a query, gives each row's id to the parser for that kind and
// tallies the outcomes for the caller. The three public Parse functions differ only in the
// TRunKind they pass to runDriver, which takes a named lock, has runSQL build the query, walks the
// rows, writes a log and releases the lock on both the normal and the error path. One failing
// document is counted and passed over, while an abort ends the whole run. CheckMarkStatusSecondary
// stands apart: it takes no such lock and leaves the comparison and the updates to one database
// block, reading back its running counters.
enum class TRunKind { Income, Outcome, Tickets };

// The name serves as lock name, log name and part of the error prefix. Each kind has its own, so
// an incoming run and a ticket run do not exclude each other through this lock.
QString runName(TRunKind Kind)
{
    switch (Kind) {
    case TRunKind::Income: return QStringLiteral("ParseIncomeDocs");
    case TRunKind::Outcome: return QStringLiteral("ParseOutcomeDocs");
    case TRunKind::Tickets: return QStringLiteral("ParseOutcomeTickets");
    }
    return {};
}

// Names and Values are parallel lists and must stay in step: min_dt_created comes first if
// present, date_start last. Only the name of date_start is added here; runDriver appends its value
// after the call.
QString runSQL(TRunKind Kind, qint64 ID_ORG, bool CheckAllDocs, bool WithDate, int AutoParseDays, QStringList& Names,
               QVariantList& Values)
{
    QString sql;
    switch (Kind) {
    case TRunKind::Income: {
        // Lets rows of types 601 and 612 that ended with result 2 come back while they are recent
        // enough. AND binds tighter than OR in SQL, so the text needs no brackets of its own, but
        // the statement below must enclose it together with the "is null" test, or the OR would
        // bypass the other filters.
        const QString again = AutoParseDays < 1 ? QString()
                                                : QStringLiteral(" or regdt_processed is not null and result_processed=2 and doc_type in "
                                                                 "('601','612') and regdt_created>=:min_dt_created");
        sql = QStringLiteral("select ID,DOCUMENT_ID from mdlp_income_docs where doc_type in ('601','602','607','612') and "
                             "document_data is not null ")
              + (CheckAllDocs ? QString() : QStringLiteral(" and (regdt_processed is null") + again + u')')
              + QStringLiteral(" and document_id is not null and date_mdlp is not null") + QStringLiteral(" and regdt_ignore is null");
        // The same condition under which the text above contains :min_dt_created. With
        // CheckAllDocs the whole processed test is dropped and the parameter with it, so the two
        // places must change together.
        if (!CheckAllDocs && AutoParseDays >= 1) {
            Names << QStringLiteral("min_dt_created");
            // The limit is a moment, not a midnight: 3 days give 259200 seconds back from now. The
            // cast comes before the multiplication because in 32 bits the product would overflow
            // from 24856 days on.
            Values << QDateTime::currentDateTime().addSecs(-qint64(AutoParseDays) * 24 * 60 * 60);
        }
        break;
    }
    // The backslashes in the literal keep two question marks and the quote after them from being
    // read as a trigraph; the SQL receives plain question marks.
    case TRunKind::Outcome:
        // Names no real type: outgoing documents hold nothing to parse.
        sql = QStringLiteral("select ID from mdlp_outcome_docs where doc_type in ('?\?\?') and document_data is not null ")
              + (CheckAllDocs ? QString() : QStringLiteral(" and regdt_processed is null"))
              + QStringLiteral(" and document_id is not null and date_mdlp is not null") + QStringLiteral(" and regdt_ignore is null");
        break;
    case TRunKind::Tickets:
        // Tickets have a processed mark of their own, regdt_ticket_processed, so this selection
        // does not depend on regdt_processed of the same row.
        sql = QStringLiteral("select ID from mdlp_outcome_docs where 1=1 and ticket_data is not null ")
              + (CheckAllDocs ? QString() : QStringLiteral(" and regdt_ticket_processed is null"))
              + QStringLiteral(" and document_id is not null and date_mdlp is not null")
              + QStringLiteral(" and doc_type in ('251','252','415','416','417','431','441','442','552','701','702','912')")
              + QStringLiteral(" and regdt_ignore is null");
        break;
    }
    // An ID_ORG of 0 means no restriction by organisation.
    if (ID_ORG != 0)
        sql += QStringLiteral("\nand id_orgs=") + QString::number(ID_ORG);
    // WithDate must be true exactly when the caller adds the value, which is why runDriver tests
    // DateStart.isValid() for both.
    if (WithDate) {
        sql += QStringLiteral("\nand date_mdlp>=:date_start");
        Names << QStringLiteral("date_start");
    }
    return sql + QStringLiteral("\norder by id");
}

// For incoming documents and tickets CNTTOTAL counts rows begun, CNT those with result 1, and
// CNTBadDoc those with result 2 or an exception; what is left was skipped. Ten tickets with seven
// results of 1, two of 2 and one of 0 give 10, 7 and 2, so one skipped. For outgoing documents CNT
// counts the rows begun and CNTTOTAL is set after the loop.
void runDriver(TRunKind Kind, qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL,
               int& CNT, int& CNTBadDoc)
{
    // Reset before the lock is tried, so a caller refused by ELockParam finds zeros and not the
    // numbers of an earlier run.
    CNTTOTAL = CNT = CNTBadDoc = 0;
    TDM& dm = Internal::MDLPDM();
    const QString name = runName(Kind);
    const QString prefix = QStringLiteral("Ошибка в ") + name + QStringLiteral(": ");
    // Tried outside the try block: when another run holds the lock, the handlers below must not
    // run, as they would release a lock this call does not own.
    if (!dm.LockParam(name))
        throw ELockParam(prefix + QStringLiteral("Операция уже проводится"));
    TLogFile log(name, false, 10000000);
    int handled = 0;
    try {
        log.AddStr(QStringLiteral("ID_ORG=") + QString::number(ID_ORG));
        if (Kind == TRunKind::Tickets)
            log.AddStr(QStringLiteral("Обработка тикетов"));
        if (Kind == TRunKind::Income && WF)
            WF->SetAdvancedText(QStringLiteral("Обработка входящих документов"));
        Internal::CheckStop(WF);
        QStringList names;
        QVariantList values;
        // Only the incoming query has a repeat window, so the setting is read for that kind alone;
        // 0 switches the window off in runSQL.
        const int days = Kind == TRunKind::Income ? TMyDBIniFile(nullptr, *dm.Ini()).GetMDLPAutoParse601Days() : 0;
        const QString sql = runSQL(Kind, ID_ORG, CheckAllDocs, DateStart.isValid(), days, names, values);
        // Appended after runSQL has added its own value, which matches date_start being the last
        // name.
        if (DateStart.isValid())
            values << DateStart;
        const std::unique_ptr<TClientDataSet> rows = dm.ReadQuery(sql, names, values);
        const int count = rows->RecordCount();
        QElapsedTimer shown;
        int row = 0;
        for (rows->First(); !rows->Eof(); rows->Next()) {
            ++row;
            Internal::CheckStop(WF);
            const qint64 id = rows->FieldByName(QStringLiteral("ID"))->AsLargeInt();
            QString what = QStringLiteral("ID=") + QString::number(id);
            if (Kind == TRunKind::Income)
                what += QStringLiteral(",DOCUMENT_ID=") + rows->FieldByName(QStringLiteral("DOCUMENT_ID"))->AsString();
            ++handled;
            // Counted before the parse, so a row that throws is included as well.
            if (Kind != TRunKind::Outcome)
                ++CNTTOTAL;
            else
                ++CNT;
            try {
                // Outgoing documents have no parser here; their result is the constant 0, which
                // the log names as skipped.
                const int result = Kind == TRunKind::Income   ? ParseIncomeDoc(id)
                                   : Kind == TRunKind::Tickets ? ParseOutcomeTicket(id)
                                                               : 0;
                const QString resultName = result == 1   ? QStringLiteral("успешно")
                                           : result == 2 ? QStringLiteral("ошибка")
                                           : Kind == TRunKind::Tickets ? QStringLiteral("тикет не обработан")
                                                                       : QStringLiteral("пропущено");
                // An outgoing row is already in CNT, so only a failure would be added here, and
                // the good ones are worked out later as CNT - CNTBadDoc. The other kinds raise CNT
                // only on result 1.
                if (Kind == TRunKind::Outcome) {
                    if (result > 1)
                        ++CNTBadDoc;
                } else if (result == 1) {
                    ++CNT;
                } else if (result == 2) {
                    ++CNTBadDoc;
                }
                log.AddStr(what + QStringLiteral(": выполнено с результатом: ") + QString::number(result) + QStringLiteral(": ") + resultName);
            } catch (const EAbort&) {
                // An abort concerns the run, not this document. This handler has to stand before
                // the general one, which would report the abort as a document error and go on with
                // the next row.
                throw;
            } catch (const std::exception& e) {
                const QString message = ExceptionMessage(e);
                // For incoming rows section(',', 1) drops the leading ID part, which the header
                // already has: "ID=5,DOCUMENT_ID=abc" becomes "... ID = 5,DOCUMENT_ID=abc".
                const QString header = Kind == TRunKind::Tickets
                                           ? QStringLiteral("Ошибка при обработке тикета для документа с ID = ") + QString::number(id)
                                           : QStringLiteral("Ошибка при обработке документа с ID = ") + QString::number(id)
                                                 + (Kind == TRunKind::Income ? u',' + what.section(u',', 1) : QString());
                CreateHintE(message, header);
                log.AddStr(what + QStringLiteral(": ошибка: ") + message);
                ++CNTBadDoc;
            }
            // Checked again once the row is counted and logged, so a stop at this point leaves the
            // finished row in the figures.
            Internal::CheckStop(WF);
            if (WF && count > 0) {
                // Whole percent, rounded down: row 3 of 8 shows 37.
                WF->SetProgressBarPosition((Kind == TRunKind::Tickets ? row : handled) * 100 / count);
                // The timer starts out invalid, so the first row updates the text at once; after
                // that a second must pass between updates, which keeps a fast run from spending
                // its time on the window.
                if (!shown.isValid() || shown.elapsed() >= 1000) {
                    shown.restart();
                    const int good = Kind == TRunKind::Outcome ? CNT - CNTBadDoc : CNT;
                    QString text = (Kind == TRunKind::Tickets ? QStringLiteral("Тикеты: ") : QStringLiteral("Вход.документы: "))
                                   + QString::number(handled) + QStringLiteral(" из ") + QString::number(count)
                                   + QStringLiteral(", принято: ") + QString::number(good);
                    if (CNTBadDoc > 0)
                        text += QStringLiteral(", ошибок: ") + QString::number(CNTBadDoc);
                    // The skipped rows are not counted anywhere but derived: 10 handled, 7 good
                    // and 2 bad leave 1.
                    if (handled - good - CNTBadDoc > 0)
                        text += QStringLiteral(", пропуск: ") + QString::number(handled - good - CNTBadDoc);
                    WF->SetAdvancedText(text);
                }
            }
        }
        // Reached only when the loop has run to its end, so an interrupted outgoing run leaves
        // CNTTOTAL at 0.
        if (Kind == TRunKind::Outcome)
            CNTTOTAL = count;
    } catch (Exception& e) {
        log.AddStr(QStringLiteral("Ошибка: ") + e.message());
        // The message is changed in place and the same object is thrown on, so callers can still
        // catch by its own type. The log line above was written first and therefore has no prefix.
        e.setMessage(prefix + e.message());
        log.AddStr(QStringLiteral("Всего: ") + QString::number(CNTTOTAL) + QStringLiteral(",обработано: ") + QString::number(CNT)
                   + QStringLiteral(", ошибок: ") + QString::number(CNTBadDoc));
        // The lock must go before the exception leaves, or the next run of this kind would be
        // refused.
        dm.UnLockparam(name, false);
        throw;
    } catch (const std::exception& e) {
        log.AddStr(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
        dm.UnLockparam(name, false);
        // An error outside the Exception family cannot take a new message, so it is replaced by an
        // Exception; callers lose its original type but get the prefixed text.
        throw Exception(prefix + ExceptionMessage(e));
    }
    QString total = QStringLiteral("Всего: ") + QString::number(CNTTOTAL) + (Kind == TRunKind::Tickets ? QStringLiteral(", обработано: ") : QStringLiteral(",обработано: "))
                    + QString::number(CNT) + QStringLiteral(", ошибок: ") + QString::number(CNTBadDoc);
    // Whatever returned neither 1 nor 2 and did not throw, e.g. 10 - 7 - 2 = 1.
    if (Kind == TRunKind::Tickets)
        total += QStringLiteral(", пропуск: ") + QString::number(CNTTOTAL - CNT - CNTBadDoc);
    log.AddStr(total);
    dm.UnLockparam(name, false);
}

} // namespace

// CheckAllDocs also takes rows already processed, an invalid DateStart sets no lower date limit,
// and WF may be null when no progress window is wanted.
void ParseIncomeDocs(qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL, int& CNT,
                     int& CNTBadDoc)
{
    runDriver(TRunKind::Income, ID_ORG, CheckAllDocs, DateStart, WF, CNTTOTAL, CNT, CNTBadDoc);
}

// An empty selection is a normal run: it is logged and the counters come back as 0.
void ParseOutcomeDocs(qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL, int& CNT,
                      int& CNTBadDoc)
{
    runDriver(TRunKind::Outcome, ID_ORG, CheckAllDocs, DateStart, WF, CNTTOTAL, CNT, CNTBadDoc);
}

// Rows the ticket parser leaves unhandled are not returned separately; the caller gets them as
// CNTTOTAL - CNT - CNTBadDoc.
void ParseOutcomeTickets(qint64 ID_ORG, bool CheckAllDocs, const QDateTime& DateStart, TMyWait* WF, int& CNTTOTAL, int& CNT,
                         int& CNTBadDoc)
{
    runDriver(TRunKind::Tickets, ID_ORG, CheckAllDocs, DateStart, WF, CNTTOTAL, CNT, CNTBadDoc);
}

// Errors do not leave this function: they are shown and logged, so a caller sees only the
// counters.
void CheckMarkStatusSecondary(int& CheckedCNT, int& ChangedCNT)
{
    CheckedCNT = ChangedCNT = 0;
    TLogFile log(QStringLiteral("CheckMarksStatusSecondary"), false, 10000000);
    TMyWait wait(QStringLiteral("Идет проверка статусов марок во вторичных приходах"), nullptr, nullptr, true, false, wpDefault,
                 true, true);
    wait.SetAdvancedText(QStringLiteral("Идет запрос вторичных марок"));
    try {
        // Transaction, scope and query are declared in this order because they are destroyed in
        // reverse: the query goes first, the transaction it works in last.
        TFbTransaction tr(Internal::MDLPDM().FibDB());
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        // Each mark with a positive balance is compared with its counterpart in the supplier row
        // named by the card. The counterpart matches by sgtin, or, if it has none, by box number
        // or by barcode with its hash. fid is cleared in each round because a select that finds
        // nothing leaves its variables as they were, and the previous match would be applied
        // again. "is distinct from" also sees a change between null and a value.
        q.setSQL(QStringLiteral(
            "execute block returns (CheckedCnt integer, ChangedCNT integer) as\n"
            "declare variable cid bigint; declare variable cstatus smallint; declare variable sgtin varchar(100);\n"
            "declare variable box varchar(100); declare variable barcode varchar(1000); declare variable hash bigint;\n"
            "declare variable supplier_row bigint; declare variable fid bigint; declare variable fstatus smallint;\n"
            "declare variable fdt timestamp;\n"
            "begin\n"
            "  CheckedCnt = 0; ChangedCNT = 0;\n"
            "  for select c.id, c.sgtin, c.boxnumber, c.barcode, c.barcode_hash, c.io_status, cr.id_in_invoices_rows\n"
            "      from in_invoices a join doc_reasons dr on dr.id = a.id_doc_reasons\n"
            "      join in_invoices_rows b on b.id_in_invoices = a.id\n"
            "      join in_invoices_marks c on c.id_in_invoices_rows = b.id\n"
            "      left join cards cr on cr.id = b.id_cards\n"
            "      left join get_balances(b.id) g on 1 = 1\n"
            "      where dr.invoice_type in (1, 2) and a.id_storage = a.id_orgs and g.balance > 0\n"
            "      into :cid, :sgtin, :box, :barcode, :hash, :cstatus, :supplier_row\n"
            "  do begin\n"
            "    CheckedCnt = CheckedCnt + 1;\n"
            "    fid = null;\n"
            "    select first 1 m.id, m.io_status, m.io_status_dt from in_invoices_marks m\n"
            "      where m.id_in_invoices_rows = :supplier_row and (m.sgtin is not null and m.sgtin = :sgtin\n"
            "        or m.sgtin is null and (m.boxnumber is not null and m.boxnumber = :box\n"
            "          or m.barcode is not null and m.barcode = :barcode and m.barcode_hash = :hash))\n"
            "      into :fid, :fstatus, :fdt;\n"
            "    if (fid is not null and fstatus is distinct from cstatus) then\n"
            "    begin\n"
            "      update in_invoices_marks set io_status = :fstatus, io_status_dt = :fdt where id = :cid;\n"
            "      ChangedCNT = ChangedCNT + 1;\n"
            "    end\n"
            "    suspend;\n"
            "  end\n"
            "  suspend;\n"
            "end"));
        q.execute();
        wait.SetAdvancedText(QStringLiteral("Проверка статусов"));
        QElapsedTimer shown;
        // The block returns a row after each mark and one more at its end. The columns are running
        // totals, so they overwrite the counters instead of being added, and without marks there
        // is still one row with 0 and 0.
        for (; !q.eof(); q.next()) {
            CheckedCNT = AsInteger(q.value(0));
            ChangedCNT = AsInteger(q.value(1));
            if (!shown.isValid() || shown.elapsed() >= 1000) {
                shown.restart();
                wait.SetAdvancedText(QStringLiteral("Изменено ") + QString::number(ChangedCNT) + QStringLiteral(" из ")
                                     + QString::number(CheckedCNT));
            }
            // Leaving early is not an error: the query is closed and the commit below keeps the
            // updates made so far.
            if (wait.CheckStopHint())
                break;
        }
        q.close();
        scope.commit();
    } catch (const std::exception& e) {
        // The counters keep the values of the last row read, and the summary line below is still
        // written.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка проверки статусов марок во вторичных приходах"));
        log.AddStr(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
    log.AddStr(QStringLiteral("Изменено: ") + QString::number(ChangedCNT) + QStringLiteral(" из ") + QString::number(CheckedCNT));
}

} // namespace TMDLPUtils

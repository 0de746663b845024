/*
 * Runs the batch parsers for incoming documents and outgoing tickets, the status check for
 * secondary marks and the two parameter dialogs against the fixture's database. The tests seed
 * rows with plain SQL, call a driver, then compare its total, done and error counters with what
 * the tables hold. Within a test the runs build on each other: a row handled by one call changes
 * what the next call picks up, so the order of steps matters. The overloads that return no
 * counters are checked through the desktop alerts they leave on the hint stack.
 */
#include "mdlp/tests/MDLPStandIn.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnitLocks.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "mdlp/ParseJournalDialogUnit.h"
#include "mdlp/ParseJournalTicketsDialogUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

using namespace TMDLPUtils;

class MDLPRuns : public MDLPTest
{
protected:
    // Inserts one incoming document for Org and returns its row id. Type goes into doc_type
    // independently of the XML, so a test can pair a valid 607 body with another type, or an empty
    // body with 601.
    qint64 incoming(const QString& Xml, const QString& Type = QStringLiteral("607"))
    {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into mdlp_income_docs (id_orgs, document_id, doc_type, sender, receiver, "
                                                 "date_mdlp, document_data) values (?, ?, ?, 'SUP-1', 'STORE-1', current_timestamp, ?) "
                                                 "returning id"),
                                  QVariantList{Org, QStringLiteral("IN-%1").arg(++m_docs), Type, Xml}));
    }
    // Incremented before use, so the first document is IN-1 and the field holds the number of the
    // latest one. GoogleTest builds a new fixture object for each test, so numbering restarts
    // there.
    int m_docs = 0;
};

TEST_F(MDLPRuns, IncomingDriverCountsRetriesAndKeepsTheLock)
{
    const QString ok = QStringLiteral("<documents><accept_notification action_id=\"607\"><subject_id>SUP-1</subject_id>"
                                      "<counterparty_id>STORE-1</counterparty_id><operation_date>2026-03-01T10:00:00Z</operation_date>"
                                      "<order_details/></accept_notification></documents>");
    const qint64 good = incoming(ok);
    // Has a 601 type but no notification inside, so it is selected and then counted as an error.
    const qint64 failed = incoming(QStringLiteral("<documents/>"), QStringLiteral("601"));
    incoming(ok, QStringLiteral("415")); // no notification type of ours
    // Starting at -1 shows that the driver really writes its outputs, since a correct result may
    // well be 0.
    int total = -1, done = -1, bad = -1;
    ParseIncomeDocs(0, false, QDateTime(), nullptr, total, done, bad);
    // Three rows exist, but the 415 one is left out of the total: 607 succeeds, 601 fails, giving
    // 2, 1, 1.
    EXPECT_EQ((QList<int>{2, 1, 1}), (QList<int>{total, done, bad}));
    EXPECT_EQ(1, AsInteger(dm.QueryValue(QStringLiteral("select result_processed from mdlp_income_docs where id = ?"), QVariantList{good})));

    // Processed rows are not taken again; a failed 601 is while it is young enough and asked for.
    ParseIncomeDocs(0, false, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ(0, total);
    // With a limit of 3 days the failed 601 row, created just now, is taken again and fails again:
    // 1, 0, 1. The 607 row stays out because it was processed.
    TMyDBIniFile(nullptr, *dm.Ini()).SetMDLPAutoParse601Days(3);
    ParseIncomeDocs(0, false, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ((QList<int>{1, 0, 1}), (QList<int>{total, done, bad}));
    // Ageing the row to 4 days puts it past the 3-day limit, so the next run finds nothing.
    dm.ExecSQL(QStringLiteral("update mdlp_income_docs set regdt_created = dateadd(-4 day to current_timestamp) where id = ?"),
               QVariantList{failed});
    ParseIncomeDocs(0, false, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ(0, total);
    // Passing true brings processed rows back, so both the 607 and the 601 are counted. The 601
    // row was created 4 days ago and still passes a start date of yesterday, which shows that the
    // start is not compared with regdt_created.
    ParseIncomeDocs(Org, true, QDateTime::currentDateTime().addDays(-1), nullptr, total, done, bad);
    EXPECT_EQ(2, total);
    // Another organisation's id matches nothing, while the 0 used in the other calls picks up
    // Org's rows without naming it.
    ParseIncomeDocs(Org + 1, true, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ(0, total);

    // The outgoing documents step never finds a row.
    ParseOutcomeDocs(0, true, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ((QList<int>{0, 0, 0}), (QList<int>{total, done, bad}));

    // A second attachment holds the lock.
    auto other = base.connect();
    TDMLocks second(other.get());
    ASSERT_TRUE(second.LockParam(QStringLiteral("ParseIncomeDocs")));
    try {
        ParseIncomeDocs(0, true, QDateTime(), nullptr, total, done, bad);
        // Reached only if the driver ran in spite of the lock.
        ADD_FAILURE();
    } catch (const ELockParam& e) {
        EXPECT_EQ(QStringLiteral("Ошибка в ParseIncomeDocs: Операция уже проводится"), e.message());
    }
    second.UnLockparam(QStringLiteral("ParseIncomeDocs"), false);
    // Once the lock is released the same call works and counts both rows again, so the refused
    // attempt left nothing behind that blocks a later run.
    ParseIncomeDocs(0, true, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ(2, total);
}

TEST_F(MDLPRuns, TicketDriverAppliesNewTicketsAndCountsBadOnes)
{
    auto outgoing = [&](const QString& Doc, const QString& Ticket, const QString& Type) {
        dm.ExecSQL(QStringLiteral("insert into mdlp_outcome_docs (id_orgs, document_id, doc_type, date_mdlp, ticket_data) values "
                                  "(?, ?, ?, current_timestamp, ?)"),
                   QVariantList{Org, Doc, Type, Ticket});
    };
    const qint64 m = AsInt64(dm.ExecSQL(QStringLiteral("insert into out_invoices_marks (sgtin) values ('S1') returning id"), {}));
    // Gets the same document id and type, T1 and 416, as the outgoing row inserted next. It has to
    // come before the driver, whose effect on this mark's io_status is checked below.
    CheckMarksIO(true, 1, m, QStringLiteral("T1"), {}, QDateTime::currentDateTime(), QStringLiteral("416"), {}, {}, 0, {});
    outgoing(QStringLiteral("T1"), QStringLiteral("<d><result><operation_result>Accepted</operation_result></result></d>"), QStringLiteral("416"));
    outgoing(QStringLiteral("T2"), QStringLiteral("не XML"), QStringLiteral("416"));
    outgoing(QStringLiteral("T3"), QStringLiteral("<d/>"), QStringLiteral("10511"));
    int total = -1, done = -1, bad = -1;
    ParseOutcomeTickets(0, false, QDateTime::currentDateTime().addMonths(-6), nullptr, total, done, bad);
    // T1 is applied, T2 fails because its ticket is not XML, and T3 is not counted at all because
    // of its type 10511.
    EXPECT_EQ((QList<int>{2, 1, 1}), (QList<int>{total, done, bad}));
    EXPECT_EQ(2, AsInteger(dm.QueryValue(QStringLiteral("select io_status from out_invoices_marks where id = ?"), QVariantList{m})));
    // T1 is now processed and drops out, while the unreadable T2 is taken and counted as an error
    // on each run: 1, 0, 1.
    ParseOutcomeTickets(0, false, QDateTime(), nullptr, total, done, bad);
    EXPECT_EQ((QList<int>{1, 0, 1}), (QList<int>{total, done, bad}));
}

// Builds a chain from a secondary invoice row through its card to the supplier's original row. A
// mark on the secondary row takes the status of the original mark with the same sgtin or, lacking
// one, the same barcode.
TEST_F(MDLPRuns, SecondaryMarksTakeTheSuppliersStatus)
{
    dm.ExecSQL(QStringLiteral("insert into doc_reasons (id, name, invoice_type) values (81, 'Перемещение', 2)"), {});
    dm.ExecSQL(QStringLiteral("insert into doc_reasons (id, name, invoice_type) values (82, 'Приход', 0)"), {});
    const qint64 supplied = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices (id_orgs, id_storage, id_doc_reasons) values (601, ?, 82) returning id"),
                                               QVariantList{Org}));
    const qint64 origin = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_rows (id_in_invoices) values (?) returning id"), QVariantList{supplied}));
    const qint64 card = AsInt64(dm.ExecSQL(QStringLiteral("insert into cards (id_in_invoices_rows) values (?) returning id"), QVariantList{origin}));
    // The barcode's hash is the trigger's.
    auto mark = [&](qint64 Row, const QString& Sgtin, const QString& Barcode, int, const QVariant& Status) {
        return AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_marks (id_in_invoices_rows, sgtin, barcode, io_status, "
                                                 "io_status_dt) values (?, ?, ?, ?, '2026-02-02 10:00:00') returning id"),
                                  QVariantList{Row, AsVarNull_String(Sgtin), AsVarNull_String(Barcode), Status}));
    };
    mark(origin, QStringLiteral("S1"), {}, 0, 5);
    mark(origin, {}, QStringLiteral("BC"), 77, 6);
    const qint64 secondary = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices (id_orgs, id_storage, id_doc_reasons) values (?, ?, 81) returning id"),
                                                QVariantList{Org, Org}));
    // id_cards is the only link back to the supplier's row; without it there would be no original
    // marks to compare with.
    const qint64 row = AsInt64(dm.ExecSQL(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_cards, quantity, balance) values "
                                                         "(?, ?, 5, 5) returning id"),
                                          QVariantList{secondary, card}));
    // Three cases: an empty status filled from S1 (5), an existing status 1 replaced from BC (6),
    // and a barcode BD that has no counterpart on the original row.
    const qint64 bySgtin = mark(row, QStringLiteral("S1"), {}, 0, VarNull());
    const qint64 byBarcode = mark(row, {}, QStringLiteral("BC"), 77, 1);
    const qint64 otherCode = mark(row, {}, QStringLiteral("BD"), 0, VarNull());
    int checked = -1, changed = -1;
    CheckMarkStatusSecondary(checked, changed);
    // All three secondary marks are checked, but only the two with a counterpart change.
    EXPECT_EQ(3, checked);
    EXPECT_EQ(2, changed);
    auto status = [&](qint64 Id) {
        return AsInteger(dm.QueryValue(QStringLiteral("select io_status from in_invoices_marks where id = ?"), QVariantList{Id}));
    };
    EXPECT_EQ(5, status(bySgtin));
    EXPECT_EQ(6, status(byBarcode));
    // The unmatched mark was inserted with a NULL status, which reads as 0 here.
    EXPECT_EQ(0, status(otherCode));
}

TEST_F(MDLPRuns, CommandsReportByNotices)
{
    // Flattens the alerts to "header|message" strings. The stack keeps alerts from earlier steps,
    // so the checks look for a matching entry and not for an exact list.
    auto notices = [] {
        QStringList r;
        for (TDesktopAlert* a : HintStack()->Alerts())
            r << a->HeaderText() + u'|' + a->MessageText();
        return r;
    };
    incoming(QStringLiteral("<documents/>"), QStringLiteral("601"));
    ParseIncomeDocs(false);
    QStringList shown = notices();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& n) {
        return n.endsWith(QStringLiteral("|Обработка входящих документов завершена\r\nОбработано: 0 из 1, ошибок: 1"));
    })) << shown.join(u'\n').toStdString();

    auto other = base.connect();
    TDMLocks second(other.get());
    ASSERT_TRUE(second.LockParam(QStringLiteral("ParseOutcomeTickets")));
    // Unlike the overload with counters, this one does not let the lock error escape; it shows the
    // text as a notice.
    ParseOutcomeTickets(false);
    shown = notices();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& n) {
        return n.endsWith(QStringLiteral("Ошибка в ParseOutcomeTickets: Операция уже проводится"));
    })) << shown.join(u'\n').toStdString();
    second.UnLockparam(QStringLiteral("ParseOutcomeTickets"), false);

    // A row whose parser raises is counted, noticed under its ids and stays unprocessed.
    const QString raising = QStringLiteral("<documents><move_order_notification action_id=\"601\"><doc_num>1</doc_num>"
                                           "<doc_date>01.03.2026</doc_date><subject_id>SUP-1</subject_id>"
                                           "<receiver_id>STORE-1</receiver_id><operation_date>2026-03-01T10:00:00Z</operation_date>"
                                           "<order_details><box>1</box></order_details></move_order_notification></documents>");
    const qint64 id = incoming(raising, QStringLiteral("601"));
    int total = -1, done = -1, bad = -1;
    ParseIncomeDocs(0, false, QDateTime(), nullptr, total, done, bad);
    // Only the new row is taken. The empty 601 document from the start of the test already had its
    // run and no retry period is set here.
    EXPECT_EQ((QList<int>{1, 0, 1}), (QList<int>{total, done, bad}));
    // The header names the row id and document id, here IN-2 as the second document inserted, and
    // the message carries the parser's error followed by the whole XML.
    EXPECT_TRUE(notices().contains(QStringLiteral("Ошибка при обработке документа с ID = %1,DOCUMENT_ID=IN-%2|Неожиданный элемент box\r\n")
                                       .arg(id)
                                       .arg(m_docs)
                                   + raising))
        << notices().join(u'\n').toStdString();
    EXPECT_TRUE(VarIsClear(dm.QueryValue(QStringLiteral("select regdt_processed from mdlp_income_docs where id = ?"), QVariantList{id})));
    // Needs the lock released above. No outgoing rows exist in this test, so the closing notice
    // shows zeros throughout.
    ParseOutcomeTickets(false);
    EXPECT_TRUE(notices().contains(
        QStringLiteral("Обработка исходящих тикетов завершена|Тикетов: 0, обработано: 0, ошибки: 0, пропущено: 0")))
        << notices().join(u'\n').toStdString();
}

TEST_F(MDLPRuns, TheTwoDialogs)
{
    TParseJournalDialogForm documents;
    EXPECT_EQ(QStringLiteral("Запрос параметров обработки документов:"), documents.windowTitle());
    EXPECT_TRUE(documents.CheckOnlyNew->isChecked());
    EXPECT_EQ(QStringLiteral("Обработать только документы, помеченные как не обработанные"), documents.CheckOnlyNew->text());
    EXPECT_EQ(QStringLiteral("Заново проверить все документы в базе"), documents.CheckAll->text());
    EXPECT_EQ(QStringLiteral("-начиная с даты"), documents.LabelDateStart->text());
    EXPECT_TRUE(documents.ButtonOK->isDefault());
    // An invalid date stands for "no start date", the same convention the drivers accept.
    EXPECT_FALSE(documents.DateStart().isValid());
    EXPECT_TRUE(documents.windowFlags() & Qt::WindowStaysOnTopHint);

    TParseJournalTicketsDialogForm tickets;
    EXPECT_EQ(QStringLiteral("Запрос параметров обработки тикетов исходящих документов:"), tickets.windowTitle());
    EXPECT_EQ(QStringLiteral("Обработать только новые тикеты"), tickets.CheckOnlyNew->text());
    EXPECT_EQ(QStringLiteral("Заново проверить все тикеты в базе"), tickets.CheckAll->text());
    const QDate halfYear = QDate::currentDate().addMonths(-6);
    tickets.SetDateStart(halfYear);
    tickets.CheckAll->setChecked(true);
    EXPECT_EQ(halfYear, tickets.DateStart());
    // The two radio buttons exclude each other, so checking CheckAll is enough to clear this one.
    EXPECT_FALSE(tickets.CheckOnlyNew->isChecked());
    // A null date must clear the earlier value and not leave half a year ago in place.
    tickets.SetDateStart(QDate());
    EXPECT_FALSE(tickets.DateStart().isValid());
    // Set again so that the picture below shows a filled-in date.
    tickets.SetDateStart(halfYear);

    // Under a real display the pictures go where OST_SHOTS_DIR says.
    const QString shots = qEnvironmentVariable("OST_SHOTS_DIR");
    if (!shots.isEmpty()) {
        QDir().mkpath(shots);
        documents.show();
        tickets.show();
        // Lets the pending show and layout events run before the windows are grabbed.
        QCoreApplication::processEvents();
        documents.grab().save(shots + QStringLiteral("/m44b-parse-journal-dialog.png"));
        tickets.grab().save(shots + QStringLiteral("/m44b-parse-journal-tickets-dialog.png"));
    }
}

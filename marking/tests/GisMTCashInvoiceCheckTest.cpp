#include "marking/tests/PermissiveStandIn.h"
#include "core/kmStringUtilsWords.h"

#include "core/SysUtils.h"
#include "gui/Forms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceUnit.h"
#include "marking/GisMTCashInvoiceChecks.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/kmStringUtilsCodePage.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>

namespace cash = TGisMTCashUtils;

namespace {

// The check with its notices and report kept.
class RecordingCheck : public TInvoiceGisMTCheck
{
public:
    using TInvoiceGisMTCheck::TInvoiceGisMTCheck;
    QStringList Notices; // "<kind>|<text>"
    QString ShownReport;

protected:
    // Keeps the text instead of showing it, so Execute can run without a user. Header is not
    // recorded.
    void Notice(int Kind, const QString& Text, const QString& Header) override
    {
        Notices << QString::number(Kind) + u'|' + Text;
    }
    void ShowReport(const QString& Text, const QString& Caption) override { ShownReport = Caption + u'|' + Text; }
};

// Rows and marks as the invoice windows keep them.
struct InvoiceMarks
{
    TClientDataSet rows, marks;
    InvoiceMarks()
    {
        // IDPRIMARY ties a mark to its row; through it the report can list the marks under the
        // row's NAME.
        rows.AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        rows.AddField(QStringLiteral("NAME"), ftString, 300);
        rows.CreateDataSet();
        marks.AddField(QStringLiteral("IDPRIMARY"), ftInteger);
        marks.AddField(QStringLiteral("BARCODE"), ftString, 200);
        marks.AddField(QStringLiteral("GISMT_CHECKED"), ftSmallint);
        marks.AddField(QStringLiteral("GISMT_CHECK_INFO"), ftString, 1000);
        marks.CreateDataSet();
    }
    void Row(int Key, const QString& Name) { rows.AppendRecord({Key, Name}); }
    // Gives values for the first two fields only, so GISMT_CHECKED starts as null, which stands
    // for a mark not yet checked.
    void Mark(int Key, const QString& Code) { marks.AppendRecord({Key, Code}); }
    // GISMT_CHECKED and GISMT_CHECK_INFO of each mark by its code.
    QHash<QString, QPair<QVariant, QString>> Checked()
    {
        QHash<QString, QPair<QVariant, QString>> r;
        // A null GISMT_CHECKED becomes an invalid QVariant, so it can be told from 0. The walk
        // moves the cursor of marks to the end, and a code that occurs twice keeps only its last
        // row.
        for (marks.First(); !marks.Eof(); marks.Next())
            r.insert(marks.FieldByName(QStringLiteral("BARCODE"))->AsString(),
                     {marks.FieldByName(QStringLiteral("GISMT_CHECKED"))->IsNull()
                          ? QVariant()
                          : QVariant(marks.FieldByName(QStringLiteral("GISMT_CHECKED"))->AsInteger()),
                      marks.FieldByName(QStringLiteral("GISMT_CHECK_INFO"))->AsString()});
        return r;
    }
};

// A log that cannot be opened gives an empty text, so an expected line is then reported as not
// found.
QString readLog(const QString& Name)
{
    QFile f(TLogFile(Name).Filename());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const QString NotFound = QStringLiteral("Код не найден в базе данных, Структура не валидная, Проверка крипто-подписи "
                                        "завершилась с ошибкой");

// A BAD code is answered with found=false and no valid or verified entry, yet the tests expect the
// three remarks of NotFound: entries left out do not count as passed.
QJsonObject notFoundWhenBad(const QString& Code)
{
    if (Code.contains(QStringLiteral("BAD")))
        return QJsonObject{{QStringLiteral("cis"), Code}, {QStringLiteral("found"), false}};
    return QJsonObject{{QStringLiteral("cis"), Code}, {QStringLiteral("found"), true}, {QStringLiteral("valid"), true},
                       {QStringLiteral("verified"), true}};
}

class InvoiceCheckTest : public PermissiveTest
{
protected:
    void SetUp() override
    {
        // The last test creates the invoice window by its registered name, so the registration has
        // to come first.
        PermissiveTest::SetUp();
        RegisterInvoicesIn();
    }
    TGisMTCashInvoiceChecks client;
    // Answers modal dialogs while the fixture lives. A confirm box is recorded as text, OK caption
    // and No caption joined by "|"; other dialogs get 0 and leave no trace in Asked. The lambda
    // uses members declared below it, which works because it is called only when a dialog is
    // shown, after the fixture is built.
    const TScopedSetting<TModalAnswerer> answers{SetModalAnswerer, [this](QDialog* d) {
                                                     auto* box = qobject_cast<TConfirmForm1*>(d);
                                                     if (!box)
                                                         return 0;
                                                     Asked << box->LabelText->text() + u'|' + box->BtnOk->text() + u'|'
                                                                  + box->BtnNo->text();
                                                     // An empty queue means cancel, so an unplanned
                                                     // question gets an answer instead of waiting for a
                                                     // user.
                                                     const int a = Answers.isEmpty() ? mrCancel : Answers.takeFirst();
                                                     // Runs before the answer is returned, so a test can
                                                     // repair a host after it was locked and before the
                                                     // rescan starts.
                                                     if (a == mrOk && BeforeRescan)
                                                         BeforeRescan();
                                                     return a;
                                                 }};
    QStringList Asked;
    QList<int> Answers;
    std::function<void()> BeforeRescan;
};

} // namespace

TEST_F(InvoiceCheckTest, TwoHundredFiftyMarksGoInThreeBatchesEachAnswerToItsOwn)
{
    PermissiveHost* h = StartHosts(1).first();
    h->CodeAnswer = notFoundWhenBad;
    InvoiceMarks inv;
    inv.Row(1, QStringLiteral("Сигареты"));
    inv.Row(2, QStringLiteral("Вода"));
    QStringList bad;
    for (int i = 0; i < 250; ++i) {
        // One bad mark falls into each batch: 5 into 0-99, 101 into 100-199 and 249 into 200-249.
        // An answer matched to the wrong batch or position would put the remark on another mark.
        const bool isBad = i == 5 || i == 101 || i == 249;
        // The counter is padded to three digits: 5 gives a code ending in BAD005, 6 one ending in
        // OK006.
        const QString code = QStringLiteral("0104600000000012215%1%2").arg(isBad ? "BAD" : "OK").arg(i, 3, 10, QChar(u'0'));
        inv.Mark(i < 200 ? 1 : 2, code);
        if (isBad)
            bad << code;
    }
    RecordingCheck check(&inv.marks, &inv.rows);
    check.Storage = Storage;
    check.NumberDoc = QStringLiteral("17");
    check.DateDoc = QDate(2026, 12, 1);
    check.Execute(&client);

    const QList<QStringList> batches = h->CheckedBatches();
    ASSERT_EQ(3, batches.size());
    EXPECT_EQ(QList<qsizetype>({100, 100, 50}), (QList<qsizetype>{batches[0].size(), batches[1].size(), batches[2].size()}));
    const auto checked = inv.Checked();
    for (auto it = checked.begin(); it != checked.end(); ++it) {
        // Bad marks get 1 as well, since the field says that an answer came, not that the mark
        // passed.
        EXPECT_EQ(QVariant(1), it.value().first) << it.key().toStdString();
        EXPECT_EQ(bad.contains(it.key()) ? NotFound : QString(), it.value().second) << it.key().toStdString();
    }
    EXPECT_EQ(3, check.MarksWithRemarks());
    // In these tests the kind is 0 for remarks found, 1 for a failed query and 2 for no remarks.
    EXPECT_EQ(QStringList({QStringLiteral("0|Найдены замечания по маркам! Позиций: 3")}), check.Notices);
    // The arguments are put in together, so %4 fills the three remark places at once. Marks 5 and
    // 101 stand under the first row and 249 under the second, because the rows change at index
    // 200.
    EXPECT_EQ(QStringLiteral("Проверки марок в ГИС МТ|В накладной 17 от %5 есть замечания по маркам (позиций: 3): \r\n"
                             "Сигареты:\r\nКИЗ: \"%1\"\r\n%4\r\nКИЗ: \"%2\"\r\n%4\r\nВода:\r\nКИЗ: \"%3\"\r\n%4")
                  .arg(bad[0], bad[1], bad[2], NotFound, DateToStr(QDate(2026, 12, 1))),
              check.ShownReport);
    const QString log = readLog(QStringLiteral("Invoice_GisMTCheck"));
    EXPECT_TRUE(log.contains(QStringLiteral("Запрос состояний марок (250)")));
    // The token gives access to the service, so neither this log nor the one of the HTTP calls may
    // contain it.
    EXPECT_FALSE(log.contains(token()));
    EXPECT_FALSE(readLog(QStringLiteral("GISMT_CASH_HTTMMethod")).contains(token()));
}

TEST_F(InvoiceCheckTest, AHostThatStopsAnsweringIsLockedAndTheNextAttemptGoesElsewhere)
{
    const QList<PermissiveHost*> h = StartHosts(2);
    h[1]->HealthDelayMs = 200;
    // Only the mark check fails, so the scan still lists this host, and being the quicker one it
    // is tried first.
    h[0]->CheckStatus = 503;
    cash::SetAutobanInterval(15);
    InvoiceMarks inv;
    inv.Row(1, QStringLiteral("Вода"));
    inv.Mark(1, QStringLiteral("0104600000000012215OK1"));
    RecordingCheck check(&inv.marks, &inv.rows);
    check.Storage = Storage;
    const QDateTime before = QDateTime::currentDateTime();
    check.Execute(&client);

    // One request each: the failing host is not tried a second time, and the same mark then goes
    // to the other host.
    EXPECT_EQ(1, h[0]->CheckedBatches().size());
    EXPECT_EQ(1, h[1]->CheckedBatches().size());
    EXPECT_EQ(QVariant(1), inv.Checked().value(QStringLiteral("0104600000000012215OK1")).first);
    QList<cash::THostRow> rows;
    ASSERT_TRUE(cash::LoadHostsFile(cash::HostsFileName(), rows));
    for (const cash::THostRow& r : rows) {
        if (r.NAME != h[0]->Name())
            continue;
        EXPECT_EQ(1, r.AutoLock);
        // The lock is set at some moment between before and now, so its end must lie between
        // before + 898 s and now + 902 s.
        EXPECT_GE(r.LockedDTTo, before.addSecs(15 * 60 - 2));
        EXPECT_LE(r.LockedDTTo, QDateTime::currentDateTime().addSecs(15 * 60 + 2));
    }
    EXPECT_TRUE(readLog(QStringLiteral("Invoice_GisMTCheck"))
                    .contains(QStringLiteral("Сервер ") + h[0]->Name()
                              + QStringLiteral(" не отвечает... Временно блокируем сервер на 15 минут")));
    EXPECT_EQ(QStringList({QStringLiteral("2|Замечаний по маркам (позиций: 1) нет")}), check.Notices);
}

TEST_F(InvoiceCheckTest, AllHostsLockedAsksForARescan)
{
    PermissiveHost* h = StartHosts(1).first();
    h->CheckStatus = 503;
    InvoiceMarks inv;
    inv.Row(1, QStringLiteral("Вода"));
    inv.Mark(1, QStringLiteral("0104600000000012215OK1"));
    RecordingCheck check(&inv.marks, &inv.rows);
    check.Storage = Storage;

    // "Выход и остановка": the command ends without a message, the mark unchecked.
    check.Execute(&client);
    // No answer is queued yet, so the fixture cancels the question.
    EXPECT_EQ(QStringList({ShownLineBreaks(QStringLiteral("Все серверы недоступны и заблокированы!\r\nВы хотите "
                                                          "пересканировать серверы?|Повторить|Выход и остановка"))}),
              Asked);
    EXPECT_TRUE(check.Notices.isEmpty()) << check.Notices.join(u';').toStdString();
    EXPECT_FALSE(inv.Checked().value(QStringLiteral("0104600000000012215OK1")).first.isValid());

    // "Повторить": the hosts are scanned again with their automatic locks dropped.
    Asked.clear();
    Answers = {mrOk};
    // Without this repair the host would answer 503 again after the rescan and the mark would stay
    // unchecked.
    BeforeRescan = [h] { h->CheckStatus = 200; };
    check.Execute(&client);
    EXPECT_EQ(1, Asked.size());
    EXPECT_EQ(QVariant(1), inv.Checked().value(QStringLiteral("0104600000000012215OK1")).first);
    EXPECT_TRUE(readLog(QStringLiteral("Invoice_GisMTCheck")).contains(QStringLiteral("Произведен рестарт серверов")));
}

TEST_F(InvoiceCheckTest, AFailedEsmQueryIsReportedAndItsBatchLeftUnchecked)
{
    // With an ESM address set, the marks go to that module, so this test starts no host and leaves
    // check.Storage unset.
    cash::SetESMAddress(DeadHost());
    InvoiceMarks inv;
    inv.Row(1, QStringLiteral("Вода"));
    inv.Mark(1, QStringLiteral("0104600000000012215OK1"));
    RecordingCheck check(&inv.marks, &inv.rows);
    check.Execute(&client);
    ASSERT_EQ(1, check.Notices.size());
    EXPECT_TRUE(check.Notices[0].startsWith(QStringLiteral("1|Ошибка при запросе статуса марок (ТС ПИОТ): ")))
        << check.Notices[0].toStdString();
    EXPECT_FALSE(inv.Checked().value(QStringLiteral("0104600000000012215OK1")).first.isValid());
    // A failed query says nothing about the mark itself, so it does not count as a remark.
    EXPECT_EQ(0, check.MarksWithRemarks());
    EXPECT_TRUE(readLog(QStringLiteral("Invoice_GisMTCheck")).contains(QStringLiteral("Ошибка при запросе статуса марок (ТС ПИОТ)")));
}

TEST_F(InvoiceCheckTest, TheWindowsCommandAsksTheRegisteredClient)
{
    PermissiveHost* h = StartHosts(1).first();
    h->CodeAnswer = notFoundWhenBad;
    // Links the window's command to the check client. Declared before the form, it is destroyed
    // after it.
    const TGisMTCashChecksRegistration registration;
    const qint64 supplier =
        FibExecSQL(QStringLiteral("insert into orgs (name, is_in_orgs) values ('Поставщик', 1) returning id"), {}, &base.db())
            .toLongLong();
    const qint64 reason = FibExecSQL(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('01', "
                                                    "'Приход', 0) returning id"),
                                     {}, &base.db())
                              .toLongLong();
    std::unique_ptr<TInInvoiceForm> form(static_cast<TInInvoiceForm*>(CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))));
    ASSERT_TRUE(form);
    form->SetIDStorage(Storage);
    form->SetIDORG(supplier);
    form->SetIDDocReason(reason);
    ASSERT_TRUE(form->NewOpen());
    TClientDataSet* rows = form->Data()->TaThis();
    rows->Append();
    rows->FieldByName(QStringLiteral("NAME"))->SetValue(QStringLiteral("Сигареты"));
    rows->Post();
    // The test does not set IDPRIMARY; it reads the key from the posted row, and the marks must
    // carry the same value to belong to that row.
    const int key = rows->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger();
    TClientDataSet* marks = form->Data()->CDSMarks();
    for (const char* code : {"0104600000000012215OK1", "0104600000000012215BAD2"}) {
        marks->Append();
        marks->FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(key);
        marks->FieldByName(QStringLiteral("BARCODE"))->SetValue(QString::fromLatin1(code));
        marks->Post();
    }
    QAction* gis = form->findChild<QAction*>(QStringLiteral("ActionGisMTCheck"));
    ASSERT_TRUE(gis);
    gis->trigger();
    ASSERT_EQ(1, h->CheckedBatches().size());
    EXPECT_EQ(2, h->CheckedBatches().first().size());
    // BAD2 was appended last, so this moves to the bad mark.
    marks->Last();
    EXPECT_EQ(1, marks->FieldByName(QStringLiteral("GISMT_CHECKED"))->AsInteger());
    EXPECT_EQ(NotFound, marks->FieldByName(QStringLiteral("GISMT_CHECK_INFO"))->AsString());
    // Set before closing, so that CloseInvoice has no question to ask in a test without a user.
    form->SetNoDialog(true);
    form->CloseInvoice(true);
    CloseHints();
}

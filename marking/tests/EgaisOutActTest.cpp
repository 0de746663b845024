// The answer to an imported waybill sent to the stand-in module: the acceptance act of each type
// and the repeal request against their golden files, what the imported invoice keeps, the
// module's refusals, a store that fails after acceptance, and the import register's command.
#include "marking/EgaisOutClients.h"
#include "marking/EgaisOutUnit.h"
#include "marking/tests/EgaisOutTestSupport.h"

#include "import/ImportAnswers.h"
#include "import/ImportAnswersForms.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"
#include "testkit/ModalAnswers.h"

#include <QRadioButton>

namespace {

class EgaisOutActTest : public EgaisOutTest
{
protected:
    void SetUp() override
    {
        EgaisOutTest::SetUp();
        invoice = ImportInvoice(Data(QStringLiteral("egais_supplier_waybill_v4.xml")));
        // Rows: nothing refused; more refused than shipped; two of three marks refused.
        ImportRow(invoice, "FB-SUP-1", "FB-OUR-1", 10, 0);
        ImportRow(invoice, "FB-SUP-2", "FB-OUR-2", 2, 5);
        // The id is kept because the marks hang on the row. The row refuses 1 while two of its
        // marks are refused; the act's quantity follows the row, 3.5 - 1 = 2.5, not 3.5 - 2 = 1.5.
        const qint64 marked = ImportRow(invoice, "FB-SUP-3", "FB-OUR-3", 3.5, 1);
        ImportMark(marked, "22N-A", true);
        ImportMark(marked, "22N-B", false);
        ImportMark(marked, "22N-C", true);
    }
    // AnswerType 1 accepts, 2 rejects, 4 asks for repeal, and 0, 3 and 5 give an act of
    // differences. Result gets a text on success and on failure alike.
    bool Confirm(int AnswerType, const QString& Comment, QString& Result)
    {
        return ExportEGAISInvoiceConfirm(dm, invoice, AnswerType, Comment, Result);
    }
    // The sent text with today's date and time put back as placeholders.
    QString SentText()
    {
        QString text = QString::fromUtf8(Sent().Data);
        // Date and time go first: once the bare date had become {TODAY}, a stamp would read
        // {TODAY}T09:05:07 and no longer match this pattern.
        text.replace(QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")), QStringLiteral("{NOW}"));
        text.replace(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("{TODAY}"));
        return text;
    }

    qint64 invoice = 0;
};

} // namespace

TEST_F(EgaisOutActTest, DiscrepancyActSentAndKept)
{
    QString result;
    // Angle brackets and an ampersand have to be escaped in the XML, yet answer_comment must hold
    // the text as typed.
    const QString comment = QStringLiteral("Бой <2 шт> & недовоз");
    ASSERT_TRUE(Confirm(3, comment, result)) << result.toStdString();
    EXPECT_EQ(QStringLiteral("Подтверждение отправлено"), result);
    const TEgaisStandInUpload sent = Sent();
    EXPECT_EQ(QStringLiteral("/opt/in/WayBillAct_v4"), sent.Path);
    EXPECT_EQ(QStringLiteral("xml_file"), sent.PartName);
    EXPECT_EQ(QStringLiteral("@TTNAct1.xml"), sent.FileName);
    EXPECT_EQ(QString(), Lint(sent.Data));
    // 3.5 - 1 is written "2.5" under the comma separator; 2 - 5 becomes 0.
    EXPECT_EQ(Golden(QStringLiteral("egais_out_act_v4.xml")), SentText());

    const auto row = dm.ReadQuery(QStringLiteral("select answer_type, answer_dt, answer_comment, egais_answer_transportid, packdata "
                                                 "from import_invoices where id = :id"),
                                  QVariantList{invoice});
    EXPECT_EQ(3, row->Fields(0)->AsInteger());
    EXPECT_FALSE(row->Fields(1)->IsNull());
    EXPECT_EQ(comment, row->Fields(2)->AsString());
    EXPECT_EQ(module.LastTransportId(), row->Fields(3)->AsString());
    // Storing the answer adds the act and the module's reply to the archive and leaves the
    // supplier's waybill in it.
    const QByteArray pack = row->Fields(4)->AsBytes();
    EXPECT_EQ(sent.Data, EgaisPackItem(pack, QStringLiteral("WayBillAct_v4.xml")));
    EXPECT_TRUE(EgaisPackItem(pack, QStringLiteral("WayBillAct_v4_Result.xml")).contains(module.LastTransportId().toUtf8()));
    EXPECT_FALSE(EgaisPackItem(pack, QStringLiteral("WayBill_v4.xml")).isEmpty());
}

TEST_F(EgaisOutActTest, AnswerTypesAndVersions)
{
    struct Case
    {
        int Type;
        // Name the waybill is packed under. The version in it, carried into the waybill's text as
        // well, is the one the act must answer in.
        const char* WayBillFile;
        QString Path;
        QString IsAccept; // empty: the repeal request
        // Only an act of differences lists rows; full acceptance and rejection carry none.
        bool Positions;
    };
    const Case cases[] = {
        {1, "WayBill_v4.xml", QStringLiteral("/opt/in/WayBillAct_v4"), QStringLiteral("Accepted"), false},
        {2, "WayBill_v4.xml", QStringLiteral("/opt/in/WayBillAct_v4"), QStringLiteral("Rejected"), false},
        {0, "WayBill_v4.xml", QStringLiteral("/opt/in/WayBillAct_v4"), QStringLiteral("Differences"), true},
        {5, "WayBill_v3.xml", QStringLiteral("/opt/in/WayBillAct_v3"), QStringLiteral("Differences"), true},
        {1, "WayBill.xml", QStringLiteral("/opt/in/WayBillAct_v"), QStringLiteral("Accepted"), false},
        {4, "WayBill_v4.xml", QStringLiteral("/opt/in/RequestRepealWB"), QString(), false},
    };
    for (const Case& c : cases) {
        QByteArray wb = Data(QStringLiteral("egais_supplier_waybill_v4.xml"));
        const QString file = QString::fromLatin1(c.WayBillFile);
        if (file == QStringLiteral("WayBill_v3.xml"))
            wb.replace("WayBill_v4", "WayBill_v3");
        else if (file == QStringLiteral("WayBill.xml"))
            wb.replace("WayBill_v4", "WayBill");
        // The archive is rebuilt from an empty one, so an act found in it later comes from this
        // pass.
        Exec("update import_invoices set packdata = ? where id = ?", {EgaisPackAdd(QByteArray(), file, wb), invoice});
        QString result;
        ASSERT_TRUE(Confirm(c.Type, QStringLiteral("к"), result)) << c.Type << result.toStdString();
        EXPECT_EQ(c.Path, Sent().Path) << c.Type;
        EXPECT_EQ(QString(), Lint(Sent().Data));
        const QString text = SentText();
        if (c.IsAccept.isEmpty()) {
            EXPECT_EQ(Golden(QStringLiteral("egais_out_repeal.xml")), text);
            continue;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("<wa:IsAccept>") + c.IsAccept + QStringLiteral("</wa:IsAccept>"))) << c.Type;
        EXPECT_EQ(c.Positions, text.contains(QStringLiteral("<wa:Position>"))) << c.Type;
        EXPECT_EQ(Count("select answer_type from import_invoices where id = ?", {invoice}), c.Type);
        // The archive keeps the last act of each name.
        const QByteArray pack = dm.QueryValue(QStringLiteral("select packdata from import_invoices where id = :id"), {invoice}).toByteArray();
        // mid(8) drops the eight characters of /opt/in/, so /opt/in/WayBillAct_v3 gives
        // WayBillAct_v3.xml.
        EXPECT_EQ(Sent().Data, EgaisPackItem(pack, c.Path.mid(8) + QStringLiteral(".xml"))) << c.Type;
    }
}

TEST_F(EgaisOutActTest, RefusalsStoreNothing)
{
    struct Case
    {
        std::optional<QByteArray> Answer;
        QString Result;
    };
    // An error element yields its text; XML with a sign but no url, and a reply that is not XML,
    // are quoted whole under different wordings.
    const Case cases[] = {
        {QByteArray("<A><error>Накладная не найдена</error></A>"), QStringLiteral("Транспортный модуль вернул ошибку: Накладная не найдена")},
        {QByteArray("<A><sign>00</sign></A>"), QStringLiteral("Неожиданный ответ от транспортного модуля: <A><sign>00</sign></A>")},
        {QByteArray("503 Service Unavailable"), QStringLiteral("Ошибка: 503 Service Unavailable")},
    };
    for (const Case& c : cases) {
        module.SetUploadAnswer(c.Answer);
        QString result;
        EXPECT_FALSE(Confirm(1, QString(), result));
        EXPECT_EQ(c.Result, result);
    }
    AppIniFile().SetEgaisUrl(QStringLiteral("http://127.0.0.1:1"));
    QString result;
    EXPECT_FALSE(Confirm(1, QString(), result));
    EXPECT_EQ(QStringLiteral("Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля"), result);
    // The transport is still unreachable here, yet the unknown id is what gets reported: the
    // document is looked up before anything is sent.
    EXPECT_FALSE(ExportEGAISInvoiceConfirm(dm, 987654, 1, QString(), result));
    EXPECT_EQ(QStringLiteral("Не найден документ с ID = 987654"), result);
    EXPECT_EQ(0, Count("select count(*) from import_invoices where answer_dt is not null"));
}

TEST_F(EgaisOutActTest, FailedStoreAfterAcceptanceKeepsTheActAndNamesItsId)
{
    // A comment longer than the column takes: the act is sent, its storing fails.
    Ini().SetEgaisRTLLogs(false);
    QString result;
    // True although storing fails: the return value says that the module took the act, and the
    // text carries the error.
    EXPECT_TRUE(Confirm(1, QString(5000, u'x'), result));
    const QString id = module.LastTransportId();
    EXPECT_TRUE(result.startsWith(QStringLiteral("Ошибка при выполнении: "))) << result.toStdString();
    EXPECT_TRUE(result.contains(id)) << result.toStdString();
    EXPECT_EQ(0, Count("select count(*) from import_invoices where answer_dt is not null"));
    const QDir logs(GetAppLocalDataFolder() + QStringLiteral("Logs/EgaisWayBills"));
    const QStringList acts = logs.entryList({QStringLiteral("WayBillAct_v4_*.xml")}, QDir::Files, QDir::Name);
    ASSERT_EQ(2, acts.size());
    // The mask also catches the module's reply, hence two files. The act is told apart by its
    // suffix, so its place in the name order does not matter.
    QFile act(logs.filePath(acts.first().endsWith(QStringLiteral("_Result.xml")) ? acts.last() : acts.first()));
    ASSERT_TRUE(act.open(QIODevice::ReadOnly));
    EXPECT_EQ(Sent().Data, act.readAll());
    EXPECT_TRUE(result.contains(act.fileName())) << result.toStdString();
}

TEST_F(EgaisOutActTest, ImportRegisterAnswersThroughTheRegisteredSender)
{
    const TEgaisOutRegistration registration;
    ASSERT_TRUE(TImportAnswers::EgaisAvailable());
    TClientDataSet list;
    dm.ReadQuery(&list, QStringLiteral("select id, number_doc, date_doc, answer_dt, answer_type, egais_wbregid from import_invoices"));
    TImportAnswers answers(dm.FibDB(), &list);
    // Set up ahead of the action, since the modal dialog opens inside that call and is answered
    // from this function.
    TModalAnswers dialogs({[](QDialog* d) {
        auto* dialog = qobject_cast<TEgaisAnswerDialogForm*>(d);
        // EXPECT, not ASSERT: ASSERT returns without a value, which a function returning int
        // cannot do. The check below then keeps a null pointer from being used.
        EXPECT_NE(nullptr, dialog);
        if (dialog)
            dialog->RadioDiscrepancy->setChecked(true);
        return int(QDialog::Accepted);
    }});
    answers.ActionEgaisAnswer();
    EXPECT_EQ(QStringLiteral("Подтверждение отправлено"), answers.ResultData);
    EXPECT_EQ(QStringLiteral("/opt/in/WayBillAct_v4"), Sent().Path);
    EXPECT_TRUE(QString::fromUtf8(Sent().Data).contains(QStringLiteral("<wa:IsAccept>Differences</wa:IsAccept>")));
    // Types 0 and 5 would also send Differences, so the stored number is what tells that the radio
    // button gave 3.
    EXPECT_EQ(3, Count("select answer_type from import_invoices where id = ?", {invoice}));
}

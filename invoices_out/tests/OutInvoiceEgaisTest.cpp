// The EGAIS command of the outgoing window: the write-off positions with the alcohol codes of the
// batches' imported rows and the rows that lack them, the document chosen by the basis, the
// client's failures; the EGAIS data window and the links it lets the system open.
#include "invoices_out/OutInvoiceEgais.h"
#include "invoices_out/OutInvoiceEgaisDocParams.h"
#include "invoices_out/tests/OutInvoiceMdlpFixture.h"

#include "invoices_in/InvoiceStateClients.h"

#include "core/Exception.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

namespace {

// Turns each document sent into one line of text, so a test can compare a whole sending at once.
// With Fail set the waybill throws instead; the write-off act doesn't look at Fail.
class RecordingEgais : public IInvoiceEgaisClient
{
public:
    bool EgaisSendBarcodeFixAct(qint64) override { return false; }
    void EgaisSendOutWayBill(bool IsReturn, qint64 ID) override
    {
        // Thrown before anything is noted, so a failed sending leaves no trace in Sent.
        if (Fail)
            throw Exception(QStringLiteral("УТМ не отвечает"));
        Sent << QStringLiteral("waybill %1 %2").arg(IsReturn).arg(ID);
    }
    void EgaisSendWriteOffAct(TDataSet* Positions, const QString& Type, const QString& Comment, const QDate&,
                              const QString& Number, qint64 ID) override
    {
        QStringList rows;
        // Each position becomes id:quantity:code:BREGID:sum. A row without codes keeps its empty
        // places, as in "12:2:::20".
        for (Positions->First(); !Positions->Eof(); Positions->Next())
            rows << QStringLiteral("%1:%2:%3:%4:%5")
                        .arg(Positions->FieldByName(QStringLiteral("id"))->AsString(),
                             Positions->FieldByName(QStringLiteral("Quantity"))->AsString(),
                             Positions->FieldByName(QStringLiteral("CODE"))->AsString(),
                             Positions->FieldByName(QStringLiteral("BREGID"))->AsString(),
                             Positions->FieldByName(QStringLiteral("SUMMARY"))->AsString());
        // The date is the one argument left out of the line, so these tests don't check it.
        Sent << QStringLiteral("writeoff %1|%2|%3|%4|%5").arg(Type, Comment, Number).arg(ID).arg(rows.join(u' '));
    }
    QStringList Sent;
    bool Fail = false;
};

// Supplies what the command gets from the window, an in-memory set of rows and an invoice header,
// and the database records it looks up by id. The rows start empty and each test adds its own with
// Row.
class OutInvoiceEgais : public OutCommandTest
{
protected:
    void SetUp() override
    {
        OutCommandTest::SetUp();
        // The columns have to be defined before CreateDataSet, and Row fills them by these names.
        rows.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("IDPRIMARY"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("ID_IN_INVOICES_ROWS"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("ID_GOODS"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("CODE_GOODS"), ftString, 30);
        rows.FieldDefs().Add(QStringLiteral("QUANTITY"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("QUANTITY_DNMR"), ftInteger);
        rows.FieldDefs().Add(QStringLiteral("SUMMARY"), ftCurrency);
        rows.CreateDataSet();
        // The alcohol codes live on the imported row. An outgoing row reaches them in two steps,
        // through its batch to the import row the batch points to.
        const qint64 imported = Insert(QStringLiteral("insert into import_invoices_rows (id, code, egais_informbregid) "
                                                      "values (41, '0150320000003553', 'FB-000001')"));
        withCode = Insert(QStringLiteral("insert into in_invoices_rows (id_import_invoices_rows) values (?)"), {imported});
        // A batch that was not imported: it exists, but there are no codes to find behind it.
        noImport = Insert(QStringLiteral("insert into in_invoices_rows (id_import_invoices_rows) values (null)"));
        // The write-off type stored here is what the question shows and what is sent to the
        // client.
        writeOff = Insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type, egais_writeoff_type) "
                                         "values ('05', 'Списание', 0, 'Пересортица')"));
        sale = Insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type) values ('01', 'Продажа', 0)"));
        // This basis has a write-off type too, yet the tests expect a return waybill, so invoice
        // type 2 must be decided before the write-off type is looked at.
        ret = Insert(QStringLiteral("insert into doc_reasons (code, name, invoice_type, egais_writeoff_type) "
                                    "values ('02', 'Возврат', 2, 'Брак')"));
    }
    // Adds one row; the goods are derived from Key, so Key 2 gives goods 502 with code "К2".
    // Quantity and Dnmr form a fraction, and a Batch of 0 means a row with no batch.
    void Row(qint64 ID, int Key, qint64 Batch, qint64 Quantity, int Dnmr, double Summary)
    {
        rows.Append();
        rows.FieldByName(QStringLiteral("ID"))->SetValue(ID);
        rows.FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(Key);
        rows.FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(Batch);
        rows.FieldByName(QStringLiteral("ID_GOODS"))->SetValue(500 + Key);
        rows.FieldByName(QStringLiteral("CODE_GOODS"))->SetValue(QStringLiteral("К%1").arg(Key));
        rows.FieldByName(QStringLiteral("QUANTITY"))->SetValue(Quantity);
        rows.FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(Dnmr);
        rows.FieldByName(QStringLiteral("SUMMARY"))->SetValue(Summary);
        rows.Post();
    }
    // The basis text and name stay "05" and "Списание" whatever Basis is given, because only the
    // id chooses the document. Rows points at the fixture's dataset, so rows added later are seen
    // as well.
    TOutEgaisInvoice Invoice(qint64 Basis)
    {
        TOutEgaisInvoice i;
        i.InvoiceID = 90;
        i.BasisID = Basis;
        i.BasisText = QStringLiteral("05");
        i.BasisName = QStringLiteral("Списание");
        i.NumberDoc = QStringLiteral("N-9");
        i.DateDoc = QDate(2026, 12, 1);
        i.Rows = &rows;
        return i;
    }
    TClientDataSet rows;
    qint64 withCode = 0, noImport = 0, writeOff = 0, sale = 0, ret = 0;
    RecordingEgais client;
};

// Covers the three cases a row can be in: a batch with codes, a batch without an import row, and
// no batch.
TEST_F(OutInvoiceEgais, WriteOffPositionsListTheRowsWithoutAlcoholCodes)
{
    // Quantity 3 with denominator 2 must come out as 1.5 in the positions.
    Row(11, 1, withCode, 3, 2, 150.5);
    Row(12, 2, noImport, 2, 1, 20);
    Row(13, 3, 0, 1, 1, 10);
    TClientDataSet positions;
    // The rows without codes are returned as lines of text but are not dropped from the positions,
    // since the user may choose to send them anyway.
    const QStringList missing = EgaisWriteOffPositions(dm, &rows, &positions);
    EXPECT_EQ(missing, (QStringList{QStringLiteral("2, код: 502 (К2),  алк.код: \"\", BREGID: \"\""),
                                    QStringLiteral("3, код: 503 (К3),  алк.код: \"\", BREGID: \"\"")}));
    // All three rows are there, the two without codes included.
    ASSERT_EQ(positions.RecordCount(), 3);
    positions.First();
    EXPECT_EQ(positions.FieldByName(QStringLiteral("CODE"))->AsString(), QStringLiteral("0150320000003553"));
    EXPECT_EQ(positions.FieldByName(QStringLiteral("BREGID"))->AsString(), QStringLiteral("FB-000001"));
    EXPECT_DOUBLE_EQ(positions.FieldByName(QStringLiteral("Quantity"))->AsFloat(), 1.5);
}

// Runs the command once per line of the table, which pairs a basis and the user's answers with the
// document sent, the client's record and the last question asked.
TEST_F(OutInvoiceEgais, DocumentByBasisAndTheQuestionsBeforeIt)
{
    Row(11, 1, withCode, 1, 1, 100);
    Row(12, 2, noImport, 2, 1, 20);
    using S = TOutInvoiceEgaisCommand::TSent;
    const struct
    {
        // Answers are used in order, one per question. An empty LastAsked means that the question
        // is not checked for that case.
        qint64 Basis;
        QList<int> Answers;
        S Sent;
        QString Client;
        QString LastAsked;
    } cases[] = {
        {sale, {1}, S::WayBill, QStringLiteral("waybill 0 90"), QStringLiteral("Вы хотите отправить в ЕГАИС накладную контрагенту?")},
        {ret, {1}, S::ReturnWayBill, QStringLiteral("waybill 1 90"),
         QStringLiteral("Вы хотите отправить в ЕГАИС возвратную накладную поставщику?")},
        // Both questions answered: the row without codes goes with empty codes.
        {writeOff, {1, 1}, S::WriteOffAct,
         QStringLiteral("writeoff Пересортица|05:Списание|N-9|90|11:1:0150320000003553:FB-000001:100 12:2:::20"),
         QStringLiteral("На часть товаров не найдены алк.коды:\r2, код: 502 (К2),  алк.код: \"\", BREGID: \"\"\rПродолжить?")},
        {writeOff, {1, 2}, S::Nothing, QString(), {}},
        {writeOff, {2}, S::Nothing, QString(), QStringLiteral("Вы хотите отправить в ЕГАИС акт списания с основанием: Пересортица?")},
    };
    for (const auto& c : cases) {
        // The client is shared by all the cases, so its record is emptied before each.
        client.Sent.clear();
        // A new command for each case keeps the questions, answers and notices of one from leaking
        // into the next.
        TTalking<TOutInvoiceEgaisCommand> cmd(dm);
        cmd.Client = &client;
        cmd.Answers = c.Answers;
        EXPECT_EQ(int(cmd.Execute(Invoice(c.Basis))), int(c.Sent));
        EXPECT_EQ(client.Sent.join(u'\n'), c.Client);
        // The last question shows how far the command got: a waybill asks one, a write-off with
        // missing codes asks a second.
        if (!c.LastAsked.isEmpty())
            EXPECT_EQ(cmd.Asked.value(cmd.Asked.size() - 1), c.LastAsked);
        // The closing notice appears only when something was sent; a user who declines gets no
        // message.
        EXPECT_EQ(cmd.Notices.join(u'\n'),
                  c.Sent == S::Nothing ? QString()
                                       : QStringLiteral("4|Операция завершена. Результат регистрации документа смотрите в "
                                                        "журнале отправленных в ЕГАИС документов|"));
    }
}

// Goes through the ways a sending can end early: an unsaved invoice, documents registered before,
// a failing client and no client.
TEST_F(OutInvoiceEgais, RefusalsAndFailures)
{
    TTalking<TOutInvoiceEgaisCommand> cmd(dm);
    cmd.Client = &client;
    TOutEgaisInvoice changed = Invoice(sale);
    changed.Changed = true;
    // Refused for unsaved changes with a notice, before any question is asked; there are no
    // answers prepared yet.
    EXPECT_EQ(int(cmd.Execute(changed)), 0);
    // takeFirst removes the notice, so the comparison further down sees only those that came
    // later.
    EXPECT_EQ(cmd.Notices.takeFirst(), QStringLiteral("0|Необходимо сначала сохранить документ|"));
    // Documents registered before: asked with the extra button, anything but OK ends.
    Insert(QStringLiteral("insert into export_docs_egais (id, id_out_invoices) values (1, 90)"));
    // The earlier document is tied to invoice 90, the id that Invoice puts into the header. Any
    // answer other than OK stops here, and 5 serves as one.
    cmd.Answers = {5};
    EXPECT_EQ(int(cmd.Execute(Invoice(sale))), 0);
    EXPECT_TRUE(cmd.Asked.takeFirst().startsWith(QStringLiteral("По данной накладной уже зарегистрированы документы в ЕГАИС!\r")));
    EXPECT_TRUE(client.Sent.isEmpty());
    // The first answer passes the warning about earlier documents, the second agrees to send the
    // waybill.
    cmd.Answers = {1, 1};
    client.Fail = true;
    // The client's exception doesn't leave Execute. It becomes a notice with the exception's text,
    // and the result is the same as when nothing was sent.
    EXPECT_EQ(int(cmd.Execute(Invoice(sale))), 0);
    EXPECT_EQ(cmd.Notices.join(u'\n'), QStringLiteral("1|УТМ не отвечает|Ошибка при передаче накладной"));
    // Without a client the command does nothing.
    TTalking<TOutInvoiceEgaisCommand> none(dm);
    // Client is left unset, and the command must return without using it.
    EXPECT_EQ(int(none.Execute(Invoice(sale))), 0);
    EXPECT_FALSE(OutInvoiceEgaisAvailable());
}

TEST(OutInvoiceEgaisLink, OnlyWebLinksGoToTheSystem)
{
    const struct
    {
        const char* Url;
        bool Web;
    } cases[] = {
        {"https://check.egais.ru/?id=1&sign=AB", true},
        {"http://127.0.0.1:8080/doc", true},
        {"  HTTPS://example.org/x  ", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"http://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsEgaisWebLink(QString::fromUtf8(c.Url)), c.Web) << c.Url;
}

// Replaces the two methods that reach outside the window, opening and warning, with lists, so a
// test starts no program and waits on no message.
class OpeningParams : public TShowEgaisDocParamsForm
{
public:
    using TShowEgaisDocParamsForm::TShowEgaisDocParamsForm;
    void OpenWithSystem(const QUrl& Url) override { Opened << Url; }
    void Warning(const QString& Text) override { Warnings << Text; }
    QList<QUrl> Opened;
    QStringList Warnings;
};

// Takes one window through three states of the same invoice: no EGAIS record, a record with packed
// data and a file link, and a record with a web link and no data.
TEST_F(OutInvoiceEgais, DataWindowShowsTheRecordAndOpensOnlyWhatIsSafe)
{
    const qint64 org = Insert(QStringLiteral("insert into orgs (name) values ('Магазин')"));
    // The same organization is the customer and the storage, which is why its name is expected
    // twice in the label.
    FibExecSQL(QStringLiteral("insert into out_invoices (id, number_doc, date_doc, id_doc_reasons, id_orgs, id_storage) "
                              "values (90, '15', '2026-12-01', ?, ?, ?)"),
               {sale, org, org}, &base.db());
    OpeningParams w(dm);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Параметры ЕГАИС для расходного документа"));
    // No EGAIS record: nothing shown, the three buttons disabled.
    w.SetID_INVOICE(90);
    // The invoice exists, but without an EGAIS record the window goes back to 0 rather than keep
    // the id it was given.
    EXPECT_EQ(w.ID_INVOICE(), 0);
    EXPECT_TRUE(w.LabInvoiceInfo->text().isEmpty());
    for (QPushButton* b : {w.ButtonShowData, w.ButtonBrowser, w.ButtonBrowserInner})
        EXPECT_FALSE(b->isEnabled());
    // The data begins with the four bytes of a zip archive, and the file written from it is
    // expected to end in ".zip".
    FibExecSQL(QStringLiteral("insert into out_invoices_egais (id, sign, url, packdata) values (90, 'SIG', "
                              "'file:///etc/passwd', ?)"),
               {QByteArray("PK\x03\x04zip")}, &base.db());
    w.SetID_INVOICE(90);
    EXPECT_EQ(w.ID_INVOICE(), 90);
    EXPECT_TRUE(w.LabInvoiceInfo->text().startsWith(QStringLiteral("Накладная: № 15 от ")));
    EXPECT_TRUE(w.LabInvoiceInfo->text().contains(QStringLiteral("контрагент: Магазин, склад: Магазин")));
    EXPECT_EQ(w.EditSIGN->text(), QStringLiteral("SIG"));
    EXPECT_TRUE(w.ButtonShowData->isEnabled());
    // The button goes by there being a link at all; what kind of link it is gets checked on the
    // click.
    EXPECT_TRUE(w.ButtonBrowser->isEnabled());
    w.ButtonBrowserClick();
    EXPECT_TRUE(w.Opened.isEmpty()) << "a stored file link is not handed to the system";
    // The refusal is told to the user with one warning, not passed over in silence.
    EXPECT_EQ(w.Warnings.size(), 1);
    w.ButtonShowDataClick();
    // ASSERT, because the next lines index the list and would read past its end if nothing had
    // been opened.
    ASSERT_EQ(w.Opened.size(), 1);
    const QString file = w.Opened[0].toLocalFile();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("tmp_pack_")));
    EXPECT_TRUE(file.endsWith(QStringLiteral(".zip")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file must hold the stored bytes unchanged.
    EXPECT_EQ(f.readAll(), QByteArray("PK\x03\x04zip"));
    // QFile closes the file before removing it, so the test leaves nothing of its own in the
    // temporary folder.
    f.remove();
    // There is no condition because the table holds a single record.
    FibExecSQL(QStringLiteral("update out_invoices_egais set url = 'https://check.egais.ru/?id=1', packdata = null"), {}, &base.db());
    // The window already shows invoice 90. Setting the same id has to read the record again, or
    // the old link and data would remain.
    w.SetID_INVOICE(90);
    EXPECT_FALSE(w.ButtonShowData->isEnabled());
    w.ButtonBrowserClick();
    // Two in all: the archive from before and now the link.
    ASSERT_EQ(w.Opened.size(), 2);
    EXPECT_EQ(w.Opened[1].toString(), QStringLiteral("https://check.egais.ru/?id=1"));
}

// The command may create the window or only refresh it. At most one window exists at a time, and
// it is forgotten once closed.
TEST_F(OutInvoiceEgais, ChequeCommandMakesOneWindowThatFollowsTheInvoice)
{
    // Invoice 90 has no EGAIS record and 91 has one, so moving between them shows in the window's
    // id.
    FibExecSQL(QStringLiteral("insert into out_invoices (id, number_doc) values (90, '15')"), {}, &base.db());
    FibExecSQL(QStringLiteral("insert into out_invoices (id, number_doc) values (91, '16')"), {}, &base.db());
    FibExecSQL(QStringLiteral("insert into out_invoices_egais (id, sign) values (91, 'S91')"), {}, &base.db());
    TTalking<TOutEgaisDocParamsView> view;
    QWidget owner;
    // Loading refreshes only an open window.
    EXPECT_EQ(view.ShowEgaisDocParams(dm, &owner, true, 90, false), nullptr);
    EXPECT_EQ(view.ShowEgaisDocParams(dm, &owner, false, 90, true), nullptr);
    EXPECT_EQ(view.ShowEgaisDocParams(dm, &owner, true, 0, true), nullptr);
    // Two notices for three calls: the refresh with no window open is silent, while an invoice
    // that is not open and one without an id are each explained to the user.
    EXPECT_EQ(view.Notices, (QStringList{QStringLiteral("0|Накладная не открыта|"),
                                         QStringLiteral("0|Функция возможна только для сохраненных накладных|")}));
    TShowEgaisDocParamsForm* w = view.ShowEgaisDocParams(dm, &owner, true, 90, true);
    ASSERT_NE(w, nullptr);
    // The window is made although invoice 90 has no record, and it shows 0.
    EXPECT_EQ(w->ID_INVOICE(), 0);
    // A refresh must return the very same window, now on invoice 91, and not a second one.
    EXPECT_EQ(view.ShowEgaisDocParams(dm, &owner, true, 91, false), w);
    EXPECT_EQ(w->ID_INVOICE(), 91);
    EXPECT_EQ(w->EditSIGN->text(), QStringLiteral("S91"));
    w->close();
    // No event loop runs in the test, so the deletion that closing the window put off has to be
    // carried out by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.Window(), nullptr);
}

} // namespace

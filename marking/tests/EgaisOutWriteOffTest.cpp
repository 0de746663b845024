// The write-off act sent to the stand-in module: the document against its golden file, the
// register row and its positions around the upload, refusals, and the outgoing invoice window's
// EGAIS command reaching the registered sender.
#include "marking/EgaisOutClients.h"
#include "marking/EgaisOutUnit.h"
#include "marking/tests/EgaisOutTestSupport.h"

#include "core/Exception.h"
#include "invoices_in/InvoiceStateCommands.h"
#include "invoices_out/OutInvoiceEgais.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace {

// Fixture for write-off acts. It holds an open table of two positions that tests pass to the
// sender, and they compare the upload and the register with it.
class EgaisOutWriteOffTest : public EgaisOutTest
{
protected:
    void SetUp() override
    {
        EgaisOutTest::SetUp();
        // The names mix upper and lower case, while another test defines QUANTITY in capitals. The
        // sender has to find its fields either way.
        positions.FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        positions.FieldDefs().Add(QStringLiteral("Quantity"), ftFloat);
        positions.FieldDefs().Add(QStringLiteral("CODE"), ftString, 30);
        positions.FieldDefs().Add(QStringLiteral("BREGID"), ftString, 30);
        positions.FieldDefs().Add(QStringLiteral("SUMMARY"), ftCurrency);
        positions.CreateDataSet();
        // The first position has every value filled. The second has no code, no registration id
        // and a zero sum, to show what is left out of the document and stored as null.
        Position(1.5, "0000000000012345", "FB-1", 1050.5);
        Position(2, "", "", 0);
    }
    // Adds one position and leaves its id unset. Post is what puts the appended record into the
    // table.
    void Position(double Quantity, const char* Code, const char* BRegID, double Summary)
    {
        positions.Append();
        positions.FieldByName(QStringLiteral("Quantity"))->SetAsFloat(Quantity);
        positions.FieldByName(QStringLiteral("CODE"))->SetAsString(QString::fromLatin1(Code));
        positions.FieldByName(QStringLiteral("BREGID"))->SetAsString(QString::fromLatin1(BRegID));
        positions.FieldByName(QStringLiteral("SUMMARY"))->SetAsCurrency(Currency::fromDouble(Summary));
        positions.Post();
    }
    // Returns the error's message, or an empty string on success. The fixed reason text contains
    // quotes, an ampersand and angle brackets, so every act sent here also exercises the escaping.
    QString Send(TDataSet* Positions, qint64 Invoice, const QString& Number, const QDate& Date,
                 const QString& Type = QStringLiteral("Пересортица"))
    {
        try {
            EgaisSendWriteOffAct(dm, Positions, Type, QStringLiteral("Бой \"при\" разгрузке & <прочее>"), Invoice, Number, Date);
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        return {};
    }
    // The act's id the generator gives next.
    qint64 NextActID()
    {
        // gen_id with a step of 0 reads the generator without moving it, so asking does not use up
        // an id. With the generator at 4, 10 storages and stid 3 the result is (4 + 1) * 10 + 3 =
        // 53. Call it before sending; afterwards it names the following act.
        return dm.QueryValue(QStringLiteral("select (gen_id(gen_export_docs_egais_id, 0) + 1) * cnt_storages + stid from db_vars"))
            .toLongLong();
    }

    // Handed to the sender by pointer, so it stays owned by the fixture.
    TClientDataSet positions;
};

// A window's command with its questions answered yes and its notices kept.
template <class Command>
class TAnswered : public Command
{
public:
    using Command::Command;
    // Header and text are joined with a bar, so that a test can compare a whole notice as one
    // string.
    void Notice(int, const QString& Text, const QString& Header) override { Notices << Header.trimmed() + u'|' + Text; }
    int Ask(const QString&, const QString&) override { return 1; }
    QStringList Notices;
};
using TAnsweredEgaisCommand = TAnswered<TOutInvoiceEgaisCommand>;

} // namespace

TEST_F(EgaisOutWriteOffTest, SentAsTheGoldenDocumentAndRecordedWithItsPositions)
{
    const qint64 invoice = OutInvoice();
    // Taken before the send, which moves the generator on.
    const qint64 act = NextActID();
    ASSERT_EQ(QString(), Send(&positions, invoice, QStringLiteral("АС-1"), QDate(2026, 12, 12)));

    const TEgaisStandInUpload sent = Sent();
    EXPECT_EQ(QStringLiteral("/opt/in/ActWriteOff_v3"), sent.Path);
    EXPECT_EQ(QStringLiteral("xml_file"), sent.PartName);
    EXPECT_EQ(QStringLiteral("@QueryParameters.xml"), sent.FileName);
    EXPECT_EQ(QString(), Lint(sent.Data));
    // One line; 1.5 with "." under the comma separator; no SumSale for a sum of 0.
    EXPECT_EQ(Golden(QStringLiteral("egais_out_writeoff.xml"), {{QStringLiteral("{ID}"), QString::number(act)}}),
              QString::fromUtf8(sent.Data));

    const auto row = dm.ReadQuery(QStringLiteral("select id, doc_type, number_doc, transportid, id_out_invoices, packdata, date_doc "
                                                 "from export_docs_egais"),
                                  QVariantList{});
    ASSERT_EQ(1, row->RecordCount());
    // The id inside the document, the key of the register row and the parent of the stored
    // positions must all be this one value.
    EXPECT_EQ(act, row->Fields(0)->AsLargeInt());
    EXPECT_EQ(QStringLiteral("Пересортица"), row->Fields(1)->AsString());
    // The register's number is the act's id, although the act was sent under the number "АС-1"
    // given by the caller.
    EXPECT_EQ(QString::number(act), row->Fields(2)->AsString());
    EXPECT_EQ(module.LastTransportId(), row->Fields(3)->AsString());
    EXPECT_EQ(invoice, row->Fields(4)->AsLargeInt());
    EXPECT_EQ(sent.Data, EgaisPackItem(row->Fields(5)->AsBytes(), QStringLiteral("ActWriteOff.xml")));
    EXPECT_FALSE(EgaisPackItem(row->Fields(5)->AsBytes(), QStringLiteral("ActWriteOffAnswer.xml")).isEmpty());
    // The register is dated by the day of sending, not by the act's own date of 12 December 2026.
    EXPECT_EQ(QDate::currentDate(), row->Fields(6)->AsDateTime().date());
    // Each position is read as one string. The coalesce calls are needed because joining with null
    // gives null, and the cast fixes four decimals, so 1.5 reads as 1.5000.
    const QVariantList stored = dm.QueryValuesRows(
        QStringLiteral("select coalesce(code, '-') || '|' || coalesce(bregid, '-') || '|' || coalesce(cast(cast(quantity as numeric(18,4)) as varchar(20)), '-') "
                       "from export_docs_egais_rows where id_export_docs_egais = :id order by id"),
        {QStringLiteral("id")}, {act});
    ASSERT_EQ(2, stored.size());
    EXPECT_EQ(QStringLiteral("0000000000012345|FB-1|1.5000"), stored[0].toString());
    // The dashes show that an empty code and registration id are stored as null; stored empty
    // strings would read as "||2.0000".
    EXPECT_EQ(QStringLiteral("-|-|2.0000"), stored[1].toString());
}

TEST_F(EgaisOutWriteOffTest, NumberAndDateByDefaultAndNoInvoice)
{
    const qint64 act = NextActID();
    // An invoice of 0, an empty number and a null date all mean "not given". The sender then takes
    // the act's id as number, today as date, and stores null for the invoice.
    ASSERT_EQ(QString(), Send(&positions, 0, QString(), QDate()));
    const QString text = QString::fromUtf8(Sent().Data);
    EXPECT_TRUE(text.contains(QStringLiteral("<awr:ActNumber>%1</awr:ActNumber>").arg(act)));
    EXPECT_TRUE(text.contains(QStringLiteral("<awr:ActDate>") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(1, Count("select count(*) from export_docs_egais where id_out_invoices is null"));
}

TEST_F(EgaisOutWriteOffTest, RefusedActLeavesNoRowsAndBadInputIsRefused)
{
    // The act needs a signature as well: a url alone does not count as acceptance.
    module.SetUploadAnswer(QByteArray("<A><url>TID-1</url></A>"));
    EXPECT_EQ(QStringLiteral("Неожиданный ответ от транспортного модуля: <A><url>TID-1</url></A>"),
              Send(&positions, 0, QString(), QDate()));
    module.SetUploadAnswer(QByteArray("<A><error>Нет остатков</error></A>"));
    EXPECT_EQ(QStringLiteral("UTM вернул ошибку: Нет остатков"), Send(&positions, 0, QString(), QDate()));
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais"));
    // The positions are counted separately, since rows without their act would not show in the
    // register's count.
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais_rows"));

    // Accepted, but a position cannot be stored: the database's error, and neither the act's row
    // nor any position stays.
    module.SetUploadAnswer(std::nullopt);
    // This table allows a code of 200 characters, so the long value passes the table and fails
    // only in the database. It has no SUMMARY field, and the act is uploaded all the same.
    TClientDataSet wide;
    wide.FieldDefs().Add(QStringLiteral("QUANTITY"), ftFloat);
    wide.FieldDefs().Add(QStringLiteral("CODE"), ftString, 200);
    wide.FieldDefs().Add(QStringLiteral("BREGID"), ftString, 30);
    wide.CreateDataSet();
    // The first position can be stored and the second cannot, so the test also sees whether a
    // position already inserted is undone.
    wide.AppendRecord({1, QStringLiteral("0000000000012345"), QStringLiteral("FB-1")});
    wide.AppendRecord({2, QString(150, u'7'), QStringLiteral("FB-2")});
    const QString failure = Send(&wide, 0, QString(), QDate());
    // Either word will do, which keeps the test from depending on the exact wording of the
    // database's error.
    EXPECT_TRUE(failure.contains(QStringLiteral("truncation"), Qt::CaseInsensitive)
                || failure.contains(QStringLiteral("string"), Qt::CaseInsensitive))
        << failure.toStdString();
    // Two refused acts and the accepted one. The storing failed after the upload, so the module
    // has the act while the register has no trace of it.
    EXPECT_EQ(3, module.Uploads().size());
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais"));
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais_rows"));

    EXPECT_EQ(QStringLiteral("Не указана таблица"), Send(nullptr, 0, QString(), QDate()));
    TClientDataSet empty;
    empty.FieldDefs().Add(QStringLiteral("QUANTITY"), ftFloat);
    // First the table is defined but not open, then open without records. Both get the same
    // message.
    EXPECT_EQ(QStringLiteral("Таблица не открыта или пуста"), Send(&empty, 0, QString(), QDate()));
    empty.CreateDataSet();
    EXPECT_EQ(QStringLiteral("Таблица не открыта или пуста"), Send(&empty, 0, QString(), QDate()));
    // Still three, so a missing, closed or empty table is refused before anything is sent.
    EXPECT_EQ(3, module.Uploads().size());
}

// The act of fixing barcodes does nothing and never fails; the incoming invoice window reports the
// operation as completed.
TEST_F(EgaisOutWriteOffTest, FixingBarcodesDoesNothingAndTheWindowReportsItDone)
{
    EXPECT_NO_THROW(EgaisSendActFixBarCode(5));
    EXPECT_NO_THROW(EgaisSendActFixBarCode(0));
    // A named object, because a temporary would be destroyed at the end of its own statement,
    // before the command runs.
    const TEgaisOutRegistration registration;
    TAnswered<TInInvoiceEgaisCommand> command(dm);
    EXPECT_TRUE(command.Execute(false, 5, QStringLiteral("Приход")));
    // Stops the test when no notice came, since the lines below index the first one.
    ASSERT_EQ(1, command.Notices.size());
    EXPECT_FALSE(command.Notices[0].contains(QStringLiteral("Ошибка"))) << command.Notices[0].toStdString();
    EXPECT_FALSE(command.Notices[0].contains(QStringLiteral("не отправлен"))) << command.Notices[0].toStdString();
    EXPECT_TRUE(module.Uploads().isEmpty());
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais"));
}

TEST_F(EgaisOutWriteOffTest, OutgoingInvoiceCommandSendsThroughTheRegisteredSender)
{
    const TEgaisOutRegistration registration;
    ASSERT_TRUE(OutInvoiceEgaisAvailable());
    const qint64 imported = ImportInvoice(Data(QStringLiteral("egais_supplier_waybill_v4.xml")));
    const qint64 invoice = OutInvoice();
    const qint64 batch = Batch(ImportRow(imported, "FB-SUP-1", "FB-OUR-1"));
    const qint64 outRow = OutRow(invoice, batch, 3, 2, 100);
    // Two reasons for the same invoice. The one with a write-off type must lead to an act, the
    // sale to a waybill.
    const qint64 writeOff = Exec("insert into doc_reasons (code, name, invoice_type, egais_writeoff_type) values "
                                 "('05', 'Списание', 3, 'Порча') returning id");
    const qint64 sale = Exec("insert into doc_reasons (code, name, invoice_type) values ('01', 'Продажа', 1) returning id");

    TClientDataSet rows;
    // Only the first element spells out std::pair; the list's type is deduced from it and the
    // others follow. A string field needs a width, here 20, and the other types take 0.
    for (const auto& [name, type] : {std::pair{"ID", ftLargeint}, {"ID_IN_INVOICES_ROWS", ftLargeint}, {"QUANTITY", ftLargeint},
                                     {"QUANTITY_DNMR", ftLargeint}, {"SUMMARY", ftCurrency}, {"IDPRIMARY", ftInteger},
                                     {"ID_GOODS", ftLargeint}, {"CODE_GOODS", ftString}})
        rows.FieldDefs().Add(QString::fromLatin1(name), type, type == ftString ? 20 : 0);
    rows.CreateDataSet();
    rows.Append();
    rows.FieldByName(QStringLiteral("ID"))->SetValue(outRow);
    // The rows have no registration id of their own. The command has to reach FB-OUR-1 through
    // this batch, which the count by bregid below confirms.
    rows.FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->SetValue(batch);
    // Quantity is a fraction in two fields: 3 over 2 must appear in the act as 1.5.
    rows.FieldByName(QStringLiteral("QUANTITY"))->SetValue(3);
    rows.FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(2);
    rows.FieldByName(QStringLiteral("SUMMARY"))->SetValue(150);
    rows.FieldByName(QStringLiteral("IDPRIMARY"))->SetValue(1);
    rows.Post();
    TOutEgaisInvoice window;
    window.InvoiceID = invoice;
    window.BasisID = writeOff;
    window.BasisText = QStringLiteral("05");
    window.NumberDoc = QStringLiteral("N-9");
    window.DateDoc = QDate(2026, 12, 1);
    // The window keeps only a pointer, so the rows must outlive every Execute below.
    window.Rows = &rows;

    TAnsweredEgaisCommand command(dm);
    // Both sides are cast to int so that a failure prints plain numbers.
    EXPECT_EQ(int(TOutInvoiceEgaisCommand::TSent::WriteOffAct), int(command.Execute(window)));
    EXPECT_EQ(QStringLiteral("/opt/in/ActWriteOff_v3"), Sent().Path);
    const QString act = QString::fromUtf8(Sent().Data);
    // Matching the two elements as one string also checks their order and that nothing stands
    // between them.
    EXPECT_TRUE(act.contains(QStringLiteral("<awr:Quantity>1.5</awr:Quantity><awr:SumSale>150.00</awr:SumSale>"))) << act.toStdString();
    EXPECT_TRUE(act.contains(QStringLiteral("<awr:ActNumber>N-9</awr:ActNumber><awr:ActDate>2026-12-01</awr:ActDate>")));
    EXPECT_EQ(1, Count("select count(*) from export_docs_egais_rows where bregid = 'FB-OUR-1'"));

    // Only BasisID changes while BasisText stays "05", so the choice between act and waybill must
    // follow the id.
    window.BasisID = sale;
    EXPECT_EQ(int(TOutInvoiceEgaisCommand::TSent::WayBill), int(command.Execute(window)));
    EXPECT_EQ(QStringLiteral("/opt/in/WayBill_v4"), Sent().Path);
    // The act and the waybill, both linked to the same invoice.
    EXPECT_EQ(2, Count("select count(*) from export_docs_egais where id_out_invoices = ?", {invoice}));

    // A refusal is shown under the window's title and leaves the register as it was.
    module.SetUploadAnswer(QByteArray("<A><error>x</error></A>"));
    // Drops notices from the two successful sends, so that the comparison below sees only the
    // refusal.
    command.Notices.clear();
    EXPECT_EQ(int(TOutInvoiceEgaisCommand::TSent::Nothing), int(command.Execute(window)));
    EXPECT_EQ(QStringList{QStringLiteral("Ошибка при передаче накладной|UTM вернул ошибку: x")}, command.Notices);
    EXPECT_EQ(2, Count("select count(*) from export_docs_egais where id_out_invoices = ?", {invoice}));
}

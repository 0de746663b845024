// The outgoing waybill sent to the stand-in module: the document against its golden file, the
// register row around the upload, the module's refusals and the failures before the upload.
#include "marking/EgaisOutUnit.h"
#include "marking/tests/EgaisOutTestSupport.h"

#include "core/Exception.h"
#include "services/kmFiles.h"

namespace {

// Fixture for waybill tests. A test prepares import and invoice rows through the base fixture,
// sends them through Send, then reads back what the module received and what export_docs_egais
// holds.
class EgaisOutWayBillTest : public EgaisOutTest
{
protected:
    // An invoice of two rows from the two positions of the supplier's waybill; the first row with
    // two marks.
    qint64 TwoRowInvoice(const QVariant& Shipping = QVariant())
    {
        // The supplier's waybill has to be imported first, because each invoice row leads through
        // its batch to a position of that document. The FB-SUP code is what the sender looks up
        // there, and the FB-OUR code is what it writes as F2RegId.
        const qint64 imported = ImportInvoice(Data(QStringLiteral("egais_supplier_waybill_v4.xml")));
        const qint64 invoice = OutInvoice(Shipping);
        const qint64 first = OutRow(invoice, Batch(ImportRow(imported, "FB-SUP-1", "FB-OUR-1")), 3, 2, 1234.5);
        OutMark(first, "22N00001");
        // Angle brackets in a mark would break the XML if they were written as they stand, so this
        // mark makes the sender escape its text.
        OutMark(first, "22N0000<2>");
        OutRow(invoice, Batch(ImportRow(imported, "FB-SUP-2", "FB-OUR-2")), 1, 1, 99.9);
        return invoice;
    }
    // Returns the exception's message, or an empty string when the sender did not throw. One
    // comparison with QString() therefore checks success and shows the reason on failure.
    QString Send(bool IsReturn, qint64 Invoice)
    {
        try {
            EgaisSendOutWayBill(dm, IsReturn, Invoice);
        } catch (const std::exception& e) {
            return ExceptionMessage(e);
        }
        return {};
    }
};

} // namespace

TEST_F(EgaisOutWayBillTest, SentAsTheGoldenDocumentAndRecorded)
{
    const qint64 invoice = TwoRowInvoice();
    // An assertion that stops the test, since everything below reads an upload that exists only
    // after a successful send.
    ASSERT_EQ(QString(), Send(false, invoice));

    const TEgaisStandInUpload sent = Sent();
    EXPECT_EQ(QStringLiteral("/opt/in/WayBill_v4"), sent.Path);
    EXPECT_EQ(QStringLiteral("xml_file"), sent.PartName);
    EXPECT_EQ(QStringLiteral("@QueryParameters.xml"), sent.FileName);
    // The golden file carries {ID} in place of the invoice's id, which the database hands out and
    // which can differ between runs.
    EXPECT_EQ(QString(), Lint(sent.Data));
    // Quantities and prices keep "." while the program's separator is ","; the date of shipping
    // is the invoice's date when it has none.
    EXPECT_EQ(Golden(QStringLiteral("egais_out_waybill.xml"), {{QStringLiteral("{ID}"), QString::number(invoice)}}),
              QString::fromUtf8(sent.Data));

    // The query has no condition on purpose: a single record proves both that the row was written
    // and that nothing else was.
    const auto row = dm.ReadQuery(QStringLiteral("select doc_type, date_doc, number_doc, transportid, id_out_invoices, packdata "
                                                 "from export_docs_egais"),
                                  QVariantList{});
    ASSERT_EQ(1, row->RecordCount());
    EXPECT_EQ(QStringLiteral("НАКЛАДНАЯ"), row->Fields(0)->AsString());
    EXPECT_EQ(QDate(2026, 12, 10), row->Fields(1)->AsDateTime().date());
    // The register keeps the number with its plain quotes and ampersand; escaping belongs to the
    // XML alone.
    EXPECT_EQ(QStringLiteral("Р-7 \"возврат\" & Ко"), row->Fields(2)->AsString());
    EXPECT_EQ(module.LastTransportId(), row->Fields(3)->AsString());
    EXPECT_EQ(invoice, row->Fields(4)->AsLargeInt());
    const QByteArray pack = row->Fields(5)->AsBytes();
    // The pack must hold the very bytes that were uploaded, not a document built a second time,
    // and next to them the module's answer with its transport id.
    EXPECT_EQ(sent.Data, EgaisPackItem(pack, QStringLiteral("WayBill.xml")));
    EXPECT_TRUE(EgaisPackItem(pack, QStringLiteral("WayBillAnswer.xml")).contains(module.LastTransportId().toUtf8()));
}

TEST_F(EgaisOutWayBillTest, ReturnDiffersOnlyInTypeAndShippingDateIsKept)
{
    // One day after the invoice's own date of 10 December, so a sender that ignored the shipping
    // date would still write 2026-12-10 and fail the comparison.
    const qint64 invoice = TwoRowInvoice(QDate(2026, 12, 11));
    ASSERT_EQ(QString(), Send(true, invoice));
    // The expected text is the sale's golden document with two elements replaced, so any other
    // difference between a return and a sale fails the test.
    QString expected = Golden(QStringLiteral("egais_out_waybill.xml"), {{QStringLiteral("{ID}"), QString::number(invoice)}});
    expected.replace(QStringLiteral("<wb:Type>WBInvoiceFromMe</wb:Type>"), QStringLiteral("<wb:Type>WBReturnFromMe</wb:Type>"));
    expected.replace(QStringLiteral("<wb:ShippingDate>2026-12-10</wb:ShippingDate>"),
                     QStringLiteral("<wb:ShippingDate>2026-12-11</wb:ShippingDate>"));
    EXPECT_EQ(expected, QString::fromUtf8(Sent().Data));
}

TEST_F(EgaisOutWayBillTest, RowsFromTwoSuppliersWaybillsOfOlderVersions)
{
    // The second row's batch comes from a version 3 waybill: its position is read there, the
    // header's parties stay those of the first row's waybill.
    QByteArray v3 = Data(QStringLiteral("egais_supplier_waybill_v4.xml"));
    // The wine's name is changed together with the version, which makes it show in the result
    // which of the two waybills a position was read from.
    v3.replace("WayBill_v4", "WayBill_v3").replace("Вино белое", "Вино красное");
    const qint64 first = ImportInvoice(Data(QStringLiteral("egais_supplier_waybill_v4.xml")));
    const qint64 second = ImportInvoice(v3, QStringLiteral("WayBill_v3.xml"));
    const qint64 invoice = OutInvoice();
    OutRow(invoice, Batch(ImportRow(first, "FB-SUP-1", "FB-OUR-1")), 1, 1, 10);
    OutRow(invoice, Batch(ImportRow(second, "FB-SUP-2", "FB-OUR-3")), 2, 1, 20);
    // A second invoice row for the same supplier position, through an import row and batch of its
    // own. It must come out as a separate position and not be merged with the previous one.
    OutRow(invoice, Batch(ImportRow(second, "FB-SUP-2", "FB-OUR-3")), 4, 1, 20);
    ASSERT_EQ(QString(), Send(false, invoice));
    const QString text = QString::fromUtf8(Sent().Data);
    EXPECT_EQ(4, text.count(QStringLiteral("Вино красное"))); // FullName and ShortName of two positions
    EXPECT_EQ(0, text.count(QStringLiteral("Вино белое")));
    EXPECT_EQ(2, text.count(QStringLiteral("<ce:F2RegId>FB-OUR-3</ce:F2RegId>")));
    // Three invoice rows give three positions, numbered on across the two source waybills.
    EXPECT_TRUE(text.contains(QStringLiteral("<wb:Identity>3</wb:Identity>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<oref:ClientRegId>030000111111</oref:ClientRegId>")));
}

TEST_F(EgaisOutWayBillTest, RefusedDocumentLeavesNoRegisterRow)
{
    struct Case
    {
        std::optional<QByteArray> Answer;
        QString Message;
    };
    // One case for each kind of refusal: an error element, a url without a signature, and an
    // answer that is not XML and is quoted as it came.
    const Case cases[] = {
        {QByteArray("<A><error>Документ с таким номером уже есть</error></A>"),
         QStringLiteral("UTM вернул ошибку: Документ с таким номером уже есть")},
        {QByteArray("<A><url>TID-X</url></A>"), QStringLiteral("Неожиданный ответ от транспортного модуля: <A><url>TID-X</url></A>")},
        {QByteArray("Bad Gateway"), QStringLiteral("Ошибка: Bad Gateway")},
    };
    // One invoice serves all the cases, since a refused send must leave nothing that would hinder
    // the next.
    const qint64 invoice = TwoRowInvoice();
    for (const Case& c : cases) {
        module.SetUploadAnswer(c.Answer);
        EXPECT_EQ(c.Message, Send(false, invoice));
        // Counted after every case, so a row left behind is reported with the answer that caused
        // it.
        EXPECT_EQ(0, Count("select count(*) from export_docs_egais"));
    }
    // A module that cannot be reached.
    AppIniFile().SetEgaisUrl(QStringLiteral("http://127.0.0.1:1"));
    // The whole message is compared, so the user gets the program's own text without the address
    // or a network error code.
    EXPECT_EQ(QStringLiteral("Ошибка: Не могу отправить данные в транспортный модуль. Проверьте функциональность модуля"),
              Send(false, invoice));
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais"));
}

TEST_F(EgaisOutWayBillTest, LogCopyIsWrittenEvenWhenRefused)
{
    const qint64 invoice = TwoRowInvoice();
    const QDir logs(GetAppLocalDataFolder() + QStringLiteral("Logs/EgaisWayBills"));
    // The first send runs with logging off and must not even create the folder. This also makes
    // the single file found below the refused send's copy.
    ASSERT_EQ(QString(), Send(false, invoice));
    EXPECT_FALSE(logs.exists());
    Ini().SetEgaisRTLLogs(true);
    module.SetUploadAnswer(QByteArray("<A><error>нет</error></A>"));
    EXPECT_FALSE(Send(false, invoice).isEmpty());
    const QStringList files = logs.entryList({QStringLiteral("WayBill*.xml")}, QDir::Files);
    // Stops here when there is no file, because files.first() needs a non-empty list.
    ASSERT_EQ(1, files.size());
    EXPECT_EQ(Sent().Data, [&] {
        QFile f(logs.filePath(files.first()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
}

TEST_F(EgaisOutWayBillTest, FailuresBeforeTheUpload)
{
    // Each invoice below is broken at one point of the sender's path: no rows, a row without a
    // batch, a batch without an import, a later row without an import, and a position missing from
    // the supplier's waybill.
    const qint64 imported = ImportInvoice(Data(QStringLiteral("egais_supplier_waybill_v4.xml")));
    const qint64 empty = OutInvoice();
    const qint64 noBatch = OutInvoice();
    OutRow(noBatch, QVariant(), 1, 1, 1);
    const qint64 noImport = OutInvoice();
    // A batch row entered by hand, with no link to an imported waybill.
    const qint64 plainBatch = Exec("insert into in_invoices_rows (id_goods) values (null) returning id");
    OutRow(noImport, plainBatch, 1, 1, 1);
    const qint64 laterRow = OutInvoice();
    // The first row is good, so the sender gets past the header and fails on the second. That
    // failure has a message of its own, which names the row's id.
    OutRow(laterRow, Batch(ImportRow(imported, "FB-SUP-1", "A")), 1, 1, 1);
    const qint64 bad = OutRow(laterRow, plainBatch, 1, 1, 1);
    const qint64 unknownPosition = OutInvoice();
    OutRow(unknownPosition, Batch(ImportRow(imported, "FB-NONE", "A")), 1, 1, 1);
    const struct
    {
        qint64 ID;
        QString Message;
    } cases[] = {
        {0, QStringLiteral("Не указан ID накладной")},
        {999999, QStringLiteral("Не найдена накладная с ID=999999")},
        {empty, QStringLiteral("Накладная пуста, передача невозможна")},
        {noBatch, QStringLiteral("Не найдена приходная накладная в первой записи расходной накладной")},
        {noImport, QStringLiteral("Не найдена ссылка на  импортируемую накладную к приходу в первой строке расхода")},
        {laterRow, QStringLiteral("Не найдена ссылка на  импортируемую накладную к приходу в строке расхода (ID строки расхода: ")
                       + QString::number(bad) + u')'},
        {unknownPosition, QStringLiteral("Не найден товар с регистрационной информаций EGAIS_BREGID = FB-NONE в накладной поставщика")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Message, Send(false, c.ID));
    // No request may have reached the module: a waybill that fails halfway through its rows must
    // not be sent in part.
    EXPECT_TRUE(module.Uploads().isEmpty());
    EXPECT_EQ(0, Count("select count(*) from export_docs_egais"));
}

/*
 * Checks that goods sold earlier can be imported as a return invoice from a dataset whose columns
 * are named by a mapping string. SetUp builds the chain the import follows: a received batch row
 * with its card, and three sold rows that point to it. Two tests go through a Pascal script run by
 * runScript, one that saves and one that fails on its last record. The third calls
 * ImportReturnInvoice directly with one wrong argument at a time. The results are read back from
 * the database with SQL.
 */
#include "invoices_in/InInvoiceImport.h"

#include "gui/kmShowHintUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsScript.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/IniUnit.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class InInvoiceImportTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        // Comes before a script is run, because AddRegisteredModules in runScript can add just
        // what is registered by then.
        RegisterInvoicesIn();
        // Tables that refer to others stand before the ones they refer to, such as rows before
        // invoices; keep that order when adding one.
        ConnectDM({"IN_INVOICES_ROWS_JOIN", "OUT_INVOICES_ROWS", "OUT_INVOICES", "CARDS_PRICES_IN", "IN_INVOICES_ROWS",
                   "CARDS", "IN_INVOICES", "DOC_REASONS", "GOODS", "ORGS"});
        exec("insert into orgs (id, name, is_storage) values (2001, 'Склад', 1)");
        exec("insert into orgs (id, name) values (2002, 'Покупатель')");
        // Reason 21 is the return that the tests import under; the seeded invoice 41 uses 22,
        // which keeps it out of the count in invoices().
        exec("insert into doc_reasons (id, code, name, invoice_type) values (21, 'VZ', 'Возврат', 2)");
        exec("insert into doc_reasons (id, code, name, invoice_type) values (22, '01', 'Приход', 0)");
        exec("insert into goods (id, name) values (31, 'Аспирин')");
        exec("insert into in_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons, doc_status) "
             "values (41, '1', ?, 2001, 2002, 22, 1)",
             {QDate(2026, 10, 1)});
        exec("insert into cards (id, id_goods, seria, barcode, price_first) values (51, 31, 'S-1', '4601', 12.5)");
        // The batch was bought at 10 with VAT 10, while the sold rows below carry price 15 and VAT
        // 20. The differing numbers show which row a value was taken from.
        exec("insert into in_invoices_rows (id, id_in_invoices, id_cards, id_goods, quantity, price, price_out, nds, "
             "nds_out) values (61, 41, 51, 31, 10, 10, 15, 10, 10)");
        exec("insert into out_invoices (id, number_doc, date_doc, id_storage, id_orgs, id_doc_reasons) values "
             "(71, '5', ?, 2001, 2002, 22)",
             {QDate(2026, 10, 5)});
        for (int i = 0; i < 3; ++i)
            exec("insert into out_invoices_rows (id, id_out_invoices, id_in_invoices_rows, quantity, price, nds) values "
                 "(?, 71, 61, 1, 15, 20)",
                 {81 + i});
        // The names differ from those the import uses, so they are reached through a mapping such
        // as ID_ROW=IDR;PRICE=CENA;QUANTITY=KOL. IDR is text, which lets tests pass padded or
        // non-numeric ids.
        ds.AddField(QStringLiteral("IDR"), ftString, 20);
        ds.AddField(QStringLiteral("CENA"), ftFloat);
        ds.AddField(QStringLiteral("KOL"), ftFloat);
        ds.AddField(QStringLiteral("SER"), ftString, 20);
        ds.CreateDataSet();
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }

    // Runs the script fixture; its error message, empty on success.
    QString runScript(const QString& Controls, bool Shipped)
    {
        QFile file(QStringLiteral(OST_TEST_DATA_DIR "/import_return.pas"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        TfsScript script;
        script.AddRegisteredModules();
        // The variables and DS are added before Compile, since the script's text can use just the
        // names known at that point.
        script.AddVariable(QStringLiteral("FromOrg"), QStringLiteral("Int64"), qint64(2002));
        script.AddVariable(QStringLiteral("ToStorage"), QStringLiteral("Int64"), qint64(2001));
        script.AddVariable(QStringLiteral("Controls"), QStringLiteral("string"), Controls);
        script.AddVariable(QStringLiteral("Shipped"), QStringLiteral("boolean"), Shipped);
        script.AddObject(QStringLiteral("DS"), &ds);
        script.Lines = QString::fromUtf8(file.readAll()).split(u'\n');
        EXPECT_TRUE(script.Compile()) << script.ErrorMsg.toStdString();
        // A failure can arrive as an exception or be left in ErrorMsg; both come back as the
        // returned string.
        try {
            script.Execute();
        } catch (const Exception& e) {
            return e.message();
        }
        return script.ErrorMsg;
    }
    int invoices() { return value("select count(*) from in_invoices where id_doc_reasons = 21").toInt(); }

    TClientDataSet ds;
};

} // namespace

TEST_F(InInvoiceImportTest, AScriptSavesTheReturnWithRationalQuantitiesAndNoShippingDate)
{
    ds.AppendRecord({QStringLiteral("81"), 15.0, 2.0, QStringLiteral("S-1")});
    // The id is padded with spaces and must still find sold row 82. The quantity 2.5 tests the
    // fractional storage.
    ds.AppendRecord({QStringLiteral(" 82 "), 15.0, 2.5, QStringLiteral("S-1")});
    // PRICE_FIRST is mapped to no column, which must be accepted and not reported as a missing
    // field.
    EXPECT_EQ(QString(), runScript(QStringLiteral("SERIA=SER; PRICE_FIRST="), false));
    ASSERT_EQ(1, invoices());
    const qint64 id = value("select id from in_invoices where id_doc_reasons = 21").toLongLong();
    EXPECT_TRUE(value("select date_shipping from in_invoices where id = ?", {id}).isNull());
    EXPECT_EQ(QStringLiteral("R-15"), value("select number_doc_orgs from in_invoices where id = ?", {id}).toString());
    EXPECT_EQ(2002, value("select id_orgs from in_invoices where id = ?", {id}).toLongLong());
    // The join table ties each new row to the sold row it returns. Ordering by that id puts 81 in
    // rows[0] and 82 in rows[1].
    const QList<QVariantList> rows =
        SelectRows(db(), QStringLiteral("select j.id_out_invoices_rows, r.quantity, r.quantity_dnmr, r.id_cards, r.nds, "
                                        "r.price from in_invoices_rows r join in_invoices_rows_join j on "
                                        "j.id_in_invoices_rows = r.id where r.id_in_invoices = %1 order by 1")
                             .arg(id));
    ASSERT_EQ(2, rows.size());
    EXPECT_EQ(81, rows[0][0].toLongLong());
    EXPECT_EQ(2, rows[0][1].toLongLong());
    // A whole quantity may be stored with no denominator or with 1.
    EXPECT_TRUE(rows[0][2].isNull() || rows[0][2].toInt() == 1) << rows[0][2].toString().toStdString();
    // 2.5 is kept as the fraction 25/10, not reduced to 5/2 and not rounded.
    EXPECT_EQ(25, rows[1][1].toLongLong());
    EXPECT_EQ(10, rows[1][2].toInt());
    // The sold rows were inserted without a card, so 51 can be reached just through batch row 61.
    EXPECT_EQ(51, rows[1][3].toLongLong());
    EXPECT_EQ(20, rows[0][4].toInt()); // the returned row's VAT, not the batch's
    EXPECT_EQ(20, rows[1][4].toInt());
    EXPECT_DOUBLE_EQ(15.0, rows[1][5].toDouble());
}

// Records 1 and 2 match the card's series S-1 and the third does not. The message counts records
// from 1, and the two good ones must not be saved either.
TEST_F(InInvoiceImportTest, AMismatchOnTheThirdRecordSavesNothing)
{
    ds.AppendRecord({QStringLiteral("81"), 15.0, 1.0, QStringLiteral("S-1")});
    ds.AppendRecord({QStringLiteral("82"), 15.0, 1.0, QStringLiteral("S-1")});
    ds.AppendRecord({QStringLiteral("83"), 15.0, 1.0, QStringLiteral("S-2")});
    const QString error = runScript(QStringLiteral("SERIA=SER"), true);
    EXPECT_TRUE(error.contains(QStringLiteral("Серии различаются в строке файла: 3"))) << error.toStdString();
    EXPECT_EQ(0, invoices());
    // Links are counted separately from invoices, since a link row left behind would not show in
    // invoices().
    EXPECT_EQ(0, value("select count(*) from in_invoices_rows_join").toInt());
}

TEST_F(InInvoiceImportTest, RefusalsBeforeAnyWindow)
{
    ds.AppendRecord({QStringLiteral("81"), 15.0, 1.0, QStringLiteral("S-1")});
    // Open but without records, whereas closed below never gets CreateDataSet; the two have
    // different messages.
    TClientDataSet empty;
    empty.AddField(QStringLiteral("IDR"), ftString, 20);
    empty.CreateDataSet();
    TClientDataSet closed;
    const QDateTime date(QDate(2026, 11, 20), QTime());
    const QString fields = QStringLiteral("ID_ROW=IDR;PRICE=CENA;QUANTITY=KOL");
    // Each case spoils one argument of an otherwise valid call, so the expected message can come
    // from that argument alone. The ids 999 and 998 are not among the seeded organisations.
    const struct
    {
        qint64 From, To;
        TDataSet* Data;
        QString Fields, Reason, Error;
    } cases[] = {
        {0, 2001, &ds, fields, QStringLiteral("VZ"), QStringLiteral("Не указан поставщик")},
        {999, 2001, &ds, fields, QStringLiteral("VZ"), QStringLiteral("Не найден в базе поставщик с кодом: 999")},
        {2002, 0, &ds, fields, QStringLiteral("VZ"), QStringLiteral("Не указан склад получателя")},
        {2002, 998, &ds, fields, QStringLiteral("VZ"), QStringLiteral("Не найден в базе склад получателя с кодом: 998")},
        {2002, 2001, nullptr, fields, QStringLiteral("VZ"), QStringLiteral("Не указан датасет с данными")},
        {2002, 2001, &closed, fields, QStringLiteral("VZ"), QStringLiteral("Датасет с данными не открыт")},
        {2002, 2001, &empty, fields, QStringLiteral("VZ"), QStringLiteral("Датасет с данными пуст")},
        {2002, 2001, &ds, fields, QString(), QStringLiteral("Не указан  код основания возврата")},
        {2002, 2001, &ds, fields, QStringLiteral("XX"), QStringLiteral("Не найден в базе код основания возврата: XX")},
        {2002, 2001, &ds, QStringLiteral("ID_ROW=IDR;PRICE=PRICE_X;QUANTITY=KOL"), QStringLiteral("VZ"),
         QStringLiteral("Не найдено поле: PRICE_X")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Error, message([&] {
                      ImportReturnInvoice(*dm, c.From, c.To, c.Data, c.Fields, QString(), true, c.Reason, date, QString());
                  }));
    // Overwrites the only record of ds, so this has to follow the cases above, which need a valid
    // one.
    ds.Edit();
    ds.FieldByName(QStringLiteral("IDR"))->SetValue(QStringLiteral("abc"));
    ds.Post();
    EXPECT_EQ(QStringLiteral("Поле IDR имеет недопустимое значение: abc"), message([&] {
                  ImportReturnInvoice(*dm, 2002, 2001, &ds, fields, QString(), true, QStringLiteral("VZ"), date, QString());
              }));
    // Checked once at the end, for the table and the bad id together: no refusal may leave an
    // invoice.
    EXPECT_EQ(0, invoices());
}

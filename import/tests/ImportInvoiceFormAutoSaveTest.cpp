// The automatic saving with the real import window: register documents opened, matched without
// dialogs and saved as incoming invoices.
#include "import/AutoSaveInvoices.h"
#include "import/ImportInvoiceForm.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "import/ImportRegistration.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A default-constructed QLocale is a copy of the current default, so it has to be taken before
// setDefault runs. Returning it hands the caller the value to put back later.
QLocale setDefaultLocale(QLocale Locale)
{
    QLocale before;
    QLocale::setDefault(Locale);
    return before;
}

// Seeds two register documents from one supplier: 12, whose two rows can both be matched to our
// goods, and 16, whose single row cannot. Running both in one call shows that a document that
// fails does not hold back the one that succeeds.
class ImportWindowAutoSaveTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        RegisterImport();
        RegisterInvoicesIn();
        ImportWindowTest::SetUp();
        for (const char* table : {"IMPORT_INVOICES_SAVE_JOURNAL", "IN_INVOICES_ROWS_JOIN", "OUT_INVOICES_ROWS", "OUT_INVOICES",
                                  "CARDS_PRICES_IN", "DOC_REASONS", "LOCKERS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        // Ids 2001 and 2002 are fixed, so leftovers are removed before the inserts below use them
        // again.
        exec(QStringLiteral("delete from orgs where id in (2001, 2002)"));
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (2001, 'Склад', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (2002, 'Поставщик', 1)"));
        exec(QStringLiteral("insert into doc_reasons (id, code, name, invoice_type) values (22, '01', 'Приход', 0)"));
        // Puts our goods at the same nds, 10, as the document rows inserted below.
        exec(QStringLiteral("update goods set nds = 10"));
        // Yesterday's date lets the test tell the supplier's date from the day of saving. The
        // numbers come out as N-12 and N-16.
        for (int doc : {12, 16})
            exec(QStringLiteral("insert into import_invoices (id, id_orgs, id_consignee, number_doc, date_doc) "
                                "values (?, 2002, 2001, ?, ?)"),
                 {doc, QStringLiteral("N-%1").arg(doc), QDate::currentDate().addDays(-1)});
        // Matched by name and producer, by barcode, and one our books do not know.
        exec(QStringLiteral("insert into import_invoices_rows (id_import_invoices, name, name_producer, seria, price, quantity, nds) "
                            "values (12, 'Аспирин', 'Байер', 'S1', 10, 2, 10)"));
        exec(QStringLiteral("insert into import_invoices_rows (id_import_invoices, name, barcode, seria, price, quantity, nds) "
                            "values (12, 'Что-то', '4600000000017', 'S2', 11, 1, 10)"));
        exec(QStringLiteral("insert into import_invoices_rows (id_import_invoices, name, seria, price, quantity, nds) "
                            "values (16, 'Неизвестный товар', 'S3', 10, 2, 10)"));
        // The value 22 is the id of the doc_reasons row inserted above, so the two must change
        // together.
        TMyDBIniFile(nullptr, *dm->Ini()).WriteString(QStringLiteral("common"), QStringLiteral("autogenindocreason"),
                                                       QStringLiteral("22"));
    }
    void TearDown() override
    {
        // Incoming invoice windows that are still open are deleted before the base fixture is torn
        // down.
        for (TForm* f : AllForms())
            if (qobject_cast<TInInvoiceForm*>(f))
                delete f;
        ImportWindowTest::TearDown();
        FreeAppIniFile();
    }
    // The run must not depend on the locale.
    const TScopedSetting<QLocale> locale{setDefaultLocale, QLocale(QLocale::English, QLocale::UnitedStates)};
    // Must stay declared above exeName, whose initialiser uses this folder's path. Members are
    // destroyed in reverse order, so the setting ends before the folder is removed.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

// Under an English locale too: quietly, and with the supplier's date read back from the header.
TEST_F(ImportWindowAutoSaveTest, TheWindowMatchesAndGeneratesWithoutDialogs)
{
    // Two documents go in and 1 comes back, the number saved.
    EXPECT_EQ(1, AutoSaveInvoices(*dm, QStringLiteral("12;16"), false, QString(), true));
    // The whole list is compared, so one extra notice would fail the test as well.
    EXPECT_EQ(QStringList{QStringLiteral("AutoSaveInvoices|Завершение. Обработано накладных: 1 из 2")}, hints());
    EXPECT_EQ(1, count(QStringLiteral("in_invoices"), QStringLiteral("id_import_invoices = 12")));
    EXPECT_EQ(QDate::currentDate().addDays(-1),
              value(QStringLiteral("select date_doc_orgs from in_invoices where id_import_invoices = 12")).toDate());
    EXPECT_EQ(0, count(QStringLiteral("in_invoices"), QStringLiteral("id_import_invoices = 16")));
    QList<QVariantList> rows = SelectRows(db(), QStringLiteral("select r.id_goods, r.quantity from in_invoices_rows r join "
                                                               "in_invoices i on i.id = r.id_in_invoices where "
                                                               "i.id_import_invoices = 12 order by r.id_goods"));
    // An assertion rather than an expectation, because the lines below index both rows. Both carry
    // goods 100, one found by name and producer and the other by barcode, and they stay separate
    // rows.
    ASSERT_EQ(2, rows.size());
    EXPECT_EQ(100, rows[0][0].toLongLong());
    EXPECT_EQ(100, rows[1][0].toLongLong());
    // value(0) yields an empty default when the journal has no row, so a missing entry fails the
    // check instead of reading past the end.
    EXPECT_TRUE(SelectRows(db(), QStringLiteral("select comments from import_invoices_save_journal where id_import_invoices = 16"))
                    .value(0)
                    .value(0)
                    .toString()
                    .contains(QStringLiteral("не все позиции зарегистрированы")));
}

} // namespace

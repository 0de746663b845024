// The incoming invoice's import commands reach this library's import window: "Открыть окно
// импорта накладных" opens it alone; "Автоматический импорт" runs the supplier's own script in it,
// or reads a file by the supplier's column variant through the table-file window.
#include "import/ImportInvoiceForm.h"
#include "import/TableFileForm.h"
#include "import/tests/ImportWindowTestSupport.h"

#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "import/ImportRegistration.h"
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/kmFiles.h"
#include "testkit/TestUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QStringConverter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Triggers the import commands of a real incoming invoice form by their action names and inspects
// the import window they open. The fixture registers both modules, leaves one storage (1001) and
// one supplier (1003), and builds the invoice. Rows in orgs_adv then decide what automatic import
// does: none gives a notice, a script is run, a column variant leads to the table-file dialog. The
// windows are found through the program's list of forms, so TearDown has to delete them itself
// before the invoice they may be bound to.
class InInvoiceImportTest : public ImportWindowTest
{
protected:
    void SetUp() override
    {
        RegisterImport();
        RegisterInvoicesIn();
        ImportWindowTest::SetUp();
        // These rows point to organisations by id_orgs, so they go before orgs. A setting left for
        // 1003 would also change what automatic import does in the next test.
        exec(QStringLiteral("delete from orgs_adv"));
        exec(QStringLiteral("delete from in_invoices_rows"));
        exec(QStringLiteral("delete from in_invoices"));
        exec(QStringLiteral("delete from orgs"));
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (1001, 'Склад А', 1)"));
        exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (1003, 'Поставщик', 1)"));
        invoice = std::make_unique<TInInvoiceForm>();
        invoice->SetIDStorage(1001);
    }
    void TearDown() override
    {
        // The windows are gathered first so that none is destroyed while the list of forms is
        // walked. A QPointer turns null if its window dies along with another, and deleting null
        // does nothing.
        QList<QPointer<TImportInvoiceForm>> windows;
        for (TForm* f : AllForms())
            if (auto* w = qobject_cast<TImportInvoiceForm*>(f))
                windows << w;
        for (const QPointer<TImportInvoiceForm>& w : windows)
            delete w.data();
        invoice.reset();
        ImportWindowTest::TearDown();
    }
    // The import window the last command opened.
    static TImportInvoiceForm* importWindow()
    {
        // The cast passes null through, so a null result means that no import window is open.
        return qobject_cast<TImportInvoiceForm*>(FindFormByClassName(QStringLiteral("TImportInvoiceForm")));
    }

    // The order of these members matters: exeName takes its path from appFolder, and as members
    // are destroyed in reverse, it ends before the folder is removed.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    std::unique_ptr<TInInvoiceForm> invoice;
};

TEST_F(InInvoiceImportTest, TheImportWindowOpensAloneOnTheSupplier)
{
    invoice->SetIDORG(1003);
    invoice->findChild<QAction*>(QStringLiteral("NOpenImportForm"))->trigger();
    TImportInvoiceForm* window = importWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_TRUE(window->isVisible()) << "opened hidden";
    // The supplier is handed over, the invoice itself is not; automatic import differs in that its
    // window returns the invoice here.
    EXPECT_EQ(nullptr, window->InInvoiceForm()) << "not bound to the invoice";
    EXPECT_EQ(1003, window->ID_ORG);
    EXPECT_EQ(QStringLiteral("1003"), window->SessionVarName);
    EXPECT_EQ(invoice->findChild<QMenu*>(QStringLiteral("ImportPopup"))->defaultAction(), invoice->findChild<QAction*>(QStringLiteral("NOpenImportForm"))) << "the last import used is the default";
}

TEST_F(InInvoiceImportTest, AutomaticImportRunsTheSuppliersScriptInAWindowBoundToTheInvoice)
{
    invoice->findChild<QAction*>(QStringLiteral("NImportAuto"))->trigger();
    // Reading the notices also closes them, so the next count of 1 covers only the notice of the
    // next command.
    QStringList shown = hints();
    ASSERT_EQ(1, shown.size());
    // The bar separates header from message, so starting the match at it compares the whole
    // message and leaves the header free.
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral("|Необходимо сначала указать поставщика")));
    invoice->SetIDORG(1003);
    invoice->findChild<QAction*>(QStringLiteral("NImportAuto"))->trigger();
    shown = hints();
    ASSERT_EQ(1, shown.size());
    EXPECT_TRUE(shown.first().endsWith(QStringLiteral(
        "|Необходимо сначала настроить параметры автоматического импорта данного поставщика в списке контрагентов")));
    // Neither refused attempt, without a supplier or without settings, has opened a window.
    EXPECT_EQ(nullptr, importWindow());

    QTemporaryDir files;
    const QString script = files.filePath(QStringLiteral("supplier.pas"));
    {
        // The block closes the file, and so flushes it, before the import reads it. The text is in
        // windows-1251, and the Cyrillic name must come back intact from the row the script
        // appends.
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QStringEncoder cp1251("windows-1251");
        f.write(cp1251.encode(QStringLiteral("begin\r\n  Dataset.Append;\r\n  Dataset.FieldByName('NAME').AsString := "
                                             "'Из скрипта поставщика';\r\n  Dataset.Post;\r\nend.\r\n")));
    }
    exec(QStringLiteral("insert into orgs_adv (id_orgs, name, fvalue) values (1003, 'IMPORTINVOICESSCRIPT', ?)"), {script});
    invoice->findChild<QAction*>(QStringLiteral("NImportAuto"))->trigger();
    TImportInvoiceForm* window = importWindow();
    // The streamed part is evaluated only when the check fails, so in a passing run the notices
    // are neither read nor closed here.
    ASSERT_NE(nullptr, window) << hints().join(u'\n').toStdString();
    EXPECT_EQ(invoice.get(), window->InInvoiceForm());
    ASSERT_EQ(1, window->Table()->RecordCount()) << hints().join(u'\n').toStdString();
    window->Table()->First();
    EXPECT_EQ(QStringLiteral("Из скрипта поставщика"), window->Table()->FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(invoice->findChild<QMenu*>(QStringLiteral("ImportPopup"))->defaultAction(), invoice->findChild<QAction*>(QStringLiteral("NImportAuto")));
}

TEST_F(InInvoiceImportTest, AutomaticImportByAColumnVariantAsksTheTableFileWithThatVariant)
{
    exec(QStringLiteral("insert into orgs_adv (id_orgs, name, fvalue) values (1003, 'IMPORTINVOICESVARIANT', 'Поставщик.ini')"));
    invoice->SetIDORG(1003);
    QString variant;
    bool asked = false;
    // Replies to modal dialogs while the command is still running. The variant is read from the
    // table-file dialog before it is rejected, so no table file is needed; another dialog would be
    // rejected too but leave asked false.
    const TScopedSetting<TModalAnswerer> answers{SetModalAnswerer, [&](QDialog* d) {
                                                     if (auto* table = qobject_cast<TReadTableForm*>(d)) {
                                                         asked = true;
                                                         variant = table->EditVarName->currentText();
                                                     }
                                                     return int(QDialog::Rejected);
                                                 }};
    invoice->findChild<QAction*>(QStringLiteral("NImportAuto"))->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(QStringLiteral("Поставщик.ini"), variant);
    // Rejecting the file dialog does not take the import window away: it stays bound to the
    // invoice and keeps the variant and the supplier's id.
    TImportInvoiceForm* window = importWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(invoice.get(), window->InInvoiceForm());
    EXPECT_EQ(QStringLiteral("Поставщик.ini"), window->CurrentFieldsVAriantName);
    EXPECT_EQ(QStringLiteral("1003"), window->SessionVarName);
}

} // namespace

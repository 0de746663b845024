/*
 * Checks the small organisation dialogs by opening each on organisation 10, changing its widgets
 * and calling Save directly, without a modal loop. The result is then read back through the
 * element, the data module, plain SQL or a second instance of the dialog. Dialogs stand in their
 * own scopes, so a reopened one has to load its state from the database.
 */
#include "refbooks/r7RefOrgsUnitDialogs.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/IniFiles.h"
#include "testkit/TempDatabase.h"
#include "refbooks/tests/RefDMTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <memory>

class OrgsDialogsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"INVOICES_PRINT_PACK_ORGS", "INVOICES_PRINT_PACK", "ORGS_ADV", "ORGS"});
        exec(QStringLiteral("insert into orgs (id, name) values (10, 'Альфа')"));
        // The element is handed to the fixture's owner object at creation, so the tests use the
        // plain pointer and do not delete it.
        element = CreateRefElement<tr7RefElementOrgs>(&owner);
        element->SetID(QStringLiteral("10"));
    }


    tr7RefElementOrgs* element = nullptr;
};

TEST_F(OrgsDialogsTest, PrintPackDialogWritesOnlyTheChangedKind)
{
    exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (1, 'Приход', 0)"));
    exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (2, 'Расход', 1)"));
    exec(QStringLiteral("insert into invoices_print_pack (id, name, invoice_type) values (3, 'Расход 2', 1)"));
    // The fixed ID 50 is a marker: a Save that deleted and reinserted this binding would give it
    // another ID.
    exec(QStringLiteral("insert into invoices_print_pack_orgs (id, id_orgs, invoice_type, id_invoices_print_pack) values (50, 10, 0, 1)"));
    {
        TOrgsPrintPackForm form(*element);
        // The incoming combo offers the "not set" entry plus the one pack of type 0; the two packs
        // of type 1 must not appear in it.
        ASSERT_EQ(2, form.EditIn->count());
        EXPECT_EQ(QStringLiteral("- не указано - "), form.EditIn->itemText(0));
        EXPECT_EQ(QStringLiteral("Приход"), form.EditIn->currentText());
        EXPECT_EQ(0, form.EditOut->currentIndex());
        form.EditOut->setCurrentIndex(form.EditOut->findText(QStringLiteral("Расход 2")));
        form.Save();
    }
    EXPECT_EQ(3, element->GetPrintPack(1));
    // The incoming binding was not rewritten.
    EXPECT_EQ(50, value(QStringLiteral("select id from invoices_print_pack_orgs where id_orgs = 10 and invoice_type = 0")).toLongLong());
    {
        TOrgsPrintPackForm form(*element);
        EXPECT_EQ(QStringLiteral("Расход 2"), form.EditOut->currentText());
        // Entry 0 removes the binding, after which GetPrintPack answers 0, while the outgoing kind
        // keeps pack 3.
        form.EditIn->setCurrentIndex(0);
        form.Save();
    }
    EXPECT_EQ(0, element->GetPrintPack(0));
    EXPECT_EQ(3, element->GetPrintPack(1));
}

TEST_F(OrgsDialogsTest, ShippingLimitsAndRequestExportAreStored)
{
    struct Case
    {
        bool allowed;
        QString stored;
    };
    // The order matters: the first pass stores the block as "1", and the second starts from that
    // state and lifts it.
    for (const Case& c : QList<Case>{{false, "1"}, {true, ""}}) {
        TOrgsShippingForm form(TOrgsShippingForm::TKind::Organisation, 10);
        // The first pass expects a ticked box, as nothing is stored yet; the second expects an
        // unticked one, as "1" was stored.
        EXPECT_EQ(c.stored.isEmpty(), !form.CheckAllowed->isChecked());  // shows the state before
        form.CheckAllowed->setChecked(c.allowed);
        form.Save();
        EXPECT_EQ(c.stored, dm->Orgs().GetOrgAdvVal(10, QStringLiteral("FilterShippingBlocked"), QString()));
    }
    // Allowing again deletes the row instead of leaving an empty value behind.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_adv where id_orgs = 10")).toInt());

    {
        TOrgsShippingForm form(TOrgsShippingForm::TKind::SourceFinance, 10);
        form.EditReasons->setText(QStringLiteral(" 01;02 "));
        form.Save();
    }
    TOrgsShippingForm again(TOrgsShippingForm::TKind::SourceFinance, 10);
    // The outer spaces typed above are gone when the value is loaded again.
    EXPECT_EQ(QStringLiteral("01;02"), again.EditReasons->text());

    {
        TOrgsExportPreqForm form(*element);
        form.EditFileName->setText(QStringLiteral("scripts\\preq.pas"));
        form.EditEmail->setText(QStringLiteral("zakaz@example.org"));
        form.Save();
    }
    EXPECT_EQ(QStringLiteral("scripts\\preq.pas"), value(QStringLiteral("select export_out_preq_filename from orgs where id = 10")).toString());
    // The report name was not filled in and is stored as NULL, not as an empty string.
    EXPECT_TRUE(value(QStringLiteral("select export_out_preq_reportname from orgs where id = 10")).isNull());
    EXPECT_EQ(QStringLiteral("zakaz@example.org"), value(QStringLiteral("select export_out_preq_email from orgs where id = 10")).toString());
}

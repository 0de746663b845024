// The organisation codes book: its rights, the edit form's checks, the partner of a new code, the
// listing of common codes and the look-ups over it.
#include "import/OrgsCodesUnit.h"

#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportRegistration.h"
#include "import/tests/ImportInvoiceTestSupport.h"
#include "platform/dataset/DataSet.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

namespace {

// Drives the book of organisation codes through its list form, its edit dialog and the data
// module's look-ups, and reads the results back from the database. Commands that open the edit
// dialog block until it is answered, so a TModalAnswers object has to be in place before the
// command is called; its lambda both inspects and fills the dialog. Supplier and Storage are the
// two organisations that the codes link, the first as the external side and the second as the
// internal one.
class OrgsCodesTest : public ImportTest
{
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        RegisterImport();
    }
    void TearDown() override
    {
        CloseHints();
        ImportTest::TearDown();
        FreeAppIniFile();
    }
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    std::unique_ptr<TestUser> user = std::make_unique<TestUser>(qApp);
};

TEST_F(OrgsCodesTest, WithoutTheEditRightTheBookOnlyShows)
{
    for (bool allowed : {false, true}) {
        // The refusals are set before the form is built, and each pass builds a new form, so it
        // does not matter whether the rights are read at construction or later.
        user->Refused = allowed ? QStringList() : QStringList{QStringLiteral("REF:ORGCODES:EDIT")};
        std::unique_ptr<Tr7RefForm> form(CreateRefForm<Tr7RefOrgCodesForm>(nullptr));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Внешние коды справочников контрагентов"));
        for (QAction* a : {form->ActionAdd, form->ActionUpdate, form->ActionDelete})
            EXPECT_EQ(a->isEnabled(), allowed) << a->text().toStdString();
        // With the right granted, the state of ActionJoin is not checked.
        if (!allowed) {
            EXPECT_FALSE(form->ActionJoin->isEnabled());
        }
    }
    for (const char* key : {"REF:ORGCODES", "REF:ORGCODES:EDIT"})
        EXPECT_TRUE(FindAccessRight(QLatin1String(key)).has_value()) << key;
    // The main window's menu opens the book by this name.
    EXPECT_NE(FindFormClass(QStringLiteral("Tr7RefOrgCodesForm")), nullptr);
}

TEST_F(OrgsCodesTest, TheEditFormWantsAnOrganisationAndACode)
{
    // One dialog goes through three attempts: no organisation, a code of spaces only, then both
    // given. The result stays Accepted once set, so the successful attempt must come last.
    TEditOrgCodesForm form;
    form.EditCode->setText(QStringLiteral("ТТ%"));
    form.accept();
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    form.SetOrgExternal(Supplier);
    form.EditCode->setText(QStringLiteral("   "));
    form.accept();
    EXPECT_NE(form.result(), int(QDialog::Accepted));
    form.EditCode->setText(QStringLiteral("ТТ%"));
    form.accept();
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

TEST_F(OrgsCodesTest, ANewCodeBelongsToThePartnerBeingViewedAndCommonCodesShowAsSuch)
{
    std::unique_ptr<Tr7RefOrgCodesForm> form(CreateRefForm<Tr7RefOrgCodesForm>(nullptr));
    // The partner chosen in the list's filter is what the new code's dialog must start with.
    GetElement(form->EditOrgExternal, false)->SetID(QString::number(Supplier));
    // Starts at -1 so that a dialog that never opened fails the comparison with Supplier.
    qint64 partner = -1;
    {
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TEditOrgCodesForm*>(d);
            partner = f->OrgExternal();
            f->EditCode->setText(QStringLiteral("ОБЩИЙ-1"));
            f->CheckIsDefault->setChecked(true);
            return int(QDialog::Accepted);
        }});
        form->ActionAddExecute();
    }
    EXPECT_EQ(partner, Supplier);
    // The listing's own SQL is wrapped as a subquery, so the names checked are those the book
    // shows and not raw table columns.
    auto* e = CreateRefElement<tr7RefElementOrgCodes>(&owner);
    const QList<QVariantList> rows = SelectRows(
        db(), QStringLiteral("select name_orgs_internal, name_orgs_external, is_default from (") + e->SQLText()
                  + QStringLiteral(") where code = 'ОБЩИЙ-1'"));
    ASSERT_EQ(rows.size(), 1);
    // The dialog was given no internal organisation, and such a code is listed with this label in
    // place of a name.
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("{Общий}"));
    EXPECT_EQ(rows[0][1].toString(), QStringLiteral("Поставщик"));
    EXPECT_EQ(rows[0][2].toInt(), 1);
    // The partner is cleared before the reopening, so the picture is not limited to the one chosen
    // above.
    GetElement(form->EditOrgExternal, false)->SetID(QString());
    form->Open();
    form->show();
    form->resize(1200, 360);
    // Lets the pending layout and paint events run before the window is captured.
    QApplication::processEvents();
    saveShot(form.get(), "m51a-orgcodes.png");
}

TEST_F(OrgsCodesTest, ATemplateFromADocumentIsConfirmedInTheEditForm)
{
    QString shown;
    {
        TModalAnswers answers({[&](QDialog* d) {
            auto* f = qobject_cast<TEditOrgCodesForm*>(d);
            // Both ids and the code are joined in a fixed order, so swapped organisations would
            // show up in one comparison.
            shown = QString::number(f->OrgExternal()) + u'/' + QString::number(f->OrgInternal()) + u'/' + f->EditCode->text();
            return int(QDialog::Accepted);
        }});
        EXPECT_TRUE(CreateOrgCodeTemplate(Supplier, Storage, QStringLiteral("Аптека №5")));
    }
    EXPECT_EQ(shown, QString::number(Supplier) + u'/' + QString::number(Storage) + QStringLiteral("/Аптека №5"));
    EXPECT_EQ(value("select count(*) from orgs_codes where code = 'Аптека №5' and id_orgs_external = ? and "
                    "id_orgs_internal = ?",
                    {Supplier, Storage})
                  .toInt(),
              1);
    // With no answer prepared the dialog is not confirmed: the function must return false and
    // write no row.
    TModalAnswers cancel({});
    EXPECT_FALSE(CreateOrgCodeTemplate(Supplier, Storage, QStringLiteral("другой")));
    EXPECT_EQ(value("select count(*) from orgs_codes where code = 'другой'").toInt(), 0);
}

TEST_F(OrgsCodesTest, LookUpsFollowPatternsAndTheDefaultCode)
{
    exec("insert into orgs_codes (id_orgs_external, id_orgs_internal, code, is_default) values (?, ?, 'B-2', 1)",
         {Supplier, Storage});
    // Matching ignores case, in Cyrillic too, and accepts any tail after the two letters, even
    // none: "ТТ-05", "тт 9" and "тТ" all lead to Storage.
    for (const char* code : {"ТТ-05", "тт 9", "тТ"})
        EXPECT_EQ(dm->Orgs().GetIDInternalFromExternalORGCode(Supplier, QString::fromUtf8(code), QString()), Storage) << code;
    // The match starts at the first character, so a letter in front of "ТТ" makes it fail, and a
    // failed look-up returns 0.
    EXPECT_EQ(dm->Orgs().GetIDInternalFromExternalORGCode(Supplier, QStringLiteral("АТТ"), QString()), 0);
    // Here the internal organisation comes first and the partner second, the reverse of the
    // look-up above.
    EXPECT_EQ(dm->Orgs().GetExternalORGCode(Storage, Supplier), QStringLiteral("B-2"));
    // A missing partner raises an error, unlike an unknown code, which just gives 0.
    EXPECT_EQ(message([&] { dm->Orgs().GetIDInternalFromExternalORGCode(0, QStringLiteral("ТТ"), QString()); }),
              QStringLiteral("Не указан контрагент"));
}

} // namespace

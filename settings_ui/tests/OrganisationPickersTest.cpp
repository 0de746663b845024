// The organisation pickers of the settings window, opened from its tree as a user does: each
// chooser lists by name the organisations its field asks for, and the tables that keep an
// organisation's id show its name beside it.
#include "settings_ui/ParamsFramesInvoicesInPrices.h"
#include "settings_ui/ParamsFramesMain.h"
#include "settings_ui/ParamsFramesReferences.h"
#include "settings_ui/SettingsUiRegistration.h"
#include "settings_ui/r7ParamProgUnit.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include "core/ScopedValue.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "refbooks/r7RefUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"

#include <QPointer>
#include <QTreeWidget>
#include <functional>

namespace {

// Opens the settings window over three known organisations and works its choosers from the inside.
// A test reaches a page through page(), which selects the node in the tree, and prepares look() as
// the answer to the modal chooser that the page then opens. look() copies the visible captions and
// names into a TShown and either cancels or picks a row. The form is shared through the fixture,
// and the second test replaces it to see what was stored.
class OrganisationPickersTest : public ParamsPageTest
{
protected:
    void SetUp() override
    {
        ParamsPageTest::SetUp();
        // The ids 9300 to 9399 are this fixture's own range; clearing it first lets the inserts
        // run again on a database that already holds them.
        exec(QStringLiteral("delete from ORGS where ID between 9300 and 9399"));
        // Each of the three organisations carries a different flag, so a chooser limited to
        // storages has to show 9301 and leave out 9302 and 9303.
        exec(QStringLiteral("insert into ORGS (ID, NAME, IS_STORAGE) values (9301, 'Аптека на Садовой', 1)"));
        exec(QStringLiteral("insert into ORGS (ID, NAME, IS_IN_ORGS) values (9302, 'Фармсклад Север', 1)"));
        exec(QStringLiteral("insert into ORGS (ID, NAME, IS_OUT_ORGS) values (9303, 'Больница №3', 1)"));
        // The pages are registered before the window is made, because page() needs to find their
        // nodes in its tree.
        RegisterSettingsUi();
        form = new Tr7ParamProgForm;
        form->resize(1100, 700);
        form->show();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is taken down, while what it works with still
        // exists. Deleting a null pointer does nothing, so a form that is already gone is no
        // trouble.
        delete form.data();
        ParamsPageTest::TearDown();
    }

    // Returns null both for an unknown path and for a page of another class, so the caller has to
    // check the result before using it.
    template <class T>
    T* page(const char* Path)
    {
        QTreeWidgetItem* node = form->FindNode(QString::fromUtf8(Path));
        EXPECT_TRUE(node) << Path;
        if (!node)
            return nullptr;
        form->TreeView->setCurrentItem(node);
        // The page is given its events before CurrentFrame is asked for.
        PumpEvents();
        return qobject_cast<T*>(form->CurrentFrame());
    }

    // What a chooser shows once its rows are in: the captions of its visible columns and the
    // names of its rows; Choose picks the row of that id (none: the chooser is cancelled).
    struct TShown
    {
        QStringList Columns;
        QStringList Names;
    };
    // The handler keeps a reference to Shown, which therefore has to outlive the dialog; Choose is
    // copied.
    std::function<int(QDialog*)> look(TShown& Shown, qint64 Choose = 0)
    {
        return [&Shown, Choose](QDialog* d) {
            // The book's window is shown inside a dialog of its own.
            auto* chooser = d->findChild<Tr7RefForm*>();
            EXPECT_TRUE(chooser) << "no book opened";
            if (!chooser)
                return int(QDialog::Rejected);
            d->show();
            // Tells when the rows have arrived, which may be after the dialog has opened. It is
            // asked again below, so a list still empty after the wait is cancelled and not read.
            const auto filled = [chooser] {
                TDataSet* rows = chooser->Grid->DataSet();
                return rows && rows->Active() && !rows->IsEmpty();
            };
            EXPECT_TRUE(PumpUntil(filled, 20000));
            PumpEvents(50);
            const TkmDBGridColumns& columns = chooser->Grid->Columns();
            // A column counts as shown only if both it and its field are visible; a column without
            // a field is passed over.
            for (int i = 0; i < columns.Count(); ++i)
                if (columns[i]->Visible() && columns[i]->Field() && columns[i]->Field()->Visible())
                    Shown.Columns << columns[i]->Title().Caption();
            if (!filled())
                return int(QDialog::Rejected);
            TDataSet* rows = chooser->Grid->DataSet();
            for (rows->First(); !rows->Eof(); rows->Next())
                Shown.Names << rows->FieldByName(QStringLiteral("NAME"))->AsString();
            // The reading loop has left the cursor at the end, so the wanted row is located anew;
            // an id not in the list cancels the chooser.
            if (Choose == 0 || !rows->Locate(QStringLiteral("ID"), Choose))
                return int(QDialog::Rejected);
            // The choice goes through the book's own select action, before the dialog is reported
            // as accepted.
            chooser->ActionSelect->trigger();
            return int(QDialog::Accepted);
        };
    }

    // A QPointer turns null when the window is destroyed elsewhere, so TearDown cannot delete it
    // twice.
    QPointer<Tr7ParamProgForm> form;
};

} // namespace

// Each picker is opened and cancelled, and its list is compared whole, so an extra organisation
// fails the test as surely as a missing one.
TEST_F(OrganisationPickersTest, EachPickerOffersTheStoragesByName)
{
    struct TCase
    {
        const char* path;
        // A function and not a pointer, because the picker exists only once its page has been
        // opened; the call in the loop does both.
        std::function<TkmRefElement*()> picker;
    };
    const TCase cases[] = {
        {"Общие: Организация", [this] { return page<TParamsFrameMainOrg>("Общие: Организация")->EditMainOrg->Element(); }},
        {"Общие: Организация", [this] { return page<TParamsFrameMainOrg>("Общие: Организация")->EditStorage->Element(); }},
        {"Справочники: Товары",
         [this] { return page<TParamsFrameReferencesGoods>("Справочники: Товары")->EditOnlyStorage->Element(); }},
    };
    for (const TCase& c : cases) {
        TkmRefElement* picker = c.picker();
        ASSERT_TRUE(picker) << c.path;
        TShown shown;
        TModalAnswers answers({look(shown)});
        picker->SelectDialog();
        EXPECT_EQ(answers.Asked, 1) << c.path;
        EXPECT_TRUE(shown.Columns.contains(QStringLiteral("Наименование"))) << c.path << ": " << shown.Columns.join(u',').toStdString();
        EXPECT_EQ(shown.Names, QStringList{QStringLiteral("Аптека на Садовой")}) << c.path;
    }
}

// Chooses storage 9301 in both tables, saves, and reads the names again in a new window, where an
// id is also typed by hand.
TEST_F(OrganisationPickersTest, TheVitalDrugTablesShowTheChosenStoragesName)
{
    TOrgChooser chooser;
    // Makes the chooser available to the page until the end of the test; it is declared after the
    // chooser and so is withdrawn before that is destroyed.
    const TRegistration<IDMOrgChooser> registration{&chooser};
    auto* vital = page<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>("Документы: Расценки: Цены производителей: ЖНВЛС");
    ASSERT_TRUE(vital);
    for (TClientDataSet* table : {vital->Bands, vital->Narcotics}) {
        TShown shown;
        TModalAnswers answers({look(shown, 9301)});
        vital->ChooseOrg(table);
        EXPECT_EQ(answers.Asked, 1);
        EXPECT_TRUE(shown.Columns.contains(QStringLiteral("Наименование"))) << shown.Columns.join(u',').toStdString();
        EXPECT_EQ(shown.Names, QStringList{QStringLiteral("Аптека на Садовой")});
        EXPECT_EQ(table->FieldByName(QStringLiteral("ID_ORGS"))->AsLargeInt(), 9301);
        EXPECT_EQ(table->FieldByName(QStringLiteral("NAME_ORGS"))->AsString(), QStringLiteral("Аптека на Садовой"));
    }
    // Read back from the store, and for an id typed into the cell.
    vital->Save();
    form->close();
    delete form.data();
    // A new window has to load its tables from the store, so the name found below cannot be left
    // over from the choice above. The page pointer is taken anew for the same reason.
    form = new Tr7ParamProgForm;
    form->show();
    vital = page<TParamsFrameDocsInvoicesInPricesFirstIsLveneed>("Документы: Расценки: Цены производителей: ЖНВЛС");
    ASSERT_TRUE(vital);
    vital->Narcotics->First();
    EXPECT_EQ(vital->Narcotics->FieldByName(QStringLiteral("NAME_ORGS"))->AsString(), QStringLiteral("Аптека на Садовой"));
    vital->Narcotics->Edit();
    // 9302 is not a storage and the chooser would not list it, yet its name must appear: the name
    // follows the id and not the chooser's filter.
    vital->Narcotics->FieldByName(QStringLiteral("ID_ORGS"))->SetAsLargeInt(9302);
    vital->Narcotics->Post();
    EXPECT_EQ(vital->Narcotics->FieldByName(QStringLiteral("NAME_ORGS"))->AsString(), QStringLiteral("Фармсклад Север"));
    QStringList captions;
    for (int i = 0; i < vital->GridNarcotics->Columns().Count(); ++i)
        captions << vital->GridNarcotics->Columns()[i]->Title().Caption();
    EXPECT_EQ(captions, (QStringList{QStringLiteral("% наценки"), QStringLiteral("% нац. опт.звена"), QStringLiteral("Организация"),
                                     QStringLiteral("Наименование")}));
    saveShot(form.data(), "OrganisationPickers_vital.png");
}

/*
 * Tests copying records between two datasets through a field mapping that the user edits in a form
 * and can save as a named preset. A preset lives in the user folder, in the shared folder or in
 * the database, and a suffix on its name tells which. CopyTab2Tab() shows the form and then fills
 * the destination, while EditTab2TabFieldMap() only returns the mapping and a filter. The fixture
 * supplies a shared folder and an in-memory file store, and the modal answerer plays the user in
 * each dialog.
 */
#include "core/Exception.h"
#include "grid/kmCopyTable2TableUnit.h"
#include "grid/tests/GridTestKit.h"
#include "gui/kmConfirmUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "testkit/PumpUntil.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QStringEncoder>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Adds a shared folder and a database file store to the grid fixture. The store is created after
// the base setup and released before the base teardown, so it lives entirely within the base
// fixture's span.
class Tab2TabTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        Store = std::make_unique<TMemoryFileStore>();
    }
    void TearDown() override
    {
        Store.reset();
        GridTest::TearDown();
    }
    // Supplier's table: CODE, TITLE, NDS (hidden), FLAG.
    std::unique_ptr<TClientDataSet> Source()
    {
        auto ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add(QStringLiteral("CODE"), ftString, 10);
        ds->FieldDefs().Add(QStringLiteral("TITLE"), ftString, 40);
        ds->FieldDefs().Add(QStringLiteral("HIDDEN"), ftString, 10);
        ds->FieldDefs().Add(QStringLiteral("FLAG"), ftString, 10);
        ds->CreateDataSet();
        // An invisible field is not offered as a source, so the form lists three of the four
        // fields.
        ds->FieldByName(QStringLiteral("HIDDEN"))->SetVisible(false);
        // The FLAG values "да" and "abc" are there for copying into an integer field, where they
        // are expected to give 1 and 0.
        ds->AppendRecord({QStringLiteral("A1"), QStringLiteral("Аспирин"), QStringLiteral("x"), QStringLiteral("да")});
        ds->AppendRecord({QStringLiteral("B2"), QStringLiteral("Бинт"), QStringLiteral("y"), QStringLiteral("abc")});
        return ds;
    }
    std::unique_ptr<TClientDataSet> Destination()
    {
        auto ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        ds->FieldDefs().Add(QStringLiteral("VAT"), ftInteger);
        ds->FieldDefs().Add(QStringLiteral("ISNEW"), ftInteger);
        ds->CreateDataSet();
        // One old record, so that a copy which clears first can be told from one that appends.
        ds->AppendRecord({99, QStringLiteral("старое"), 0, 0});
        return ds;
    }
    // Finds a destination row by its label, since the order of the rows is up to the form. Gives
    // -1 for an unknown label, so callers must use labels that exist.
    static int Row(TCopyTab2TabForm* f, const QString& Label)
    {
        for (int r = 0; r < f->DestinationCount(); ++r)
            if (f->DestinationLabel(r) == Label)
                return r;
        return -1;
    }
    // Members are initialised in the order of declaration, so this one has to stand before
    // m_sharedDir, which takes its value.
    QString Shared = Dir.path() + QStringLiteral("/Shared/");
    std::unique_ptr<TMemoryFileStore> Store;

private:
    // As a member it is in force before SetUp() runs and until the fixture object is destroyed, so
    // a test may change the folder and needs no cleanup of its own.
    const TScopedSetting<QString> m_sharedDir{SetTab2TabSharedDir, Shared};
};

} // namespace

TEST_F(Tab2TabTest, NamesAndPlacesOfPresets)
{
    EXPECT_EQ(QStringLiteral(" -(общ)"), Tab2TabCommonSuffix);
    EXPECT_EQ(QStringLiteral(" -(база)"), Tab2TabDatabaseSuffix);
    QString file;
    // The place is read from the suffix, and the bare name comes back through the pointer: "Prices
    // -(общ)" gives tpCommon and "Prices". A name with no known suffix is local.
    EXPECT_EQ(tpCommon, Tab2TabPlaceOf(QStringLiteral("Prices -(общ)"), &file));
    EXPECT_EQ(QStringLiteral("Prices"), file);
    EXPECT_EQ(tpDatabase, Tab2TabPlaceOf(QStringLiteral("Prices -(база)"), &file));
    EXPECT_EQ(tpLocal, Tab2TabPlaceOf(QStringLiteral("Prices"), &file));
    EXPECT_EQ(GetAppLocalDataFolder() + QStringLiteral("Tab2Tab/"), GetTab2TabUserFolder());
    EXPECT_EQ(Shared + QStringLiteral("Tab2Tab/"), GetTab2TabCommonFolder());
    EXPECT_TRUE(QDir(GetTab2TabCommonFolder()).exists());
    // With no shared folder the common path must be empty, not a bare "Tab2Tab/" that would point
    // into the current directory.
    SetTab2TabSharedDir(QString());
    EXPECT_EQ(QString(), GetTab2TabCommonFolder());
}

TEST_F(Tab2TabTest, PresetsOfTheThreePlacesAndTheOldForm)
{
    // An old preset in the user folder: plain lines without a section, in the Windows code page.
    {
        // The inner block closes the file, so its contents are on disk before the presets are
        // listed.
        QFile old(GetTab2TabUserFolder() + QStringLiteral("Старый"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        QStringEncoder cp1251("windows-1251");
        old.write(cp1251(QStringLiteral("Наименование=TITLE\r\nКод=CODE\r\n")));
    }
    {
        TMemIniFile ini(GetTab2TabCommonFolder() + QStringLiteral("Prices.ini"));
        ini.WriteString(QStringLiteral("FIELDS"), QStringLiteral("Код"), QStringLiteral("CODE"));
        // A second section in the same file: the Count() of 1 further down shows that only the
        // lines of FIELDS are loaded.
        ini.WriteString(QStringLiteral("common"), QStringLiteral("driver"), QStringLiteral("5"));
        ini.UpdateFile();
    }
    TStringList dbLines(QStringList{QStringLiteral("[FIELDS]"), QStringLiteral("НДС=20")});
    // Names in the store use a backslash after the folder, and no suffix: "Накладная -(база)" is
    // kept as "Tab2Tab\Накладная.ini".
    Store->DBFileFromStrings(QStringLiteral("Tab2Tab\\Накладная.ini"), dbLines, {}, ptNone);

    TStringList names;
    // Listing does more than read: it also turns an old plain file into an ini file, so it has to
    // come before the checks on the files below.
    ListTab2TabVariants(names);
    QStringList listed;
    for (int i = 0; i < names.Count(); ++i)
        listed << names[i];
    // The places come in a fixed order, database, common, user, and a user preset is listed
    // without a suffix.
    EXPECT_EQ(QStringList({QStringLiteral("Накладная -(база)"), QStringLiteral("Prices -(общ)"), QStringLiteral("Старый")}),
              listed);
    // The old file became an ini file with section FIELDS.
    EXPECT_FALSE(QFile::exists(GetTab2TabUserFolder() + QStringLiteral("Старый")));
    EXPECT_TRUE(QFile::exists(GetTab2TabUserFolder() + QStringLiteral("Старый.ini")));

    TStringList list;
    ASSERT_TRUE(LoadTab2TabVariant(&list, QStringLiteral("Старый")));
    EXPECT_EQ(QStringLiteral("TITLE"), list.Values(QStringLiteral("Наименование")));
    EXPECT_EQ(QStringLiteral("CODE"), list.Values(QStringLiteral("Код")));
    ASSERT_TRUE(LoadTab2TabVariant(&list, QStringLiteral("Prices -(общ)")));
    EXPECT_EQ(1, list.Count());
    ASSERT_TRUE(LoadTab2TabVariant(&list, QStringLiteral("Накладная -(база)")));
    EXPECT_EQ(QStringLiteral("20"), list.Values(QStringLiteral("НДС")));
    // A missing preset and an empty name both give false and do not raise, so the caller can go on
    // without a preset.
    EXPECT_FALSE(LoadTab2TabVariant(&list, QStringLiteral("Нет такого -(база)")));
    EXPECT_FALSE(LoadTab2TabVariant(&list, QString()));
}

TEST_F(Tab2TabTest, CopyByMappingWithConstantsAndSavesAPreset)
{
    auto source = Source();
    auto dest = Destination();
    // "NAME=Наименование" shows the field under a label. "ID", with no label, is left out of the
    // form, while ISNEW, which is not listed at all, is offered under its own name.
    TStringList mappings(QStringList{QStringLiteral("ID"), QStringLiteral("NAME=Наименование"), QStringLiteral("VAT=НДС")});
    QStringList offered;
    int placeAsked = 0;
    // One answerer serves three kinds of dialog: the mapping form, the question where to save, and
    // the confirmation that falls through to mrOk. The order follows the types, not the sequence
    // in which they open.
    const TScopedSetting<TModalAnswerer> answers(SetModalAnswerer, [&](QDialog* d) -> int {
        if (auto* f = qobject_cast<TCopyTab2TabForm*>(d)) {
            for (int r = 0; r < f->DestinationCount(); ++r)
                offered << f->DestinationLabel(r);
            // Sources: the visible fields only.
            EXPECT_EQ(3, f->GridSource->rowCount());
            f->SetAssigned(Row(f, QStringLiteral("Наименование")), QStringLiteral("TITLE"));
            // "20" is no source field, so it acts as a constant and every copied record gets VAT
            // 20.
            f->SetAssigned(Row(f, QStringLiteral("НДС")), QStringLiteral("20"));
            f->SetAssigned(Row(f, QStringLiteral("ISNEW")), QStringLiteral("FLAG"));
            // A new name without a suffix leaves the place open, so the place question follows
            // once. Choosing CheckGlobal there is what makes the returned name "Prices -(общ)".
            f->EditVarName->setEditText(QStringLiteral("Prices"));
            return QDialog::Accepted;
        }
        if (auto* ask = qobject_cast<TkmTable2TableConfirmDirTypeForm*>(d)) {
            ++placeAsked;
            ask->CheckGlobal->setChecked(true);
            return QDialog::Accepted;
        }
        return mrOk;   // save the changed mapping
    });
    QString variant;
    ASSERT_TRUE(CopyTab2Tab(source.get(), dest.get(), &mappings, true, variant));
    EXPECT_EQ(QStringList({QStringLiteral("Наименование"), QStringLiteral("НДС"), QStringLiteral("ISNEW")}), offered);
    EXPECT_EQ(QStringLiteral("Prices -(общ)"), variant);
    EXPECT_EQ(1, placeAsked);
    // ClearBefore emptied the client dataset first.
    ASSERT_EQ(2, dest->RecordCount());
    dest->First();
    EXPECT_EQ(QStringLiteral("Аспирин"), dest->FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(20, dest->FieldByName(QStringLiteral("VAT"))->AsInteger());
    EXPECT_EQ(1, dest->FieldByName(QStringLiteral("ISNEW"))->AsInteger());   // "да"
    dest->Next();
    EXPECT_EQ(QStringLiteral("Бинт"), dest->FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(0, dest->FieldByName(QStringLiteral("ISNEW"))->AsInteger());   // "abc"
    // The preset lives in the common folder under the labels.
    TMemIniFile saved(GetTab2TabCommonFolder() + QStringLiteral("Prices.ini"));
    EXPECT_EQ(QStringLiteral("TITLE"), saved.ReadString(QStringLiteral("FIELDS"), QStringLiteral("Наименование"), QString()));
    EXPECT_EQ(QStringLiteral("20"), saved.ReadString(QStringLiteral("FIELDS"), QStringLiteral("НДС"), QString()));

    // The next copy preselects it; deleting removes the file. Without ClearBefore the rows stay.
    const TScopedSetting<TModalAnswerer> answers2(SetModalAnswerer, [&](QDialog* d) -> int {
        auto* f = qobject_cast<TCopyTab2TabForm*>(d);
        EXPECT_NE(nullptr, f);
        if (!f)
            return QDialog::Rejected;
        EXPECT_EQ(QStringLiteral("TITLE"), f->Assigned(Row(f, QStringLiteral("Наименование"))));
        // A mapping just loaded from its preset counts as unchanged, which is why accepting it
        // asks nothing.
        EXPECT_FALSE(f->IsFieldMapChanged());
        // Deletes the preset file but not the mapping on screen, so the copy that follows still
        // has its fields.
        f->SpeedButtonDeleteClick();
        return QDialog::Accepted;
    });
    ASSERT_TRUE(CopyTab2Tab(source.get(), dest.get(), &mappings, false, variant));
    // Two records from the first copy and two appended by this one.
    EXPECT_EQ(4, dest->RecordCount());
    EXPECT_FALSE(QFile::exists(GetTab2TabCommonFolder() + QStringLiteral("Prices.ini")));
}

TEST_F(Tab2TabTest, DatabasePresetAndCancelledPlaceQuestion)
{
    auto source = Source();
    // Here the destination is a plain list and not a dataset: "NAME=Наименование" has a label, and
    // "CODE" is its own label.
    TStringList dest(QStringList{QStringLiteral("NAME=Наименование"), QStringLiteral("CODE")});
    TStringList result;
    QString var, filterValue, filterName;
    const TScopedSetting<TModalAnswerer> answers(SetModalAnswerer, [&](QDialog* d) -> int {
        if (auto* f = qobject_cast<TCopyTab2TabForm*>(d)) {
            f->SetAssigned(Row(f, QStringLiteral("Наименование")), QStringLiteral("TITLE"));
            // A new name in the database place.
            f->EditVarName->setEditText(QStringLiteral("Склад -(база)"));
            f->SpeedButtonSetVarClick();
            // A cancelled place question saves nothing.
            f->EditVarName->setEditText(QStringLiteral("Отменённый"));
            f->SpeedButtonSetVarClick();
            // The name left in the box is the one handed back in var, so the saved name is put
            // back after the cancelled attempt.
            f->EditVarName->setEditText(QStringLiteral("Склад -(база)"));
            f->EditFilterName->setCurrentText(QStringLiteral("CODE"));
            f->EditFilterValue->setCurrentText(QStringLiteral("B2"));
            // The filter works on the source while the form is still open: CODE equal to B2 leaves
            // one of the two records.
            EXPECT_EQ(1, source->RecordCount());
            return QDialog::Accepted;
        }
        if (auto* ask = qobject_cast<TkmTable2TableConfirmDirTypeForm*>(d)) {
            if (ask->CheckDBGlobal->isChecked())
                return QDialog::Accepted;
            return QDialog::Rejected;
        }
        return mrOk;
    });
    ASSERT_TRUE(EditTab2TabFieldMap(source.get(), &dest, &result, var, filterValue, filterName));
    // Only assigned fields get a line, and it uses the field name, not the label. CODE was left
    // open and is missing.
    EXPECT_EQ(QStringLiteral("NAME=TITLE"), result.Text().trimmed());
    EXPECT_EQ(QStringLiteral("CODE"), filterName);
    EXPECT_EQ(QStringLiteral("B2"), filterValue);
    EXPECT_EQ(QStringLiteral("Склад -(база)"), var);
    EXPECT_TRUE(Store->DBFileExists(QStringLiteral("Tab2Tab\\Склад.ini")));
    EXPECT_EQ(ptZLib, Store->LastPack);
    EXPECT_FALSE(QFile::exists(GetTab2TabUserFolder() + QStringLiteral("Отменённый.ini")));
    TStringList list;
    ASSERT_TRUE(LoadTab2TabVariant(&list, QStringLiteral("Склад -(база)")));
    EXPECT_EQ(QStringLiteral("TITLE"), list.Values(QStringLiteral("Наименование")));
}

TEST_F(Tab2TabTest, WrongArgumentsRaise)
{
    auto dest = Destination();
    QString v;
    EXPECT_THROW(CopyTab2Tab(nullptr, dest.get(), nullptr, false, v), Exception);
    auto source = Source();
    // qApp is a valid object but no dataset, so this covers a destination of the wrong type as
    // opposed to a null one.
    EXPECT_THROW(CopyTab2Tab(source.get(), qApp, nullptr, false, v), Exception);
    QString a, b;
    EXPECT_THROW(EditTab2TabFieldMap(source.get(), nullptr, nullptr, v, a, b), Exception);
}

// Mapping without the double-click: the window says how; Enter or «Сопоставить» maps the current
// source field to the current destination field, Delete or «Открепить» undoes it; Enter in a
// destination cell being typed keeps its own meaning.
TEST_F(Tab2TabTest, FieldsMappedByKeysAndButtonsAsTheWindowTells)
{
    auto source = Source();
    TStringList dest(QStringList{QStringLiteral("name_goods=Наименование"), QStringLiteral("code=Код")});
    TStringList result;
    QString variant, filterValue, filterName;
    const TScopedSetting<TModalAnswerer> answers(SetModalAnswerer, [&](QDialog* d) -> int {
        auto* f = qobject_cast<TCopyTab2TabForm*>(d);
        EXPECT_NE(nullptr, f);
        // The ASSERT macros need a function that returns void, so in this lambda a failed
        // expectation is followed by an explicit return before the pointer is used.
        if (!f)
            return QDialog::Rejected;
        auto* howTo = f->findChild<QLabel*>(QStringLiteral("LabHowTo"));
        auto* set = f->findChild<QPushButton*>(QStringLiteral("BtnSet"));
        auto* unset = f->findChild<QPushButton*>(QStringLiteral("BtnUnset"));
        EXPECT_TRUE(howTo && set && unset);
        if (!howTo || !set || !unset)
            return int(QDialog::Rejected);
        // isVisibleTo() tells whether the label would show once the form does, so it can be asked
        // before f->show().
        EXPECT_TRUE(howTo->isVisibleTo(f) && howTo->text().contains(QStringLiteral("Сопоставить")));
        EXPECT_TRUE(howTo->text().contains(QStringLiteral("Enter")));
        const int name = Row(f, QStringLiteral("Наименование"));
        const int code = Row(f, QStringLiteral("Код"));
        // Enter in the source list.
        f->GridDestination->setCurrentCell(name, 0);
        f->GridSource->setCurrentCell(1, 0);   // TITLE
        QTest::keyClick(f->GridSource, Qt::Key_Return);
        EXPECT_EQ(QStringLiteral("TITLE"), f->Assigned(name));
        // The button.
        f->GridDestination->setCurrentCell(code, 0);
        f->GridSource->setCurrentCell(0, 0);   // CODE
        set->click();
        EXPECT_EQ(QStringLiteral("CODE"), f->Assigned(code));
        // Delete in the destination list, and the button.
        QTest::keyClick(f->GridDestination, Qt::Key_Delete);
        EXPECT_EQ(QString(), f->Assigned(code));
        f->GridDestination->setCurrentCell(name, 0);
        unset->click();
        EXPECT_EQ(QString(), f->Assigned(name));
        // Enter in the destination list maps too.
        f->GridSource->setCurrentCell(1, 0);
        QTest::keyClick(f->GridDestination, Qt::Key_Enter);
        EXPECT_EQ(QStringLiteral("TITLE"), f->Assigned(name));
        f->resize(760, 460);
        f->show();
        // Lets the shown window lay out and paint itself before the picture is taken.
        PumpEvents(50);
        saveShot(f, "tab2tab-mapping.png");
        return QDialog::Accepted;
    });
    ASSERT_TRUE(EditTab2TabFieldMap(source.get(), &dest, &result, variant, filterValue, filterName));
    // The code row was cleared and never mapped again, so one line is left, with the destination
    // field name before the "=".
    ASSERT_EQ(1, result.Count());
    EXPECT_EQ(QStringLiteral("name_goods=TITLE"), result[0]);
}

/*
 * Drives the table-file window as a user would and checks what reaches its caller, the disk and
 * the hint stack. The fixture writes small files of four kinds into a folder of the test's own.
 * Some tests then work on a form directly, while others call a function that shows the window or
 * another dialog. In the second case a TModalAnswers object must exist before the call, because
 * its callback acts on the dialog and its return value becomes the dialog's result. Rows are
 * compared as text through dump, and notices through the alerts still on the hint stack.
 */
#include "import/ReadTable.h"
#include "import/ReadTableFromParams.h"
#include "import/TableFileForm.h"
#include "import/TableFileVariant.h"
#include "import/tests/TableFileTestSupport.h"

#include "dbkit/kmDBExport.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportRegistration.h"
#include "services/IniFiles.h"
#include "shell/MainOstPriceUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

// Reads the stack as it is at the moment of the call, so a test must ask after the action whose
// notice it expects.
QStringList hintTexts()
{
    QStringList texts;
    for (TDesktopAlert* a : HintStack()->Alerts())
        texts << a->MessageText();
    return texts;
}

// Every test starts with the same four input files and an empty hint stack, so the expected rows
// in the tests below must change together with the files written here.
class TableFileFormTest : public TableFileTest
{
protected:
    // The base SetUp has to run before the files are written, as it checks the temporary directory
    // and makes the folders under it.
    void SetUp() override
    {
        RegisterImport();
        TableFileTest::SetUp();
        // Alerts left by an earlier test of the same process would otherwise be found by hintTexts
        // and make a check pass or fail wrongly.
        CloseHints();
        // The price has a decimal comma, so only a semicolon taken as the delimiter gives two
        // columns; a comma would cut 10,5 in two.
        writeFile(path("in/price.csv"), ansi(QStringLiteral("NAME;PRICE\r\nАспирин;10,5\r\nБинт;3\r\n")));
        writeFile(path("in/price.txt"), ansi(QStringLiteral("NAME\tPRICE\r\nАспирин\t10,5\r\n")));
        writeDbf(path("in/price.dbf"), {{QStringLiteral("Аспирин"), 10.5, QDate(2027, 2, 1)}});
        // The workbook is made by exporting an in-memory dataset with a single NAME column, which
        // is enough for the preview check.
        TClientDataSet src;
        src.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        src.CreateDataSet();
        src.AppendRecord({QStringLiteral("Аспирин")});
        SaveDatasetToExcel(path("in/price.xlsx"), &src);
    }
    void TearDown() override { CloseHints(); }

    // Answers the place dialog with the radio button of the place.
    static std::function<int(QDialog*)> place(TTab2TabPlace where)
    {
        // The place is captured by value because the callback runs later, when the dialog opens,
        // after this function has returned. Anything but tpDatabase and tpCommon picks the local
        // radio button.
        return [where](QDialog* d) {
            auto* ask = qobject_cast<TkmTable2TableConfirmDirTypeForm*>(d);
            (where == tpDatabase ? ask->CheckDBGlobal : where == tpCommon ? ask->CheckGlobal : ask->CheckLocal)->setChecked(true);
            return int(QDialog::Accepted);
        };
    }
};

// The driver follows the chosen file's kind, and a text file sets its delimiting.
TEST_F(TableFileFormTest, ChosenFileSetsDriverAndDelimiting)
{
    // One file with the driver chosen beforehand, and the driver, tab box and delimiter text
    // expected once the file is set.
    struct Case
    {
        const char* file;
        int driverBefore;
        int driverAfter;
        bool tab;
        QString delimiter;
    };
    // The last two rows use the same dbf file: DBaseADO is kept, while Text gives way to
    // FoxProBDE. So the result depends on the driver chosen before as well as on the file.
    const Case cases[] = {
        {"price.csv", TableFileDrivers::Universal, TableFileDrivers::Text, false, QStringLiteral(";")},
        {"price.txt", TableFileDrivers::Universal, TableFileDrivers::Text, true, QString()},
        {"price.xlsx", TableFileDrivers::Universal, TableFileDrivers::Universal, true, QString()},
        {"price.dbf", TableFileDrivers::DBaseADO, TableFileDrivers::DBaseADO, true, QString()},
        {"price.dbf", TableFileDrivers::Text, TableFileDrivers::FoxProBDE, true, QString()},
    };
    for (const Case& c : cases) {
        // The file name alone would not tell the two dbf cases apart in a failure message, so the
        // starting driver is added.
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.driverBefore));
        TReadTableForm form;
        // The driver has to be set first, since SetFileName is the step that may change it.
        form.EditDriver->setCurrentIndex(c.driverBefore);
        form.SetFileName(path("in/") + QString::fromLatin1(c.file));
        EXPECT_EQ(c.driverAfter, form.EditDriver->currentIndex());
        EXPECT_EQ(c.tab, form.CheckTab->isChecked());
        EXPECT_EQ(c.delimiter, form.EditSymb->currentText());
        EXPECT_FALSE(form.CheckNoHeader->isChecked());
        // A Cyrillic word in the preview shows that the file was both read and decoded correctly.
        EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("Аспирин"))) << form.Memo->toPlainText().toStdString();
        EXPECT_TRUE(form.BtnOpen->isEnabled());
        // Checked while the form still lives: the preview must clear its temporary copies itself
        // and not leave them to the destructor.
        EXPECT_EQ(QStringList(), leftInTemp());
    }
}

// Accepting without a reading reads first; the rows reach the caller with the variant box's text.
TEST_F(TableFileFormTest, AcceptReadsFirstAndHandsTheRowsOver)
{
    TClientDataSet cds;
    // The variant goes in and out by reference. This text names no saved variant, so the box must
    // accept free text and hand it back unchanged.
    QString variant = QStringLiteral("Не из списка");
    TModalAnswers dialogs({[&](QDialog* d) {
        auto* form = qobject_cast<TReadTableForm*>(d);
        EXPECT_EQ(QStringLiteral("Не из списка"), form->EditVarName->currentText());
        EXPECT_EQ(TableFileDrivers::Text, form->EditDriver->currentIndex());
        form->show();
        EXPECT_EQ(QStringLiteral("0"), form->EditMissRows->text());
        form->BtnAccept->click();
        saveShot(form, "m51b-tablefile.png");
        EXPECT_EQ(form->PageData, form->Pages->currentWidget());
        // The form's own result is returned, not a fixed Accepted, so a click that did not accept
        // makes ReadTable fail below.
        return form->result();
    }});
    ASSERT_TRUE(ReadTable(&cds, path("in/price.csv"), QString(), QString(), QStringLiteral("Импорт"), variant));
    // The first entry is the field names, so the file's header line became the columns and only
    // two rows remain.
    EXPECT_EQ((QStringList{QStringLiteral("NAME|PRICE"), QStringLiteral("Аспирин|10,5"), QStringLiteral("Бинт|3")}), dump(&cds));
    EXPECT_EQ(QStringLiteral("Не из списка"), variant);

    // A reading that fails keeps the window open: nothing reaches the caller.
    writeFile(path("in/bad.dbf"), "not a table");
    // Never opened here, so Active() can turn true only if the failed reading handed something
    // over.
    TClientDataSet untouched;
    TModalAnswers failing({[](QDialog* d) {
        auto* form = qobject_cast<TReadTableForm*>(d);
        // The driver is forced so that the bytes go to a dBASE reader, which cannot find a table
        // in them.
        form->EditDriver->setCurrentIndex(TableFileDrivers::DBaseBuiltIn);
        form->BtnAccept->click();
        EXPECT_NE(QDialog::Accepted, form->result());
        // The refused accept leaves the dialog waiting, so the callback must end it by rejecting.
        return int(QDialog::Rejected);
    }});
    EXPECT_FALSE(ReadTable(&untouched, path("in/bad.dbf"), QString(), QString(), QString(), variant));
    EXPECT_FALSE(untouched.Active());
    EXPECT_TRUE(hintTexts().join(u'\n').contains(path("in/bad.dbf"))) << hintTexts().join(u'\n').toStdString();
}

// The accepted rows stored in a new local table of the folder, opened by the name returned.
TEST_F(TableFileFormTest, AcceptedRowsGoIntoANewLocalTable)
{
    // The base fixture does not make this folder, and the new table is stored in it.
    QDir().mkpath(path("tables"));
    QString variant;
    QString table;
    // A cancelled window must leave the returned table name empty, which is how the caller sees
    // that nothing was stored.
    TModalAnswers cancel({[](QDialog*) { return int(QDialog::Rejected); }});
    ReadTableToBDETable(path("tables"), path("in/price.csv"), QString(), QString(), QString(), variant, table);
    EXPECT_TRUE(table.isEmpty());

    TModalAnswers dialogs({[](QDialog* d) {
        qobject_cast<TReadTableForm*>(d)->BtnAccept->click();
        return d->result();
    }});
    ReadTableToBDETable(path("tables"), path("in/price.csv"), QString(), QString(), QString(), variant, table);
    // A fatal check, because the rest of the test opens the table by this name.
    ASSERT_TRUE(table.startsWith(QStringLiteral("km_"))) << table.toStdString();
    TTable opened;
    // The name returned has no folder, so the folder is given separately as the database name.
    opened.SetDatabaseName(path("tables"));
    opened.SetTableName(table);
    opened.Open();
    EXPECT_EQ((QStringList{QStringLiteral("NAME|PRICE"), QStringLiteral("Аспирин|10,5"), QStringLiteral("Бинт|3")}), dump(&opened));
}

// The table import tool's reader: the user picks the file in the window; the path given back opens
// the table without a folder; a cancel gives nothing.
TEST_F(TableFileFormTest, TheImportToolsReaderGivesThePathOfTheTableRead)
{
    TReadTableToTemp reader;
    QDir().mkpath(path("tables"));
    {
        // The inner scope ends this set of answers before the next one is made.
        TModalAnswers cancel({[](QDialog*) { return int(QDialog::Rejected); }});
        EXPECT_TRUE(reader.ReadTableToTemp(path("tables")).isEmpty());
    }
    TModalAnswers dialogs({[this](QDialog* d) {
        auto* form = qobject_cast<TReadTableForm*>(d);
        // The reader takes only the target folder, so the callback names the source file, as the
        // user would do in the window.
        form->SetFileName(path("in/price.csv"));
        form->BtnAccept->click();
        return d->result();
    }});
    const QString made = reader.ReadTableToTemp(path("tables"));
    // Here the folder is part of the result, unlike the bare name that ReadTableToBDETable gives.
    ASSERT_TRUE(made.startsWith(path("tables/km_"))) << made.toStdString();
    TTable opened;
    opened.SetTableName(made);
    opened.Open();
    EXPECT_EQ((QStringList{QStringLiteral("NAME|PRICE"), QStringLiteral("Аспирин|10,5"), QStringLiteral("Бинт|3")}), dump(&opened));
}

// Saving to the common folder lists the variant with its suffix, selects and restores it; saving
// it again to the user's folder selects the entry without a suffix.
TEST_F(TableFileFormTest, SavedVariantIsListedSelectedAndRestored)
{
    TReadTableForm form;
    form.SetFileName(path("in/price.csv"));
    form.EditVarName->setEditText(QStringLiteral("Прайс"));
    form.EditMissRows->setValue(3);
    form.FieldList.Add(QStringLiteral("Наименование=NAME"));
    {
        // SaveVariant asks where to store the variant, so each save gets its own answer in its own
        // scope.
        TModalAnswers dialogs({place(tpCommon)});
        form.SaveVariant();
    }
    // The suffix belongs to the list entry only; the ini file read next is named without it.
    EXPECT_EQ(QStringLiteral("Прайс -(общ)"), form.EditVarName->currentText());
    EXPECT_TRUE(hintTexts().contains(QStringLiteral("Вариант сохранен")));
    TMemIniFile saved(path("common/Tab2Tab/Прайс.ini"));
    EXPECT_EQ(QStringLiteral("NAME"), saved.ReadString(QStringLiteral("FIELDS"), QStringLiteral("Наименование"), QString()));
    EXPECT_EQ(3, saved.ReadInteger(QStringLiteral("xls_txt"), QStringLiteral("miss_rows"), 0));
    EXPECT_EQ(path("in/price.csv"), saved.ReadString(QStringLiteral("common"), QStringLiteral("filename"), QString()));

    // Overwritten with 0 so that the 3 expected below can come only from the stored variant.
    form.EditMissRows->setValue(0);
    ASSERT_TRUE(form.SelectVariant(QStringLiteral("Прайс -(общ)")));
    EXPECT_EQ(3, form.EditMissRows->value());
    {
        TModalAnswers dialogs({place(tpLocal)});
        // The box still holds the name with the suffix, yet the user's file and the new entry must
        // be without it.
        form.SaveVariant();
    }
    EXPECT_EQ(QStringLiteral("Прайс"), form.EditVarName->currentText());
    // Both entries stay in the list side by side; findText gives -1 for a text that is not there.
    EXPECT_GE(form.EditVarName->findText(QStringLiteral("Прайс -(общ)")), 0);
    EXPECT_TRUE(QFileInfo::exists(GetTab2TabUserFolder() + QStringLiteral("Прайс.ini")));

    form.DeleteVariant();
    // findText compares whole texts by default, so the common entry with its suffix does not count
    // as a match.
    EXPECT_LT(form.EditVarName->findText(QStringLiteral("Прайс")), 0);
    EXPECT_FALSE(QFileInfo::exists(GetTab2TabUserFolder() + QStringLiteral("Прайс.ini")));
    // No variant is chosen after the first deletion, so the second call can only give a notice.
    form.DeleteVariant();
    EXPECT_TRUE(hintTexts().contains(QStringLiteral("Не указан вариант, который требуется удалить")));
}

// A preset of the table-copy tool holds only [FIELDS]: the controls stay, the cell format goes to
// its default and the mapping is kept for the next save.
TEST_F(TableFileFormTest, RestoringAMappingOnlyPreset)
{
    writeFile(GetTab2TabUserFolder() + QStringLiteral("Копия.ini"), ansi(QStringLiteral("[FIELDS]\r\nЦена=PRICE\r\n")));
    TReadTableForm form;
    form.EditDriver->setCurrentIndex(TableFileDrivers::XlsBuiltIn);
    // Neither this value nor the two beside it is what a reset would give, so kept controls
    // (driver, 5 rows) can be told from the reset one (2 becomes 0).
    form.EditUseFormatCells->setCurrentIndex(2);
    form.EditMissRows->setValue(5);
    ASSERT_TRUE(form.SelectVariant(QStringLiteral("Копия")));
    EXPECT_EQ(TableFileDrivers::XlsBuiltIn, form.EditDriver->currentIndex());
    EXPECT_EQ(5, form.EditMissRows->value());
    EXPECT_EQ(0, form.EditUseFormatCells->currentIndex());
    // Trimmed because the list's text may end with a line break.
    EXPECT_EQ(QStringLiteral("Цена=PRICE"), form.FieldList.Text().trimmed());

    // A name made only of spaces must count as no name.
    form.EditVarName->setEditText(QStringLiteral("  "));
    form.RestoreVariant();
    EXPECT_TRUE(hintTexts().contains(QStringLiteral("Не указан вариант загрузки")));
}

// A variant that cannot be written is not lost unseen: the error is shown, no success notice.
TEST_F(TableFileFormTest, ErrorWhileSavingAVariantIsShown)
{
    // A plain file takes the folder's place, so nothing can be created beneath it and the save
    // must fail.
    writeFile(path("blocked"), "a file where the common folder should be");
    // Replaces the fixture's common folder for this test only; the former setting comes back at
    // the end of the scope.
    const TScopedSetting<QString> shared{SetTab2TabSharedDir, path("blocked")};
    TReadTableForm form;
    form.SetFileName(path("in/price.csv"));
    form.EditVarName->setEditText(QStringLiteral("Прайс"));
    TModalAnswers dialogs({place(tpCommon)});
    form.SaveVariant();
    EXPECT_FALSE(hintTexts().contains(QStringLiteral("Вариант сохранен")));
    bool errorShown = false;
    // Only the path is looked for, so the check does not depend on the wording of the error.
    for (TDesktopAlert* a : HintStack()->Alerts())
        errorShown = errorShown || a->MessageText().contains(path("blocked"));
    EXPECT_TRUE(errorShown) << hintTexts().join(u'\n').toStdString();
}

// The file box's dialog offers the import files with "dbf" as the default extension, and the
// chosen file is previewed.
TEST_F(TableFileFormTest, TheFileDialogDefaultsToDbf)
{
    TReadTableForm form;
    TModalAnswers dialogs({[&](QDialog* d) {
        auto* dialog = qobject_cast<QFileDialog*>(d);
        EXPECT_NE(nullptr, dialog);
        // EXPECT does not stop the callback, and ASSERT cannot be used in a function that returns
        // a value, so a wrong dialog is turned away by hand.
        if (!dialog)
            return int(QDialog::Rejected);
        EXPECT_EQ(QStringLiteral("dbf"), dialog->defaultSuffix());
        EXPECT_TRUE(dialog->nameFilters().value(0).startsWith(QStringLiteral("Файлы импорта (*.dbf *.db *.txt")));
        dialog->selectFile(path("in/price.dbf"));
        return int(QDialog::Accepted);
    }});
    form.BrowseFile();
    // Without this count the test could pass with the callback, and the checks in it, never run.
    EXPECT_EQ(1, dialogs.Asked);
    EXPECT_EQ(path("in/price.dbf"), form.EditFileName->text());
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("Аспирин")));
}

// Shown as a window of its own, the window frees itself when closed; shown for a call, it does not.
TEST_F(TableFileFormTest, ClosedWhileNotModalTheWindowFreesItself)
{
    // The QPointer turns null when the object is destroyed. The form is made with new because
    // closing it is expected to delete it.
    QPointer<TReadTableForm> free = new TReadTableForm;
    free->show();
    free->close();
    // A deferred deletion waits for an event loop, and none runs here, so the posted event is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(free.isNull());

    TClientDataSet cds;
    QString variant;
    QPointer<TReadTableForm> called;
    TModalAnswers dialogs({[&](QDialog* d) {
        called = qobject_cast<TReadTableForm*>(d);
        d->show();
        d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The same close must not delete a window shown for a call, because ReadTable still owns
        // it after the dialog ends.
        EXPECT_FALSE(called.isNull());
        return int(QDialog::Rejected);
    }});
    EXPECT_FALSE(ReadTable(&cds, QString(), QString(), QString(), QString(), variant));
    EXPECT_EQ(1, dialogs.Asked);
}

// The main window's command opens the window on its own, not modal, and it frees itself when closed.
TEST_F(TableFileFormTest, TheMainWindowsCommandOpensTheWindowOnItsOwn)
{
    // Fatal, because the next line calls whatever the command map gives for this name.
    ASSERT_TRUE(MainCommandRegistered(QStringLiteral("ActionReadTableUnit")));
    MainCommands().value(QStringLiteral("ActionReadTableUnit"))(nullptr);
    // The command hands back no pointer, so the window is looked up among the visible top-level
    // widgets.
    QPointer<TReadTableForm> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TReadTableForm*>(w); f && f->isVisible())
            shown = f;
    ASSERT_FALSE(shown.isNull());
    EXPECT_FALSE(shown->isModal());
    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull());
}

} // namespace

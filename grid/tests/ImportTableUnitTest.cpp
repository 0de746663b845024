/*
 * Takes the table import window through its full course: read an outside file, map its fields,
 * copy the rows, then commit or roll back. A stub reader registered for the test supplies the file
 * as a dBASE table, and a second database connection shows which rows are really committed. The
 * window must be deleted before the last checks, because that is when it removes the temporary
 * file and stores its settings.
 */
#include "core/ScopedValue.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "grid/ImportTableUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmFormRegistry.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "platform/tables/Table.h"
#include "shell/tests/AppIniFixture.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// The outside file as the reader leaves it: a dBASE table in the temporary folder.
class TDbfReader : public IReadTableToTemp
{
public:
    // The full path of the file made, kept so that a test can check that the window has deleted
    // it.
    QString Made;
    QString ReadTableToTemp(const QString& TempDir) override
    {
        Made = QDir(TempDir).filePath(QStringLiteral("imp_src.dbf"));
        TTable t;
        t.SetTableName(Made);
        t.FieldDefs().Add(QStringLiteral("KOD"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        t.FieldDefs().Add(QStringLiteral("PRIM"), ftString, 20);
        t.CreateTable();
        t.Open();
        t.AppendRecord({1, QStringLiteral("Анальгин"), QStringLiteral("x")});
        t.AppendRecord({2, QStringLiteral("Бинт"), QStringLiteral("y")});
        t.AppendRecord({3, QStringLiteral("Вата"), QStringLiteral("z")});
        // Closed before the path is returned, so that the window can open the finished file.
        t.Close();
        return Made;
    }
};

} // namespace

class ImportTableFormTest : public AppIniTest
{
protected:
    // The base fixture goes first; then the destination table is made, with a required key and a
    // name.
    void SetUp() override
    {
        AppIniTest::SetUp();
        FibExecSQL(QStringLiteral("create table imp_w (id integer not null primary key, name varchar(20))"), {},
                   &database.db());
    }
    // Uses a connection of its own, so rows still pending in the window's transaction are not
    // counted.
    qint64 rowsSeenElsewhere()
    {
        auto other = database.connect();
        return SelectRows(*other, QStringLiteral("select count(*) from imp_w")).value(0).value(0).toLongLong();
    }

    TempDatabase database;
};

TEST_F(ImportTableFormTest, WithoutAReaderTheFileButtonIsDisabled)
{
    QPointer<TImportTableForm> form = new TImportTableForm();
    EXPECT_FALSE(form->BitBtn1->isEnabled());
    // The handler itself refuses to run without a reader, not just the disabled button.
    EXPECT_THROW(form->BitBtn1Click(), Exception);
    EXPECT_NE(nullptr, FindFormClass(QStringLiteral("TImportTableForm")));
    delete form.data();
}

TEST_F(ImportTableFormTest, ReadMapCopyPendingCommitAndSettings)
{
    TDbfReader reader;
    // Declared after the reader, so the registration ends before the reader is destroyed.
    TRegistration<IReadTableToTemp> registered(&reader);
    QPointer<TImportTableForm> form = new TImportTableForm();
    form->SetDatabase(&database.db());
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    EXPECT_EQ(1000, form->EditFlushRECCount->value());
    EXPECT_FALSE(form->EditFlushRECCount->isEnabled());
    form->BitBtn1Click();
    ASSERT_TRUE(form->taFields->Active());
    // These are the source's three fields KOD, NAME and PRIM, one mapping row each; that the file
    // also holds three records is a coincidence.
    EXPECT_EQ(3, form->taFields->RecordCount());
    ASSERT_EQ(2, form->Grid->Columns().Count());
    EXPECT_EQ(QStringLiteral("Копируемое поле"), form->Grid->Columns()[0]->Title().Caption());
    EXPECT_TRUE(form->Grid->Columns()[0]->ReadOnly());
    EXPECT_EQ(QStringLiteral("Копировать в поле"), form->Grid->Columns()[1]->Title().Caption());

    form->EditTableName->setCurrentIndex(form->EditTableName->findText(QStringLiteral("IMP_W")));
    EXPECT_EQ((QStringList{QStringLiteral("ID"), QStringLiteral("NAME")}), form->ToNamePickList);
    // Pairs fields of equal name, which leaves KOD and PRIM without a destination.
    form->BtnCopyFieldsClick();
    // Only NAME is a field of the destination; KOD goes to ID by hand.
    ASSERT_TRUE(form->taFields->Locate(QStringLiteral("FromName"), QStringLiteral("KOD")));
    EXPECT_EQ(QString(), form->taFields->FieldByName(QStringLiteral("ToName"))->AsString());
    form->taFields->Edit();
    // The destination is typed in lower case although the list offers "ID"; the copy has to accept
    // it.
    form->taFields->FieldByName(QStringLiteral("ToName"))->SetAsString(QStringLiteral("id"));
    form->taFields->Post();
    ASSERT_TRUE(form->taFields->Locate(QStringLiteral("FromName"), QStringLiteral("NAME")));
    EXPECT_EQ(QStringLiteral("NAME"), form->taFields->FieldByName(QStringLiteral("ToName"))->AsString());

    // Copies KOD into ID and NAME into NAME; PRIM has no destination and is left out.
    form->BtnGoClick();
    EXPECT_TRUE(form->BtnCommitALL->isEnabled());
    EXPECT_TRUE(form->BtnRollbackALL->isEnabled());
    // The rows are written but not committed, so the other connection still sees an empty table.
    EXPECT_EQ(0, rowsSeenElsewhere());
    EXPECT_TRUE(form->LogText->toPlainText().endsWith(QStringLiteral(" : Финиш")));
    form->BtnCommitALLClick(true);
    EXPECT_FALSE(form->BtnCommitALL->isEnabled());
    EXPECT_EQ(3, rowsSeenElsewhere());

    // The next run rolls its pending rows back when the file is read again.
    form->CheckClearBefore->setChecked(true);
    // The file has the same keys 1 to 3 as the rows already committed, so without the clearing
    // this run would break the primary key.
    form->BtnGoClick();
    ASSERT_TRUE(form->BtnRollbackALL->isEnabled());
    // Ticked only after the run, so the rows above are still pending. This and the zero below are
    // also values that must be saved with the settings.
    form->CheckAutoCommit->setChecked(true);
    form->EditFlushRECCount->setValue(0);
    form->BitBtn1Click();
    EXPECT_FALSE(form->BtnRollbackALL->isEnabled());
    EXPECT_EQ(0, rowsSeenElsewhere()); // the clearing stays committed, the pending rows are rolled back
    delete form.data();
    EXPECT_FALSE(QFile::exists(reader.Made));
    // The default of -1 tells a stored 0 from a missing entry; likewise the two reads below fall
    // back to false, so true proves they were saved.
    EXPECT_EQ(0, AppIniFile().ReadInteger(QStringLiteral("TImportTableForm"), QStringLiteral("FlushREC"), -1));
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TImportTableForm"), QStringLiteral("AutoCommit"), false));
    EXPECT_TRUE(AppIniFile().ReadBool(QStringLiteral("TImportTableForm"), QStringLiteral("clearbefore"), false));
}

TEST_F(ImportTableFormTest, Screenshot)
{
    const QString folder = QStringLiteral("/work/notes/shots");
    // Without the folder there is nowhere to put the picture, so the test is skipped.
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no folder for screenshots";
    TDbfReader reader;
    TRegistration<IReadTableToTemp> registered(&reader);
    QPointer<TImportTableForm> form = new TImportTableForm();
    form->SetDatabase(&database.db());
    form->BitBtn1Click();
    form->EditTableName->setCurrentIndex(form->EditTableName->findText(QStringLiteral("IMP_W")));
    form->BtnCopyFieldsClick();
    form->resize(760, 420);
    form->show();
    QApplication::processEvents();
    form->grab().save(folder + QStringLiteral("/fbtools29-import.png"));
    // Deleted while the reader is still registered and alive.
    delete form.data();
}


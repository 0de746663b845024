/*
 * Runs the table viewer and the document viewer against files written into a temporary folder. The
 * fixture points the application's file name into that folder before a test and clears it
 * afterwards, together with the answerer that replies to modal dialogs. One test takes a single
 * window through dBASE and XML tables and reads its position label; the other opens a text file,
 * edits it and saves it back.
 */
#include "gui/kmConfirmUnit.h"
#include "gui/kmSeeDocUnit.h"
#include "gui/kmSeeTableUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/tables/Table.h"
#include "services/kmFiles.h"
#include "testkit/Printers.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        SetAppExeFileName(Dir.path() + QStringLiteral("/OstPrice"));
    }
    void TearDown() override
    {
        SetModalAnswerer(nullptr);
        SetAppExeFileName(QString());
    }
    // Returns the full name of a table with one string field and one record. The table is closed
    // before that, so the viewer opens a file nobody else is writing.
    QString MakeDbf(const QString& Name, const QString& Value)
    {
        TDbf t;
        t.SetFilePath(Dir.path());
        t.SetTableName(Name);
        t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        t.CreateTable();
        t.Open();
        t.AppendRecord({Value});
        t.Close();
        return t.FullFileName();
    }
    QTemporaryDir Dir;
};

} // namespace

TEST_F(ViewerTest, TableViewerOpensByExtensionAndShowsThePosition)
{
    auto* form = new TSeeTableForm();
    EXPECT_EQ(QStringLiteral("Просмотр таблицы"), form->Caption());
    EXPECT_EQ(QStringLiteral("Обновить информацию"), form->NavigatorButtons.last()->toolTip());
    EXPECT_FALSE(form->SetTable(Dir.path() + QStringLiteral("/none.dbf")));
    EXPECT_FALSE(form->isVisible());

    ASSERT_TRUE(form->SetTable(MakeDbf(QStringLiteral("one"), QStringLiteral("Первый"))));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(QStringLiteral("1:1"), form->LabData->text());
    // A second dBASE file in the same window.
    ASSERT_TRUE(form->SetTable(MakeDbf(QStringLiteral("two"), QStringLiteral("Второй"))));
    EXPECT_EQ(QStringLiteral("Второй"), form->DataSource()->Fields(0)->AsString());
    // The label holds the position and the record count. A record not yet posted shows as a star
    // and is not counted, hence "*:1"; the first of the two XML records further down gives "1:2".
    form->DataSource()->Append();
    EXPECT_EQ(QStringLiteral("*:1"), form->LabData->text());
    EXPECT_EQ(QColor(Qt::red), form->LabData->palette().color(QPalette::Window));
    form->DataSource()->Cancel();

    TClientDataSet cds;
    cds.FieldDefs().Add(QStringLiteral("A"), ftInteger);
    cds.CreateDataSet();
    cds.AppendRecord({1});
    cds.AppendRecord({2});
    cds.SaveToFile(Dir.path() + QStringLiteral("/t.xml"), dfXML);
    ASSERT_TRUE(form->SetTable(Dir.path() + QStringLiteral("/t.xml")));
    EXPECT_EQ(QStringLiteral("1:2"), form->LabData->text());
    delete form;
}

TEST_F(ViewerTest, DocumentViewerOpensSavesAndEmpties)
{
    const QString file = Dir.path() + QStringLiteral("/doc.txt");
    {
        TStringList lines(QStringList{QStringLiteral("строка 1"), QStringLiteral("строка 2")});
        lines.SaveToFile(file, TEncoding::ANSI);
    }
    TSeeDocForm form;
    EXPECT_EQ(QStringLiteral("  Просмотр документа"), form.Caption());
    // A name in quotes opens the file without them.
    form.SetFileName(QStringLiteral("\"") + file + QStringLiteral("\""));
    form.SpButtonOpenClick();
    EXPECT_EQ(QStringLiteral("строка 1\nстрока 2"), form.Editor->toPlainText());
    form.Editor->setPlainText(QStringLiteral("новая"));
    // Answers the modal dialogs of saving, which would otherwise wait for a user. It stays set for
    // the second save too, until TearDown.
    SetModalAnswerer([](QDialog*) { return mrOk; });
    form.SpeedButtonSaveClick();
    TStringList back;
    back.LoadFromFile(file);
    EXPECT_EQ(QStringLiteral("новая"), back[0]);
    // Saving an emptied document deletes the file.
    form.Editor->clear();
    form.SpeedButtonSaveClick();
    EXPECT_FALSE(QFile::exists(file));
}

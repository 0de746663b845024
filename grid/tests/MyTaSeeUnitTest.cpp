/*
 * Tests the BDE table window and its data dictionary on small files made anew for each test: a
 * dBASE table with a handmade index file, a Paradox table and a client dataset. The window shows
 * one of four datasets at a time, and Shown() tells which; the tests choose an alias and a file,
 * call the handlers and read the rows back through it. The dictionary goes through the tables of
 * an alias and lists their fields and indexes. Two plain tests cover the functions that turn index
 * expressions, type numbers and index options into text.
 */
#include "grid/DDForm.h"
#include "grid/MyTaSeeUnit.h"

#include "core/ScopedValue.h"
#include "dbkit/kmBDE.h"
#include "grid/kmDBGrid.h"
#include "gui/tests/GuiTestSupport.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/kmFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A dBASE production index with the tags given: name, expression, descending, unique.
struct MdxTag
{
    // May be empty; the dictionary then shows "*" in its place.
    const char* name;
    const char* expression;
    bool descending;
    bool unique;
};
// Writes only the bytes set below and leaves the rest zero. Tag entries lie from byte 544 to 1023,
// which leaves room for 15 tags.
void writeMdx(const QString& fileName, const QList<MdxTag>& tags)
{
    // Two parts make up the file: 1024 bytes of header and tag entries, then 512 bytes for each
    // tag. Three tags give 2560 bytes. The zero fill also ends the names and expressions copied
    // in.
    QByteArray b(1024 + 512 * tags.size(), '\0');
    b[0] = 2;
    b[24] = 1;                        // production index
    b[25] = 48;                       // tag entries
    b[26] = 32;                       // entry length
    b[28] = char(tags.size());
    for (int i = 0; i < tags.size(); ++i) {
        // Entries follow each other at 32 bytes: 544, 576, 608.
        const int entry = 544 + i * 32;
        // Tag 0 gets page 2, which is byte 1024, and tag 1 gets page 3, which is byte 1536.
        const int page = 2 + i;       // one 512-byte page a tag header, from byte 1024
        b[entry] = char(page);
        const QByteArray name(tags[i].name);
        // Replaces as many bytes as it inserts, so the array keeps its length and the later
        // offsets stay right. The name must fit in the 28 bytes left of its entry.
        b.replace(entry + 4, name.size(), name);
        const int header = page * 512;
        b[header + 8] = tags[i].descending ? 0x08 : 0x00;
        b[header + 9] = 'C';
        b[header + 23] = tags[i].unique ? 1 : 0;
        const QByteArray expr(tags[i].expression);
        // The expression has the rest of the page, at most 488 bytes; a longer one would run into
        // the next tag's header.
        b.replace(header + 24, expr.size(), expr);
    }
    QFile f(fileName);
    // A failed ASSERT leaves only this helper; the calling SetUp goes on, with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// Each test gets its own folder, an alias pointing to it, the sample files and a new window.
class MyTaSeeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Turns Qt's standard locations to test folders, away from the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
        CloseHints();
        TSession::AddStandardAlias(alias, dir.path());
        {
            TTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName(QStringLiteral("CLIENTS.DBF"));
            t.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
            t.FieldDefs().Add(QStringLiteral("NAME"), ftString, 30);
            t.FieldDefs().Add(QStringLiteral("CITY"), ftString, 20);
            t.FieldDefs().Add(QStringLiteral("FIRST_NAME"), ftString, 20);
            t.CreateTable();
            t.Open();
            t.AppendRecord({1, QStringLiteral("Аптека"), QStringLiteral("Тула"), QStringLiteral("Анна")});
            t.AppendRecord({2, QStringLiteral("Склад"), QStringLiteral("Орёл"), QStringLiteral("Борис")});
            t.AppendRecord({3, QStringLiteral("Магазин"), QStringLiteral("Тула"), QStringLiteral("Вера")});
            t.Close();
        }
        // Placed beside CLIENTS.DBF under the same base name. The three tags cover a unique
        // two-field expression, a nameless descending tag and a field name with an underscore.
        writeMdx(dir.filePath(QStringLiteral("CLIENTS.MDX")),
                 {{"NAMECITY", "UPPER(NAME)+CITY", false, true}, {"", "ID", true, false},
                  {"FIRST", "upper(FIRST_NAME)", false, false}});
        {
            TTable t;
            t.SetDatabaseName(dir.path());
            t.SetTableName(QStringLiteral("GOODS.DB"));
            t.FieldDefs().Add(QStringLiteral("CODE"), ftInteger);
            t.FieldDefs().Add(QStringLiteral("TITLE"), ftString, 40);
            t.FieldDefs().Add(QStringLiteral("PRICE"), ftCurrency);
            t.CreateTable();
            t.Open();
            t.AppendRecord({10, QStringLiteral("Бинт"), 12.5});
            t.Close();
        }
        {
            TClientDataSet cds;
            cds.FieldDefs().Add(QStringLiteral("N"), ftInteger);
            cds.FieldDefs().Add(QStringLiteral("NOTE"), ftMemo);
            cds.CreateDataSet();
            cds.AppendRecord({1, QStringLiteral("первая\nзаметка")});
            // The line break lets a test check that a memo is shown whole.
            cds.AppendRecord({2, QStringLiteral("вторая")});
            cds.SaveToFile(dir.filePath(QStringLiteral("rows.cds")));
        }
        // Made last, when the alias already exists, because the window offers the known aliases in
        // its list.
        form = new TMytaSee();
    }
    void TearDown() override
    {
        // The window goes first, since its datasets may still have tables open through the alias.
        delete form.data();
        TSession::DeleteAlias(alias);
        CloseHints();
    }
    // Collects one field over all rows of the dataset on show and leaves the cursor at the end.
    // Something must be open, as Shown() is null otherwise.
    QStringList column(const char* name)
    {
        QStringList out;
        TDataSet* d = form->Shown();
        for (d->First(); !d->Eof(); d->Next())
            out << d->FieldByName(QString::fromLatin1(name))->AsString();
        return out;
    }
    void choose(const QString& file)
    {
        form->EditAlias->setEditText(alias);
        form->FileEdit->setText(file);
    }
    // Reads a grid row as text; a cell without an item counts as an empty string.
    static QStringList row(QTableWidget* g, int r)
    {
        QStringList out;
        for (int c = 0; c < g->columnCount(); ++c)
            out << (g->item(r, c) ? g->item(r, c)->text() : QString());
        return out;
    }

    // Members are destroyed in reverse order, so the folder outlasts the others.
    QTemporaryDir dir;
    const QString alias = QStringLiteral("NOTIFY29_TABLES");
    QPointer<TMytaSee> form;
};

TEST(DDIndexFields, FieldsOfTheExpression)
{
    const QStringList fields{QStringLiteral("NAME"), QStringLiteral("CITY"), QStringLiteral("FIRST_NAME"), QStringLiteral("ID")};
    struct Case
    {
        const char* expression;
        // The definition's own field list, used only when the expression names no known field.
        const char* def;
        const char* result;
    };
    // Fields come out in the order and spelling of the expression. FIRST_NAME is matched as a
    // whole word although NAME is a field too, and D is dropped from "STR(ID,10)+DTOS(D)" because
    // it is not in the list.
    const Case cases[] = {
        {"UPPER(NAME)+CITY", "", "NAME(UPPER),CITY"},
        {"upper(name)+upper(city)", "", "name(UPPER),city(UPPER)"},
        {"CITY+UPPER(NAME)", "", "CITY,NAME(UPPER)"},
        // The flag holds for the field right after UPPER only.
        {"UPPER(TRIM(NAME))+CITY", "", "NAME,CITY"},
        {"UPPER(FIRST_NAME)", "", "FIRST_NAME(UPPER)"},
        {"STR(ID,10)+DTOS(D)", "", "ID"},
        // No field named: the definition's own list.
        {"", "ID;NAME", "ID;NAME"},
        {"DTOS(D)", "ID", "ID"},
    };
    for (const Case& c : cases) {
        // Names the expression in a failure message, since all cases share one check.
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(QString::fromLatin1(c.result),
                  DDIndexFields(QString::fromLatin1(c.expression), fields, QString::fromLatin1(c.def)));
    }
}

TEST(DDFieldTypeName, NamesByOrdinal)
{
    EXPECT_EQ(QStringLiteral("String"), DDFieldTypeName(ftString));
    EXPECT_EQ(QStringLiteral("MEMO"), DDFieldTypeName(ftMemo));
    EXPECT_EQ(QStringLiteral("Typed Bynary"), DDFieldTypeName(21));
    EXPECT_EQ(QStringLiteral("Guid"), DDFieldTypeName(35));
    // The names end at 35; a number beyond them gives an empty string, not an error.
    EXPECT_EQ(QString(), DDFieldTypeName(36));
    EXPECT_EQ(QString(), DDFieldTypeName(ftUnknown));
    // Every word brings its own leading space, so the text begins with one.
    EXPECT_EQ(QStringLiteral(" Ключевой Уникальный"), DDIndexOptionsText(ixPrimary | ixUnique));
    // The descending option adds no word.
    EXPECT_EQ(QStringLiteral(" Уникальный"), DDIndexOptionsText(ixUnique | ixDescending));
    EXPECT_EQ(QString(), DDIndexOptionsText({}));
}

TEST_F(MyTaSeeTest, OpensTheThreeKindsOfFile)
{
    EXPECT_EQ(QStringLiteral("(KM) - Редактор таблиц в среде BDE"), form->windowTitle());
    EXPECT_TRUE(form->EditAlias->findText(alias) >= 0);
    // No file has been chosen yet, so its existence is unknown.
    EXPECT_EQ(QStringLiteral("??"), form->LabExists->text());
    struct Case
    {
        QString file;
        bool builtInDbf;
        TDataSet* expected;
        const char* field;
        QStringList values;
    };
    // The tick decides the dataset for a .DBF file only: CLIENTS.DBF opens in ThisTable without it
    // and in Dbf1 with it. The client dataset is given by full path, once plain and once in
    // quotes.
    const Case cases[] = {
        {QStringLiteral("CLIENTS.DBF"), false, form->ThisTable, "NAME",
         {QStringLiteral("Аптека"), QStringLiteral("Склад"), QStringLiteral("Магазин")}},
        {QStringLiteral("CLIENTS.DBF"), true, form->Dbf1, "CITY",
         {QStringLiteral("Тула"), QStringLiteral("Орёл"), QStringLiteral("Тула")}},
        {QStringLiteral("GOODS.DB"), false, form->ThisTable, "TITLE", {QStringLiteral("Бинт")}},
        // A client dataset whether or not the built-in dBASE driver is ticked.
        {dir.filePath(QStringLiteral("rows.cds")), true, form->CDS, "N", {QStringLiteral("1"), QStringLiteral("2")}},
        {u'"' + dir.filePath(QStringLiteral("rows.cds")) + u'"', false, form->CDS, "N", {QStringLiteral("1"), QStringLiteral("2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString() + (c.builtInDbf ? " built-in" : ""));
        // Set before the file is opened, because OpenTable() picks the dataset by it.
        form->CheckUseTDBF->setChecked(c.builtInDbf);
        choose(c.file);
        if (!TMytaSee::IsCDS(c.file)) {
            // The label answers as soon as the name is entered, before anything is opened.
            EXPECT_EQ(QStringLiteral("Ok!"), form->LabExists->text());
        }
        form->OpenTable();
        ASSERT_EQ(c.expected, form->Shown());
        EXPECT_TRUE(form->Shown()->Active());
        EXPECT_EQ(c.expected, form->DBGrid->DataSet());
        EXPECT_EQ(c.values, column(c.field));
        // The casts give the list one element type. Opening a file must leave the other three
        // datasets closed, including the one shown in the previous case.
        for (TDataSet* other : {static_cast<TDataSet*>(form->ThisTable), static_cast<TDataSet*>(form->Query),
                                static_cast<TDataSet*>(form->CDS), static_cast<TDataSet*>(form->Dbf1)})
            if (other != c.expected) {
                EXPECT_FALSE(other->Active());
            }
    }
    // Memos shown whole when asked.
    form->CheckBlobs->setChecked(true);
    choose(dir.filePath(QStringLiteral("rows.cds")));
    // The file is opened again so that the new tick takes effect.
    form->OpenTable();
    EXPECT_EQ(QStringLiteral("первая\nзаметка"), form->CDS->FieldByName(QStringLiteral("NOTE"))->DisplayText());
}

TEST_F(MyTaSeeTest, EditsReachTheFile)
{
    choose(QStringLiteral("CLIENTS.DBF"));
    form->OpenTable();
    ASSERT_TRUE(form->Shown()->Locate(QStringLiteral("ID"), 2));
    form->Shown()->Edit();
    form->Shown()->FieldByName(QStringLiteral("CITY"))->SetAsString(QStringLiteral("Курск"));
    form->Shown()->Post();
    // Reopening closes and writes the table.
    form->OpenTable();
    // Only the row with ID 2 has changed, and the order of the rows is the same.
    EXPECT_EQ((QStringList{QStringLiteral("Тула"), QStringLiteral("Курск"), QStringLiteral("Тула")}), column("CITY"));
}

TEST_F(MyTaSeeTest, QueriesFiltersAndRecordNumbers)
{
    form->EditAlias->setEditText(alias);
    form->SpeedButton3Click();
    EXPECT_FALSE(notices().filter(QStringLiteral("Нет Текста SQL")).isEmpty());
    EXPECT_EQ(nullptr, form->Shown());
    // Clears the notices so that the later checks find only new ones.
    CloseHints();

    form->Memo->setPlainText(QStringLiteral("select NAME, CITY from \"CLIENTS.DBF\" where CITY = 'Тула'"));
    form->SpeedButton3Click();
    ASSERT_EQ(form->Query, form->Shown());
    EXPECT_EQ((QStringList{QStringLiteral("Аптека"), QStringLiteral("Магазин")}), column("NAME"));
    EXPECT_TRUE(form->DBGrid->ReadOnly());
    // Unlike setChecked(), click() also emits clicked(), so the window reacts by itself: the query
    // stays open and the grid becomes editable.
    form->CheckLifeQuery->click();
    EXPECT_TRUE(form->Query->Active());
    EXPECT_FALSE(form->DBGrid->ReadOnly());

    // Filter, then record number.
    form->EditFilter->setText(QStringLiteral("NAME = 'Магазин'"));
    form->BtnFilterClick();
    // The filter narrows the query's two rows to one.
    EXPECT_EQ(QStringList{QStringLiteral("Магазин")}, column("NAME"));
    form->EditFilter->clear();
    form->BtnFilterClick();
    // An empty filter text switches filtering off, so both rows are back for the record number
    // below.
    EXPECT_FALSE(form->Query->Filtered());
    form->EditRecno->setText(QStringLiteral(" 2 "));
    form->BtnRecnoClick();
    // The spaces around the number are ignored.
    EXPECT_EQ(2, form->Query->RecNo());
    form->EditRecno->clear();
    form->BtnRecnoClick();
    EXPECT_FALSE(notices().filter(QStringLiteral("Укажите № строки")).isEmpty());

    // "Flush" with the query open: its rows come back as a table named in the file edit.
    form->SpeedButton2Click();
    EXPECT_TRUE(form->FileEdit->text().contains(QStringLiteral("km_"), Qt::CaseInsensitive)) << form->FileEdit->text().toStdString();
    // After the flush the rows are shown from a real table, no longer from the query.
    ASSERT_EQ(form->ThisTable, form->Shown());
    EXPECT_EQ((QStringList{QStringLiteral("Аптека"), QStringLiteral("Магазин")}), column("NAME"));
    const QString flushed = form->FileEdit->text();
    // The table is closed first so that its file can be deleted.
    form->ThisTable->Close();
    BDEDeletetable(flushed);

    // "SQL": a statement without a result.
    form->Memo->setPlainText(QStringLiteral("delete from \"CLIENTS.DBF\" where CITY = 'Орёл'"));
    form->SpeedButtonSQLClick();
    EXPECT_FALSE(notices().filter(QStringLiteral("Операция выполнена успешно")).isEmpty());
    // One of the three clients is in "Орёл", so two remain.
    EXPECT_EQ(2, BDEQueryValuesRows(QStringLiteral("select ID from \"CLIENTS.DBF\""), {}, alias).size());
}

TEST_F(MyTaSeeTest, TheListButtonAndTheStatusMessages)
{
    QStringList boxes;
    // Answers each modal box in place of a user, noting its title and text; without it the test
    // would wait for a click.
    const ScopedModalAnswerer answers([&](QDialog* d) {
        boxes << d->windowTitle() + u'|' + d->findChild<QLabel*>(QStringLiteral("Labmess"))->text();
        return int(QDialog::Accepted);
    });
    // An alias of spaces only counts as none.
    form->EditAlias->setEditText(QStringLiteral("  "));
    form->btnListClick();
    form->EditAlias->setEditText(QStringLiteral("NO_SUCH_ALIAS_29"));
    form->btnListClick();
    EXPECT_EQ((QStringList{QStringLiteral("!|Не указан рабочий алиас"), QStringLiteral("!|Такой алиас не существует")}), boxes);
    // Neither refusal creates a dictionary window.
    EXPECT_EQ(nullptr, form->LastDictionary());

    boxes.clear();
    // Each double click switches the messages over, and the box appears even when they are being
    // switched off.
    form->StatusLabelRecDblClick();
    EXPECT_FALSE(form->MessagesOn());
    form->StatusLabelRecDblClick();
    EXPECT_TRUE(form->MessagesOn());
    EXPECT_EQ((QStringList{QStringLiteral("!|Сообщения отключены!"), QStringLiteral("!|Сообщения активизированы")}), boxes);
}

TEST_F(MyTaSeeTest, TheDictionaryListsFieldsAndIndexes)
{
    form->EditAlias->setEditText(alias);
    form->btnListClick();
    TMakeDDForm* dd = form->LastDictionary();
    ASSERT_NE(nullptr, dd);
    EXPECT_EQ(QStringLiteral("Data Dictionary"), dd->windowTitle());
    // Only the two tables are listed, in alphabetical order; the index file and rows.cds are left
    // out.
    ASSERT_EQ((QStringList{QStringLiteral("CLIENTS.DBF"), QStringLiteral("GOODS.DB")}),
              [&] {
                  QStringList names;
                  for (int i = 0; i < dd->ListBox->count(); ++i)
                      names << dd->ListBox->item(i)->text();
                  return names;
              }());
    EXPECT_EQ(QStringLiteral("Кол-во: 2"), dd->LabCount->text());
    // Nothing selected after the analysis.
    EXPECT_FALSE(dd->PanelRight->isEnabled());
    // An empty grid keeps one blank row.
    EXPECT_EQ(1, dd->GridFields->rowCount());

    dd->ListBox->setCurrentRow(0);
    EXPECT_TRUE(dd->PanelRight->isEnabled());
    ASSERT_EQ(4, dd->GridFields->rowCount());
    EXPECT_EQ(QStringLiteral("ID"), row(dd->GridFields, 0)[0]);
    // The columns are name, type, size and a last number that is 0 here.
    EXPECT_EQ((QStringList{QStringLiteral("NAME"), QStringLiteral("String"), QStringLiteral("30"), QStringLiteral("0")}),
              row(dd->GridFields, 1));
    ASSERT_EQ(3, dd->GridIndexes->rowCount());
    EXPECT_EQ((QStringList{QStringLiteral("NAMECITY"), QStringLiteral(" Уникальный"), QStringLiteral("NAME(UPPER),CITY"),
                           QStringLiteral("UPPER(NAME)+CITY")}),
              row(dd->GridIndexes, 0));
    // The nameless tag shows as "*", and its descending order is not mentioned among the options.
    EXPECT_EQ((QStringList{QStringLiteral("*"), QString(), QStringLiteral("ID"), QStringLiteral("ID")}), row(dd->GridIndexes, 1));
    // The underscore does not split the name, and lower-case "upper" is recognised too.
    EXPECT_EQ(QStringLiteral("FIRST_NAME(UPPER)"), row(dd->GridIndexes, 2)[2]);
    // Only the second column is edited in place.
    EXPECT_FALSE(dd->GridFields->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(dd->GridFields->item(0, 1)->flags() & Qt::ItemIsEditable);

    dd->ListBox->setCurrentRow(1);
    EXPECT_EQ((QStringList{QStringLiteral("PRICE"), QStringLiteral("Currency"), QStringLiteral("0"), QStringLiteral("0")}),
              row(dd->GridFields, 2));
    EXPECT_EQ(1, dd->GridIndexes->rowCount());
    // GOODS.DB has no index, so the blank row is compared with a list of four empty strings.
    EXPECT_EQ(QStringList(4), row(dd->GridIndexes, 0));
}

TEST_F(MyTaSeeTest, ADamagedTableIsReportedAndTheAnalysisGoesOn)
{
    QFile bad(dir.filePath(QStringLiteral("BROKEN.DBF")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Far too short for a dBASE header, so reading the table has to fail.
    bad.write("not a table");
    bad.close();
    TMakeDDForm dd;
    dd.EditAlias->setEditText(alias);
    // Starts the analysis of all tables under the alias.
    dd.EditAliasChange();
    EXPECT_EQ(3, dd.ListBox->count());
    EXPECT_EQ(QStringLiteral("BROKEN.DBF"), dd.ListBox->item(0)->text());
    // The damaged table keeps its place in the list but has no fields, while the next one is read
    // normally.
    EXPECT_TRUE(dd.Tables()[0].Fields.isEmpty());
    EXPECT_FALSE(dd.Tables()[1].Fields.isEmpty());
    const QStringList errors = notices().filter(QStringLiteral("Ошибка при чтении таблицы: BROKEN.DBF"));
    ASSERT_EQ(1, errors.size());
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("\r\rПродолжить?")));
}

TEST_F(MyTaSeeTest, TheDictionaryKeepsItsListWidth)
{
    // A width saved earlier must not influence the first window.
    QFile::remove(GetAppLocalDataFolder() + QStringLiteral("ddform.ini"));
    {
        // The block destroys the first window before the second is made, so the width can only
        // come from the saved file.
        TMakeDDForm dd;
        dd.findChild<QSplitter*>(QStringLiteral("Splitter"))->setSizes({333, 400});
        dd.resize(900, 400);
        dd.show();
        QApplication::processEvents();
        // Set again once the window is on screen, because the layout done on showing may have
        // moved the splitter.
        dd.findChild<QSplitter*>(QStringLiteral("Splitter"))->setSizes({333, 400});
        QApplication::processEvents();
        // Stops here if the width was not reached, since the comparison below would then mean
        // nothing.
        ASSERT_EQ(333, dd.PanelLeft->width());
    }
    TMakeDDForm again;
    again.resize(900, 400);
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(333, again.PanelLeft->width());
    EXPECT_TRUE(QFile::exists(GetAppLocalDataFolder() + QStringLiteral("ddform.ini")));
}

TEST_F(MyTaSeeTest, Screenshot)
{
    const QString folder = QStringLiteral("/work/notes/shots");
    if (!QDir(folder).exists())
        GTEST_SKIP() << "no folder for screenshots";
    choose(QStringLiteral("CLIENTS.DBF"));
    form->OpenTable();
    form->Memo->setPlainText(QStringLiteral("select NAME, CITY from \"CLIENTS.DBF\" where CITY = 'Тула'"));
    form->resize(900, 520);
    form->show();
    form->btnListClick();
    TMakeDDForm* dd = form->LastDictionary();
    ASSERT_NE(nullptr, dd);
    dd->ListBox->setCurrentRow(0);
    // Shows the second page of the dictionary in its picture.
    dd->Pages->setCurrentIndex(1);
    dd->resize(760, 360);
    // Lets both windows finish their layout before they are grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(form->grab().save(folder + QStringLiteral("/notify29-bde-editor.png")));
    EXPECT_TRUE(dd->grab().save(folder + QStringLiteral("/notify29-bde-dictionary.png")));
}

} // namespace

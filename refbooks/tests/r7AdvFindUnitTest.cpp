/*
 * Tests the search window TAdvFindForm together with an open countries list: a search fills the
 * window's query, and moving in that query moves the list to the same row. It covers both search
 * modes, the notice for blank text and the search history, which is written to a file and read
 * back by a second window.
 */
#include "core/ScopedValue.h"
#include "dbkit/FbDataSet.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7AdvFindUnit.h"
#include "refbooks/r7RefCountriesUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AdvFindTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"countries_glossary", "goods", "producers", "countries"});
        for (const char* name : {"Австрия", "Индия", "Индонезия", "Китай"})
            exec(QStringLiteral("insert into countries (name) values (?)"), {QString::fromUtf8(name)});
        // This producer also contains "нд". The search must still find two rows, because it stays
        // within the list's own table.
        exec(QStringLiteral("insert into producers (name) values ('Индофарм')"));
    }
    void TearDown() override
    {
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    static qint64 currentID(Tr7RefForm* list) { return list->Table()->FieldByName(QStringLiteral("ID"))->AsLargeInt(); }

    QTemporaryDir appFolder;
    // Puts the program's name inside the temporary folder, which therefore has to be declared
    // first.
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
};

TEST_F(AdvFindTest, TheListWindowFollowsTheFoundRowOfItsOwnTable)
{
    std::unique_ptr<tr7RefCountriesForm> countries(CreateRefForm<tr7RefCountriesForm>());
    countries->Open();
    countries->show();
    countries->activateWindow();
    // The list must be shown and active before the search window is created, since that window
    // picks up the list on its own.
    QApplication::processEvents();
    std::unique_ptr<TAdvFindForm> find(new TAdvFindForm(nullptr));
    ASSERT_EQ(countries.get(), find->Getr7RefForm());

    find->EditText->setCurrentText(QStringLiteral("  "));
    find->Search();
    QApplication::processEvents();
    EXPECT_FALSE(find->Query->Active());
    EXPECT_TRUE(notices().contains(QStringLiteral("Внимание|Наберите текст для поиска"))) << qPrintable(notices().join(u'\n'));

    // Containing: upper-cased text anywhere in the name.
    find->SetDoContaining(true);
    find->EditText->setCurrentText(QStringLiteral("нд"));
    find->Search();
    ASSERT_TRUE(find->Query->Active());
    EXPECT_EQ(2, find->Query->RecordCount());
    EXPECT_EQ(QStringLiteral("COUNTRIES"), find->TableName.toUpper());
    // Moving to the last found row must carry the list along.
    find->Query->Last();
    EXPECT_EQ(find->Query->FieldByName(QStringLiteral("ID"))->AsLargeInt(), currentID(countries.get()));
    // Starting: the normalised name.
    find->ToggleMode();
    EXPECT_FALSE(find->DoContaining());
    // Lower-case text finds "Китай" by its beginning.
    find->EditText->setCurrentText(QStringLiteral("кит"));
    find->Search();
    EXPECT_EQ(1, find->Query->RecordCount());
    EXPECT_EQ(QStringLiteral("Китай"), countries->Table()->FieldByName(QStringLiteral("NAME"))->AsString());

    // The history: newest first, kept in FindOptions.ini.
    EXPECT_EQ((QStringList{QStringLiteral("кит"), QStringLiteral("нд")}), find->History());
    find.reset();
    QFile file(TAdvFindForm::HistoryFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("кит\nнд\n"), file.readAll());
    // A new window restores both the history and the last mode, starting.
    std::unique_ptr<TAdvFindForm> again(new TAdvFindForm(nullptr));
    EXPECT_EQ((QStringList{QStringLiteral("кит"), QStringLiteral("нд")}), again->History());
    EXPECT_FALSE(again->DoContaining());
}

} // namespace

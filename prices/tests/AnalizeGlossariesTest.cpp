/*
 * Checks the glossary analysis window and the price change dialog against the test database. The
 * fixture inserts three countries with different numbers of price rows and glossary entries, and
 * the tests set the combo boxes, press refresh and read the counts back from the window's
 * datasets. Detail lists and an open glossary window are checked by moving the cursor of DSSprav.
 * What a window keeps is tested by closing one and building another, with the application's name
 * pointed into a temporary folder.
 */
#include "core/ScopedValue.h"
#include "dbkit/FbDataSet.h"
#include "gui/Forms.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/DataSet.h"
#include "prices/AnalizeGlossariesUnit.h"
#include "prices/SelectPricePercentUnit.h"
#include "refbooks/r7ProdGlossaryUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "testkit/TestUser.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AnalizeGlossariesTest : public RefDMTest
{
protected:
    // ConnectDM comes first because the inserts run on its connection. Each country gets its own
    // count of price rows (India 1, China 3, Austria 0), so sorting by that count has no ties.
    void SetUp() override
    {
        ConnectDM({"prices_rows", "prices_headers", "countries_glossary", "goods", "producers", "countries"});
        india = insert(QStringLiteral("insert into countries (name) values ('Индия') returning id"));
        china = insert(QStringLiteral("insert into countries (name) values ('Китай') returning id"));
        // Has neither price rows nor glossary entries, which gives the tests a record whose detail
        // lists must be empty.
        empty = insert(QStringLiteral("insert into countries (name) values ('Австрия') returning id"));
        const qint64 supplier = insert(QStringLiteral("insert into orgs (name) values ('Поставщик 1') returning id"));
        const qint64 header = insert(QStringLiteral("insert into prices_headers (id_orgs) values (?) returning id"), {supplier});
        for (const auto& [country, name] : {std::pair{india, "Индия"}, std::pair{china, "Китай"}, std::pair{china, "Китай"},
                                            std::pair{china, "Китай"}})
            exec(QStringLiteral("insert into prices_rows (id_prices_headers, name_original, name_country_original, id_countries) "
                                "values (?, 'Товар', ?, ?)"),
                 {header, QString::fromUtf8(name), country});
        // Two spellings of the same country: they give India its glossary count of 2 and are also
        // the whole total shown in LabGlossaryCount.
        exec(QStringLiteral("execute procedure save_glossary_countries('India', ?)"), {india});
        exec(QStringLiteral("execute procedure save_glossary_countries('Bharat', ?)"), {india});
    }
    // The records as "name:prices:glossaries".
    static QStringList records(TAnalizeGlossariesForm& form)
    {
        // Walks the window's own dataset, so the cursor is left at the end; a test that needs a
        // current record afterwards has to position it again.
        QStringList out;
        TDataSet* ds = form.DSSprav;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << ds->FieldByName(QStringLiteral("NAME"))->AsString() + u':' + ds->FieldByName(QStringLiteral("COUNT_PRICES"))->AsString()
                       + u':' + ds->FieldByName(QStringLiteral("COUNT_GLOSSARIES"))->AsString();
        return out;
    }

    // Runs before the fixture's members are destroyed, so the settings object is released while
    // appFolder still exists.
    void TearDown() override
    {
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // A write with RETURNING, committed.
    static qint64 insert(const QString& sql, const QVariantList& values = {}) { return FibExecSQL(sql, values, &db()).toLongLong(); }

    // Must stay declared before exeName, whose initializer takes its path; being destroyed in
    // reverse order, the name is restored before the folder is removed.
    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/shop")};
    TestUser user{QCoreApplication::instance()};
    qint64 india = 0, china = 0, empty = 0;
};

TEST_F(AnalizeGlossariesTest, CountriesAreListedWithTheirCountsInTheChosenOrder)
{
    TAnalizeGlossariesForm form;
    // Index 4 is the countries choice; the test below goes through all five indexes.
    form.EditR7SpravType->setCurrentIndex(4);
    form.EditSort->setCurrentIndex(0);
    form.SpButtonRefreshClick();
    EXPECT_EQ((QStringList{QStringLiteral("Австрия:0:0"), QStringLiteral("Индия:1:2"), QStringLiteral("Китай:3:0")}), records(form));
    EXPECT_EQ(QStringLiteral("Всего позиций в глоссарии: 2"), form.LabGlossaryCount->text());

    // Changing the sort reopens the list: most price rows first, then most glossary entries first.
    form.EditSort->setCurrentIndex(1);
    // value(0) gives an empty string when the list is empty, so a failed reopening shows as a
    // mismatch and not as a crash.
    EXPECT_EQ(QStringLiteral("Китай:3:0"), records(form).value(0));
    form.EditSort->setCurrentIndex(2);
    EXPECT_EQ(QStringLiteral("Индия:1:2"), records(form).value(0));

    // The current record's glossary entries and price rows follow the cursor.
    form.DSSprav->First();
    // Sort 2 has put India first, hence two glossary entries and one price row.
    EXPECT_EQ(2, form.DSGlossary->RecordCount());
    EXPECT_EQ(1, form.DSPrices->RecordCount());
    EXPECT_EQ(QStringLiteral("Поставщик 1"), form.DSPrices->FieldByName(QStringLiteral("NAME_ORGS"))->AsString());
    // The counts are read right after Locate with no event processing in the test, so the detail
    // lists have to follow the cursor at once.
    form.DSSprav->Locate(QStringLiteral("ID"), empty);
    EXPECT_EQ(0, form.DSGlossary->RecordCount());
    EXPECT_EQ(0, form.DSPrices->RecordCount());

    // A record without glossary entries asks the open glossary window for an empty record.
    TGlossaryForm* glossary = CreateGlossaryForm();
    glossary->SetGlossaryType(gtCountry);
    // The window starts on India, so the later move to the country without entries has a filled ID
    // to clear.
    glossary->SetID(QString::number(india));
    form.DSSprav->Locate(QStringLiteral("ID"), india);
    EXPECT_EQ(QString::number(india), glossary->ID());
    form.DSSprav->Locate(QStringLiteral("ID"), empty);
    EXPECT_EQ(QString(), glossary->ID());
    delete glossary;
}

TEST_F(AnalizeGlossariesTest, OnlyGoodsProducersAndCountriesAreAnalysed)
{
    // Indexes 2 and 3 must leave the dataset closed and show one notice; the others must open it
    // without any notice.
    for (const auto& [index, works] : {std::pair{0, true}, std::pair{1, true}, std::pair{2, false}, std::pair{3, false}, std::pair{4, true}}) {
        TAnalizeGlossariesForm form;
        form.EditR7SpravType->setCurrentIndex(index);
        CloseHints();
        form.SpButtonRefreshClick();
        QApplication::processEvents();
        EXPECT_EQ(works, form.DSSprav->Active()) << index;
        EXPECT_EQ(works ? QStringList() : QStringList{QStringLiteral("Внимание|Анализ данной функции не реализован")}, notices()) << index;
    }
    // The choices are kept for the next window; an invalid stored value gives the first choice.
    {
        TAnalizeGlossariesForm form;
        // The last pass of the loop chose index 4, and that is what a new window must start with.
        EXPECT_EQ(4, form.EditR7SpravType->currentIndex());
    }
    // Written after the previous window is gone, so nothing it stores can replace the 7.
    AppIniFile().WriteInteger(QStringLiteral("TAnalizeGlossariesForm"), QStringLiteral("sort"), 7);
    TAnalizeGlossariesForm form;
    EXPECT_EQ(0, form.EditSort->currentIndex());
}

TEST_F(AnalizeGlossariesTest, ThePriceChangeDialogKeepsRoundingAndScopeButNotThePercentage)
{
    {
        TSelectPricePercentForm dialog;
        EXPECT_EQ(14, dialog.EditRovn->count());
        EXPECT_EQ(QStringLiteral("Изменение цен:"), dialog.windowTitle());
        // The comma is accepted as the decimal separator and the minus sign is kept: "-12,5" reads
        // as -12.5.
        dialog.EditNacen->setText(QStringLiteral("-12,5"));
        dialog.EditRovn->setCurrentIndex(3);
        dialog.EditSelType->setCurrentIndex(2);
        EXPECT_DOUBLE_EQ(-12.5, dialog.Percent());
        EXPECT_EQ(TSelectPricePercentForm::stCurrent, dialog.SelType());
    }
    // Built only after the first dialog is destroyed, so its values can come only from what was
    // stored.
    TSelectPricePercentForm again;
    EXPECT_EQ(3, again.RoundingType());
    EXPECT_EQ(TSelectPricePercentForm::stCurrent, again.SelType());
    EXPECT_TRUE(again.EditNacen->text().isEmpty());
    // An empty percentage field reads as 0.
    EXPECT_EQ(0, again.Percent());
}

} // namespace

namespace {

// Renders the window offscreen into $OST_SHOT_DIR (run by hand with --gtest_also_run_disabled_tests).
TEST_F(AnalizeGlossariesTest, DISABLED_Picture)
{
    const QString dir = qEnvironmentVariable("OST_SHOT_DIR");
    // Stops the test at once when the variable is unset, before any window is built.
    ASSERT_FALSE(dir.isEmpty());
    TAnalizeGlossariesForm form;
    form.EditR7SpravType->setCurrentIndex(4);
    form.SpButtonRefreshClick();
    form.DSSprav->Locate(QStringLiteral("ID"), india);
    form.show();
    // Lets the pending show and layout events run before the window is grabbed.
    QApplication::processEvents();
    form.grab().save(dir + QStringLiteral("/price36a-glossary-analysis.png"));
}

} // namespace

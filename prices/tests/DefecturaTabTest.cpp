// The defectura panel of the multi-price window: a family file imported, the auto-order typing the
// cheapest offer's order, and the family folder's file offered and accepted.
#include "prices/tests/PriceTestSupport.h"

#include "core/ScopedValue.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnitScripts.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/script/fsScript.h"
#include "prices/DefecturaStore.h"
#include "prices/DefecturaTab.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/PreqTyped.h"
#include "prices/tests/FamilyDefecturaFile.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QDir>
#include <QFile>

namespace {

// Each test opens the real multi-price window over a small price list: two offers of "Аспирин таб"
// and one of "Бинт". Family files are written into appDir, which also serves as the program's
// folder.
class DefecturaTabTest : public PriceTest
{
protected:
    void SetUp() override
    {
        PriceTest::SetUp();
        // Price headers that exist already are switched off first, so that only the ones created
        // below can supply offers and the cheapest one is known.
        exec(QStringLiteral("update prices_headers set can_use = 0"));
        const qint64 h = header(supplier);
        const qint64 h2 = header(insert(QStringLiteral("insert into orgs(name) values ('Второй') returning id")).toLongLong());
        // Two offers of Аспирин: the second supplier's is cheaper after discount.
        cheaper = insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, price_discount) "
                                        "values (:h, 'Аспирин таб', 12, 11) returning id"),
                         {h2})
                      .toLongLong();
        // Both offers have the price 12 and differ only in price_discount, 11 against 12. An order
        // that compared the plain price could not tell them apart.
        insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, price_discount) "
                              "values (:h, 'Аспирин таб', 12, 12) returning id"),
               {h});
        insert(QStringLiteral("insert into prices_rows(id_prices_headers, name_original, price, price_discount) "
                              "values (:h, 'Бинт', 5, 5) returning id"),
               {h});
    }
    void TearDown() override
    {
        // The ini file is released while appDir and the scoped program path still exist; both are
        // members and go only after TearDown.
        FreeAppIniFile();
        PriceTest::TearDown();
    }
    // The window goes on loading after OpenMultiPrice returns, so events are pumped until
    // Opening() turns false. EXPECT is used because ASSERT cannot stand in a function that returns
    // a value; after a timeout the failure is recorded and the window is returned anyway.
    std::unique_ptr<TMultiPriceUIForm> openWindow()
    {
        auto form = std::make_unique<TMultiPriceUIForm>();
        form->resize(1200, 800);
        form->SetBranchesList({0});
        form->SetServerSearch(false);
        form->OpenMultiPrice(false, false);
        EXPECT_TRUE(PumpUntil([&] { return !form->Opening(); }, 60000));
        return form;
    }
    QString familyFile(const QList<QVariantList>& rows)
    {
        return WriteFamilyDefecturaFile(appDir.filePath(QStringLiteral("family.cds")), rows, false);
    }

    // Declared before exeName, whose initializer takes the path from it.
    QTemporaryDir appDir;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appDir.path() + QStringLiteral("/ostprice")};
    qint64 cheaper = 0;
};

// Follows one demand all the way: from the family file into the defectura, through the auto-order
// to the cheaper offer, and back as the defectura's ordered quantity.
TEST_F(DefecturaTabTest, ImportedDefecturaIsOrderedFromTheCheapestOffer)
{
    auto form = openWindow();
    form->show();
    form->ActionExtDefectura->setChecked(true);
    TExtDefectPanel* panel = form->ExtDefectPanel;
    ASSERT_TRUE(panel->isVisible());
    panel->Defect()->FCheckNormFieldsExtDefect = true;
    // "Бинт" has demand 0 and is skipped by the import, which is why one record is expected below
    // although the price list does offer it.
    ASSERT_TRUE(panel->ImportDefecturaFromOstrelFile(familyFile({{"1", "Аспирин таб", 7}, {"2", "Бинт", 0}})));
    panel->Defect()->FCheckNormFieldsExtDefect = false;
    panel->ActionRefreshExtDefecturaExecute();
    EXPECT_EQ(panel->Defect()->CDSExtDefect()->RecordCount(), 1);

    TScriptedQuestions answers({1});
    // The scripted answers have to be registered before the action is triggered, since the action
    // asks its question at once. The answer 1 means consent; the folder test below uses 2 to
    // decline.
    const TRegistration<IQuestions> questions(&answers);
    form->ActionAutoPreq->trigger();
    EXPECT_TRUE(PumpUntil([&] { return !form->Opening(); }, 60000));
    EXPECT_EQ(answers.Asked(), QStringList{QStringLiteral("Выбрать товары из дефектуры автоматически по сводному прайс-листу?")});
    TClientDataSet* typed = form->Preq()->cdsMultiPricePreq();
    // The whole demand of 7 goes to the row with the discounted price 11. The record count of 1
    // proves that nothing was ordered from the dearer offer.
    ASSERT_TRUE(typed->Locate(QStringLiteral("ID"), cheaper));
    EXPECT_EQ(typed->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 7);
    EXPECT_EQ(typed->RecordCount(), 1);
    TClientDataSet* d = panel->Defect()->CDSExtDefect();
    d->First();
    EXPECT_EQ(d->FieldByName(QStringLiteral("PREQ"))->AsInteger(), 7);
    // The picture is saved only when OST_SHOT_DIR is set; it takes no part in the checks.
    if (const QByteArray shots = qgetenv("OST_SHOT_DIR"); !shots.isEmpty())
        form->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/x38b-defectura-autoorder.png"));

    // A second run finds nothing more to order.
    TScriptedQuestions again({1});
    const TRegistration<IQuestions> questions2(&again);
    // After the first run the ordered quantity already equals the demand, 7 and 7. The second run
    // must therefore leave the typed order at 7 and not raise it to 14.
    form->ActionAutoPreq->trigger();
    EXPECT_TRUE(PumpUntil([&] { return !form->Opening(); }, 60000));
    ASSERT_TRUE(form->Preq()->cdsMultiPricePreq()->Locate(QStringLiteral("ID"), cheaper));
    EXPECT_EQ(form->Preq()->cdsMultiPricePreq()->FieldByName(QStringLiteral("PREQ_FLD"))->AsInteger(), 7);
}

// The same archive is offered twice. Declining must leave both the file and the empty defectura
// alone; accepting must import the row and only then may the archive go.
TEST_F(DefecturaTabTest, FamilyFolderFileIsOfferedAndOnlyItAndOlderFilesGo)
{
    auto form = openWindow();
    form->show();
    form->ActionExtDefectura->setChecked(true);
    const QString folder = TExtDefectura::GetOstrelPreqFolderName();
    QDir().mkpath(folder);
    const QString zip = QDir(folder).filePath(QStringLiteral("def.zip"));
    QFile cds(familyFile({{"1", "Аспирин таб", 3}}));
    ASSERT_TRUE(cds.open(QIODevice::ReadOnly));
    // The family file stays in appDir under its own name, and only the archive is put into the
    // watched folder.
    ZipAddStream(zip, atZip, cds, QStringLiteral("def.cds"));
    {
        // The block ends the registration of the declining answers before the accepting ones are
        // registered.
        TScriptedQuestions no({2});
        const TRegistration<IQuestions> questions(&no);
        form->ExtDefectPanel->ImportOstrelFolderDefectura(true);
        EXPECT_EQ(no.Asked().size(), 1);
        // Only the beginning of the question is compared, because the rest depends on the file.
        EXPECT_TRUE(no.Asked().value(0).startsWith(QStringLiteral("Обновился файл заявки:\r")));
    }
    EXPECT_TRUE(QFileInfo::exists(zip));
    EXPECT_EQ(form->ExtDefectPanel->Defect()->CDSExtDefect()->RecordCount(), 0);
    TScriptedQuestions yes({1});
    const TRegistration<IQuestions> questions(&yes);
    form->ExtDefectPanel->ImportOstrelFolderDefectura(true);
    EXPECT_FALSE(QFileInfo::exists(zip));
    EXPECT_EQ(form->ExtDefectPanel->Defect()->CDSExtDefect()->RecordCount(), 1);
}

} // namespace

namespace {

// The family's defectura has no average price: the row's own price goes to the defect book.
TEST_F(DefecturaTabTest, SendToTheDefectBookTakesThePriceWithoutAnAveragePrice)
{
    // The final select has no condition, so the table must be empty beforehand for the result to
    // be exactly one row.
    exec(QStringLiteral("delete from defect"));
    auto form = openWindow();
    form->show();
    form->ActionExtDefectura->setChecked(true);
    TExtDefectPanel* panel = form->ExtDefectPanel;
    ASSERT_TRUE(panel->ImportDefecturaFromOstrelFile(familyFile({{"1", "Аспирин таб", 4}})));
    // The action works from the current row, so the cursor is placed first.
    panel->Defect()->CDSExtDefect()->First();
    panel->ActionSendToDefectExecute();
    // The casts turn the numeric columns into doubles, so that they compare equal to 12.5 and 4.0.
    // The quantity is the demand of 4, and the price comes from the family file.
    EXPECT_EQ(SelectRows(db(), QStringLiteral("select name, cast(price as double precision), cast(quantity as double "
                                              "precision) from defect")),
              (QList<QVariantList>{{QStringLiteral("Аспирин таб"), 12.5, 4.0}}));
}

} // namespace

namespace {

// The script engine over files, as the scripting layer registers it.
class TDefectScripts final : public IDMScripts
{
    // Adapts TfsScript to the interface the panel expects: the source file is read in the
    // constructor, while compiling and running are left to the caller.
    class TScript final : public IDMScript
    {
    public:
        explicit TScript(const QString& name)
        {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            s.AddRegisteredModules();
            s.Lines = QString::fromUtf8(f.readAll()).split(u'\n');
        }
        bool Compile() override { return s.Compile(); }
        // A compile error becomes a test failure with the engine's text, so it cannot go by
        // unnoticed.
        void HintErrorStr() override { ADD_FAILURE() << s.ErrorMsg.toStdString(); }
        void SetVariable(const QString& Name, const QVariant& Value) override { s.SetVariable(Name, Value); }
        QVariant GetVariable(const QString& Name) override { return s.GetVariable(Name); }
        void SetScriptVarName(const QString&) override {}
        void Execute() override
        {
            // The engine keeps a run-time error in ErrorMsg; it is turned into an exception here
            // so that the caller cannot take a failed script for a finished one.
            s.Execute();
            if (!s.ErrorMsg.isEmpty())
                throw Exception(s.ErrorMsg);
        }
        TfsScript s;
    };

public:
    std::unique_ptr<IDMScript> LoadScript(const QString& FileName) override { return std::make_unique<TScript>(FileName); }
};

TEST_F(DefecturaTabTest, ScriptImportWritesItsRowsIntoTheDefectura)
{
    const QString file = appDir.filePath(QStringLiteral("defect.pas"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script creates no dataset itself. It declares DATASET and relies on the import to
        // set that variable to the defectura before the run, so the name must agree with the one
        // the import passes.
        f.write(QStringLiteral("var UseExternalCodes: boolean; DATASET: TDataSet;\n"
                               "begin\n"
                               "  DATASET.Append;\n"
                               "  DATASET.FieldByName('NAME').AsString := 'Из скрипта';\n"
                               "  DATASET.FieldByName('DEMAND').AsFloat := 2;\n"
                               "  DATASET.Post;\n"
                               "end.")
                    .toUtf8());
    }
    TDefectScripts scripts;
    const TRegistration<IDMScripts> engine(&scripts);
    auto form = openWindow();
    form->show();
    form->ActionExtDefectura->setChecked(true);
    // The script's path goes through the stored setting, which the import reads when it is
    // started; the file is not handed over directly.
    TMyDBIniFile(nullptr, *dm->Ini()).SetIntegrationExtDefectScript(file);
    form->ExtDefectPanel->NImportOstrelClick(2);
    TClientDataSet* d = form->ExtDefectPanel->Defect()->CDSExtDefect();
    ASSERT_EQ(d->RecordCount(), 1);
    d->First();
    EXPECT_EQ(d->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("Из скрипта"));
    // The setting is kept in the data module's ini and not in the window, so it is emptied to keep
    // it from reaching later tests.
    TMyDBIniFile(nullptr, *dm->Ini()).SetIntegrationExtDefectScript(QString());
}

} // namespace

// The pages of script lists: each list reads and writes the rows of its shared section, an emptied
// list leaves its section without keys; the register of outgoing invoices also keeps what a double
// click does, and its window follows it.
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "gui/kmIniUnitDBParams.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/dataset/DataSet.h"
#include "settings_ui/ParamsFramesReferences.h"
#include "settings_ui/ParamsFramesReports.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QToolButton>

using ParamsFramesReportsTest = ParamsPageTest;

namespace {

// One row of the table that drives the section test. The page class is held as a meta-object, so
// the fixture can create it without naming the type, and the texts are literals that outlive the
// list.
struct TScriptListPage
{
    const QMetaObject* Class;
    // Also the name under which the page's binding is found and the argument of ScriptList, so a
    // section renamed in a page has to be renamed here too.
    const char* Section;
    const char* Caption;
    // With nullptr the grid must show two columns, yet the dataset still has the hotkey field and
    // its value is still saved.
    const char* HotkeyTitle; // none: nullptr
    QString Hint;
};

QList<TScriptListPage> scriptListPages()
{
    const QString files = ScriptFilesHint();
    return {
        {&TParamsFrameReferencesGoodsOutPlan::staticMetaObject, "goods_out_plan_scripts", "Скрипты автоматизации",
         "Гор.клав.", files},
        {&TParamsFrameReferencesOrgs::staticMetaObject, "org_scripts", "Скрипты для справочника организаций", "Гор.клав.",
         QStringLiteral("Скрипты автоматизации в справочнике контрагентов")},
        {&TParamsFrameReportsCrossInStoragesReasons::staticMetaObject, "SumPRStorageUnitScriptsSection",
         "Скрипты для отчета:", nullptr, QString()},
        {&TParamsFrameReportsCrossOutStoragesReasons::staticMetaObject, "SumRSStorageUnitScriptsSection",
         "Скрипты для отчета:", nullptr, QString()},
        {&TParamsFrameReportsExportJournal::staticMetaObject, "export_journaloutput_scripts",
         "Скрипты автоматизации в журнале отпуска товаров", nullptr, files},
        {&TParamsFrameReportsAccMovement::staticMetaObject, "export_acc_movement_scripts",
         "Скрипты автоматизации журналов расходов", nullptr, files},
        {&TParamsFrameReportsExportPrihProd::staticMetaObject, "export_prihprod_scripts",
         "Скрипты автоматизации ведомости реализации", nullptr, files},
        {&TParamsFrameReportsInInvoicesScripts::staticMetaObject, "in_invoices_auto_scripts",
         "Скрипты автоматизации  реестра приходных накладных", nullptr, files},
        {&TParamsFrameReportsJournalIn::staticMetaObject, "export_journalinput_scripts",
         "Скрипты автоматизации журналов приходов", nullptr, files},
        {&TParamsFrameReportsOborot::staticMetaObject, "export_oborot2_scripts",
         "Скрипты автоматизации формы \"оборотная ведомость\"", "Гор.главиша", QString()},
        {&TParamsFrameReportsOstat::staticMetaObject, "ostatform_scripts", "Скрипты для формы \"Номенклатурные остатки\"",
         "Гор.клав.", QStringLiteral("Скрипты автоматизации к отчету \"Остатки по номенклатуре\"")},
        {&TParamsFrameReportsOutInvoices::staticMetaObject, "out_invoices_auto_scripts",
         "Скрипты автоматизации  реестра расходных накладных", nullptr, files},
    };
}

// The register of outgoing invoices, asked what its double click does.
class TOutInvoicesListProbe : public TOutInvoicesListForm
{
public:
    using TOutInvoicesListForm::DblClickSelects;
};

// Adds one posted row to the list's dataset only. The shared section changes when the page's Save
// runs, so callers save before they look at the store.
void appendScript(TDataSet* Rows, const QString& Name, const QString& File, const QString& Hotkey)
{
    Rows->Append();
    Rows->FieldByName(QStringLiteral("name"))->SetAsString(Name);
    Rows->FieldByName(QStringLiteral("value"))->SetAsString(File);
    Rows->FieldByName(QStringLiteral("hotkey"))->SetAsString(Hotkey);
    Rows->Post();
}

// The rows as "name=file|hotkey", names upper-cased (the shared store keeps keys so).
QStringList scriptRows(TDataSet* Rows)
{
    // Walks the list from First to Eof, so the caller's current row is lost. Sorting makes the
    // result independent of the order of the keys in the section; a row without a hotkey ends in a
    // bare "|".
    QStringList rows;
    for (Rows->First(); !Rows->Eof(); Rows->Next())
        rows << Rows->FieldByName(QStringLiteral("name"))->AsString().toUpper() + u'='
                    + Rows->FieldByName(QStringLiteral("value"))->AsString() + u'|'
                    + Rows->FieldByName(QStringLiteral("hotkey"))->AsString();
    rows.sort();
    return rows;
}

} // namespace

TEST_F(ParamsFramesReportsTest, EveryScriptListKeepsTheRowsOfItsSection)
{
    // All pages run in one test on one database. Each has a section of its own, so the rows of one
    // do not show up in another. A failed ASSERT leaves the whole test, and the pages after it are
    // not tried.
    for (const TScriptListPage& p : scriptListPages()) {
        SCOPED_TRACE(p.Class->className());
        const QString section = QString::fromLatin1(p.Section);
        std::unique_ptr<TParamsPage> page = open(p.Class);
        auto* scripts = qobject_cast<TParamsScriptsPage*>(page.get());
        ASSERT_NE(scripts, nullptr);
        // The key is empty because the binding stands for a whole section. The fixture's stored()
        // returns nothing for the store Other, which is why the test reads the shared settings
        // itself further down.
        expectPlaces(*page, {{p.Section, TParamStore::Other, p.Section, ""}});
        TDataSet* rows = scripts->ScriptList(section);
        ASSERT_NE(rows, nullptr);
        EXPECT_TRUE(rows->IsEmpty());

        // The caption is drawn as shared; the columns and the hint as the page's table gives them.
        QLabel* caption = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>())
            if (label->text() == QString::fromUtf8(p.Caption))
                caption = label;
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->font().underline());
        auto* grid = page->Binding(section)->Control->findChild<TkmDBGrid*>();
        ASSERT_NE(grid, nullptr);
        QStringList titles;
        for (int i = 0; i < grid->Columns().Count(); ++i)
            titles << grid->Columns()[i]->Title().Caption();
        QStringList expected{QStringLiteral("Имя варианта"), QStringLiteral("Файл-скрипт")};
        if (p.HotkeyTitle)
            expected << QString::fromUtf8(p.HotkeyTitle);
        EXPECT_EQ(titles, expected);
        EXPECT_EQ(grid->toolTip(), p.Hint);
        // Two rows written as name = file // hotkey // barcode // hint, and read back.
        appendScript(rows, QStringLiteral("Печать этикеток"), QStringLiteral("$(SHAREDDIR)scripts/labels.pas"),
                     QStringLiteral("Ctrl+L"));
        appendScript(rows, QStringLiteral("Выгрузка"), QStringLiteral("/opt/scripts/export.pas"), QString());
        page->resize(640, 560);
        page->show();
        QCoreApplication::processEvents();
        saveShot(page.get(), (QByteArray(p.Class->className()) + ".png").constData());
        page->Save();
        TMyDBIniFile shared(nullptr, *dm->Ini());
        TStringList keys;
        shared.IniFile().ReadSection(section, keys);
        EXPECT_EQ(keys.Count(), 2);
        // The four parts are joined by " // " even when empty: the path, "Ctrl+L", an empty
        // barcode and an empty hint give a value that ends in " // Ctrl+L //  // ".
        EXPECT_EQ(shared.ReadString(section, QStringLiteral("Печать этикеток"), QString()),
                  QStringLiteral("$(SHAREDDIR)scripts/labels.pas // Ctrl+L //  // "));
        // Destroying the old page first means that the rows below can come only from the store.
        // Pointers taken from that page are not to be used after this, hence the new ScriptList
        // call.
        page.reset();
        page = open(p.Class);
        rows = qobject_cast<TParamsScriptsPage*>(page.get())->ScriptList(section);
        EXPECT_EQ(scriptRows(rows), QStringList({QStringLiteral("ВЫГРУЗКА=/opt/scripts/export.pas|"),
                                                 QStringLiteral("ПЕЧАТЬ ЭТИКЕТОК=$(SHAREDDIR)scripts/labels.pas|Ctrl+L")}));

        // A list emptied of its rows leaves the section without keys.
        while (!rows->IsEmpty())
            rows->Delete();
        // The first Save left two keys in the section, so a count of 0 shows that Save also
        // removes the keys whose rows are gone.
        page->Save();
        TMyDBIniFile after(nullptr, *dm->Ini());
        TStringList left;
        after.IniFile().ReadSection(section, left);
        EXPECT_EQ(left.Count(), 0);
        page.reset();
        checkRoundTrip(p.Class);
    }
}

TEST_F(ParamsFramesReportsTest, DoubleClickOfTheOutgoingRegister)
{
    auto page = open<TParamsFrameReportsOutInvoices>();
    expectDefaults(*page, {{"DblClickFunc", 0}});
    expectPlaces(*page, {{"DblClickFunc", TParamStore::Local, "out_invoices_list", "DblClickFunc"}});
    auto* click = qobject_cast<QComboBox*>(page->Binding(QStringLiteral("DblClickFunc"))->Control);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->itemText(0), QStringLiteral("Открыть документ"));
    EXPECT_EQ(click->itemText(1), QStringLiteral("Выделить строку"));
    auto form = std::make_unique<TOutInvoicesListProbe>();
    form->NotSave = true;
    // Nothing has been saved yet, so the register goes by the default 0, which opens the document.
    EXPECT_FALSE(form->DblClickSelects());
    // The index of the item is itself the stored value: item 1 is written as the text "1". The
    // same form object is asked before and after the save, without being rebuilt.
    click->setCurrentIndex(1);
    page->Save();
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("out_invoices_list"), QStringLiteral("DblClickFunc"), QString()),
              QStringLiteral("1"));
    // The register reads the choice at every double click: "Выделить строку" selects the row.
    EXPECT_TRUE(form->DblClickSelects());
    // A value the list does not offer shows no item.
    AppIniFile().WriteInteger(QStringLiteral("out_invoices_list"), QStringLiteral("DblClickFunc"), 5);
    // The page returned by open is a temporary that lives to the end of this statement, so its
    // control still exists while it is read. An index of -1 is how QComboBox reports that nothing
    // is selected.
    EXPECT_EQ(ControlValue(open<TParamsFrameReportsOutInvoices>()->Binding(QStringLiteral("DblClickFunc"))->Control), -1);
}

TEST_F(ParamsFramesReportsTest, TheButtonPutsTheChosenFileIntoTheCurrentRow)
{
    auto page = open<TParamsFrameReportsOstat>();
    TDataSet* rows = page->ScriptList(QStringLiteral("ostatform_scripts"));
    // The new row stays current after Post, and the button acts on the current row.
    appendScript(rows, QStringLiteral("Остатки"), QStringLiteral("/opt/scripts/old.pas"), QString());
    QString start;
    // The button calls this function for a file name, so no window waits for an answer. The lambda
    // keeps a reference to start, which is declared first and so outlives it.
    const TScopedSetting<TMyParamsDatasetHelper::FileDialogFunc> dialog{
        &TMyParamsDatasetHelper::SetFileDialogFunc, [&start](QWidget*, const QString&, const QString& Start) {
            start = Start;
            return QStringLiteral("/opt/scripts/new.pas");
        }};
    auto* button = page->Binding(QStringLiteral("ostatform_scripts"))->Control->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_EQ(start, QStringLiteral("/opt/scripts/old.pas"));
    page->Save();
    // Only the path changes; the empty hotkey, barcode and hint still leave their three separators
    // after it.
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).ReadString(QStringLiteral("ostatform_scripts"), QStringLiteral("Остатки"), QString()),
              QStringLiteral("/opt/scripts/new.pas //  //  // "));
}

// The pages of outgoing invoices and transfers: defaults, places, round trips, the groups chosen
// without a batch card and the file pick of the pricing scripts.
#include "settings_ui/ParamsFramesInvoicesOut.h"
#include "settings_ui/tests/ParamsPageFixture.h"
#include "testkit/Printers.h"

#include "core/TStringList.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

// Checks the outgoing-invoice, export, pricing and transfer pages against the fixture's parameter
// store. Tests write keys or start from an empty store, open a page, change its controls or the
// datasets behind its grids, and compare the saved section with an exact list of lines. The
// pricing test also replaces the page's static file dialog function, so choosing a file needs no
// window.
class ParamsFramesInvoicesOutTest : public ParamsPageTest
{
protected:
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    // Returns "key=value" lines in sorted order, so the expected lists do not depend on the order
    // in which rows were added or saved.
    QStringList sectionLines(const QString& Section)
    {
        TStringList lines;
        shared().ReadSectionValues(Section, lines);
        QStringList sorted = lines.toStringList();
        sorted.sort();
        return sorted;
    }
    // Posts each row before returning, so several calls in a row leave no half-entered record.
    // Fields other than the given one are left unset.
    static void addRow(TDataSet* DataSet, const char* Field, const QString& Text)
    {
        DataSet->Append();
        DataSet->FieldByName(QLatin1String(Field))->SetAsString(Text);
        DataSet->Post();
    }
};

} // namespace

// Defaults and places are checked for all four pages before the loop of round trips begins, since
// those write to the same store and would spoil the defaults.
TEST_F(ParamsFramesInvoicesOutTest, FreshStoreShowsTheDefaultsAndValuesLandWhereTheyBelong)
{
    auto out = open<TParamsFrameDocsInvoicesOut>();
    expectDefaults(*out, {{"EmFromKart", true},
                          {"CanChooseNotOtgrus", false},
                          {"NotDoubleKartInNakl", false},
                          {"CanChooseWithoutKart", false},
                          {"minusgroups", QStringList()},
                          {"CanChooseWithoutKartCurrent", false},
                          {"AutoManagers", false},
                          {"CannotMinusOstat", false},
                          {"ControlMarksCntOnSaveInvoice", 0},
                          {"out_invoices_templates", QStringList()}});
    // CanChooseWithoutKartCurrent is Local although CanChooseWithoutKart, with the same section,
    // is Shared; swapping the two would spread a local choice to everyone or the reverse.
    // AutoManagers is stored under a key of another name, AutoSubAgents.
    expectPlaces(*out, {{"EmFromKart", TParamStore::Shared, "common", "EMFROMKART"},
                        {"CanChooseNotOtgrus", TParamStore::Shared, "common", "CanChoosenotOtgrus"},
                        {"NotDoubleKartInNakl", TParamStore::Shared, "common", "NotDoubleKartInNakl"},
                        {"CanChooseWithoutKart", TParamStore::Shared, "common", "CanChooseWithoutKart"},
                        {"minusgroups", TParamStore::Other, "minusgroups", ""},
                        {"CanChooseWithoutKartCurrent", TParamStore::Local, "common", "CanChooseWithoutKartCurrent"},
                        {"AutoManagers", TParamStore::Shared, "common", "AutoSubAgents"},
                        {"CannotMinusOstat", TParamStore::Shared, "common", "CannotMinusOstat"},
                        {"ControlMarksCntOnSaveInvoice", TParamStore::Shared, "common", "ControlMarksCntOnSaveInvoice"},
                        {"out_invoices_templates", TParamStore::Other, "out_invoices_templates", ""}});

    auto exportPage = open<TParamsFrameDocsInvoicesOutExport>();
    expectDefaults(*exportPage, {{"export_invoice_scripts", QStringList()}, {"ExportInvoicesOrder", 0}});
    expectPlaces(*exportPage, {{"export_invoice_scripts", TParamStore::Other, "export_invoice_scripts", ""},
                               {"ExportInvoicesOrder", TParamStore::Shared, "exportinvoices", "order"}});

    auto prices = open<TParamsFrameDocsInvoicesOutPrices>();
    // The percent is handled as text, so a value never set is an empty string and stays distinct
    // from a typed 0.
    expectDefaults(*prices, {{"pricesoutcripts", QStringList()}, {"ConfirmSmallPercentInOutInvoice", QString()}});
    expectPlaces(*prices, {{"pricesoutcripts", TParamStore::Other, "pricesoutcripts", ""},
                           {"ConfirmSmallPercentInOutInvoice", TParamStore::Shared, "common",
                            "confirmsmallpercentinoutinvoice"}});

    auto transfers = open<TParamsFrameDocsInvoicesPerebros>();
    expectDefaults(*transfers, {{"P2PType", 1}, // "Запрашивать проверку пар"
                                {"GenerateInInvoicesForExternalDocReasons", false},
                                {"GenerateInInvoicesForExternalDocReasonsWithoutParamDialog", false},
                                {"PerebrosEquCens", false},
                                {"PerebrosPostCens", false}});
    expectPlaces(*transfers, {{"P2PType", TParamStore::Shared, "common", "P2PType"},
                              {"GenerateInInvoicesForExternalDocReasons", TParamStore::Shared, "common",
                               "GenerateInInvoicesForExternalDocReasons"},
                              {"GenerateInInvoicesForExternalDocReasonsWithoutParamDialog", TParamStore::Shared, "common",
                               "GenerateInInvoicesForExternalDocReasonsWithoutParamDialog"},
                              {"PerebrosEquCens", TParamStore::Shared, "common", "PerebrosEquCens"},
                              {"PerebrosPostCens", TParamStore::Shared, "common", "PerebrosPostCens"}});

    for (const QMetaObject* page :
         {&TParamsFrameDocsInvoicesOut::staticMetaObject, &TParamsFrameDocsInvoicesOutExport::staticMetaObject,
          &TParamsFrameDocsInvoicesOutPrices::staticMetaObject, &TParamsFrameDocsInvoicesPerebros::staticMetaObject}) {
        checkRoundTrip(page);
        // Opened anew after the round trip, so the picture shows a page loaded from the store and
        // not the one the check worked on.
        std::unique_ptr<TParamsPage> shot = open(page);
        shot->resize(640, 560);
        shot->show();
        saveShot(shot.get(), (QByteArray(page->className()) + ".png").constData());
    }
    // Reads what the round trip left for P2PType, through the typed getter: the index written by
    // the page has to map to a valid mode there.
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetP2PType(), p2pAUTO);
}

// Follows one set of groups through load, edit, save and reload. The section has to end up equal
// to the grid: removed rows lose their keys, blank rows get none, and keys are in upper case.
TEST_F(ParamsFramesInvoicesOutTest, GroupsWithoutACardAreExactlyTheGridsRowsInUpperCase)
{
    TMyDBIniFile ini = shared();
    // A group is stored with its code as both key and value.
    ini.WriteString("minusgroups", "12", "12");
    ini.WriteString("minusgroups", "345", "345");
    auto page = open<TParamsFrameDocsInvoicesOut>();
    EXPECT_EQ(ControlValue(page->GridMinusGroups).toStringList(), QStringList({"12", "345"}));

    // One removed, several added at once (one in lower case, one blank), then saved.
    ASSERT_TRUE(page->MinusGroups->Locate("NAME", QStringLiteral("12")));
    page->MinusGroups->Delete();
    // The key is raised to upper case but the value keeps the typed case, so this row is saved as
    // AB7=ab7.
    addRow(page->MinusGroups, "NAME", QStringLiteral("ab7"));
    // A row of spaces must leave no key behind; the exact list after Save() would show an extra
    // line otherwise.
    addRow(page->MinusGroups, "NAME", QStringLiteral("  "));
    addRow(page->MinusGroups, "NAME", QStringLiteral("9901"));
    page->Save();
    EXPECT_EQ(sectionLines("minusgroups"), QStringList({"345=345", "9901=9901", "AB7=ab7"}));

    // Closing the page first makes the next list come from the store and not from rows still held
    // by the old dataset.
    page.reset();
    auto again = open<TParamsFrameDocsInvoicesOut>();
    // The store lists its keys in order.
    EXPECT_EQ(ControlValue(again->GridMinusGroups).toStringList(), QStringList({"345", "9901", "AB7"}));
    // AB7123 begins with AB7 and contains neither 345 nor 9901, so the match can come only from
    // the row typed as ab7.
    EXPECT_TRUE(ini.CodeInMinusGroups(QStringLiteral("AB7123")));
    // Every row removed: the section is empty.
    again->MinusGroups->EmptyDataSet();
    // With no rows left, Save() still has to delete the three keys of the previous save; treating
    // an empty grid as nothing to do would keep them.
    again->Save();
    EXPECT_TRUE(sectionLines("minusgroups").isEmpty());
}

// Calls the button's handler five times and lets the scripted answer and the current row decide
// the outcome. No row is added when the answer is empty; a file chosen at the end of the table
// adds one, and a file chosen on a row replaces that row's value.
TEST_F(ParamsFramesInvoicesOutTest, ThePricingScriptButtonPutsTheChosenFileIntoTheRow)
{
    QStringList asked;
    QString answer;
    // The lambda refers to asked and answer, so both are declared before it and outlive it.
    // Changing answer between calls changes what the next dialog returns.
    const TScopedSetting dialog(TParamsFrameDocsInvoicesOutPrices::SetFileDialogFunc,
                                [&](QWidget*, const QString& Title, const QString& Start, const QString& Filter) {
                                    asked << Title + u'|' + Start + u'|' + Filter;
                                    return answer;
                                });
    auto page = open<TParamsFrameDocsInvoicesOutPrices>();
    TDataSet* ds = page->GridScripts->DataSet();

    page->PickScriptFile(); // cancelled on an empty table: nothing
    EXPECT_EQ(ds->RecordCount(), 0);
    answer = QStringLiteral("/scripts/out.pas");
    page->PickScriptFile(); // a row is made for the file
    answer = QStringLiteral("/scripts/out2.js");
    page->PickScriptFile(); // still at the end of the table: another row
    // Moves off the end of the table, which is what turns the next pick from adding a row into
    // replacing the value of this one.
    ds->First();
    answer = QStringLiteral("/scripts/first.pas");
    page->PickScriptFile(); // a row the user is on takes the file
    answer.clear();
    page->PickScriptFile();
    // Two rows remain after five calls: out.pas was replaced by first.pas, out2.js was added, and
    // the two empty answers changed nothing. Rows made for a file get a default name.
    EXPECT_EQ(ControlValue(page->GridScripts).toStringList(),
              QStringList({"Без имени\t/scripts/first.pas\t", "Без имени\t/scripts/out2.js\t"}));
    const QString filter = QStringLiteral("Скрипты (VBS, JS, PAS) (*.vbs *.js *.pas);;Программы (EXE) (*.exe *.bat)");
    // The dialog starts from the current row's path. The third call still starts at out.pas
    // although it adds a row, the fourth finds out.pas in the first row, and the fifth sees
    // first.pas, already put there.
    EXPECT_EQ(asked, QStringList({"Укажите файл:||" + filter, "Укажите файл:||" + filter,
                                  "Укажите файл:|/scripts/out.pas|" + filter, "Укажите файл:|/scripts/out.pas|" + filter,
                                  "Укажите файл:|/scripts/first.pas|" + filter}));
    // Two rows of one name are one key.
    page->Save();
    // The later row wins: first.pas is written first and out2.js then overwrites it under the same
    // upper-case key.
    EXPECT_EQ(sectionLines("pricesoutcripts"), QStringList({"БЕЗ ИМЕНИ=/scripts/out2.js //  //  // "}));
}

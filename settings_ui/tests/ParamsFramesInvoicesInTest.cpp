// The pages of incoming invoices and their import; the parameter grids of every invoice and
// document page.
#include "settings_ui/ParamsFramesInvoicesIn.h"
#include "settings_ui/ParamsFramesInvoicesInPrices.h"
#include "settings_ui/ParamsFramesInvoicesOut.h"
#include "settings_ui/ParamsFramesOtherDocs.h"
#include "settings_ui/tests/ParamsPageFixture.h"
#include "testkit/Printers.h"

#include "core/TStringList.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "platform/dataset/DataSet.h"

#include <QCheckBox>
#include <QLabel>

namespace {

// Runs the incoming-invoice pages against the parameter store of the fixture's data module. Each
// test seeds or keeps the store, opens a page, which loads its controls, changes controls or grid
// rows, calls Save() and reads the store back through a separate accessor. Controls are mostly
// reached through Binding(), which ties a property name to a control, a section and a key, so
// renaming a property breaks the tests before any value is compared.
class ParamsFramesInvoicesInTest : public ParamsPageTest
{
protected:
    // Builds a new accessor over the same store on each call, so a check after Save() reads
    // through an object the page never held.
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    // Sorting makes the result independent of the order in which the store lists keys. Expected
    // lists must therefore be written in QString order: digits, then Latin, then Cyrillic letters.
    QStringList sectionLines(const QString& Section)
    {
        TStringList lines;
        TMyDBIniFile(nullptr, *dm->Ini()).ReadSectionValues(Section, lines);
        QStringList sorted = lines.toStringList();
        sorted.sort();
        return sorted;
    }
};

} // namespace

// The checks depend on their order: defaults can be seen only while the store is empty, so the
// round trips, which write changed values, come last.
TEST_F(ParamsFramesInvoicesInTest, FreshStoreShowsTheDefaultsAndValuesLandWhereTheyBelong)
{
    auto in = open<TParamsFrameDocsInvoicesIn>();
    // Values are compared as the control reports them, so the type counts: a box gives a bool, an
    // edit a string and a parameter grid a list of rows, empty here.
    expectDefaults(*in, {{"GenericVozvKart", false},
                         {"EqualNDS", false},
                         {"NotShippingInDoc", false},
                         {"NotShippingInDocStorages", false},
                         {"NotShippingInDocReasons", QString()},
                         {"BlockNotInfoPreqFromInfoPreqIn", false},
                         {"BlockInfoPreqFromNotInfoPreqIn", false},
                         {"BlockDifferentInfoPreq", false},
                         {"in_invoices_templates", QStringList()}});
    // Each row gives the property, the store, the section and the key. The grid has an empty key
    // because it owns a whole section, one key per row, rather than a single value.
    expectPlaces(*in, {{"GenericVozvKart", TParamStore::Shared, "common", "GetGenericVozvKart"},
                       {"EqualNDS", TParamStore::Shared, "TImportNakladForm", "EQUALNDS"},
                       {"NotShippingInDoc", TParamStore::Shared, "common", "NotShippingInDoc"},
                       {"NotShippingInDocStorages", TParamStore::Shared, "common", "NotShippingInDocStorages"},
                       {"NotShippingInDocReasons", TParamStore::Shared, "common", "NotShippingInDocReasons"},
                       {"BlockNotInfoPreqFromInfoPreqIn", TParamStore::Shared, "common", "Blocknotinfopreqfrominfopreqin"},
                       {"BlockInfoPreqFromNotInfoPreqIn", TParamStore::Shared, "common", "Blockinfopreqfromnotinfopreqin"},
                       {"BlockDifferentInfoPreq", TParamStore::Shared, "common", "Blockdifferentinfopreq"},
                       {"in_invoices_templates", TParamStore::Other, "in_invoices_templates", ""}});

    auto import = open<TParamsFrameDocsInvoicesInImport>();
    // FirstCena and DublicateStr start ticked while the other boxes start clear. A box whose
    // default were lost would show false and fail here for these two.
    expectDefaults(*import, {{"import_invoice_scripts", QStringList()},
                             {"ImportInvoiceFirstCena", true},
                             {"ImportInvoiceDublicateStr", true},
                             {"ImportInvoiceAddNamesAuto", false},
                             {"ImportInvoiceAutoCheckNumDoc", false},
                             {"ImportInvoiceCheckMNN", false},
                             {"ImportInvoiceCheckFacturaNumber", false},
                             {"ImportInvoiceSetIsMarkingForGTIN", false},
                             {"ImportInvoiceUseDefaultStorage", false},
                             {"ImportInvoiceAutoGoodsDivide", false},
                             {"ImportInvoiceAddCodesAuto", false},
                             {"AutoPricesAfterImportInvoice", 0},
                             {"InfoPreqInDocReason", QString()},
                             {"AutoGenInDocReason", QString()}});
    // Property names do not predict the keys. ImportInvoiceAutoCheckNumDoc is stored as
    // autochecknumdocafterimport, and the CheckFacturaNumber and SetIsMarkingForGTIN boxes use the
    // section ImportInvoice instead of TImportNakladForm. Changing a section or key here would cut
    // the page off from values already stored.
    expectPlaces(*import, {{"import_invoice_scripts", TParamStore::Other, "import_invoice_scripts", ""},
                           {"ImportInvoiceFirstCena", TParamStore::Shared, "TImportNakladForm", "FirstCena"},
                           {"ImportInvoiceDublicateStr", TParamStore::Shared, "TImportNakladForm", "DUBLICATESTR"},
                           {"ImportInvoiceAddNamesAuto", TParamStore::Shared, "TImportNakladForm", "ADDNAMESAUTO"},
                           {"ImportInvoiceAutoCheckNumDoc", TParamStore::Shared, "TImportNakladForm",
                            "autochecknumdocafterimport"},
                           {"ImportInvoiceCheckMNN", TParamStore::Shared, "TImportNakladForm", "ImportInvoiceCheckMNN"},
                           {"ImportInvoiceCheckFacturaNumber", TParamStore::Shared, "ImportInvoice", "CheckFacturaNumber"},
                           {"ImportInvoiceSetIsMarkingForGTIN", TParamStore::Shared, "ImportInvoice",
                            "ImportInvoiceSetIsMarkingForGTIN"},
                           {"ImportInvoiceUseDefaultStorage", TParamStore::Shared, "TImportNakladForm",
                            "ImportInvoiceUseDefaultStorage"},
                           {"ImportInvoiceAutoGoodsDivide", TParamStore::Shared, "TImportNakladForm",
                            "ImportInvoiceAutoGoodsDivide"},
                           {"ImportInvoiceAddCodesAuto", TParamStore::Shared, "TImportNakladForm", "ADDCODESAUTO"},
                           {"AutoPricesAfterImportInvoice", TParamStore::Shared, "common", "autopricesafterimportinvoice"},
                           {"InfoPreqInDocReason", TParamStore::Shared, "common", "infopreqindocreason"},
                           {"AutoGenInDocReason", TParamStore::Shared, "common", "autogenindocreason"}});
    // The import reads these keys directly; the page writes them as it reads them.
    EXPECT_FALSE(ControlValue(import->Binding("ImportInvoiceAddCodesAuto")->Control).toBool());
    // Disabled for the user but still bound, so Save() covers it like the other boxes.
    EXPECT_FALSE(import->Binding("ImportInvoiceAddCodesAuto")->Control->isEnabled());

    // The pages are passed as meta-objects because the list mixes page classes, which the typed
    // open<T>() could not take in one loop.
    for (const QMetaObject* page : {&TParamsFrameDocsInvoicesIn::staticMetaObject,
                                    &TParamsFrameDocsInvoicesInImport::staticMetaObject})
        checkRoundTrip(page);
    // The page showed true on the empty store, so false here proves that the round trip wrote the
    // key this getter reads.
    EXPECT_FALSE(shared().GetImportInvoiceFirstCena());
}

// Two boxes stand for two independent keys. Each is set while the other is clear, in both
// directions, so a page that wrote both boxes to one key, or derived one from the other, would
// fail one of the halves.
TEST_F(ParamsFramesInvoicesInTest, UnshippedEverywhereAndOnlyOnMarkedStoragesAreTwoValues)
{
    auto page = open<TParamsFrameDocsInvoicesIn>();
    SetControlValue(page->Binding("NotShippingInDoc")->Control, true);
    page->Save();
    EXPECT_TRUE(shared().GetNotShippingInDoc());
    EXPECT_FALSE(shared().GetNotShippingInDocStorages());
    // Both boxes change before a single Save(), so the cleared one must be written as false and
    // not merely skipped; otherwise the true stored by the first half would remain.
    SetControlValue(page->Binding("NotShippingInDoc")->Control, false);
    SetControlValue(page->Binding("NotShippingInDocStorages")->Control, true);
    page->Save();
    EXPECT_FALSE(shared().GetNotShippingInDoc());
    EXPECT_TRUE(shared().GetNotShippingInDocStorages());
}

// Saves without touching anything. If loading passed over the disabled box, it would stay clear
// and Save() would replace the stored true with false.
TEST_F(ParamsFramesInvoicesInTest, TheDisabledCodesBoxWritesBackWhatIsStored)
{
    shared().WriteBool("TImportNakladForm", "ADDCODESAUTO", true);
    auto page = open<TParamsFrameDocsInvoicesInImport>();
    EXPECT_TRUE(ControlValue(page->Binding("ImportInvoiceAddCodesAuto")->Control).toBool());
    page->Save();
    // The fallback is false, so the check also fails if Save() removed the key instead of
    // rewriting it.
    EXPECT_TRUE(shared().ReadBool("TImportNakladForm", "ADDCODESAUTO", false));
}

// The stored text is resolved while the page loads, and the control then holds the id, not the
// text. Saving without an edit is therefore enough to turn INET into 501 in the store.
TEST_F(ParamsFramesInvoicesInTest, ABasisStoredAsItsCodeIsShownAndStoredAsItsId)
{
    exec("insert into doc_reasons (id, code, name) values (501, 'INET', 'Интернет-заказ')");
    exec("insert into doc_reasons (id, code, name) values (502, '77', 'Генератор')");
    struct Case
    {
        // Written to the store before the page opens; it also labels failures, since one loop runs
        // all cases.
        const char* Stored;
        const char* Id;   // what the edit holds
        const char* Name; // what it shows
    };
    // "77" is no id but the code of 502; a text that is neither is kept.
    for (const Case& c : {Case{"INET", "501", "Интернет-заказ"}, Case{"502", "502", "Генератор"},
                          Case{"77", "502", "Генератор"}, Case{"NOPE", "NOPE", "( Не найдено! )"}, Case{"", "", ""}}) {
        // Every pass needs its own page, because the text is resolved on loading and an already
        // open page would keep the previous case.
        shared().SetInfoPreqInDocReason(QString::fromUtf8(c.Stored));
        auto page = open<TParamsFrameDocsInvoicesInImport>();
        // The held value and the visible text are checked apart. For NOPE the edit holds NOPE but
        // shows the not-found text, and an empty value must show nothing rather than that text.
        EXPECT_EQ(ControlValue(page->EditInfoPreqInDocReason).toString(), QString::fromUtf8(c.Id)) << c.Stored;
        EXPECT_EQ(page->EditInfoPreqInDocReason->text(), QString::fromUtf8(c.Name)) << c.Stored;
        page->Save();
        // What is written back is the held value. Storing the visible text instead would replace
        // NOPE with the not-found message and lose the user's setting.
        EXPECT_EQ(shared().GetInfoPreqInDocReason(), QString::fromUtf8(c.Id)) << c.Stored;
    }
}

// Every parameter grid of the invoice and document pages: rows come from the keys of its section;
// an edited, a removed and a new row are written so, and other sections stay.
TEST_F(ParamsFramesInvoicesInTest, ParameterGridsWriteTheirRowsAndDropRemovedKeys)
{
    // Section serves twice: as the section in the store and as the property name given to
    // Binding().
    struct Case
    {
        const QMetaObject* Page;
        const char* Section;
    };
    // A new page with a parameter grid needs a row here to be covered. The section names are used
    // exactly as spelled, pricesoutcripts included, because the lookup and the store both depend
    // on that spelling.
    for (const Case& c : {Case{&TParamsFrameDocsInvoicesIn::staticMetaObject, "in_invoices_templates"},
                          Case{&TParamsFrameDocsInvoicesInImport::staticMetaObject, "import_invoice_scripts"},
                          Case{&TParamsFrameDocsInvoicesInPrices::staticMetaObject, "pricescripts"},
                          Case{&TParamsFrameDocsInvoicesOut::staticMetaObject, "out_invoices_templates"},
                          Case{&TParamsFrameDocsInvoicesOutExport::staticMetaObject, "export_invoice_scripts"},
                          Case{&TParamsFrameDocsInvoicesOutPrices::staticMetaObject, "pricesoutcripts"},
                          Case{&TParamsFrameDocsManualDefect::staticMetaObject, "export_manual_defect_scripts"},
                          Case{&TParamsFrameAccOper::staticMetaObject, "export_accoper_scripts"}}) {
        const QString section = QString::fromLatin1(c.Section);
        // Each pass starts from an empty table, so nothing that an earlier page saved can reach
        // the row count or the final lines.
        exec(QStringLiteral("delete from INI"));
        TMyDBIniFile ini = shared();
        // A value packs four parts separated by " // ". This row fills all four and is left
        // unedited, so it must come back whole; the next one has the first part alone.
        ini.WriteString(section, "Первый", "first.pas // F2 // 111 // подсказка");
        ini.WriteString(section, "Второй", "second.pas");
        ini.WriteString(section, "Третий", "Доп:Транзит=1");
        // Uses the same key name as the row deleted below, so a removal that ignored the section
        // would take this value too.
        ini.WriteString("other", "Второй", "stays");

        std::unique_ptr<TParamsPage> page = open(c.Page);
        const TParamBinding* b = page->Binding(section);
        // ASSERT is needed because the pointer is used on the next line. It ends the whole test,
        // so the cases after a failing one are not run.
        ASSERT_NE(b, nullptr) << c.Section;
        auto* grid = qobject_cast<TkmDBGrid*>(b->Control);
        ASSERT_NE(grid, nullptr) << c.Section;
        // The rows are edited through the dataset behind the grid, which is what Save() turns into
        // keys, so no key or mouse events are needed.
        TDataSet* ds = grid->DataSet();
        EXPECT_EQ(ds->RecordCount(), 3) << c.Section;
        // The key was written in mixed case but its row is sought in upper case, the form in which
        // the names are also stored at the end. Delete() acts on the current row, so a failed
        // search must stop the test before it removes another row.
        ASSERT_TRUE(ds->Locate("name", QStringLiteral("ВТОРОЙ"))) << c.Section;
        ds->Delete();
        ASSERT_TRUE(ds->Locate("name", QStringLiteral("ТРЕТИЙ"))) << c.Section;
        ds->Edit();
        ds->FieldByName("value")->SetAsString(QStringLiteral("third.pas"));
        ds->Post();
        // Only the first two parts are filled in; the remaining ones stay empty and show up as
        // empty parts in the saved line.
        ds->Append();
        ds->FieldByName("name")->SetAsString(QStringLiteral("НОВЫЙ"));
        ds->FieldByName("value")->SetAsString(QStringLiteral("new.pas"));
        ds->Post();
        page->Save();

        // Empty parts keep their separators: "new.pas" followed by three empty parts gives
        // "new.pas //  //  // ", with the trailing space. The deleted row has no line at all,
        // which shows that Save() drops keys as well as writing them.
        EXPECT_EQ(sectionLines(section), QStringList({"НОВЫЙ=new.pas //  //  // ",
                                                      "ПЕРВЫЙ=first.pas // F2 // 111 // подсказка",
                                                      "ТРЕТИЙ=third.pas //  //  // "}))
            << c.Section;
        EXPECT_EQ(ini.ReadString("other", "Второй", ""), QStringLiteral("stays"));
    }
}

TEST_F(ParamsFramesInvoicesInTest, GridCaptionsOfSharedRowsAreUnderlined)
{
    auto page = open<TParamsFrameDocsInvoicesIn>();
    // Without this flag the test would pass if no label had the expected text, as the check inside
    // the loop would never run.
    bool found = false;
    for (QLabel* label : page->findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Шаблоны автоматизации для приходных накладных:")) {
            found = true;
            EXPECT_TRUE(label->font().underline());
        }
    EXPECT_TRUE(found);
    // A check box carries its own caption, so it is asked through its control, while the grid's
    // caption is a separate label that has to be found by its text.
    EXPECT_TRUE(CaptionIsUnderlined(page->Binding("GenericVozvKart")->Control));
}

TEST_F(ParamsFramesInvoicesInTest, Shots)
{
    // Gives the template grid one row, so that the picture has a current row to draw.
    shared().WriteString("in_invoices_templates", "Транзит", "Доп:Транзит=1 //  //  // транзитная накладная");
    for (const QMetaObject* c : {&TParamsFrameDocsInvoicesIn::staticMetaObject,
                                 &TParamsFrameDocsInvoicesInImport::staticMetaObject}) {
        std::unique_ptr<TParamsPage> page = open(c);
        page->resize(640, 560);
        page->show();
        // The value cell of the current row carries its button.
        if (const TParamBinding* b = page->Binding("in_invoices_templates")) {
            // The import page has no binding of this name, so the block is skipped for it and runs
            // for the first page alone.
            auto* grid = qobject_cast<TkmDBGrid*>(b->Control);
            grid->SetSelectedIndex(1);
            // Paints at once instead of waiting for the event loop, so the newly selected cell is
            // drawn before the picture is saved.
            grid->repaint();
        }
        saveShot(page.get(), (QByteArray(c->className()) + ".png").constData());
    }
}

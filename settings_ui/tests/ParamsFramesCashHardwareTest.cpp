// The cash desk's peripherals page and its additional scripts.
#include "settings_ui/ParamsFramesCash.h"
#include "settings_ui/tests/ParamsFramesCashFixture.h"

#include "cash/CashDevice.h"
#include "cash/CashHooks.h"
#include "cash/CashServiceForm.h"
#include "core/TStringList.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"

#include <QLineEdit>

namespace {

// The stored device groups as "groups|department|device|bases|tax type", in order of their index.
QStringList storedGroups()
{
    // Reads by index up to the count the settings report, so keys left behind it do not appear. A
    // number that was not stored reads as 0 and a missing list of bases as empty, as in
    // ":NDS10|0|0||0".
    TAppIniFile& ini = AppIniFile();
    QStringList groups;
    for (int i = 0; i < ini.CashDeviceGroupCount(); ++i)
        groups << QStringList{ini.GetCashCheckDeviceGroup(i), QString::number(ini.GetCashSectionGroup(i)),
                              QString::number(ini.GetcashDeviceGroup(i)), ini.GetCashReasonListGroup(i),
                              QString::number(ini.GetCashTaxTypeGroup(i))}
                      .join(u'|');
    return groups;
}

// The rows of the page's device groups in the same form (empty cells as they are shown).
QStringList shownGroups(TDataSet* Ds)
{
    QStringList rows;
    // Moves the dataset's own cursor and leaves it at the end, so an edit made afterwards has to
    // go to its row first.
    for (Ds->First(); !Ds->Eof(); Ds->Next()) {
        QStringList cells;
        for (const char* field : {"GroupList", "NumberSection", "NumberDevice", "ReasonList", "TaxType"})
            cells << Ds->FieldByName(QLatin1String(field))->AsString();
        rows << cells.join(u'|');
    }
    return rows;
}

// Asks for the key itself, because the getters return 0 or an empty text both for a missing key
// and for one stored that way.
bool cashDevicesKey(const char* Key) { return AppIniFile().ValueExists(QStringLiteral("CashDevices"), QLatin1String(Key)); }

} // namespace

TEST_F(ParamsFramesCashTest, PeripheralsPage)
{
    auto page = open<TParamsFrameDocsInvoicesCashHardware>();
    expectDefaults(*page, {{"CashScriptName", QString()},
                           {"CashDefaultDevice", 0},
                           {"SaveCashNumberInDB", false},
                           {"CashDiscountCouponsPrintScript", QString()},
                           {"KKMSysPassword", QStringLiteral("30")},
                           {"KKMUserPassword", QString()},
                           {"CashOnlineEmailSeller", QString()},
                           {"DetailCash", 0},
                           {"OtdelNotNullFieldName", QString()},
                           {"OtdelNotNullField", 0},
                           {"CashTaxTypeDefault", QStringLiteral("0")},
                           {"CashTaxTypeAdv", QStringLiteral("0")},
                           {"RTLAfterSaveScript", QString()},
                           {"RTLAfterSelectGoodScript", QString()}});
    // All places are local except CashOnlineEmailSeller, which is shared and has its own section.
    // Some keys differ from their binding: CashDiscountCouponsPrintScript is kept without "Cash",
    // and the two RTL scripts lie in "Retail" without their prefix.
    expectPlaces(*page, {{"CashScriptName", TParamStore::Local, "common", "CashScriptName"},
                         {"CashDefaultDevice", TParamStore::Local, "common", "CashDefaultDevice"},
                         {"SaveCashNumberInDB", TParamStore::Local, "common", "SaveCashNumberInDB"},
                         {"CashDiscountCouponsPrintScript", TParamStore::Local, "common", "DiscountCouponsPrintScript"},
                         {"KKMSysPassword", TParamStore::Local, "common", "KKMSysPassword"},
                         {"KKMUserPassword", TParamStore::Local, "common", "KKMUserPassword"},
                         {"CashOnlineEmailSeller", TParamStore::Shared, "cash", "CashOnlineEmailSeller"},
                         {"DetailCash", TParamStore::Local, "common", "DetailCash"},
                         {"OtdelNotNullFieldName", TParamStore::Local, "common", "OtdelNotNullFieldName"},
                         {"OtdelNotNullField", TParamStore::Local, "common", "OtdelNotNullField"},
                         {"CashTaxTypeDefault", TParamStore::Local, "common", "CashTaxTypeDefault"},
                         {"CashTaxTypeAdv", TParamStore::Local, "common", "CashTaxTypeAdv"},
                         {"RTLAfterSaveScript", TParamStore::Local, "Retail", "AfterSaveScript"},
                         {"RTLAfterSelectGoodScript", TParamStore::Local, "Retail", "AfterSelectGoodScript"}});
    EXPECT_EQ(page->NDSDepartments->RecordCount(), 0);
    EXPECT_EQ(page->DeviceGroups->RecordCount(), 0);
    // Closes this page first; the round trip gets only the meta object and so cannot make use of
    // it.
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashHardware::staticMetaObject);
    shoot<TParamsFrameDocsInvoicesCashHardware>("TParamsFrameDocsInvoicesCashHardware.png");
}

TEST_F(ParamsFramesCashTest, RegisterPasswordsAreMaskedAndNotStoredInClear)
{
    auto page = open<TParamsFrameDocsInvoicesCashHardware>();
    // Both passwords go through the same steps, with a text that is easy to look for in the stored
    // value.
    for (const char* name : {"KKMSysPassword", "KKMUserPassword"}) {
        auto* edit = qobject_cast<QLineEdit*>(page->Binding(QLatin1String(name))->Control);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
        edit->setText(QStringLiteral("7531"));
    }
    page->Save();
    // Brings the values into the file, which is what the settings are read from once they have
    // been freed below.
    AppIniFile().UpdateFile();
    for (const char* key : {"KKMSysPassword", "KKMUserPassword"}) {
        // Read as a plain string, past the password getters, to see the value in the form in which
        // it is kept.
        const QString stored = Local().ReadString(QStringLiteral("common"), QLatin1String(key), QString());
        // Needed beside the next check: an empty value does not contain the password either, so
        // that check alone would pass if nothing had been saved.
        EXPECT_FALSE(stored.isEmpty()) << key;
        EXPECT_FALSE(stored.contains(QStringLiteral("7531"))) << key;
    }
    // Drops the settings object, so the next AppIniFile() has to load the file again. The getters
    // then show that the passwords survive the way to disk and back, and not just that they are
    // still in memory. A reference taken before this call must not be used after it.
    FreeAppIniFile();
    EXPECT_EQ(AppIniFile().GetKKMSysPassword(), QStringLiteral("7531"));
    EXPECT_EQ(AppIniFile().GetKKMUserPassword(), QStringLiteral("7531"));
}

TEST_F(ParamsFramesCashTest, DeviceGroupsAreRenumberedWithoutGaps)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TClientDataSet*)> Edit;
        QStringList Stored;
        QList<std::pair<const char*, bool>> Keys; // keys of section CashDevices that are there or not
    };
    // The three groups as they stand before each edit, in the form of storedGroups().
    const QStringList three{"10,20|1|2|ПР1|3", ":NDS10|0|0||0", "%АП%|4|0|ПР2,ПР3|0"};
    // Saving writes department and device of each row even when they are 0, but gives an empty
    // list of bases or an empty tax type no key. That is why the unchanged case has
    // CashSectionGroup1 and CashDeviceGroup1, but neither CashReasonListGroup1 nor
    // CashTaxTypeGroup1.
    const QList<TCase> cases{
        {"unchanged",
         [](TClientDataSet*) {},
         three,
         {{"CashCheckDeviceGroup2", true}, {"CashCheckDeviceGroup3", false}, {"CashSectionGroup1", true},
          {"CashDeviceGroup1", true}, {"CashReasonListGroup1", false}, {"CashTaxTypeGroup1", false}}},
        {"an emptied group list removes its row",
         [](TClientDataSet* ds) {
             // Blanks alone count as an empty group list. The row drops out and the others move
             // down: ":NDS10" goes from index 1 to 0 and "%АП%" from 2 to 1. The bases and tax
             // type of the old row 0 must lose their keys, or ":NDS10" would take over "ПР1" and
             // 3.
             ds->First();
             ds->Edit();
             ds->FieldByName(QStringLiteral("GroupList"))->SetAsString(QStringLiteral("  "));
             ds->Post();
         },
         {":NDS10|0|0||0", "%АП%|4|0|ПР2,ПР3|0"},
         {{"CashCheckDeviceGroup2", false}, {"CashReasonListGroup0", false}, {"CashTaxTypeGroup0", false},
          {"CashReasonListGroup1", true}}},
        {"the last of three removed",
         [](TClientDataSet* ds) {
             // With the last row gone the others keep their index. Only the group list key of
             // index 2 has to disappear, since that is where the count ends.
             ds->Last();
             ds->Delete();
         },
         {"10,20|1|2|ПР1|3", ":NDS10|0|0||0"},
         // Keys of index 2 stay behind; the count stops there.
         {{"CashCheckDeviceGroup2", false}, {"CashSectionGroup2", true}, {"CashReasonListGroup2", true}}},
        {"a new row with empty cells",
         [](TClientDataSet* ds) {
             // Only the group list is filled in. The untouched number cells are stored as 0 for
             // department and device, and the tax type gets no key.
             ds->Append();
             ds->FieldByName(QStringLiteral("GroupList"))->SetAsString(QStringLiteral(":MARK"));
             ds->Post();
         },
         three + QStringList{":MARK|0|0||0"},
         {{"CashSectionGroup3", true}, {"CashDeviceGroup3", true}, {"CashTaxTypeGroup3", false}}},
    };
    for (const TCase& c : cases) {
        // Cases leave keys behind, such as those of index 2 after the removal. Without a cleared
        // section a later case could find such a key and take it for one the page had written.
        AppIniFile().EraseSection(QStringLiteral("CashDevices"));
        TAppIniFile& ini = AppIniFile();
        ini.SetCashCheckDeviceGroup(0, QStringLiteral("10,20"));
        ini.SetCashSectionGroup(0, 1);
        ini.SetCashDeviceGroup(0, 2);
        ini.SetCashReasonListGroup(0, QStringLiteral("ПР1"));
        ini.SetCashTaxTypeGroup(0, 3);
        // This group stores 0 for department and device, while the next one leaves its device
        // unset. Both have to load as an empty cell, and both are saved as 0.
        ini.SetCashCheckDeviceGroup(1, QStringLiteral(":NDS10"));
        ini.SetCashSectionGroup(1, 0);
        ini.SetCashDeviceGroup(1, 0);
        ini.SetCashCheckDeviceGroup(2, QStringLiteral("%АП%"));
        ini.SetCashSectionGroup(2, 4);
        ini.SetCashReasonListGroup(2, QStringLiteral("ПР2,ПР3"));
        auto page = open<TParamsFrameDocsInvoicesCashHardware>();
        // A department, device or tax type of 0 shows as an empty cell.
        ASSERT_EQ(shownGroups(page->DeviceGroups),
                  QStringList({"10,20|1|2|ПР1|3", ":NDS10||||", "%АП%|4||ПР2,ПР3|"}));
        c.Edit(page->DeviceGroups);
        page->Save();
        // Compares the groups as the settings count them; the keys below then tell apart what the
        // getters would show alike.
        EXPECT_EQ(storedGroups(), c.Stored) << c.Name;
        for (const auto& [key, there] : c.Keys)
            EXPECT_EQ(cashDevicesKey(key), there) << c.Name << " " << key;
    }
}

TEST_F(ParamsFramesCashTest, DeviceGroupNumbersThatAreNoNumbersChangeNothing)
{
    AppIniFile().SetCashCheckDeviceGroup(0, QStringLiteral("10"));
    // A valid group is stored first, so there is something that a save broken off halfway could
    // damage.
    AppIniFile().SetCashSectionGroup(0, 5);
    auto page = open<TParamsFrameDocsInvoicesCashHardware>();
    TClientDataSet* ds = page->DeviceGroups;
    ds->Append();
    ds->FieldByName(QStringLiteral("GroupList"))->SetAsString(QStringLiteral("20"));
    // The cell accepts any text and the row can be posted; only Save() finds that it is not a
    // number.
    ds->FieldByName(QStringLiteral("NumberDevice"))->SetAsString(QStringLiteral("второе"));
    ds->Post();
    EXPECT_THROW(page->Save(), Exception);
    // The old group is unchanged and the new "20" is absent too: the rows are checked before
    // anything is written.
    EXPECT_EQ(storedGroups(), QStringList({"10|5|0||0"}));
}

TEST_F(ParamsFramesCashTest, VatDepartmentsReplaceTheSectionAndTheLaterRowOfARateWins)
{
    TMyDBIniFile ini = shared();
    ini.SetCashNDSDepartment(20, 3);
    ini.SetCashNDSDepartment(10, 2);
    ini.SetCashNDSDepartment(0, 5);
    auto page = open<TParamsFrameDocsInvoicesCashHardware>();
    TClientDataSet* ds = page->NDSDepartments;
    // A map orders the rows by rate, so the check does not depend on their order in the dataset.
    QMap<int, int> shown;
    for (ds->First(); !ds->Eof(); ds->Next())
        shown.insert(ds->FieldByName(QStringLiteral("NDS"))->AsInteger(), ds->FieldByName(QStringLiteral("Department"))->AsInteger());
    EXPECT_EQ(shown, (QMap<int, int>{{0, 5}, {10, 2}, {20, 3}}));

    // Delete() removes the current row, so the right one must have been found before going on.
    ASSERT_TRUE(ds->Locate(QStringLiteral("NDS"), 10));
    ds->Delete();
    // Rate 20 now has two rows, 3 from the settings and 7 from here. They are stored in row order,
    // so 7 remains.
    ds->AppendRecord({20, 7}); // the same rate again: the later row wins
    // There is deliberately no Post() for this row: 22 with department 4 reaches the settings only
    // because Save() posts it.
    ds->Append();              // a row still being edited is posted first
    ds->FieldByName(QStringLiteral("NDS"))->SetAsInteger(22);
    ds->FieldByName(QStringLiteral("Department"))->SetAsInteger(4);
    page->Save();
    // A fresh view, because the one used for the setup may still hold what it read or wrote before
    // the save.
    TMyDBIniFile after = shared();
    QList<int> rates = after.CashNDSDepartmentArr();
    // Sorted, as the order in which the rates are returned is not part of the check.
    std::sort(rates.begin(), rates.end());
    // Rate 10 is gone because its row was deleted: saving replaces the stored set instead of
    // adding to it. Rate 0 is an ordinary rate and stays.
    EXPECT_EQ(rates, QList<int>({0, 20, 22}));
    EXPECT_EQ(after.GetCashNDSDepartment(20), 7);
    EXPECT_EQ(after.GetCashNDSDepartment(22), 4);
    EXPECT_EQ(after.GetCashNDSDepartment(0), 5);
}

TEST_F(ParamsFramesCashTest, ScriptButtonsFreeTheCashDesksKeptScripts)
{
    auto page = open<TParamsFrameDocsInvoicesCashHardware>();
    auto cards = open<TParamsFrameDocsInvoicesCashHardwareCreditCards>();
    TAppIniFile& ini = Local();
    // Each case ties a button to the script it frees: Name stores the path in the setting, and Use
    // fetches the script through the function that keeps it. The settings are captured by
    // reference, so they must not be freed while the cases run.
    const struct
    {
        QToolButton* Button;
        const char* File;
        std::function<void(const QString&)> Name;
        std::function<void()> Use;
    } cases[] = {
        {page->BtnFreeCashScript, "cash.pas", [&](const QString& F) { ini.SetCashScriptName(F); }, [] { GetMainCashScript(); }},
        {page->BtnFreeCouponScript, "coupon.pas", [&](const QString& F) { ini.SetCashDiscountCouponsPrintScript(F); },
         [] { GetCashCouponPrintScript(); }},
        {page->BtnFreeAfterSaveScript, "aftersave.pas", [&](const QString& F) { ini.SetRTLAfterSaveScript(F); },
         [] { GetRtlAfterSaveScript(); }},
        {page->BtnFreeAfterSelectScript, "afterselect.pas", [&](const QString& F) { ini.SetRTLAfterSelectGoodScript(F); },
         [] { GetRtlAfterSelectGoodScript(); }},
        {cards->BtnFreeCardScript, "card.pas", [&](const QString& F) { ini.SetRTLCreditCardScript(F); },
         [] { GetRtlCreditCardScript(); }},
    };
    for (const auto& c : cases) {
        // The setting must name the file before expectFreed() runs, since that rewrites the same
        // file, first sound and then broken, and expects Use to load it from there.
        c.Name(scriptFile(c.File));
        expectFreed(c.Button, c.File, c.Use);
    }

    // "Сервис" opens the register's functions window once.
    EXPECT_EQ(page->BtnService->text(), QStringLiteral("Сервис"));
    page->BtnService->click();
    TCashUtilsForm* form = TCashUtilsForm::Instance();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Функции ККМ"));
    // A second click must bring back the same window rather than create another, hence the
    // comparison of the pointers.
    page->BtnService->click();
    EXPECT_EQ(TCashUtilsForm::Instance(), form);
    // The window is reached through a static accessor and is still there after the clicks, so the
    // test deletes it itself.
    delete form;
}

TEST_F(ParamsFramesCashTest, AdditionalScriptsPage)
{
    auto page = open<TParamsFrameDocsInvoicesCashHardwareCreditCards>();
    expectDefaults(*page, {{"RTLCreditCardScript", QString()}});
    expectPlaces(*page, {{"RTLCreditCardScript", TParamStore::Local, "Retail", "CreditCardScript"}});
    // The page was opened before the script file existed; it is opened again below to load the
    // rows.
    page.reset();
    checkRoundTrip(&TParamsFrameDocsInvoicesCashHardwareCreditCards::staticMetaObject);

    const QString fileName = TParamsFrameDocsInvoicesCashHardwareCreditCards::AdvScriptsFileName();
    EXPECT_EQ(fileName, appFolder.filePath(QStringLiteral("cash_adv_scripts.ini")));
    {
        // The inner scope ends this file object before the page reads and rewrites the same file.
        TIniFile file(fileName);
        // The name of a script is the key. The value holds file, shortcut, barcode and remark,
        // parted by " // "; the empty barcode here leaves two separators next to each other. The
        // second entry has a file name only and must load as well.
        file.WriteString(QStringLiteral("cash_adv_scripts"), QStringLiteral("Отчет"), QStringLiteral("report.pas // Ctrl+F5 //  // отчет смены"));
        file.WriteString(QStringLiteral("cash_adv_scripts"), QStringLiteral("Старый"), QStringLiteral("old.pas"));
        // A section the page does not manage, there to show that saving leaves it alone.
        file.WriteString(QStringLiteral("other"), QStringLiteral("x"), QStringLiteral("1"));
        file.UpdateFile();
    }
    page = open<TParamsFrameDocsInvoicesCashHardwareCreditCards>();
    TClientDataSet* ds = page->AdvScripts;
    // Two rows: the entry of the other section is not taken for a script.
    ASSERT_EQ(ds->RecordCount(), 2);
    ASSERT_TRUE(ds->Locate(QStringLiteral("name"), QStringLiteral("Старый")));
    ds->Delete();
    ds->AppendRecord({QStringLiteral("Квоты"), QStringLiteral("quota.pas"), QStringLiteral("F9"), QStringLiteral("2000000000017"),
                      QStringLiteral("квоты покупателя")});
    page->Save();
    // Opened after the save, so that it reads what the page has written.
    TIniFile file(fileName);
    TStringList values;
    file.ReadSectionValues(QStringLiteral("cash_adv_scripts"), values);
    // The deleted script is gone, the kept one is written back unchanged with its empty barcode in
    // place, and the new one follows with its four cells joined in the same order.
    EXPECT_EQ(values.toStringList(), QStringList({"Отчет=report.pas // Ctrl+F5 //  // отчет смены",
                                                  "Квоты=quota.pas // F9 // 2000000000017 // квоты покупателя"}));
    EXPECT_EQ(file.ReadString(QStringLiteral("other"), QStringLiteral("x"), QString()), QStringLiteral("1"));
    shoot<TParamsFrameDocsInvoicesCashHardwareCreditCards>("TParamsFrameDocsInvoicesCashHardwareCreditCards.png");
}

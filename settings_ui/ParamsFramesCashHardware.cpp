// The cash desk's peripherals and its additional scripts.
#include "settings_ui/ParamsFramesCash.h"

#include "cash/CashDevice.h"
#include "cash/CashHooks.h"
#include "cash/CashService.h"
#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "gui/kmIniUnitDBParams.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "settings_ui/ParamsFramesInvoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <utility>

namespace cashHardwareFrame {
namespace {

// Shared by the constructor and Save() of the additional scripts page, so that what is written is
// found again on the next load.
const QString AdvScriptsSection = QStringLiteral("cash_adv_scripts");

// Describes one grid column: the dataset field it shows, its UTF-8 caption and its width. Field
// must match a name in the dataset's FieldDefs.
struct TCashGridColumn
{
    const char* Field;
    const char* Title;
    int Width;
};

// Builds a grid of fixed height with exactly the listed columns. They are added between
// StartLayout and StopLayout, and the dataset is attached only when they are complete. The grid is
// created without a parent; the callers hand it straight to AddControl.
TkmDBGrid* datasetGrid(TDataSet* DataSet, int Height, std::initializer_list<TCashGridColumn> Columns)
{
    auto* grid = new TkmDBGrid;
    grid->setFixedHeight(Height);
    grid->StartLayout();
    for (const TCashGridColumn& c : Columns) {
        TkmColumn* column = grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        column->Title().SetCaption(QString::fromUtf8(c.Title));
        column->SetWidth(c.Width);
    }
    grid->StopLayout();
    grid->SetDataSet(DataSet);
    return grid;
}

// The counterpart of cellNumber: 0 is shown as an empty cell and an empty cell is read as 0, while
// 7 becomes "7" and returns as 7. A typed "0" therefore comes back empty after the next load.
QString numberOrEmpty(int Value) { return Value == 0 ? QString() : QString::number(Value); }

// A number cell: empty counts as 0.
int cellNumber(TField* Field)
{
    // Spaces around the number are ignored and a blank cell never reaches StrToInt, which raises
    // an exception for text that is no number.
    const QString text = Field->AsString().trimmed();
    return text.isEmpty() ? 0 : StrToInt(text);
}

} // namespace
} // namespace cashHardwareFrame

// ---- Периферия ---------------------------------------------------------------------------------------

TParamsFrameDocsInvoicesCashHardware::TParamsFrameDocsInvoicesCashHardware(QWidget* Parent) : TParamsPage(Parent)
{
    QLineEdit* cashScript = AddFileEdit(QStringLiteral("Кассовый аппарат, скрипт:"), ParamsScriptFilter());
    BtnFreeCashScript = AddFreeScriptButton(cashScript, &FreeMainCashScript);
    // The service button goes into the row that AddFileEdit made for the script edit, which must
    // be laid out by a QHBoxLayout for the cast to find it.
    BtnService = new QToolButton(cashScript->parentWidget());
    BtnService->setText(QStringLiteral("Сервис"));
    qobject_cast<QHBoxLayout*>(cashScript->parentWidget()->layout())->addWidget(BtnService);
    connect(BtnService, &QToolButton::clicked, this, [] { ShowCashUtilsForm(); });
    // Item 0 is the default device and item i is device number i, up to 20, so the position in the
    // list equals the device number.
    QStringList devices{QStringLiteral("Устройство по-умолчанию")};
    for (int i = 1; i <= 20; ++i)
        devices << QStringLiteral("Устройство №") + QString::number(i);
    BeginRow();
    QComboBox* defaultDevice = AddList(QString(), devices);
    EndRow();
    QCheckBox* saveNumber = AddCheck(QStringLiteral("Сохранять рег.номер кассового аппарата и тек.смены в чеке"));
    QLineEdit* couponScript = AddFileEdit(QStringLiteral("Скрипт печати скидочного купона:"), ParamsScriptFilter());
    BtnFreeCouponScript = AddFreeScriptButton(couponScript, &ResetCashCouponPrintScript);

    // Puts each password into a row of its own and hides the typed characters. Both passwords go
    // through it, so they look and behave alike.
    auto password = [this](const QString& Caption) {
        BeginRow();
        QLineEdit* edit = AddEdit(Caption);
        EndRow();
        edit->setEchoMode(QLineEdit::Password);
        edit->setFixedWidth(140);
        return edit;
    };
    QLineEdit* sysPassword = password(QStringLiteral("пароль системного администратора ККМ"));
    QLineEdit* userPassword = password(QStringLiteral("стандартный пароль кассира для ККМ"));
    sysPassword->setToolTip(QStringLiteral("Пароль системного администратора требуется для особенных операци, такие как "
                                           "X- и Z-отчет. Если не указан,\nто программа должна запросить пароль в диалоге."));
    userPassword->setToolTip(QStringLiteral("Стандартный пароль используется, если не требуется разделение кассиров в ККМ. "
                                            "\nЕсли не указан, то используются пароли пользователей к программе."));
    QLineEdit* email = AddEdit(QStringLiteral("@mail отправителя для ОФД"));
    QComboBox* detail = AddList(QStringLiteral("Детализация в чеках (где возможно):"),
                                {QStringLiteral("Построчно с количеством"), QStringLiteral("Построчно с суммами, без количества"),
                                 QStringLiteral("Только сумма чека")});

    // The fields are defined before CreateDataSet, which builds the empty table from them. With
    // change logging off, edits go straight into the data and no change log builds up; the page
    // writes the whole table on Save() anyway.
    NDSDepartments = new TClientDataSet(this);
    NDSDepartments->FieldDefs().Add(QStringLiteral("NDS"), ftInteger);
    NDSDepartments->FieldDefs().Add(QStringLiteral("Department"), ftInteger);
    NDSDepartments->CreateDataSet();
    NDSDepartments->SetLogChanges(false);
    FGridNDS = AddControl(QStringLiteral("Установить отделы по ставке НДС:"),
                          cashHardwareFrame::datasetGrid(NDSDepartments, 100, {{"NDS", "НДС", 60}, {"Department", "Отдел", 60}}));
    // The VAT table is kept in the shared store, so its caption is marked by hand; the grid has no
    // binding that could tell the page so. The device groups below are local and get no mark.
    MarkSharedCaption(FGridNDS);

    DeviceGroups = new TClientDataSet(this);
    DeviceGroups->FieldDefs().Add(QStringLiteral("GroupList"), ftString, 200);
    // Section and device are strings so that 0 can be shown as an empty cell; the tax type is an
    // integer and uses a null value for the same purpose.
    DeviceGroups->FieldDefs().Add(QStringLiteral("NumberSection"), ftString, 10);
    DeviceGroups->FieldDefs().Add(QStringLiteral("NumberDevice"), ftString, 10);
    DeviceGroups->FieldDefs().Add(QStringLiteral("ReasonList"), ftString, 200);
    DeviceGroups->FieldDefs().Add(QStringLiteral("TaxType"), ftInteger);
    DeviceGroups->CreateDataSet();
    DeviceGroups->SetLogChanges(false);
    FGridDevices = AddControl(QStringLiteral("Группы товаров пробиваются на:"),
                              cashHardwareFrame::datasetGrid(DeviceGroups, 140,
                                                             {{"GroupList", "Группы (перечислять- ч\\з запятую)", 200},
                                                              {"NumberSection", "Отдел", 50},
                                                              {"NumberDevice", "Номер устройства", 70},
                                                              {"ReasonList", "Основания (перечисляются ч\\з запятую)", 200},
                                                              {"TaxType", "Тип налога", 60}}));
    FGridDevices->setToolTip(QStringLiteral(
        "Группы перечисляются через запятую:\n"
        "NDS:X (или :NX, :NDS0, :NDS10, :NDS20) - товары со ставкой НДС X;\n"
        "код группы товаров;\n"
        "группа по коду с символами % или * как шаблоном;\n"
        ":MARK (или :MARKS) - маркированные товары.\n"
        "Список оснований ограничивает правило чеками с этими основаниями документа."));

    BeginRow();
    QLineEdit* notNullField = AddEdit(QStringLiteral("При непустом поле использовать отдел:"));
    QComboBox* notNullDepartment = AddList(QString(), CashDepartmentItems());
    EndRow();
    BeginRow();
    QLineEdit* taxDefault = AddIntEdit(QStringLiteral("тип налога в кассовом чеке по-умолчанию"));
    QLineEdit* taxAdv = AddIntEdit(QStringLiteral("дополнительный тип налога"));
    EndRow();
    QLineEdit* afterSave = AddFileEdit(QStringLiteral("После сохранения чека выполнить скрипт:"), ParamsScriptFilter());
    BtnFreeAfterSaveScript = AddFreeScriptButton(afterSave, &ResetRtlAfterSaveScript);
    QLineEdit* afterSelect = AddFileEdit(QStringLiteral("После выбора позиции выполнить скрипт:"), ParamsScriptFilter());
    BtnFreeAfterSelectScript = AddFreeScriptButton(afterSelect, &ResetRtlAfterSelectGoodScript);
    AddStretch();

    // The edits, lists and check boxes are bound only after the whole page is laid out. Most go to
    // the local store of the workstation; the sender's mail address is shared.
    PARAM_LOCAL(cashScript, CashScriptName);
    PARAM_LOCAL(defaultDevice, CashDefaultDevice);
    PARAM_LOCAL(saveNumber, SaveCashNumberInDB);
    PARAM_LOCAL(couponScript, CashDiscountCouponsPrintScript);
    PARAM_LOCAL(sysPassword, KKMSysPassword);
    PARAM_LOCAL(userPassword, KKMUserPassword);
    PARAM_SHARED(email, CashOnlineEmailSeller);
    PARAM_LOCAL(detail, DetailCash);
    PARAM_LOCAL(notNullField, OtdelNotNullFieldName);
    PARAM_LOCAL(notNullDepartment, OtdelNotNullField);
    PARAM_LOCAL(taxDefault, CashTaxTypeDefault);
    PARAM_LOCAL(taxAdv, CashTaxTypeAdv);
    PARAM_LOCAL(afterSave, RTLAfterSaveScript);
    PARAM_LOCAL(afterSelect, RTLAfterSelectGoodScript);
    LoadBindings();
    // The two grids are not covered by LoadBindings(), so their datasets are filled separately,
    // here and in Save().
    loadNDSDepartments();
    loadDeviceGroups();
}

// Writes the bound controls, then the VAT table, then the device groups. The groups come last, so
// an exception caused by a cell that is no number arrives when the other two steps are already
// done.
void TParamsFrameDocsInvoicesCashHardware::Save()
{
    SaveBindings();
    saveNDSDepartments();
    saveDeviceGroups();
}

// Adds one row per stored VAT rate, with the values in the order of the FieldDefs. It does not
// empty the dataset first, so it must run only once per page; a second call would double the rows.
void TParamsFrameDocsInvoicesCashHardware::loadNDSDepartments()
{
    TMyDBIniFile& shared = Shared();
    for (const int rate : shared.CashNDSDepartmentArr())
        NDSDepartments->AppendRecord({rate, shared.GetCashNDSDepartment(rate)});
    NDSDepartments->First();
}

// Replaces the stored table as a whole: it is cleared and then rebuilt from the rows, so a rate
// deleted in the grid also disappears from the store.
void TParamsFrameDocsInvoicesCashHardware::saveNDSDepartments()
{
    // Ends an edit still open in the grid, so that a cell just typed is included in the loop
    // below.
    NDSDepartments->CheckBrowseMode();
    TMyDBIniFile& shared = Shared();
    shared.CashNDSDepartmentClear();
    for (NDSDepartments->First(); !NDSDepartments->Eof(); NDSDepartments->Next())
        shared.SetCashNDSDepartment(NDSDepartments->FieldByName(QStringLiteral("NDS"))->AsInteger(),
                                    NDSDepartments->FieldByName(QStringLiteral("Department"))->AsInteger());
    NDSDepartments->First();
}

// Reads groups 0 to count - 1 in their stored order. Like the VAT loader it only appends, so it is
// meant for a fresh dataset.
void TParamsFrameDocsInvoicesCashHardware::loadDeviceGroups()
{
    TAppIniFile& ini = Local();
    const int count = ini.CashDeviceGroupCount();
    for (int i = 0; i < count; ++i) {
        const int taxType = ini.GetCashTaxTypeGroup(i);
        // The values follow the FieldDefs order: group list, section, device, reasons, tax type.
        // Zero numbers become empty cells, and a tax type of 0 becomes null.
        DeviceGroups->AppendRecord({ini.GetCashCheckDeviceGroup(i), cashHardwareFrame::numberOrEmpty(ini.GetCashSectionGroup(i)),
                                    cashHardwareFrame::numberOrEmpty(ini.GetcashDeviceGroup(i)), ini.GetCashReasonListGroup(i),
                                    taxType == 0 ? QVariant() : QVariant(taxType)});
    }
    DeviceGroups->First();
}

// Works in three passes: drop the rows without a group list, read the rest into memory, then write
// them under consecutive indexes. Blank rows have to go because an empty list marks the end of the
// stored groups; one in the middle would cut off those behind it.
void TParamsFrameDocsInvoicesCashHardware::saveDeviceGroups()
{
    TClientDataSet* ds = DeviceGroups;
    ds->CheckBrowseMode();
    TField* groupList = ds->FieldByName(QStringLiteral("GroupList"));
    ds->First();
    while (!ds->Eof()) {
        // Delete() moves the cursor to the following row by itself, so Next() is called only when
        // the row is kept; calling both would skip a row.
        if (groupList->AsString().trimmed().isEmpty())
            ds->Delete();
        else
            ds->Next();
    }
    // Every number is read before anything is written, so that a cell that is no number leaves
    // the stored groups as they were.
    struct TGroup
    {
        QString List, Reasons;
        int Section, Device, TaxType;
    };
    // The braces fill TGroup in its own field order, with the reasons second, which differs from
    // the column order of the grid. A null tax type is read as 0, the reverse of the loader.
    QList<TGroup> groups;
    for (ds->First(); !ds->Eof(); ds->Next())
        groups.append({groupList->AsString(), ds->FieldByName(QStringLiteral("ReasonList"))->AsString(),
                       cashHardwareFrame::cellNumber(ds->FieldByName(QStringLiteral("NumberSection"))),
                       cashHardwareFrame::cellNumber(ds->FieldByName(QStringLiteral("NumberDevice"))),
                       ds->FieldByName(QStringLiteral("TaxType"))->AsInteger()});
    ds->First();
    TAppIniFile& ini = Local();
    // The index is the position after blank rows were dropped. With the lists "10", "" and
    // ":MARK", the first goes to index 0, ":MARK" to index 1, and index 2 receives the empty list
    // that ends the groups.
    for (int i = 0; i < groups.size(); ++i) {
        const TGroup& g = groups[i];
        ini.SetCashCheckDeviceGroup(i, g.List);
        ini.SetCashSectionGroup(i, g.Section);
        ini.SetCashDeviceGroup(i, g.Device);
        ini.SetCashReasonListGroup(i, g.Reasons);
        ini.SetCashTaxTypeGroup(i, g.TaxType);
    }
    // The count stops after the last row.
    ini.SetCashCheckDeviceGroup(int(groups.size()), QString());
}

// ---- Дополнительные скрипты --------------------------------------------------------------------------

QString TParamsFrameDocsInvoicesCashHardwareCreditCards::AdvScriptsFileName()
{
    // The name is appended directly, so the folder must already end with a separator.
    return GetAppLocalDataFolder() + QStringLiteral("cash_adv_scripts.ini");
}

// Combines two sources: the card script is a bound local parameter, while the additional scripts
// come from an ini file of their own. ReadParamsGrid returns the dataset that is kept for Save(),
// and ShowParamsGrid attaches it to the grid.
TParamsFrameDocsInvoicesCashHardwareCreditCards::TParamsFrameDocsInvoicesCashHardwareCreditCards(QWidget* Parent)
    : TParamsPage(Parent)
{
    QLineEdit* cardScript = AddFileEdit(QStringLiteral("- скрипт для работы с банковской картой"), ParamsScriptFilter());
    BtnFreeCardScript = AddFreeScriptButton(cardScript, &ResetRtlCreditCardScript);
    PARAM_LOCAL(cardScript, RTLCreditCardScript);

    auto* grid = AddControl(QStringLiteral("- дополнительные скрипты для чека розницы"), new TkmDBGrid);
    TIniFile file(AdvScriptsFileName());
    AdvScripts = ReadParamsGrid(file, cashHardwareFrame::AdvScriptsSection, grid);
    ShowParamsGrid(grid, AdvScripts);
    LoadBindings();
}

// Saves the bound card script first, then opens the ini file anew and writes the dataset to the
// section it was read from.
void TParamsFrameDocsInvoicesCashHardwareCreditCards::Save()
{
    SaveBindings();
    TIniFile file(AdvScriptsFileName());
    WriteParamsGrid(file, cashHardwareFrame::AdvScriptsSection, AdvScripts);
    // Flushes the written section to disk before the file object goes out of scope.
    file.UpdateFile();
}

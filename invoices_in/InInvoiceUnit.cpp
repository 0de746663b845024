/*
 * Runs the incoming invoice window: it ties the edits, pickers and grid to the document data
 * (FData) and the window's state (FState). User edits go into the state and mark it changed;
 * saving copies state and edits into the data's Header, lets the data save, and reads the invoice
 * back. Opening, creating and reloading go the other way, from Header to the controls, with the
 * state's Loading counter raised so that handlers can tell a load from an edit. SetCaption follows
 * each such change and decides what is enabled, and SetDocIsChanged(false) comes last because the
 * steps before it may mark the invoice as changed. Much of the header's behaviour is delegated to
 * the invoiceheader helpers.
 */
#include "invoices_in/InInvoiceUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsLists.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/ToolBars.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmControlsIni.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/CheckID_DOCUnit.h"
#include "invoices_in/GetContractsInUnit.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceBadSeriesCommands.h"
#include "invoices_in/InInvoiceMarksCommands.h"
#include "invoices_in/InInvoiceSplitCommand.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceRowsView.h"
#include "invoices_in/InInvoiceState.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceStateCommands.h"
#include "invoices_in/InvoiceHeaderKit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "grid/kmdbGridSaver.h"
#include "gui/ToolBars.h"
#include "grid/kmDBGridColumns.h"
#include "invoices_in/InvoicesInRegistration_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QAction>
#include <QEvent>
#include <limits>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QScreen>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ininvoice_p;

namespace inInvoiceUnit {
namespace {

// The base of the window title; SetCaption appends the date, number and storage of the open
// invoice to it.
const QString windowCaption = QStringLiteral("Приходная накладная");

// One line of the rights table. The texts are narrow literals converted with fromUtf8 at
// registration, so the table holds plain pointers and builds no strings itself.
struct TInRight
{
    const char* Key;
    const char* Caption;
    const char* Hint;
};

// Rights of the window, registered at start with the rights editor's captions.
const TInRight accessRights[] = {
    {"OPER:IN_INVOICES", "Приходная накладная", "Доступ к приходным накладным"},
    {"OPER:IN_INVOICES:EDIT", "Редактирование", "Доступ к редактированию приходных накладных"},
    {"OPER:IN_INVOICES:EDIT:DT_ACCEPTED", "Редактирование", "Доступ к редактированию статуса \"Принято\""},
    {"OPER:IN_INVOICES:EDIT:JOIN", "Слияние накладных", "Доступ к слиянию приходных накладных"},
    {"OPER:IN_INVOICES:EDIT:OLD_DATE", "Редактирование", "Доступ к редактированию приходных накладных задним числом"},
    {"OPER:IN_INVOICES:EDIT:HEADER", "Редактирование шапки документа", "Доступ к редактированию шапки приходной накладной"},
    {"OPER:IN_INVOICES:EDIT:BODY", "Редактирование состава документа", "Доступ к редактированию состава приходной накладной"},
    {"OPER:IN_INVOICES:EDIT:BODY:NEWPRICE", "Cмена отпускных цен в других карточках по коду",
     "Доступ к прямому изменению отпускных цен в других карточках по коду без переоценки"},
    {"OPER:IN_INVOICES:EDIT:BODY:OUTJOURNAL", "Журнал продаж по данному контрагенту",
     "Доступ к кнопке \"Журнал продаж по данному контрагенту\""},
    {"OPER:IN_INVOICES:EDIT:BODY:DIVIDEINVOICE", "Дробление накладной по основанию прихода",
     "Доступ к процедуре дробления накладной по основанию прихода"},
    {"OPER:IN_INVOICES:EDIT:BODY:PRICE_IMPORTED",
     "Изменение поля \"Цена\" для накладных, сгенерированных из реестра импортируемых документов",
     "Изменение поля \"Цена\" для накладных, сгенерированных из реестра импортируемых документов"},
    {"OPER:IN_INVOICES:EDIT:BODY:PRICE_FIRST_IMPORTED",
     "Изменение поля \"Цена производителя\" для накладных, сгенерированных из реестра импортируемых документов",
     "Изменение поля \"Цена производителя\" для накладных, сгенерированных из реестра импортируемых документов"},
    {"OPER:IN_INVOICES:EDIT:BODY:BARCODES", "Редактирование назначенных штрихкодов", "Доступ к редактированию штрихкодов"},
    {"OPER:IN_INVOICES:EDIT:BODY:MANUAL_MARKS_FOR_TZ",
     "Ручное введение марок в накладные с основанием, используемым в чеках ТЗ",
     "Ручное введение марок в накладные с основанием, используемым в чеках ТЗ"},
    {"OPER:IN_INVOICES:PRINT", "Печать", "Доступ к печати документов из накладной"},
    {"OPER:IN_INVOICES:PRINT:INVOICE", "Печать накладной", "Доступ к печати документа \"Накладная\""},
    {"OPER:IN_INVOICES:PRINT:FACTURA", "Печать счет-фактур", "Доступ к печати документа \"Счет-фактура\""},
    {"OPER:IN_INVOICES:PRINT:PROTOCOL", "Печать протокола", "Доступ к печати документа \"Протокол согласования цен\""},
    {"OPER:IN_INVOICES:PRINT:REGISTRY", "Печать реестров цен", "Доступ к печати документа \"Реестр цен\""},
    {"OPER:IN_INVOICES:PRINT:REGISTRY1", "Печать протокола согласования цен",
     "Доступ к печати документа \"Протокол согласования цен\""},
    {"OPER:IN_INVOICES:PRINT:SHET", "Печать счета на оплату", "Доступ к печати документа \"Счет на оплату\""},
    {"OPER:IN_INVOICES:PRINT:PRIL", "Печать приложений", "Доступ к печати документа \"Приложение\""},
    {"OPER:IN_INVOICES:PRINT:PAY_CHECK", "Печать товарных чеков", "Доступ к печати документа \"Товарный чек\""},
    {"OPER:IN_INVOICES:PRINT:PRINTPACKET", "Пакетная печать", "Доступ к пакетной печати документов из накладной"},
    {"OPER:IN_INVOICES:PRINT:PRINTPACKET:EDIT", "Редактирование наборов",
     "Доступ к редактированию наборов пакетной печати документов из накладной"},
    {"OPER:IN_INVOICES:CLONECARDS", "Меню работы с повторами серий", "Доступ к кнопке и меню работы с повторами серий"},
    {"OPER:IN_INVOICES:IMPORT", "Меню импорта приходных накладных", "Доступ к кнопке и меню импорта приходных накладных"},
    {"REF:GOODSDIVIDE", "Делитель товаров в приходных накладных",
     "Доступ к справочнику \"Делитель товаров в приходных накладных\""},
    {"REF:GOODSDIVIDE:EDIT", "Редактирование",
     "Доступ к редактированию справочника \"Делитель товаров в приходных накладных\""},
};

} // namespace
} // namespace inInvoiceUnit

// Makes the rights, the form class and the menu command known to the program. The class has to be
// registered before the command can be used, because the command creates its window by the class
// name.
void RegisterInInvoiceUnit()
{
    for (const inInvoiceUnit::TInRight& r : inInvoiceUnit::accessRights)
        RegisterAccessRight(QString::fromUtf8(r.Key), QString::fromUtf8(r.Caption), QString::fromUtf8(r.Hint), true,
                            true, 0);
    RegisterFormClass<TInInvoiceForm>();
    // The main menu's item: each time a window of its own.
    RegisterMainCommand(QStringLiteral("ActionInInvoice"), [](TMainOstPriceForm*) {
        // Creation by name can yield no window, in which case the command does nothing.
        if (TForm* window = CreateRegisteredForm(QStringLiteral("TInInvoiceForm"))) {
            AdjustMDIChildStyle(window);
            window->show();
        }
    });
}

// Tells whether a day lies in the summer season, both starting days counted as the first of their
// season. With summer from 1 April and winter from 1 October, 31 March is winter, 1 April and 30
// September are summer, and 1 October is winter again. The starts are compared within one calendar
// year with summer first. A start with a zero day or month is treated as not set: no winter start
// means summer all year, even if the summer start is missing too.
bool PaymentSeasonIsSummer(const QDate& Today, int SummerBeginDay, int SummerBeginMonth, int WinterBeginDay,
                           int WinterBeginMonth)
{
    if (WinterBeginDay == 0 || WinterBeginMonth == 0)
        return true;
    if (SummerBeginDay == 0 || SummerBeginMonth == 0)
        return false;
    const int d = Today.day();
    const int m = Today.month();
    if (m < SummerBeginMonth || (m == SummerBeginMonth && d < SummerBeginDay))
        return false;
    if (m < WinterBeginMonth || (m == WinterBeginMonth && d < WinterBeginDay))
        return true;
    return false;
}

// Builds the window in a fixed order, since each step uses what the previous ones made. The part
// that reads settings and databases stands in a try block: a failure there is shown as a hint and
// the window still comes up with what was set up until then.
TInInvoiceForm::TInInvoiceForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("InInvoiceForm"));
    TForm::SetCaption(inInvoiceUnit::windowCaption);
    SetFormStyle(fsMDIChild);
    resize(1000, 600);
    // Position, size and state between runs; at first a quarter less than the MDI area, centred.
    (new TkmFormSaver(this))->SetCheckMDI(true);
    // The data comes first because the state keeps working on it, and the state comes before the
    // controls because their handlers write into it.
    FData = new TInInvoiceData(DM, this);
    FState = std::make_unique<TInInvoiceState>(*FData);
    FState->HasRight = [this](const QString& Key) { return access(Key); };
    buildControls();
    // Needs the edits that buildControls has just made, as it connects to their signals.
    bindHeader();
    buildPopup();
    // Must exist before the settings are read below, because several of the restored check items,
    // such as NInsProducer and NAutoFields, belong to it.
    FRowsView = new TInInvoiceRowsView(this, {Grid, ActionCheckQNT, PopupMenuNaklForm, NDelRecord, NSaveBarcodeInReestr,
                                              PMPrices, NacenkaButton, NacenkaZakupButton, SpButtonSetReestrCens,
                                              BtnBadSeries});
    new TInInvoiceMarksCommands(this, ActionCheckQNT, PopupMenuNaklForm);
    new TInInvoiceSplitCommand(this, SpButtonDivNakl);
    new TInInvoiceBadSeriesCommands(this, {BtnBadSeries, PopupMenuNaklForm, SpButtonSetSertifName, MenuCloneCards,
                                           ActionInInvoicesRowsBlock});
    OnCloseQuery = [this](QObject*, bool& CanClose) { closeQuery(CanClose); };
    OnResize = [this](QObject*) { fitButtons(); };
    try {
        ActionSpTovar->setEnabled(access(QStringLiteral("REF:GOODS")));
        auto shared = sharedIni(*FData->Dm());
        ActionEGAIS->setVisible(!shared->GetFilterNNEgais().isEmpty() || !shared->GetFilterNNEgaisBeer().isEmpty());
        LabUserName->clear();
        TAppIniFile& local = AppIniFile();
        NDefaultStopPR->setChecked(local.ReadBool(formSection, QStringLiteral("NDefaultStopPR"), false));
        FRowsView->NInsProducer->setChecked(local.ReadBool(formSection, QStringLiteral("CheckInsProducer"), false));
        FRowsView->NInsSertif->setChecked(local.ReadBool(formSection, QStringLiteral("CheckInsSertif"), false));
        FRowsView->NInsAnalize->setChecked(local.ReadBool(formSection, QStringLiteral("CheckInsAnalize"), false));
        FRowsView->NAutoFields->setChecked(local.ReadBool(formSection, QStringLiteral("AutoFields"), false));
        SetDocIsChanged(false);
        // Without the basic right the window stays visible but offers neither a new invoice nor
        // opening one. OpenInvoice tests the same right again, because code can call it without
        // the button.
        if (!access(QStringLiteral("OPER:IN_INVOICES"))) {
            TFBUserProgram::ShowWarning();
            ActionNew->setEnabled(false);
            SpButtonOpen->setEnabled(false);
        }
        ActionPrintPacket->setEnabled(access(QStringLiteral("OPER:IN_INVOICES:PRINT:PRINTPACKET")));
        FRowsView->SetSortedIndex(local.ReadInteger(formSection, QStringLiteral("SORTEDINDEX"), 0));
        TFbDBIniFile sharedFile(FData->Dm()->FibDB(), QStringLiteral("INI"));
        // The scripts listed in the shared settings become menu items. The handler hands the
        // item's status tip and text on to the pricing, so both must stay as the menu builder set
        // them.
        AddMenuItemsFromIni(sharedFile, QStringLiteral("pricescripts"), PMPrices, this, [this](QObject* Sender) {
            if (auto* item = qobject_cast<QAction*>(Sender))
                FRowsView->ScriptPricing(item->statusTip(), item->text());
        });
        FRowsView->RestoreDefaultPMPrices();
        AddMenuItemsFromIni(sharedFile, QStringLiteral("import_invoice_scripts"), ImportPopup, this, [this](QObject* Sender) {
            if (auto* item = qobject_cast<QAction*>(Sender)) {
                SetMenuItemDefault(item);
                RunImportScript(item->statusTip(), item->text(), GetIDORG());
            }
        });
        // The remembered index refers to a position in the filled menu, so it can be applied only
        // after the script items have been added; -1 stands for no remembered choice.
        SetDefaultMenuItemIndex(ImportPopup, local.ReadInteger(formSection, QStringLiteral("defaultImportPopupIndex1"), -1),
                                false);

        // Each picker's id reaches the state before its handler runs.
        const auto picked = [this](TInHeaderPick Which, std::function<void()> Handler) {
            // Which and Handler are captured by value because the returned function is called long
            // after the constructor and its locals are gone.
            return [this, Which, Handler](TkmRefElement* Element) {
                FState->SetPick(Which, idOf(Element));
                Handler();
            };
        };
        FinanceElement = InitComboEdit<tr7RefElementOrgs>(EditFinance, QStringLiteral("FilterIsSourceFinance"),
                                                          picked(TInHeaderPick::Finance, [this] { SetInvoiceChanged(); }));
        OrgElement = InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsInOrgsOrStorage"),
                                                      picked(TInHeaderPick::Org, [this] { onOrgChosen(); }));
        StorageElement = InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"),
                                                          picked(TInHeaderPick::Storage, [this] { onStorageChosen(); }));
        ConsignorElement = InitComboEdit<tr7RefElementOrgs>(EditConsignor, QStringLiteral("FilterIsConsign"),
                                                            picked(TInHeaderPick::Consignor, [this] { onConsignorChosen(); }));
        CheckAutoParent->setChecked(local.ReadBool(formSection, QStringLiteral("CheckAutoParent"), false));
        ManagerElement = InitComboEdit<tr7RefElementOrgs>(EditManager, QStringLiteral("FilterIsAgent"),
                                                          picked(TInHeaderPick::Manager, [this] { SetInvoiceChanged(); }));
        DocReasonElement = InitComboEdit<tr7RefElementDocReasons>(
            EditDocReason, QStringLiteral("FilterIsInDocReason"), picked(TInHeaderPick::DocReason, [this] { onDocReasonChanged(); }));
        // Connected only after the supplier and consignor pickers exist, since the handler reads
        // both.
        connect(EditOrg, &QLineEdit::textChanged, this, [this] { onOrgTextChanged(); });

        SetCaption();
        // The basis comes before the two calls after it: the additional fields and the supplier's
        // filter are both chosen by the basis that is set here.
        restoreLastDocReason();
        RestoreAdvPanels();
        SetOrgFilterByDocReason();
        // The current storage is only a fallback and does not replace one the picker already
        // holds.
        if (idOf(StorageElement) == 0 && local.GetCurrentStorage() != 0)
            StorageElement->SetIDInt(qint64(local.GetCurrentStorage()));
        // With automatic managers on, the picker starts with the manager of the last invoice this
        // user saved, as written by afterSave.
        if (shared->GetAutoManagers()) {
            try {
                ManagerElement->SetIDInt(local.ReadInt64(formSection, lastManagerKey(), 0));
            } catch (...) {
                // A manager that cannot be set leaves the picker empty.
                LogCurrentException(QStringLiteral("the last manager of the incoming invoice window"));
            }
        }
        addGoodsGroupColumns();
        NEditNN->setEnabled(access(QStringLiteral("REF:GOODS:EDIT")));
        // The VAT columns offer the rates of the enumeration "nds".
        QStringList rates;
        for (int rate : FData->Dm()->GetEnumNDSArr())
            rates << QString::number(rate);
        // Goes over all columns instead of taking the first match, and ignores case, so each
        // column of either rate gets the list.
        for (int i = 0; i < Grid->Columns().Count(); ++i) {
            TkmColumn* column = Grid->Columns().Items(i);
            if (column->FieldName().compare(QLatin1String("NDS"), Qt::CaseInsensitive) == 0
                || column->FieldName().compare(QLatin1String("NDS_OUT"), Qt::CaseInsensitive) == 0)
                column->PickList = rates;
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при инициализации накладной"));
    }
}

// Closes the invoice without a question, dropping unsaved changes: asking is the task of
// closeQuery, which runs while the window can still stay open. The settings are written in a try
// block of their own, so that a failed close does not lose them.
TInInvoiceForm::~TInInvoiceForm()
{
    // Set before anything else, because CloseInvoice and SetDocIsChanged look at it to keep away
    // from widgets during destruction.
    FState->Destroying = true;
    SaveAdvPanels();
    try {
        CloseInvoice(true);
    } catch (...) {
        // The window goes in any case; the failure is only logged.
        LogCurrentException(QStringLiteral("closing the incoming invoice window"));
    }
    try {
        TAppIniFile& local = AppIniFile();
        local.WriteBool(formSection, QStringLiteral("NDefaultStopPR"), NDefaultStopPR->isChecked());
        local.WriteBool(formSection, QStringLiteral("CheckInsProducer"), FRowsView->NInsProducer->isChecked());
        local.WriteBool(formSection, QStringLiteral("CheckInsSertif"), FRowsView->NInsSertif->isChecked());
        local.WriteBool(formSection, QStringLiteral("CheckInsAnalize"), FRowsView->NInsAnalize->isChecked());
        local.WriteBool(formSection, QStringLiteral("AutoFields"), FRowsView->NAutoFields->isChecked());
        local.WriteInteger(formSection, QStringLiteral("SORTEDINDEX"), FData->Rows()->FSortedIndex);
        local.WriteBool(formSection, QStringLiteral("CheckAutoParent"), CheckAutoParent->isChecked());
        local.WriteInteger(formSection, QStringLiteral("defaultImportPopupIndex1"), GetDefaultMenuItemIndex(ImportPopup, false));
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the incoming invoice window"));
    }
}

// Without a user program there is nobody to restrict, so every right counts as granted; otherwise
// the user's own rights decide.
bool TInInvoiceForm::access(const QString& Key) const
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// ---- Window-parameter operations ---------------------------------------------------------------

qint64 TInInvoiceForm::GetActiveID()
{
    return FData->ActiveID();
}

// Switches to another invoice. The open one is closed first, with the usual question, and if that
// is refused the switch is dropped and the old invoice stays. A value of 0 just closes.
void TInInvoiceForm::SetActiveID(qint64 Value)
{
    if (IsOpened() && !CloseInvoice(false))
        return;
    if (Value != 0 && !IsOpened())
        OpenInvoice(Value, 0);
}

void TInInvoiceForm::Open(qint64 ID1, qint64 ID2)
{
    OpenInvoice(ID1, ID2);
}

bool TInInvoiceForm::IsOpened()
{
    return FData->IsOpened();
}

// 0 stands for "no number" and is shown as an empty edit, which matches GetNumberDoc giving 0 for
// an empty one.
void TInInvoiceForm::SetNumberDoc(int Value)
{
    FState->SetText(TInHeaderText::NumberDoc, Value == 0 ? QString() : QString::number(Value));
}

int TInInvoiceForm::GetNumberDoc()
{
    return FState->NumberDocValue();
}

void TInInvoiceForm::SetDateDoc(const QDate& Value)
{
    FState->SetDate(TInHeaderDate::DateDoc, Value);
}

QDate TInInvoiceForm::GetDateDoc()
{
    return FState->Date(TInHeaderDate::DateDoc);
}

// Setters of this kind go through the picker, whose handler passes the id on to the state, while
// the getters read the state. Writing the state directly would skip the handler's follow-up work.
void TInInvoiceForm::SetIDORG(qint64 Value)
{
    OrgElement->SetIDInt(Value);
}

qint64 TInInvoiceForm::GetIDORG()
{
    return FState->Pick(TInHeaderPick::Org);
}

void TInInvoiceForm::SetIDStorage(qint64 Value)
{
    StorageElement->SetIDInt(Value);
}

qint64 TInInvoiceForm::GetIDStorage()
{
    return FState->Pick(TInHeaderPick::Storage);
}

qint64 TInInvoiceForm::GetIDDocReason()
{
    return FState->Pick(TInHeaderPick::DocReason);
}

QString TInInvoiceForm::DocReasonText() const
{
    return EditDocReason->text();
}

void TInInvoiceForm::ShowSummary()
{
    FRowsView->ShowSummary();
}

// The basis can decide whether a new invoice starts without a shipping date, so that default is
// applied again after it changes.
void TInInvoiceForm::SetIDDocReason(qint64 Value)
{
    DocReasonElement->SetIDInt(Value);
    ApplyNotShippingDefault();
}

// The picker is created late in the constructor, so it may not exist yet.
void TInInvoiceForm::SetIDConsignor(qint64 Value)
{
    if (ConsignorElement)
        ConsignorElement->SetIDInt(Value);
}

// Moves the rows' current record to the first match. Closed rows are answered with false, so it
// can be called without an open invoice.
bool TInInvoiceForm::FindRecord(const QString& FName, const QString& FValue)
{
    TClientDataSet* rows = FData->TaThis();
    return rows && rows->Active() && rows->Locate(FName, FValue);
}

void TInInvoiceForm::ShowForm()
{
    show();
    raise();
    activateWindow();
}

// Starts an empty invoice after closing the open one. The result tells whether an invoice is open
// at the end, not whether a new one was made.
bool TInInvoiceForm::NewOpen()
{
    if (!ActionNew->isEnabled())
        return false;
    // If the user keeps the current invoice, it is still open and the result is true.
    if (IsOpened() && !CloseInvoice(false))
        return IsOpened();
    IInterfaceUserProgram* user = nullptr;
    const qint64 userID = FindUserProgramInterface(nullptr, user) ? user->GetID() : 0;
    try {
        // A counter and not a flag, so that nested loads each add one and the handlers see zero
        // only after the outermost has ended. The scoped value restores it on an exception too.
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        // The new invoice keeps the storage, basis and supplier the pickers hold.
        FData->Header.IdStorage = GetIDStorage();
        FData->Header.IdDocReasons = GetIDDocReason();
        FData->Header.IdOrgs = GetIDORG();
        FData->NewOpen(GetIDStorage(), userID);
        loadHeaderToControls();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        // A half-created invoice is closed, so that IsOpened, and with it the result and the
        // enabling below, tells the truth.
        FData->Close();
    }
    SetCaption();
    // Has to come before the changed mark is cleared: it may empty the shipping date, which goes
    // through SetInvoiceChanged, and a new invoice nobody has touched should not ask to be saved.
    ApplyNotShippingDefault();
    SetDocIsChanged(false);
    return IsOpened();
}

// ActionSaveExecute returns nothing, so success is read from the changed mark: a save that was
// refused or failed leaves it set. An invoice without changes also gives true.
bool TInInvoiceForm::Save()
{
    ActionSaveExecute();
    return !FState->Changed;
}

// ---- Document -----------------------------------------------------------------------------------

bool TInInvoiceForm::OpenInvoice(qint64 ID, qint64 ID2)
{
    // Tested here as well as in the constructor, since the window's Open and SetActiveID lead here
    // without passing the disabled button.
    if (!access(QStringLiteral("OPER:IN_INVOICES"))) {
        CreateHintW(QStringLiteral("Нет доступа к приходным накладным"));
        return false;
    }
    // Asked before anything is loaded, so an invoice whose date the user may not see leaves the
    // window as it was.
    if (!invoiceheader::MaySeeDocDate(*FData->Dm(), QStringLiteral("in_invoices"), ID))
        return false;
    // Stays set until the method returns, so it also covers the caption and the move to the row;
    // the Loading counter below ends with the try block.
    TScopedValue<bool> opening(FState->Opening, true);
    try {
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        FData->Load(ID);
        loadHeaderToControls();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        FData->Close();
    }
    SetCaption();
    SetDocIsChanged(false);
    // ID2 is the id of a row to stand on after opening; 0 leaves the position alone, and a row
    // that is not found does not make the opening fail.
    if (ID2 != 0)
        FindRecord(QStringLiteral("ID"), QString::number(ID2));
    return IsOpened();
}

// Returns false only when the user was asked and the closing was not cleared; with nothing open it
// is true at once. The question is skipped for WithoutSave, for an unchanged invoice and in the
// mode without dialogs, and in these cases unsaved changes are dropped.
bool TInInvoiceForm::CloseInvoice(bool WithoutSave)
{
    if (!IsOpened())
        return true;
    if (!WithoutSave && FState->Changed && !FState->NoDialog() && !invoiceheader::SaveBeforeClose([this] { return SaveInvoice(); }))
        return false;
    FData->Close();
    // During destruction only the data is closed; everything below works on widgets.
    if (FState->Destroying)
        return true;
    // Emptying the contract and the controls sets off their handlers, which must not take this for
    // the user's edits.
    TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
    SetContractID(0);
    SetCaption();
    SetDocIsChanged(false);
    return true;
}

// Collects everything the data needs for saving, namely the header, the check settings, the
// callbacks and the pickers' texts, and then leaves the checks and the writing to it. The answer
// is the data's; closing paths call this method directly, while the save command wraps it in
// ActionSaveExecute.
bool TInInvoiceForm::SaveInvoice()
{
    if (!IsOpened())
        return false;
    // Must come before the data saves, because until now the number, dates and pickers live only
    // in the state and the edits.
    storeControlsToHeader();
    {
        auto ini = sharedIni(*FData->Dm());
        // The settings are read again for each save, so a change in the shared settings takes
        // effect without reopening the window.
        TInInvoiceData::TCheckSettings& c = FData->Settings;
        c.ConfirmNullPrices = ini->GetConfirmNullPricesInInvoice();
        c.ConfirmPriceReg = ini->GetConfirmPriceRegInInvoice();
        c.ConfirmPriceReg1 = ini->GetConfirmPriceRegInInvoice1();
        c.ConfirmMaxPrices = ini->GetConfirmMaxPricesInInvoice();
        c.ConfirmMaxPricesReg = ini->GetConfirmMaxPricesRegInInvoice();
        c.ConfirmBadSeria = ini->GetConfirmBadSeriaInInvoice();
        c.SmallPercent = ini->GetConfirmSmallPercentInInInvoice();
        c.NacAltGrControl = ini->GetNacAltGrControl();
        c.NacAltGrControlOsnIn = ini->GetNacAltGrControlOsnIn();
        c.DisableGensInDocs = ini->GetDisableGensInDocs();
        c.ScriptAfterSave = ini->GetScriptInInvoiceAfterSave();
        c.CheckBarcodesInPB = ini->GetCheckBarcodesInPBAfterSaveInvoice();
    }
    FData->NoDialog = FState->NoDialog();
    // Only the answer 1 counts as a yes; any other result refuses.
    FData->Confirm = [](const QString& Question) { return GetConfirm(Question) == 1; };
    FData->HasRight = [this](const QString& Key) { return access(Key); };
    // The data has no access to the widgets, so the texts the user sees for storage, supplier and
    // basis are handed over as strings.
    FData->StorageText = EditStorage->text();
    FData->OrgText = EditOrg->text();
    FData->DocReasonText = EditDocReason->text();
    const bool saved = FData->SaveInvoice();
    if (saved)
        afterSave();
    // Without dialogs nothing is shown, and the caller can read the messages through MSGResult.
    if (!FState->NoDialog())
        invoiceheader::ReportSaveMessages(saved, FData->MSGResult);
    return saved;
}

// Runs only after a successful save. Remembering the last basis and manager is a convenience, so
// an error there is logged and does not turn the save into a failure.
void TInInvoiceForm::afterSave()
{
    try {
        TAppIniFile& local = AppIniFile();
        const qint64 reason = GetIDDocReason();
        // A return or transfer is not remembered, so the next new window does not start with such
        // a special basis; the previously remembered one stays.
        if (!FData->Dm()->DocReasons().IsReturnOrTransfer(reason))
            local.WriteString(formSection, QStringLiteral("LastOsnov"), QString::number(reason));
        local.WriteInt64(formSection, lastManagerKey(), idOf(ManagerElement));
    } catch (...) {
        LogCurrentException(QStringLiteral("remembering the basis and manager of the incoming invoice"));
    }
    TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
    // The save ends the check mode.
    ActionCheckQNT->setChecked(FData->CheckQntMode);
    // A save can end with the invoice deleted. The contract is then cleared, and ActionSaveExecute
    // checks the same flag to avoid loading an invoice that no longer exists.
    if (FData->IsInvoiceDeleted) {
        SetContractID(0);
        CreateHint(QStringLiteral("Накладная удалена"));
    }
    SetCaption();
    SetDocIsChanged(false);
}

// The save as the user starts it: refused in check mode, then done with the action switched off,
// then followed by a fresh load, so that the window shows what the database holds.
void TInInvoiceForm::ActionSaveExecute()
{
    if (!ActionSave->isEnabled())
        return;
    // In check mode the grid also holds counted values, so the user has to leave the mode first.
    // The changed mark stays set, and Save therefore reports false if there were changes.
    if (ActionCheckQNT->isChecked()) {
        CreateHintE(QStringLiteral("Вы находитесь в режиме сверки количества и штрихкодов, сохранение невозможно. "
                                   "Необходимо выйти из режима сверки"),
                    QStringLiteral("Сохранение невозможно"), 5);
        return;
    }
    // IsOpened is asked inside the callback, at the moment the save really runs.
    const bool saved =
        invoiceheader::SaveWithActionOff(ActionSave, FData->TaThis(), [this] { return IsOpened() && SaveInvoice(); });
    if (!saved || FData->IsInvoiceDeleted)
        return;
    // The saved invoice is read back as stored.
    {
        // Both marks are raised as in OpenInvoice, so filling the controls from the stored invoice
        // does not mark it as changed.
        TScopedValue<bool> opening(FState->Opening, true);
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        try {
            FData->Load(FData->ActiveID());
            loadHeaderToControls();
        } catch (const std::exception& e) {
            // The invoice is already saved at this point, so a failed reload is only reported and
            // the document is not closed.
            CreateHintE(ExceptionMessage(e));
        }
    }
    SetCaption();
    SetDocIsChanged(false);
    CreateHint(QStringLiteral("Накладная сохранена"), QStringLiteral("Приходная накладная"), 5);
}

QString TInInvoiceForm::MSGResult() const
{
    return FData->MSGResult;
}

void TInInvoiceForm::SetDisablePriceWarnings(bool Value)
{
    FData->DisablePriceWarnings = Value;
}

qint64 TInInvoiceForm::IDImportInvoice() const
{
    return FData->Header.IdImportInvoice;
}

void TInInvoiceForm::SetIDImportInvoice(qint64 Value)
{
    FData->Header.IdImportInvoice = Value;
}

void TInInvoiceForm::LockImportInvoice()
{
    FData->LockImportInvoice();
}

void TInInvoiceForm::SetNoDialog(bool Value)
{
    FState->SetNoDialog(Value);
}

// Decides whether the window may close. The check mode refuses outright. An unchanged or absent
// invoice needs no question, and the destructor closes its data. Without dialogs the window closes
// and the changes are dropped.
void TInInvoiceForm::closeQuery(bool& CanClose)
{
    CanClose = true;
    if (ActionCheckQNT->isEnabled() && ActionCheckQNT->isChecked()) {
        CreateHintE(QStringLiteral("Вы находитесь в режиме сверки количества и штрихкодов. Выйдите из режима сверки и "
                                   "закройте окно накладной"),
                    QStringLiteral("Сохранение невозможно"));
        CanClose = false;
        return;
    }
    if (!IsOpened() || !FState->Changed)
        return;
    if (!FState->NoDialog() && !invoiceheader::SaveBeforeClose([this] { return SaveInvoice(); })) {
        CanClose = false;
        return;
    }
    // The question has been settled above, so the invoice is closed without asking again.
    CloseInvoice(true);
}

// Shows the data's header in the controls. The callers raise Loading around it, which the handlers
// set off here rely on. The order matters: the basis goes before the supplier's filter and the
// additional fields, and the document date before the payment term.
void TInInvoiceForm::loadHeaderToControls()
{
    // A copy: the bound edits write into the header while it is shown.
    const TInInvoiceHeader h = FData->Header;
    EditNumberDoc->setText(h.NumberDoc);
    setDateOf(EditDateDoc, h.DateDoc);
    StorageElement->SetIDInt(h.IdStorage);
    DocReasonElement->SetIDInt(h.IdDocReasons);
    // Called here directly, together with the panels on the next line, so that both fit the loaded
    // basis before the supplier and the additional values are filled in.
    SetOrgFilterByDocReason();
    RestoreAdvPanels();
    OrgElement->SetIDInt(h.IdOrgs);
    ConsignorElement->SetIDInt(h.IdOrgsConsignor);
    ManagerElement->SetIDInt(h.IdOrgsAgent);
    FinanceElement->SetIDInt(h.IdOrgsSourceOfFinance);
    EditOrgAdv->setText(h.InfoOrg);
    EditStorageAdv->setText(h.InfoStorage);
    EditDocReasonAdv->setText(h.InfoReason);
    EditNumberDocOrg->setText(h.NumberDocOrgs);
    EditNumberFactOrg->setText(h.NumberFactOrgs);
    EditInfoPreq->setText(h.InfoPreq);
    setDateOf(EditDatePost, h.DateDocOrgs);
    setDateOf(EditDateFacturaPost, h.DateFactOrgs);
    setDateOf(SROKEdit, h.PayDeadline);
    // Brings the number of days in line with the deadline just shown. It counts from the
    // document's date, which was set at the start of this method.
    onSrokDateChanged();
    SetInvoiceDateShipping(h.DateShipping);
    SetInvoiceDTAccepted(h.DTAccepted.date());
    // Sets the field and shows the text without SetContractID; checkContracts then looks the text
    // up by this id.
    FState->ContractID = h.IdContracts;
    checkContracts();
    // Last, because the fields that take these values are laid out by RestoreAdvPanels.
    SetAdvInfoValueTexts(ControlBar, h.AdvValues);
}

// The counterpart of loadHeaderToControls. The state writes its own part, that is the number,
// date, pickers, shipping, acceptance and contract, and the remaining texts and dates are taken
// from the edits. A header field added to one of the two methods needs its place in the other.
void TInInvoiceForm::storeControlsToHeader()
{
    FState->StoreHeader();
    TInInvoiceHeader& h = FData->Header;
    h.InfoOrg = EditOrgAdv->text();
    h.InfoStorage = EditStorageAdv->text();
    h.InfoReason = EditDocReasonAdv->text();
    h.NumberDocOrgs = EditNumberDocOrg->text();
    h.NumberFactOrgs = EditNumberFactOrg->text();
    h.InfoPreq = EditInfoPreq->text();
    h.DateDocOrgs = dateOf(EditDatePost);
    h.DateFactOrgs = dateOf(EditDateFacturaPost);
    h.PayDeadline = dateOf(SROKEdit);
    h.AdvValues = AdvInfoValueTexts(ControlBar);
}

// Connects edits and state in both directions: a change in an edit is written to the state, and a
// value set in the state is shown in the edit. The comparison before each write to an edit ends
// the circle, since an edit that already holds the value is left alone.
void TInInvoiceForm::bindHeader()
{
    const QList<std::pair<TInHeaderText, QLineEdit*>> texts{
        {TInHeaderText::NumberDocOrgs, EditNumberDocOrg}, {TInHeaderText::NumberFactOrgs, EditNumberFactOrg},
        {TInHeaderText::InfoPreq, EditInfoPreq},          {TInHeaderText::InfoOrg, EditOrgAdv},
        {TInHeaderText::InfoStorage, EditStorageAdv},     {TInHeaderText::InfoReason, EditDocReasonAdv},
        {TInHeaderText::NumberDoc, EditNumberDoc}};
    // The document's date is missing here on purpose of order: its edit is handled in
    // buildControls, and ShowDate below adds it only for the direction from state to edit.
    const QList<std::pair<TInHeaderDate, QDateEdit*>> dates{{TInHeaderDate::DateDocOrgs, EditDatePost},
                                                            {TInHeaderDate::DateFactOrgs, EditDateFacturaPost},
                                                            {TInHeaderDate::PayDeadline, SROKEdit}};
    for (const auto& [which, edit] : texts)
        connect(edit, &QLineEdit::textChanged, this, [this, which](const QString& Text) { FState->SetText(which, Text); });
    for (const auto& [which, edit] : dates)
        connect(edit, &QDateEdit::dateChanged, this, [this, which, edit] { FState->SetDate(which, dateOf(edit)); });
    // A value set in the state is shown unless the edit already holds it.
    FState->ShowText = [this, texts](TInHeaderText Which) {
        for (const auto& [which, edit] : texts)
            if (which == Which && edit->text() != FState->Text(Which))
                edit->setText(FState->Text(Which));
    };
    FState->ShowDate = [this, dates](TInHeaderDate Which) {
        // The shipping and acceptance dates each have a check box beside the edit, so they are
        // shown by routines that keep the two together.
        if (Which == TInHeaderDate::DateShipping)
            invoiceheader::ShowShippingDate(EditDateShipping, CheckShipping, FState->Date(Which));
        else if (Which == TInHeaderDate::Accepted)
            showAccepted();
        // The date's edit writes into the state in buildControls, ahead of its handler.
        const QList<std::pair<TInHeaderDate, QDateEdit*>> own{{TInHeaderDate::DateDoc, EditDateDoc}};
        for (const auto& [which, edit] : dates + own)
            if (which == Which && dateOf(edit) != FState->Date(Which))
                setDateOf(edit, FState->Date(Which));
    };
    // The signals report only later changes, so the number already standing in the edit is copied
    // once by hand.
    FState->SetText(TInHeaderText::NumberDoc, EditNumberDoc->text());
    // bindHeader runs before the pickers are created, so a picker can still be missing when this
    // is called.
    FState->ShowPick = [this](TInHeaderPick Which) {
        TkmRefElement* element = pickElement(Which);
        if (element && idOf(element) != FState->Pick(Which))
            element->SetIDInt(FState->Pick(Which));
    };
}

// Finance leaves the switch and is returned at the end, which gives the function a result on every
// path. A new picker kind needs its own case, or it would be answered with the finance picker.
TkmRefElement* TInInvoiceForm::pickElement(TInHeaderPick Which) const
{
    switch (Which) {
    case TInHeaderPick::Org: return OrgElement;
    case TInHeaderPick::Storage: return StorageElement;
    case TInHeaderPick::DocReason: return DocReasonElement;
    case TInHeaderPick::Consignor: return ConsignorElement;
    case TInHeaderPick::Manager: return ManagerElement;
    case TInHeaderPick::Finance: break;
    }
    return FinanceElement;
}

// ---- Changed state, caption and enabling --------------------------------------------------------

void TInInvoiceForm::SetDocIsChanged(bool Value)
{
    // The mark is stored even during destruction; only the showing of it is skipped.
    FState->Changed = Value;
    if (FState->Destroying || !LabUserName)
        return;
    invoiceheader::ShowChangedState(LabUserName, IsOpened(), Value);
    // Whether a document may be printed depends on the state as well as on the right, so the print
    // commands are set again each time the mark is set, including after opening, saving and
    // closing.
    for (const auto& [action, right] : PrintCommands)
        action->setEnabled(FState->PrintEnabled(right));
}

bool TInInvoiceForm::DocIsChanged() const
{
    return FState->Changed;
}

bool TInInvoiceForm::IsOpening()
{
    return FState->Opening;
}

bool TInInvoiceForm::NoDialog() const
{
    return FState->NoDialog();
}

qint64 TInInvoiceForm::ContractID() const
{
    return FState->ContractID;
}

// The way for handlers to report an edit. The state decides whether it counts, so handlers call
// this and not SetDocIsChanged, which would set the mark without asking.
void TInInvoiceForm::SetInvoiceChanged()
{
    if (FState->EditMarksChanged())
        SetDocIsChanged(true);
}

void TInInvoiceForm::changeEvent(QEvent* e)
{
    TForm::changeEvent(e);
    invoiceheader::FocusGridOnActivation(e, this, Grid);
}

// Brings the whole window in line with the current state: focus, enabling, title, waybill labels
// and the check column. It has to be called after each opening, closing and saving. With no
// invoice open it also empties most of the header.
void TInInvoiceForm::SetCaption()
{
    const bool opened = IsOpened();
    // The number gets the focus first and the grid after it, so the grid keeps it when both can
    // take it.
    if (EditNumberDoc->isEnabled() && ToolBarNOMER->isEnabled())
        EditNumberDoc->setFocus();
    if (Grid->isEnabled() && Grid->isVisible() && Grid->parentWidget()->isEnabled())
        Grid->setFocus();
    QString parts;
    // The rules live in the state; this method only spreads their result over the widgets.
    const TInInvoiceEnabling enabled = FState->Enabling(AppIniFile().GetUseOnlyCurrentStorage());
    if (opened) {
        const bool header = enabled.HeaderFields;
        const bool body = enabled.Body;
        // Number "17" and storage id "4" give "№ 17 Склад: 4" after the date.
        parts = QStringLiteral(" от ") + GetDateDoc().toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" № ")
                + EditNumberDoc->text().trimmed() + QStringLiteral(" Склад: ") + StorageElement->ID().trimmed();
        SROKEdit->setEnabled(true);
        Grid->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{CheckShipping, EditDateShipping, EditManager, EditConsignor, EditDateDoc,
                                          BtnAddDAy, EditNumberDoc, EditNumberDocOrg, BtnCheckNumber, EditNumberFactOrg,
                                          EditInfoPreq, EditDatePost, EditDateFacturaPost, EditContracts, SROKEdit,
                                          editSrokDays, EditFinance})
            w->setEnabled(header);
        EditDocReason->setEnabled(enabled.OrgAndBasis);
        EditOrg->setEnabled(enabled.OrgAndBasis);
        CheckDTAccepted->setEnabled(enabled.Accepted);
        EditDTAccepted->setEnabled(enabled.Accepted);
        for (QWidget* w : QList<QWidget*>{BtnGoodsDivide, NacenkaButton, NacenkaZakupButton, BtnCloneCards})
            w->setEnabled(body);
        NDelRecord->setEnabled(body);
        Grid->SetReadOnly(!body);
        // The two price columns can be locked while the rest of the grid is open for editing. A
        // column is read-only if its field is so already or if the right is missing, so a right
        // does not unlock a field the dataset protects.
        for (const auto& [field, locked] :
             {std::pair{"PRICE", enabled.PriceLocked}, std::pair{"PRICE_FIRST", enabled.PriceFirstLocked}}) {
            const TField* f = FData->TaThis()->FindField(QString::fromLatin1(field));
            for (int i = 0; i < Grid->Columns().Count(); ++i) {
                TkmColumn* c = Grid->Columns()[i];
                if (c->FieldName().compare(QString::fromLatin1(field), Qt::CaseInsensitive) == 0)
                    c->SetReadOnly((f && f->ReadOnly()) || locked);
            }
        }
        // Follows the markup button, and so must stay below the loop that enables that button by
        // the body's right.
        if (TkmColumn* rs = FindColumnByFieldName(Grid, QStringLiteral("rs_cena")))
            rs->SetReadOnly(!NacenkaButton->isEnabled());
        ActionInInvoicesRowsBlock->setEnabled(enabled.RowsBlock);
        for (QWidget* w : QList<QWidget*>{EditOrgAdv, EditStorageAdv, EditDocReasonAdv, SpButtonDoPeres,
                                          SpButtonSetReestrCens, SpButtonSetSertifName, SpButtonDoRSFromSpec,
                                          BtnBadSeries, SpButtonCancel, SpButtonSpTovar, BtnClose})
            w->setEnabled(true);
        // All marking commands are opened except ActionMDLP, which also needs its client to be
        // available.
        for (QAction* a : MarkingActions)
            a->setEnabled(a->objectName() != u"ActionMDLP" || InvoiceMdlpAvailable());
        // The state systems' commands wait for their clients.
        ActionEGAIS->setEnabled(InvoiceEgaisAvailable());
        for (QAction* a : {NImportOther, NImportOstrel, NSaveBarcodeInReestr})
            a->setEnabled(true);
        SpButtonImportExport->setEnabled(enabled.Import);
        SpButtonDivNakl->setEnabled(enabled.DivideInvoice);
        SpButtonRSJournal->setEnabled(enabled.OutJournal);
        SpButtonPrintOtherDoc->setEnabled(enabled.PrintOther);
        ActionSave->setEnabled(enabled.Save);
        EditStorage->setEnabled(enabled.Storage);
    } else {
        // The date and the number stay usable with no invoice open.
        EditDateDoc->setEnabled(true);
        EditNumberDoc->setEnabled(true);
        BtnAddDAy->setEnabled(true);
        for (QWidget* w : QList<QWidget*>{Grid, SROKEdit, editSrokDays, EditDateFacturaPost, EditDatePost,
                                          EditNumberFactOrg, EditInfoPreq, CheckShipping, CheckDTAccepted,
                                          EditDateShipping, EditDTAccepted, NacenkaButton, EditOrgAdv, EditStorageAdv,
                                          EditDocReasonAdv, EditNumberDocOrg, BtnCheckNumber, EditFinance, EditOrg,
                                          EditContracts, EditConsignor, EditManager, SpButtonPrintOtherDoc,
                                          SpButtonCancel, BtnClose, SpButtonDivNakl, SpButtonRSJournal,
                                          SpButtonImportExport, BtnGoodsDivide, NacenkaZakupButton, SpButtonDoPeres,
                                          BtnBadSeries, SpButtonSpTovar, SpButtonSetReestrCens, SpButtonSetSertifName,
                                          SpButtonDoRSFromSpec, SpButtonPreq, BtnCloneCards})
            w->setEnabled(false);
        for (QAction* a : MarkingActions)
            a->setEnabled(false);
        for (QAction* a : {NImportOther, NImportOstrel, NSaveBarcodeInReestr, ActionInInvoicesRowsBlock})
            a->setEnabled(false);
        ActionSave->setEnabled(false);
        NDelRecord->setEnabled(false);
        // Clearing the edits and pickers below fires the same handlers as typing, so Loading is
        // raised to keep them from acting on it.
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        for (QLineEdit* e : {static_cast<QLineEdit*>(EditNumberFactOrg), EditInfoPreq, EditOrgAdv, EditStorageAdv,
                             EditDocReasonAdv, EditNumberDocOrg, static_cast<QLineEdit*>(EditContracts)})
            e->clear();
        FState->ContractID = 0;
        // The manager, consignor and source of finance are emptied, but the storage, basis and
        // supplier are left, because NewOpen takes these three over into the next invoice.
        ManagerElement->SetIDInt(0);
        ConsignorElement->SetIDInt(0);
        FinanceElement->SetIDInt(0);
        for (QDateEdit* e : {SROKEdit, EditDatePost, EditDateFacturaPost, EditDTAccepted})
            setDateOf(e, QDate());
        CheckDTAccepted->setChecked(false);
        ClearAdvInfoValues(ControlBar);
        EditStorage->setEnabled(enabled.Storage);
    }
    TForm::SetCaption(inInvoiceUnit::windowCaption + QStringLiteral(": ") + parts);
    checkWaybillInfo();
    // The column for counted quantities is added at the first use of the check mode, with the
    // place and width of the quantity column. Leaving the mode only hides it, so the search by
    // name finds it again the next time and no second one is made.
    TkmColumn* check = FindColumnByFieldName(Grid, QStringLiteral("QUANTITY_CHECK_STRING"));
    if (ActionCheckQNT->isChecked()) {
        const int quantity = ColumnIndexByFieldName(Grid, QStringLiteral("QUANTITY_STRING"));
        if (!check && quantity >= 0) {
            check = AddGridColumn(Grid, QStringLiteral("QUANTITY_CHECK_STRING"), QStringLiteral("Количество (сверка)"),
                                  Grid->Columns()[quantity]->Width(), quantity);
            TGridFont bold = check->Title().Font();
            bold.Bold = true;
            check->Title().SetFont(bold);
            check->SetAlignment(taCenter);
        }
        if (check)
            check->SetVisible(true);
    } else if (check) {
        check->SetVisible(false);
    }
}

// ---- Header ------------------------------------------------------------------------------------

QDate TInInvoiceForm::InvoiceDateShipping() const
{
    return FState->Date(TInHeaderDate::DateShipping);
}

// An invalid date means "without shipping". The state takes its value back from the edit and not
// from Value, so it holds exactly what the window shows.
void TInInvoiceForm::SetInvoiceDateShipping(const QDate& Value)
{
    invoiceheader::ShowShippingDate(EditDateShipping, CheckShipping, Value);
    FState->SetDate(TInHeaderDate::DateShipping, dateOf(EditDateShipping));
    SetInvoiceChanged();
}

void TInInvoiceForm::SetInvoiceDTAccepted(const QDate& Value)
{
    {
        // Keeps the edit's own change handler from running in the middle of this method; the
        // state, the check box and the changed mark are brought up to date explicitly below.
        QSignalBlocker block(EditDTAccepted);
        setDateOf(EditDTAccepted, Value);
    }
    FState->SetDate(TInHeaderDate::Accepted, dateOf(EditDTAccepted));
    showAccepted();
    SetInvoiceChanged();
}

void TInInvoiceForm::showAccepted()
{
    {
        QSignalBlocker block(EditDTAccepted);
        setDateOf(EditDTAccepted, FState->Date(TInHeaderDate::Accepted));
    }
    // The check box has no value of its own here: it is ticked exactly when the edit holds a valid
    // date.
    CheckDTAccepted->setChecked(dateOf(EditDTAccepted).isValid());
}

void TInInvoiceForm::SetContractID(qint64 Value)
{
    FState->ContractID = Value;
    checkContracts();
}

// Shows the contract's text for the id in the state. An id of 0, or one for which no text is
// found, leaves the edit empty and does not report a change.
void TInInvoiceForm::checkContracts()
{
    EditContracts->clear();
    const QString text = FState->ContractID != 0 ? ContractInText(FState->ContractID, FData->Dm()->FibDB()) : QString();
    if (text.isEmpty())
        return;
    EditContracts->setText(text);
    SetInvoiceChanged();
}

// Concerns only a new invoice, recognised by being open with an id of 0; a stored invoice keeps
// its shipping date whatever the settings say.
void TInInvoiceForm::ApplyNotShippingDefault()
{
    if (GetActiveID() != 0 || !IsOpened())
        return;
    auto ini = sharedIni(*FData->Dm());
    TInNotShippingSettings settings;
    settings.Enabled = ini->GetNotShippingInDoc();
    // The two refining settings are read only when the main one is on, as they have no effect
    // without it.
    if (settings.Enabled) {
        settings.ByStorages = ini->GetNotShippingInDocStorages();
        settings.Reasons = ini->GetNotShippingInDocReasons();
    }
    if (FState->NewWithoutShipping(settings, GetIDStorage(), GetIDDocReason()))
        SetInvoiceDateShipping(QDate());
}

// Offers the suppliers that fit the basis: storages for type 1, outgoing organisations for type 2,
// and incoming ones for other types or when no basis is chosen.
void TInInvoiceForm::SetOrgFilterByDocReason()
{
    if (!OrgElement)
        return;
    const int type = GetIDDocReason() != 0 ? FData->Dm()->DocReasons().GetDocReasonType(GetIDDocReason()) : 0;
    const QString filter = type == 1   ? QStringLiteral("FilterIsStorage")
                           : type == 2 ? QStringLiteral("FilterIsOutOrgs")
                                       : QStringLiteral("FilterIsInOrgs");
    // All possible earlier filters are removed first, including the wider one set in the
    // constructor; otherwise each change of basis would add its filter to the old ones.
    for (const QString& old : {QStringLiteral("FilterIsStorage"), QStringLiteral("FilterIsOutOrgs"),
                               QStringLiteral("FilterIsInOrgs"), QStringLiteral("FilterIsInOrgsOrStorage")})
        OrgElement->DelDefaultSelectFilterActions(old);
    OrgElement->AddDefaultSelectFilterActions(filter);
}

void TInInvoiceForm::setConsignorFilterByParent()
{
    // With the box ticked the consignors are limited by the supplier's id; an empty string in the
    // same filter slot takes the limit away.
    ConsignorElement->SetFilterStringNum(2, CheckAutoParent->isChecked() ? OrgElement->ID().trimmed() : QString());
}

void TInInvoiceForm::restoreLastDocReason()
{
    // With the setting on, the remembered basis is not even read and the state is asked for none.
    const bool noDefault = sharedIni(*FData->Dm())->GetInInvoicesNoDefaultDocReason();
    DocReasonElement->SetIDInt(
        FState->StartBasis(noDefault, noDefault ? 0 : AppIniFile().ReadInt64(formSection, QStringLiteral("LastOsnov"), 0)));
}

// Fills in what follows from a supplier, but only for a new open invoice and only on a real
// choice. While loading, or for a stored invoice, the saved manager and term would otherwise be
// overwritten.
void TInInvoiceForm::onOrgChosen()
{
    if (FState->Loading || GetActiveID() != 0 || !IsOpened())
        return;
    auto ini = sharedIni(*FData->Dm());
    if (ini->GetCheckInOrgAdv())
        EditOrgAdv->setText(OrgElement->GetValue(QStringLiteral("dogovor")).toString());
    const qint64 org = GetIDORG();
    invoiceheader::ApplyOrgManagerAndTerm(*FData->Dm(), org, OrgElement, ConsignorElement, ManagerElement, editSrokDays);
}

// Hangs on the text and not on the choice, so it runs for each change of what the edit shows. The
// consignor filter depends on the supplier's id and is renewed here.
void TInInvoiceForm::onOrgTextChanged()
{
    invoiceheader::ShowOrgSentType(LabSentTypeORG, OrgElement);
    SetInvoiceChanged();
    if (ConsignorElement)
        setConsignorFilterByParent();
}

// The consignor brings its manager along. One without a manager leaves the present manager alone,
// and while loading the stored manager must not be replaced.
void TInInvoiceForm::onConsignorChosen()
{
    const qint64 manager = ConsignorElement->GetValue(QStringLiteral("id_manager")).toLongLong();
    if (!FState->Loading && manager != 0)
        ManagerElement->SetIDInt(manager);
    SetInvoiceChanged();
}

void TInInvoiceForm::fitButtons()
{
    fitButtonBar(static_cast<TToolBar*>(ToolBarButtons), width());
}

void TInInvoiceForm::addGoodsGroupColumns()
{
    invoiceheader::AddGoodsGroupColumns(*FData->Dm(), Grid, FData->TaThis(), GridSaver);
}

// Copies the storage's pricing values into the rows object. It does so during loading as well,
// since a loaded invoice's price formulas need them just as a new one's do.
void TInInvoiceForm::onStorageChosen()
{
    const qint64 storage = GetIDStorage();
    // The storage's values that the rows' price formulas read.
    TInInvoiceRows* rows = FData->Rows();
    rows->FIsWHSStorage = qint16(StorageElement->GetValue(QStringLiteral("is_wholesale")).toInt());
    rows->FID_PARENT_ORG = StorageElement->GetValue(QStringLiteral("id_parent_org")).toLongLong();
    // The first-markup settings are looked up only for a real storage; with none chosen the
    // previous values stay in the rows.
    if (storage != 0) {
        rows->fFirstNacenType = qint16(FData->Dm()->Orgs().GetFirstNacenTypeFromOrg(storage));
        rows->fFirstPercentFormulaGNVLS = qint16(FData->Dm()->Orgs().GetFirstPercentFormulaGNVLSFromOrg(storage));
    }
    SetInvoiceChanged();
}

// The key carries the user's id, so people sharing one settings file each keep their own last
// manager. Without a user program the id is 0 and the key "LastManager_0".
QString TInInvoiceForm::lastManagerKey() const
{
    IInterfaceUserProgram* user = nullptr;
    const qint64 id = FindUserProgramInterface(nullptr, user) ? user->GetID() : 0;
    return QStringLiteral("LastManager_") + QString::number(id);
}

void TInInvoiceForm::onDocReasonChanged()
{
    SetInvoiceChanged();
    // Done before the Loading test, because the list of suppliers must fit the basis in both
    // cases. The panels are different: loadHeaderToControls restores them itself.
    SetOrgFilterByDocReason();
    if (FState->Loading)
        return;
    // The layout is stored before the panels are rebuilt for the new basis, or the user's
    // arrangement would be lost.
    SaveAdvPanels();
    RestoreAdvPanels();
}

QDate TInInvoiceForm::paymentBase() const
{
    return invoiceheader::PaymentBase(EditDateDoc);
}

// Moves the dates that hang on the document's date. It relies on the new date being in the state
// already, as GetDateDoc reads it from there.
void TInInvoiceForm::onDateDocChanged()
{
    // The number of days is kept and the deadline is worked out again from the new date; an empty
    // number of days means there is no term to move.
    if (!editSrokDays->text().isEmpty())
        onSrokDaysChanged();
    // A set shipping date follows the document's date, while an invoice without shipping stays
    // without it.
    if (InvoiceDateShipping().isValid() && GetDateDoc().isValid())
        SetInvoiceDateShipping(GetDateDoc());
    SetInvoiceChanged();
}

// Together with onSrokDaysChanged this keeps two views of one term in step: here the days follow
// the deadline, there the deadline follows the days, both counted from paymentBase.
void TInInvoiceForm::onSrokDateChanged()
{
    invoiceheader::SrokDateChanged(SROKEdit, editSrokDays, paymentBase());
    SetInvoiceChanged();
}

void TInInvoiceForm::onSrokDaysChanged()
{
    invoiceheader::SrokDaysChanged(SROKEdit, editSrokDays, paymentBase());
}

// With no invoice open an id of 0 is passed, so that the labels do not go on showing the previous
// invoice's waybill.
void TInInvoiceForm::checkWaybillInfo()
{
    invoiceheader::ShowWaybillInfo(*FData->Dm(), LabWaybillInfoNum, LabWayBillInfoDT, QStringLiteral("id_in_invoices"),
                                   IsOpened() ? GetActiveID() : 0);
}

// ---- Additional fields and bands ---------------------------------------------------------------

void TInInvoiceForm::RestoreAdvPanels()
{
    // The additional fields depend on the basis, so this is called again whenever the basis
    // changes. The suffix "_0" must be the same as in SaveAdvPanels, or the stored layout would
    // not be found.
    invoiceheader::RestoreAdvPanels(*FData->Dm(), ControlBar, QStringLiteral("in_invoices_adv_names"), GetIDDocReason(),
                                    {ToolBarNOMER, ToolBarDATA, ToolBarKto, ToolBarKomu}, QStringLiteral("_0"));
}

void TInInvoiceForm::SaveAdvPanels()
{
    invoiceheader::SaveAdvPanels(ControlBar, QStringLiteral("_0"));
}

// Applies a named template to the additional fields and reports it as an edit, so the filled-in
// values are offered for saving like typed ones.
void TInInvoiceForm::DoTemplate(const QString& NameTemplate)
{
    invoiceheader::DoTemplate(*FData->Dm(), ControlBar, QStringLiteral("in_invoices_templates"), NameTemplate);
    SetInvoiceChanged();
}


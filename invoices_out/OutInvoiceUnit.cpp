/*
 * Runs the outgoing invoice window: it moves the document between the controls and
 * TOutInvoiceData, which loads, checks and stores it, while FState holds the flags and rules.
 * OpenInvoice and NewOpen fill the data and copy its header to the controls; SaveInvoice copies
 * the controls back, supplies settings and callbacks and stores. ActionSaveExecute wraps a save
 * with a re-read and the signal for the paired incoming invoice. Code that fills controls raises
 * FState->Loading, and these paths finish with SetDocIsChanged(false), so filling the window does
 * not leave the document marked as changed.
 */
#include "invoices_out/OutInvoiceUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/ToolBars.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmFormSaver.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/AddInfoTypesUnit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_out/OutInvoiceContract.h"
#include "invoices_in/InvoiceHeaderKit.h"
#include "invoices_out/InvoicesOutRegistration_p.h"
#include "invoices_out/OutInvoiceBatch.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceDivide.h"
#include "invoices_out/OutInvoiceEgais.h"
#include "invoices_out/OutInvoiceExport.h"
#include "invoices_out/OutInvoiceJoin.h"
#include "invoices_out/OutInvoiceMdlp.h"
#include "invoices_out/OutInvoiceMarksCommands.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementDocReasonsUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using namespace ininvoice_p;

namespace outInvoiceUnit {
namespace {

const QString caption = QStringLiteral("Расходная накладная");
// The constructor, the destructor and afterSave share this settings section; another name would
// lose what users have stored.
const QString section = QStringLiteral("TOutInvoiceForm");

// Plain character pointers to UTF-8 literals, converted to QString at registration.
struct TOutRight
{
    const char* Key;
    const char* Caption;
    const char* Hint;
};

// Rights of the window, registered at start with the rights editor's captions.
const TOutRight accessRights[] = {
    {"OPER:OUT_INVOICES", "Расходная накладная", "Доступ к расходным накладным"},
    {"OPER:OUT_INVOICES:EDIT", "Редактирование", "Доступ к редактированию расходных накладных"},
    {"OPER:OUT_INVOICES:EDIT:JOIN", "Слияние накладных", "Доступ к слиянию расходных накладных"},
    {"OPER:OUT_INVOICES:EDIT:OLD_DATE", "Редактирование", "Доступ к редактированию расходных накладных задним числом"},
    {"OPER:OUT_INVOICES:EDIT:HEADER", "Редактирование шапки документа", "Доступ к редактированию шапки расходной накладной"},
    {"OPER:OUT_INVOICES:EDIT:BODY:NEGATIVE_PERCENT", "Нулевая и отрицательная наценка",
     "Разрешить нулевую и отрицательную наценки в накладной"},
    {"OPER:OUT_INVOICES:EDIT:BODY", "Редактирование состава документа", "Доступ к редактированию состава расходной накладной"},
    {"OPER:OUT_INVOICES:EDIT:BODY:NEWPRICE", "Cмена отпускных цен в других карточках по коду",
     "Доступ к прямому изменению отпускных цен в других карточках по коду без переоценки"},
    {"OPER:OUT_INVOICES:EDIT:BODY:CARDS", "Меню доступа к картотеке из накладной",
     "Доступ к кнопке \"Вызвать картотеку товаров\""},
    {"OPER:OUT_INVOICES:EDIT:BODY:DIVIDEINVOICE", "Дробление накладной по основанию прихода",
     "Доступ к процедуре дробления накладной по основанию прихода"},
    {"OPER:OUT_INVOICES:EDIT:BODY:MANUAL_MARKS_FOR_TZ",
     "Ручное введение марок в накладные с основанием, используемым в чеках ТЗ",
     "Ручное введение марок в накладные с основанием, используемым в чеках ТЗ"},
    {"OPER:OUT_INVOICES:PRINT", "Печать", "Доступ к печати документов из накладной"},
    {"OPER:OUT_INVOICES:PRINT:INVOICE", "Печать накладной", "Доступ к печати документа \"Накладная\""},
    {"OPER:OUT_INVOICES:PRINT:FACTURA", "Печать счет-фактур", "Доступ к печати документа \"Счет-фактура\""},
    {"OPER:OUT_INVOICES:PRINT:PROTOCOL", "Печать протокола", "Доступ к печати документа \"Протокол согласования цен\""},
    {"OPER:OUT_INVOICES:PRINT:REGISTRY", "Печать реестров цен", "Доступ к печати документа \"Реестр цен\""},
    {"OPER:OUT_INVOICES:PRINT:REGISTRY1", "Печать протокола согласования цен",
     "Доступ к печати документа \"Протокол согласования цен\""},
    {"OPER:OUT_INVOICES:PRINT:SHET", "Печать счета на оплату", "Доступ к печати документа \"Счет на оплату\""},
    {"OPER:OUT_INVOICES:PRINT:PRIL", "Печать приложений", "Доступ к печати документа \"Приложение\""},
    {"OPER:OUT_INVOICES:PRINT:PAY_CHECK", "Печать товарных чеков", "Доступ к печати документа \"Товарный чек\""},
    {"OPER:OUT_INVOICES:PRINT:PRINTPACKET", "Пакетная печать", "Доступ к пакетной печати документов из накладной"},
    {"OPER:OUT_INVOICES:PRINT:PRINTPACKET:EDIT", "Редактирование наборов",
     "Доступ к редактированию наборов пакетной печати документов из накладной"},
    {"OPER:OUT_INVOICES:EXPORT", "Меню экспорта расходных накладных", "Доступ к кнопке и меню экспорта расходных накладных"},
    {"OPER:OUT_INVOICES:PRINTCASH", "Печать кассового чека",
     "Доступ к кнопке \"печать кассового чека\" в расходной накладной"},
};

} // namespace
} // namespace outInvoiceUnit

// Registers the rights before the form class. The keys in the table have to match the literals
// passed to Access and FData->HasRight, as nothing ties them together at compile time.
void RegisterOutInvoiceUnit()
{
    for (const outInvoiceUnit::TOutRight& r : outInvoiceUnit::accessRights)
        RegisterAccessRight(QString::fromUtf8(r.Key), QString::fromUtf8(r.Caption), QString::fromUtf8(r.Hint), true,
                            true, 0);
    RegisterFormClass<TOutInvoiceForm>();
}

// The order matters: FState keeps a reference to FData, and the Attach calls take controls that
// must exist by then, such as EditContracts and SpButtonDivNakl. Everything that reads settings or
// rights sits in the try block, so a failure there is shown as a hint and the window still comes
// up, without the steps that were left.
TOutInvoiceForm::TOutInvoiceForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("OutInvoiceForm"));
    TForm::SetCaption(outInvoiceUnit::caption);
    SetFormStyle(fsMDIChild);
    resize(1000, 600);
    // Position, size and state between runs; at first a quarter less than the MDI area, centred.
    (new TkmFormSaver(this))->SetCheckMDI(true);
    FData = new TOutInvoiceData(DM, this);
    FState = std::make_unique<TOutInvoiceState>(*FData);
    // The state knows no user program, so it asks through these two functions. They capture the
    // window or nothing, and FState is owned by the window, so they do not outlive what they use.
    FState->HasRight = [this](const QString& Key) { return Access(Key); };
    FState->IsAdmin = [] {
        IInterfaceUserProgram* user = nullptr;
        return FindUserProgramInterface(nullptr, user) && user->IsAdmin();
    };
    // The returned units are kept because the methods that add goods or set codes pass their work
    // on to FRowsUnits.Batch.
    FRowsUnits = InstallOutInvoiceRows(*FData);
    buildControls();
    bindHeader();
    buildPopup();
    // The commands of the state systems, joining, contracts and dividing.
    AttachOutInvoiceMdlp(this);
    AttachOutInvoiceEgais(this);
    AttachOutInvoiceJoin(this);
    AttachOutInvoiceContracts(this, EditContracts, EditOrgsAccounts);
    AttachOutInvoiceDivide(this, SpButtonDivNakl);
    BindRows();
    BuildGridCommands();
    connectCashCommands();
    connectPairedCommands();
    connectPacketCommands();
    connectPrintCommands();
    MarksCommands = new TOutInvoiceMarksCommands(this, PopupMenuNaklForm);
    OnCloseQuery = [this](QObject*, bool& CanClose) { closeQuery(CanClose); };
    OnResize = [this](QObject*) { fitButtonBar(static_cast<TToolBar*>(ToolBarButtons), width()); };
    try {
        ActionSpTovar->setEnabled(Access(QStringLiteral("REF:GOODS")));
        NEditNN->setEnabled(Access(QStringLiteral("REF:GOODS:EDIT")));
        auto shared = sharedIni(*FData->Dm());
        // One filled filter, for either group of goods, is enough to show both commands.
        const bool egais = !shared->GetFilterNNEgais().isEmpty() || !shared->GetFilterNNEgaisBeer().isEmpty();
        ActionEGAIS->setVisible(egais);
        ActionEGAISShowDataFromCheque->setVisible(egais);
        LabUserName->clear();
        SetDocIsChanged(false);
        // Without the right the window is still built, but both ways in are switched off: NewOpen
        // tests ActionNew and SpButtonOpenClick tests its button. OpenInvoice checks the right
        // again for callers that use neither.
        if (!Access(QStringLiteral("OPER:OUT_INVOICES"))) {
            TFBUserProgram::ShowWarning();
            ActionNew->setEnabled(false);
            SpButtonOpen->setEnabled(false);
        }
        ActionPrintPacket->setEnabled(Access(QStringLiteral("OPER:OUT_INVOICES:PRINT:PRINTPACKET")));
        TAppIniFile& local = AppIniFile();
        // The export scripts of the shared settings follow the export menu's own items; running
        // one is the export unit's.
        TFbDBIniFile sharedFile(FData->Dm()->FibDB(), QStringLiteral("INI"));
        AddMenuItemsFromIni(sharedFile, QStringLiteral("export_invoice_scripts"), ExportPopup, this, [](QObject* Sender) {
            if (auto* item = qobject_cast<QAction*>(Sender))
                SetMenuItemDefault(item);
        });
        // Set after the scripts are appended, since the stored index may point at one of them. -1
        // is used when nothing is stored.
        SetDefaultMenuItemIndex(ExportPopup, local.ReadInteger(outInvoiceUnit::section, QStringLiteral("defaultexportpopupIndex"), -1), false);
        AddMenuItemsFromIni(sharedFile, QStringLiteral("pricescripts"), PMPrices, this,
                            [this](QObject* Sender) { ScriptPricingItem(Sender); });
        AttachOutInvoiceExport(this, ExportPopup);

        // Each picker edit gets a reference element with its own filter, and the callback handles
        // the user's choice. The elements have to exist before the storage, customer or basis is
        // read or set, as those methods go through them.
        StorageElement = InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"),
                                                          [this](TkmRefElement*) { EditStorageUserVibor(); });
        OrgElement = InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOutOrgsOrStorage"),
                                                      [this](TkmRefElement*) { EditOrgUserVibor(); });
        ConsigneeElement = InitComboEdit<tr7RefElementOrgs>(EditConsignee, QStringLiteral("FilterIsConsign"),
                                                            [this](TkmRefElement*) { EditConsigneeUserVibor(); });
        CheckAutoParent->setChecked(local.ReadBool(outInvoiceUnit::section, QStringLiteral("CheckAutoParent"), false));
        ManagerElement = InitComboEdit<tr7RefElementOrgs>(EditManager, QStringLiteral("FilterIsAgent"),
                                                          [this](TkmRefElement*) { EditManagerUserVibor(); });
        DocReasonElement = InitComboEdit<tr7RefElementDocReasons>(EditDocReason, QStringLiteral("FilterIsOutDocReason"),
                                                                  [this](TkmRefElement*) { EditDocReasonChange(); });
        // Connected only after the pickers are set up, so text put into EditOrg during the setup
        // does not reach EditOrgChange.
        connect(EditOrg, &QLineEdit::textChanged, this, [this] { EditOrgChange(); });

        SetOrgType();
        SetCaption();
        Totals->SetAutoShowSumma(true);
        RestoreLastDocReason();
        RestoreAdvPanels();
        // The current storage of the local settings is only a fallback: it is used when the picker
        // holds none (0) and a current one is set.
        if (GetIDStorage() == 0 && local.GetCurrentStorage() != 0)
            StorageElement->SetIDInt(qint64(local.GetCurrentStorage()));
        invoiceheader::AddGoodsGroupColumns(*FData->Dm(), Grid, FData->TaThis(), GridSaver);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при инициализации накладной"));
    }
}

// The child controls still exist here, because Qt deletes them in the base destructor, so their
// state can be read. The two try blocks are separate so that a failed close does not lose the
// settings, and no exception may leave a destructor.
TOutInvoiceForm::~TOutInvoiceForm()
{
    // Set before CloseInvoice, which then returns right after closing the data and leaves the
    // caption and totals alone.
    FState->Destroying = true;
    SaveAdvPanels();
    try {
        CloseInvoice(true);
    } catch (...) {
        // The window goes in any case; the failure is only logged.
        LogCurrentException(QStringLiteral("closing the outgoing invoice window"));
    }
    try {
        TAppIniFile& local = AppIniFile();
        local.WriteBool(outInvoiceUnit::section, QStringLiteral("AutoFields"), NAutoFields->isChecked());
        local.WriteInteger(outInvoiceUnit::section, QStringLiteral("SORTEDINDEX"), FSortedIndex);
        local.WriteBool(outInvoiceUnit::section, QStringLiteral("CheckAutoParent"), CheckAutoParent->isChecked());
        local.WriteInteger(outInvoiceUnit::section, QStringLiteral("defaultExportPopupIndex"), GetDefaultMenuItemIndex(ExportPopup, false));
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the outgoing invoice window"));
    }
}

// With no user program found each key is granted, while IsAdmin answers no in the same situation.
bool TOutInvoiceForm::Access(const QString& Key) const
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// ---- Window-parameter operations ---------------------------------------------------------------

qint64 TOutInvoiceForm::GetActiveID()
{
    return FData->ActiveID();
}

// An open invoice is closed first, with the question about unsaved changes; if that is refused,
// the new id is ignored. 0 only closes. Passing the id already open closes it and reads it again,
// which SpButtonOpenClick relies on.
void TOutInvoiceForm::SetActiveID(qint64 Value)
{
    if (IsOpened() && !CloseInvoice(false))
        return;
    if (Value != 0 && !IsOpened())
        OpenInvoice(Value, 0);
}

// ID1 is the invoice; ID2 is the ID of the row to stand on, 0 for none.
void TOutInvoiceForm::Open(qint64 ID1, qint64 ID2)
{
    OpenInvoice(ID1, ID2);
}

bool TOutInvoiceForm::IsOpened()
{
    return FData->IsOpened();
}

void TOutInvoiceForm::SetNumberDoc(int Value)
{
    EditNumberDoc->setText(QString::number(Value));
}

// The number is taken from the edit's text, so it is current even before a save; text that is no
// integer gives 0.
int TOutInvoiceForm::GetNumberDoc()
{
    return TOutInvoiceState::NumberDoc(EditNumberDoc->text());
}

void TOutInvoiceForm::SetDateDoc(const QDate& Value)
{
    // The date, unlike the number, is kept in the header through FState, so it is valid without
    // reading an edit.
    FState->SetDate(TOutHeaderDate::DateDoc, Value);
}

QDate TOutInvoiceForm::GetDateDoc()
{
    return FState->Date(TOutHeaderDate::DateDoc);
}

// The customer, storage and basis are set and read through their picker elements. The header gets
// them when storeControlsToHeader runs, so code that needs them in the header must call that
// first.
void TOutInvoiceForm::SetIDORG(qint64 Value)
{
    OrgElement->SetIDInt(Value);
}

qint64 TOutInvoiceForm::GetIDORG()
{
    return idOf(OrgElement);
}

void TOutInvoiceForm::SetIDStorage(qint64 Value)
{
    StorageElement->SetIDInt(Value);
}

qint64 TOutInvoiceForm::GetIDStorage()
{
    return idOf(StorageElement);
}

qint64 TOutInvoiceForm::GetIDDocReason()
{
    return idOf(DocReasonElement);
}

void TOutInvoiceForm::SetIDDocReason(qint64 Value)
{
    DocReasonElement->SetIDInt(Value);
}

// Moves the current row to the first match. A closed dataset gives false instead of an error, so
// callers need not check whether an invoice is open.
bool TOutInvoiceForm::FindRecord(const QString& FName, const QString& FValue)
{
    TClientDataSet* rows = FData->TaThis();
    return rows && rows->Active() && rows->Locate(FName, FValue);
}

void TOutInvoiceForm::ShowForm()
{
    show();
    raise();
    activateWindow();
}

bool TOutInvoiceForm::IsTransfer()
{
    const qint64 reason = GetIDDocReason();
    // No basis (0) counts as no transfer, and the reference of bases is not asked about it.
    return reason != 0 && FData->Dm()->DocReasons().IsTransfer(reason);
}

// ---- Rows handed over --------------------------------------------------------------------------

void TOutInvoiceForm::RefreshBalancesGoods()
{
    if (IsOpened())
        FData->RowRecord()->RefreshBalancesGoods(*FData);
}

void TOutInvoiceForm::AddFromRefGoods(qint64 ID_GOODS)
{
    FRowsUnits.Batch->AddFromRefGoods(ID_GOODS);
}

void TOutInvoiceForm::SetAutoShowSumma(bool Value)
{
    Totals->SetAutoShowSumma(Value);
}

bool TOutInvoiceForm::GetAutoShowSumma()
{
    return Totals->AutoShowSumma();
}

void TOutInvoiceForm::SetBarcode(const QString& Value)
{
    MarksCommands->SetBarcode(Value);
}

// Reads the current row. A closed or empty dataset has no such row and gives an empty string;
// GetCodeGoods follows the same rule and GetIDGoods gives 0.
QString TOutInvoiceForm::GetBarcode()
{
    TClientDataSet* rows = FData->TaThis();
    return rows->Active() && !rows->IsEmpty() ? rows->FieldByName(QStringLiteral("BarCode"))->AsString() : QString();
}

void TOutInvoiceForm::SetCodeGoods(const QString& Value)
{
    FRowsUnits.Batch->SetCodeGoods(Value);
}

QString TOutInvoiceForm::GetCodeGoods()
{
    TClientDataSet* rows = FData->TaThis();
    return rows->Active() && !rows->IsEmpty() ? rows->FieldByName(QStringLiteral("CODE_GOODS"))->AsString() : QString();
}

void TOutInvoiceForm::SetIDGoods(qint64 Value)
{
    FRowsUnits.Batch->SetIDGoods(Value);
}

qint64 TOutInvoiceForm::GetIDGoods()
{
    TClientDataSet* rows = FData->TaThis();
    return rows->Active() && !rows->IsEmpty() ? rows->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt() : 0;
}

void TOutInvoiceForm::AddIDInInvoicesRows(qint64 ID, TRational& Quantity, Currency Price)
{
    // Adding to a closed invoice is an error here, not a silent return, so the caller learns that
    // its row was not taken. Quantity is a non-const reference, so the caller's value can be
    // changed by the call.
    if (!IsOpened())
        throw Exception(QStringLiteral("Накладная не открыта"));
    FRowsUnits.Batch->AddIDInInvoicesRows(ID, Quantity, Price);
}

// With no invoice open the texts are both shown and kept, because NewOpen refills the controls
// from the header and would wipe them; it writes the kept ones again and then drops them. The
// order of the list must be the same in both places.
void TOutInvoiceForm::SetHeaderTexts(const QString& InfoPreq, const QString& DocReasonAdv, const QString& NumberDocExt)
{
    if (!IsOpened())
        FPendingHeaderTexts = QStringList{InfoPreq, DocReasonAdv, NumberDocExt};
    setHeaderTexts(QStringList{InfoPreq, DocReasonAdv, NumberDocExt});
}

void TOutInvoiceForm::ShowSummary()
{
    Totals->ShowSummary();
}

TDataSet* TOutInvoiceForm::Rows()
{
    return FData->TaThis();
}

TDataSet* TOutInvoiceForm::Marks()
{
    return FData->CDSMarks();
}

void TOutInvoiceForm::SetRecord()
{
    // A whole quantity may come without its denominator.
    TField* dnmr = FData->TaThis()->FieldByName(QStringLiteral("QUANTITY_DNMR"));
    if (dnmr->AsInteger() <= 0)
        dnmr->SetValue(1);
    // SetRecord receives the whole document, so the header is brought up to date with the controls
    // before the row is worked out.
    storeControlsToHeader();
    FData->RowRecord()->SetRecord(*FData);
}

// ---- Document -----------------------------------------------------------------------------------

bool TOutInvoiceForm::NewOpen()
{
    if (!ActionNew->isEnabled())
        return false;
    // When the user refuses to close the current invoice, the result is that of IsOpened, so true
    // means that an invoice is open, not that a new one was made.
    if (IsOpened() && !CloseInvoice(false))
        return IsOpened();
    IInterfaceUserProgram* user = nullptr;
    const qint64 userID = FindUserProgramInterface(nullptr, user) ? user->GetID() : 0;
    try {
        // Loading is a counter, not a flag, so nested fillings do not end each other's. The scoped
        // value restores it on an exception as well.
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        // The new invoice keeps the storage, basis and customer the pickers hold.
        storeControlsToHeader();
        // Cleared after the controls are stored, so the previous invoice's NumberFact is not
        // carried into the new one.
        FData->Header.NumberFact.clear();
        auto ini = sharedIni(*FData->Dm());
        const qint64 defaultReason = ini->GetDocReasonFor(QStringLiteral("Default"), QString());
        FData->NewOpen(GetIDStorage(), userID, defaultReason);
        loadHeaderToControls();
        // Has to follow loadHeaderToControls, which would overwrite these texts.
        if (FPendingHeaderTexts)
            setHeaderTexts(*FPendingHeaderTexts);
        // Two settings decide: number generation must not be disabled in general, and the
        // automatic one must be on.
        if (!ini->GetDisableGensInDocs() && ini->GetAutoGenFactura())
            GetNewFacturaIfEmpty();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        // After a failure the data is closed, so the common ending below shows an empty window and
        // the result is false.
        FData->Close();
    }
    FPendingHeaderTexts.reset();
    SetCaption();
    Totals->ShowSummary();
    SetDocIsChanged(false);
    return IsOpened();
}

// Success is judged by the changed flag, which afterSave clears and a failed save leaves set. With
// nothing changed the result is true even if no save took place.
bool TOutInvoiceForm::Save()
{
    ActionSaveExecute();
    return !FState->Changed;
}

bool TOutInvoiceForm::OpenInvoice(qint64 ID, qint64 ID2)
{
    if (!Access(QStringLiteral("OPER:OUT_INVOICES"))) {
        CreateHintW(QStringLiteral("Нет доступа к расходным накладным"));
        return false;
    }
    // The check by document date comes before anything is touched, so a refusal leaves the window
    // as it was.
    if (!invoiceheader::MaySeeDocDate(*FData->Dm(), QStringLiteral("out_invoices"), ID))
        return false;
    // Opening stays set to the end of the method, through the totals and the row search, while
    // Loading covers only the load and the filling of the controls.
    TScopedValue<bool> opening(FState->Opening, true);
    try {
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        fillSaveSettings();
        FData->Load(ID);
        loadHeaderToControls();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
        // A failed load does not return at once: the caption, totals and changed flag are still
        // reset to match the closed document.
        FData->Close();
    }
    SetCaption();
    Totals->ShowSummary();
    SetDocIsChanged(false);
    OutInvoiceShowEgaisDocParams(this, false);
    // A row that is not found does not change the result, since the invoice itself is open.
    if (ID2 != 0)
        FindRecord(QStringLiteral("ID"), QString::number(ID2));
    return IsOpened();
}

// False means that the invoice stays open. The question is asked only for a changed document with
// dialogs allowed; with WithoutSave or NoDialog the changes are dropped. With no invoice open
// there is nothing to do and the result is true.
bool TOutInvoiceForm::CloseInvoice(bool WithoutSave)
{
    if (!IsOpened())
        return true;
    if (!WithoutSave && FState->Changed && !FState->NoDialog() && !invoiceheader::SaveBeforeClose([this] { return SaveInvoice(); }))
        return false;
    FData->Close();
    if (FState->Destroying)
        return true;
    TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
    SetCaption();
    Totals->ShowSummary();
    SetDocIsChanged(false);
    return true;
}

// Read again at each opening and each save, so a change in the shared settings takes effect
// without reopening the window. The last arguments are the values used when a key is not stored:
// the confirmations are then off and the marks control is 0.
void TOutInvoiceForm::fillSaveSettings()
{
    auto ini = sharedIni(*FData->Dm());
    const QString common = QStringLiteral("common");
    TOutInvoiceData::TCheckSettings& c = FData->Settings;
    c.ConfirmNullPrices = ini->ReadBool(common, QStringLiteral("ConfirmNullPricesInInvoice"), false);
    c.ConfirmMaxPrices = ini->ReadBool(common, QStringLiteral("ConfirmMaxPricesInInvoice"), false);
    c.ConfirmMaxPricesReg = ini->ReadBool(common, QStringLiteral("ConfirmMaxPricesRegInInvoice"), false);
    c.ConfirmBadSeria = ini->ReadBool(common, QStringLiteral("ConfirmBadSeriaInInvoice"), false);
    c.SmallPercent = ini->ReadString(common, QStringLiteral("confirmsmallpercentinoutinvoice"), QString());
    c.MinPercent = ini->ReadString(common, QStringLiteral("value1470"), QStringLiteral("0"));
    c.NacAltGrControl = ini->GetNacAltGrControl();
    c.NacAltGrControlOsnOut = ini->GetNacAltGrCOntrolOsnOut();
    c.ControlMarksCnt = ini->ReadInteger(common, QStringLiteral("ControlMarksCntOnSaveInvoice"), 0);
    c.DisableGensInDocs = ini->ReadBool(common, QStringLiteral("DisableGensInDocs"), false);
    c.AutoScanBadSeries = ini->GetAutoScanBadSeries();
    c.IsMarkingIfHasMarks = ini->GetMDLPIsMarkingIfHasMarks();
    c.ScriptAfterSave = ini->GetScriptOutInvoiceAfterSave();
}

// Stores the document without reading it back, which is enough for a save made while closing;
// ActionSaveExecute adds the re-read. The data object knows no widgets, so everything it needs
// from the window is handed over before its SaveInvoice runs.
bool TOutInvoiceForm::SaveInvoice()
{
    if (!IsOpened())
        return false;
    storeControlsToHeader();
    fillSaveSettings();
    FData->NoDialog = FState->NoDialog();
    // GetConfirm returns 1 for consent; any other answer counts as a refusal.
    FData->Confirm = [](const QString& Question) { return GetConfirm(Question) == 1; };
    FData->HasRight = [this](const QString& Key) { return Access(Key); };
    FData->IsAdmin = [] {
        IInterfaceUserProgram* user = nullptr;
        return FindUserProgramInterface(nullptr, user) && user->IsAdmin();
    };
    // The pickers' visible texts go along because the data cannot read them from the controls.
    FData->StorageText = EditStorage->text();
    FData->OrgText = EditOrg->text();
    FData->DocReasonText = EditDocReason->text();
    // afterSave comes before the messages, so the caption and changed flag are already right when
    // a dialog appears. With NoDialog the messages are not shown and stay in FData->MSGResult.
    const bool saved = FData->SaveInvoice();
    if (saved)
        afterSave();
    if (!FState->NoDialog())
        invoiceheader::ReportSaveMessages(saved, FData->MSGResult);
    return saved;
}

void TOutInvoiceForm::afterSave()
{
    // The invoice is already stored here, so failing to remember the basis is only logged and must
    // not make the save look failed.
    try {
        // The last basis is kept for every basis, returns and transfers included.
        AppIniFile().WriteString(outInvoiceUnit::section, QStringLiteral("LastOsnov"), QString::number(GetIDDocReason()));
    } catch (...) {
        LogCurrentException(QStringLiteral("remembering the basis of the outgoing invoice"));
    }
    TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
    // A save can end in the invoice being deleted; the contract is then reset to 0, as there is no
    // document left to hold it.
    if (FData->IsInvoiceDeleted) {
        SetContractID(0);
        CreateHint(QStringLiteral("Накладная удалена"));
    }
    SetCaption();
    SetDocIsChanged(false);
}

void TOutInvoiceForm::ActionSaveExecute()
{
    if (!ActionSave->isEnabled())
        return;
    // The whole save runs inside the helper, which is given the action and the rows; the result is
    // false when no invoice is open.
    const bool saved =
        invoiceheader::SaveWithActionOff(ActionSave, FData->TaThis(), [this] { return IsOpened() && SaveInvoice(); });
    // A deleted invoice cannot be read back and gets no paired one; afterSave has already told the
    // user.
    if (!saved || FData->IsInvoiceDeleted)
        return;
    // The saved invoice is read back as stored.
    {
        // The inner block ends both scoped values before the signal below is emitted, so its
        // receivers do not find the window still opening or loading.
        TScopedValue<bool> opening(FState->Opening, true);
        TScopedValue<int> loading(FState->Loading, FState->Loading + 1);
        try {
            FData->Load(FData->ActiveID());
            loadHeaderToControls();
        } catch (const std::exception& e) {
            // A failed re-read is only reported, because the save itself has succeeded.
            CreateHintE(ExceptionMessage(e));
        }
    }
    Totals->ShowSummary();
    // The signal carries true when the user must be asked first and false when the incoming
    // invoice is made without a question.
    if (const TOutPairedIncoming paired = PairedIncomingAfterSave(); paired != TOutPairedIncoming::None)
        emit pairedIncomingNeeded(paired == TOutPairedIncoming::Ask);
    SetCaption();
    SetDocIsChanged(false);
    if (!FState->NoDialog())
        CreateHint(QStringLiteral("Накладная сохранена"), outInvoiceUnit::caption, 5);
}

// Only collects the facts; the decision is FState's. A transfer fills the type and the state of
// the pair command, another basis fills the two facts about the customer, and the fields of the
// other case keep their defaults.
TOutPairedIncoming TOutInvoiceForm::PairedIncomingAfterSave()
{
    if (!IsOpened())
        return TOutPairedIncoming::None;
    auto ini = sharedIni(*FData->Dm());
    TOutPairedFacts facts;
    facts.Transfer = IsTransfer();
    if (facts.Transfer) {
        facts.P2PType = int(ini->GetP2PType());
        facts.PairCommand = SpButtonDoPeres->isEnabled();
    } else {
        facts.GenerateForExternal = ini->GetGenerateInInvoicesForExternalDocReasons();
        // The customer's record is read only when the setting is on and a customer is chosen.
        facts.CustomerIsStorage =
            facts.GenerateForExternal && GetIDORG() != 0 && OrgElement->GetValue(QStringLiteral("Is_Storage")).toInt() == 1;
    }
    return FState->PairedIncoming(facts);
}

void TOutInvoiceForm::SpButtonCancelClick()
{
    if (!IsOpened()) {
        CreateHintW(QStringLiteral("Накладная не открыта"), QStringLiteral(" "));
        return;
    }
    // Only an answer of 1 goes on; with NoDialog the changes are cancelled without asking.
    if (!FState->NoDialog() && GetConfirm(QStringLiteral("Отменить изменения в накладной?")) != 1)
        return;
    // The id is held whole while the invoice is closed and read again; a new one begins afresh.
    const qint64 id = GetActiveID();
    // Closed without the save question, since the user has just agreed to lose the changes.
    if (!CloseInvoice(true))
        return;
    // Id 0 belongs to an invoice not stored yet. NewOpen then starts it again with the storage,
    // basis and customer still in the pickers.
    if (id != 0)
        OpenInvoice(id, 0);
    else
        NewOpen();
}

void TOutInvoiceForm::SpButtonOpenClick()
{
    if (!SpButtonOpen->isEnabled())
        return;
    // A stored invoice is open, so the button reads it again; unsaved changes are asked about in
    // CloseInvoice.
    if (GetActiveID() != 0) {
        SetActiveID(GetActiveID());
        return;
    }
    try {
        bool numeric = false;
        // Text such as "12a" leaves numeric false, and an empty edit does too, so both end in the
        // message below, as does the number 0.
        const qint64 number = EditNumberDoc->text().trimmed().toLongLong(&numeric);
        if (!GetDateDoc().isValid() || !numeric || number == 0 || GetIDStorage() == 0)
            throw Exception(QStringLiteral("Нельзя найти накладную без указания даты, номера, склада"));
        // Date, number and storage are required, the basis is optional: 0 is passed when none is
        // chosen, and the message names the basis only when there is one.
        const qint64 id = FData->FindStored(GetDateDoc(), number, GetIDStorage(), GetIDDocReason());
        // An unsaved new invoice may be open here, as its id is 0; SetActiveID closes it with the
        // usual question before opening the one found.
        if (id != 0)
            SetActiveID(id);
        else
            CreateHintW(QStringLiteral("Не найден документ с указанными датой,номером, складом")
                            + (GetIDDocReason() != 0 ? QStringLiteral(", основанием") : QString()),
                        QStringLiteral(" "));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral(" "));
    }
}

bool TOutInvoiceForm::IsOpening()
{
    return FState->Opening;
}

bool TOutInvoiceForm::DocIsChanged() const
{
    return FState->Changed;
}

void TOutInvoiceForm::SetNoDialog(bool Value)
{
    FState->SetNoDialog(Value);
}

void TOutInvoiceForm::closeQuery(bool& CanClose)
{
    CanClose = true;
    // An unchanged invoice is left open here; the destructor closes it.
    if (!IsOpened() || !FState->Changed)
        return;
    // Refusing keeps the window. Once the question is settled, CloseInvoice is called with true so
    // that it is not asked a second time.
    if (!FState->NoDialog() && !invoiceheader::SaveBeforeClose([this] { return SaveInvoice(); })) {
        CanClose = false;
        return;
    }
    CloseInvoice(true);
}

void TOutInvoiceForm::changeEvent(QEvent* e)
{
    // The base class handles the event first, so the form's own reaction is complete before the
    // focus may move to the grid.
    TForm::changeEvent(e);
    invoiceheader::FocusGridOnActivation(e, this, Grid);
}

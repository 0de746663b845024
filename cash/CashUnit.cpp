/*
 * Runs the life of the retail check window: its creation and teardown, the opening and closing of
 * a check, and the periodic refresh of goods balances. OpenNaklad closes whatever is open, lets
 * the session offer an unsaved check, falls back to an empty one and resets the header fields.
 * NewOpen is the one entry for both starting a check and closing it, depending on whether a check
 * is open. Row entry and check closing are delegated to the installed filler and closer. The
 * feature factories, the main window pointer and the permissive-mode flag are shared by all
 * windows of the process, while the check, its session and the read transaction belong to one
 * window.
 */
#include "cash/CashUnit.h"

#include "cash/CashRegistration_p.h"
#include "cash/CashRowsGrid.h"
#include "cash/CashTotals.h"
#include "core/CoreHints.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbTransaction.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/ActiveProcessUnit.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

namespace cashUnit {
namespace {

// A QPointer, so it turns null by itself if the window is destroyed. When the main window goes,
// the remaining windows are not promoted: the next window created takes the place.
QPointer<TCashForm> mainForm;
bool gisMTActive = true;
void (*hostsCheck)(QObject*) = nullptr;

// The map is built on the first call, so a unit may register its factory during static
// initialisation, whatever order the units are initialised in.
QMultiMap<int, TCashFormFeatureFactory>& featureFactories()
{
    static QMultiMap<int, TCashFormFeatureFactory> parts;
    return parts;
}

// The texts are UTF-8 literals, converted to QString at registration.
struct TCashRight
{
    const char* key;
    const char* caption;
    const char* hint;   // nullptr: the caption
};

// The key is what Access is asked for, so renaming one here detaches it from the code and the
// stored grants that use it. The captions and hints are display text.
const TCashRight rights[] = {
    {"OPER:CASH_INVOICES", "Чек розницы", "Доступ к операции \"Чек розницы\""},
    {"OPER:CASH_INVOICES:MULTIOPEN", "Множественное открытие окон розницы",
     "Возможность открывать дополнительные окна \"Чек розницы\""},
    {"OPER:CASH_INVOICES:CAN_DISCOUNTS", "Доступ к операции \"Дисконт\"", "Доступ к отгрузке по дисконтной карте"},
    {"OPER:CASH_INVOICES:CAN_DISCOUNTS1", "Доступ к операции \"Накопительный дисконт\"",
     "Доступ к отгрузке по накопительному дисконту"},
    {"OPER:CASH_INVOICES:CAN_PENSION", "Доступ к операции \"Пенсионное удостоверение\"",
     "Доступ к отгрузке по пенсионным удостоверениям"},
    {"OPER:CASH_INVOICES:CAN_BEZNAL", "Доступ к операции \"Безнал\"", "Доступ к отгрузке по безналичному расчету"},
    {"OPER:CASH_INVOICES:CAN_KREDIT", "Доступ к операции \"Кредит\"", "Доступ к отгрузке по кредитным картам"},
    {"OPER:CASH_INVOICES:CAN_SERT", "Доступ к операции \"Сертификат\"", "Доступ к отгрузке по сертификатам"},
    {"OPER:CASH_INVOICES:CAN_VIP", "Доступ к операции \"VIP\"", "Доступ к отгрузке VIP-клиентам"},
    {"OPER:CASH_INVOICES:CAN_INSURANCE", "Доступ к операции \"Страховые полисы\"",
     "Доступ к отгрузке по страховым полисам"},
    {"OPER:CASH_INVOICES:CAN_PREQ", "Доступ к операции \"Заказы\"", "Доступ к отгрузке по заказам от покупателей"},
    {"OPER:CASH_INVOICES:PRINT_CASH", "Печать товарного чека", nullptr},
    {"OPER:CASH_INVOICES:ALT_STORAGES", "Доступ к альтернативным складам",
     "Доступ к переключателю складов в чеке розницы"},
    {"OPER:CASH_INVOICES:CASH_DISABLE", "Возможность включать/отключать связь с кассовым аппаратом", nullptr},
    {"OPER:CASH_INVOICES:CARDS_DISABLE", "Возможность включать/отключать связь с терминалами оплаты карт", nullptr},
    {"OPER:CASH_INVOICES:GISMT_DISABLE", "Возможность включать/отключать разрешительный режим", nullptr},
    {"OPER:CASH_INVOICES:CASH_WITHOUT_GOODS", "Печать чеков без товара",
     "Возможность печати сумм входящих и исходящих, минуя товар"},
    {"OPER:CASH_INVOICES:DISCOUNTS", "Доступ к скидкам", "Возможность проводить скидки в чеке розницы"},
    {"OPER:CASH_INVOICES:CHANGE_DISCOUNTS", "Доступ к изменению процента скидки",
     "Возможность менять процент скидки в чеке розницы"},
    {"OPER:CASH_INVOICES:MANUAL_ADD_MARK", "Ручное введение марки через поле \"штрихкод\"",
     "Возможность ручного введения марки через поле \"штрихкод\""},
    {"OPER:CASH_INVOICES:PAYMENT", "Оплата от покупателя/предоплата",
     "Возможность внесения оплат (предоплат) от покупателей, выбирая их из списка"},
};

} // namespace
} // namespace cashUnit

void RegisterCashUnit()
{
    // A right without its own hint shows its caption twice: "Печать товарного чека" is registered
    // as both.
    for (const cashUnit::TCashRight& r : cashUnit::rights)
        RegisterAccessRight(QString::fromUtf8(r.key), QString::fromUtf8(r.caption),
                            QString::fromUtf8(r.hint ? r.hint : r.caption), true, true, 0);
    RegisterFormClass<TCashForm>();
}

namespace cashUnit {
namespace {

// The first component name not taken by a live cash window: "CashForm", "CashForm_1", ...
QString componentName()
{
    // Numbers freed by closed windows are used again: with "CashForm" and "CashForm_2" alive the
    // result is "CashForm_1". This matters because the session is made under this name, so a new
    // window finds the unsaved check left by an earlier one of the same name.
    QStringList taken;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<TCashForm*>(w))
            taken << w->objectName();
    QString name = QStringLiteral("CashForm");
    for (int i = 1; taken.contains(name); ++i)
        name = QStringLiteral("CashForm_%1").arg(i);
    return name;
}

} // namespace
} // namespace cashUnit

void RegisterCashFormFeature(int Order, TCashFormFeatureFactory Factory)
{
    // Iteration goes by ascending Order. Among equal Orders QMultiMap gives the factory inserted
    // last first, so features that depend on each other need different numbers.
    cashUnit::featureFactories().insert(Order, Factory);
}

void UnregisterCashFormFeature(int Order, TCashFormFeatureFactory Factory)
{
    // Both the order and the factory must match the registration. Windows already built keep the
    // feature the factory made for them.
    cashUnit::featureFactories().remove(Order, Factory);
}

TCashForm* TCashForm::MainCashForm()
{
    return cashUnit::mainForm.data();
}

bool TCashForm::GisMTActive()
{
    return cashUnit::gisMTActive;
}

void TCashForm::SetGisMTActive(bool Value)
{
    cashUnit::gisMTActive = Value;
}

void TCashForm::SetHostsCheckOnStart(void (*Check)(QObject* Sender))
{
    cashUnit::hostsCheck = Check;
}

void TCashForm::QueueHostsCheckOnStart()
{
    // Only the main window gets past this, so several cash windows do not queue the same check
    // again.
    if (!cashUnit::hostsCheck || this != MainCashForm() || !GisMTActive() || !FDm || !FDm->FibDB())
        return;
    TMyDBIniFile shared(nullptr, *FDm->Ini());
    const QString section = QStringLiteral("HTTPAlt");
    if (!shared.ReadBool(section, QStringLiteral("CheckHostsOnStart"), false))
        return;
    // The check is queued when no ESMAddress is set, or when one is set and
    // ESMESMNotBlockOldMethods is on. With an address and that key off or absent nothing is
    // queued. The address comes from the application's own settings, the switches from the shared
    // ones.
    if (AppIniFile().ReadString(section, QStringLiteral("ESMAddress"), QString()).isEmpty() ||
        shared.ReadBool(section, QStringLiteral("ESMESMNotBlockOldMethods"), false))
        AddToProcessStack(this, 1000, NotifyEvent(cashUnit::hostsCheck));
}

TCashForm::TCashForm(QWidget* Owner) : TForm(Owner), FDm(DM)
{
    // The name has to be set before the session is made, because the session takes it from
    // objectName().
    setObjectName(cashUnit::componentName());
    SetCaption(QStringLiteral("Розница:"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetFormStyle(fsMDIChild);
    resize(1100, 650);
    FCheck = new TCashCheck(this);
    FSession = std::make_unique<TCashSession>(objectName());
    FCheck->SetSession(FSession.get());
    BuildControls();
    BindInputs();
    connect(FCheck, &TCashCheck::rowsChanged, this, &TCashForm::OnCheckChanged);
    // The returned object is not kept. A feature must make itself a child of the window, since the
    // destructor finds the features through children().
    for (TCashFormFeatureFactory factory : cashUnit::featureFactories())
        factory(*this);
    // Set before FormCreate, because QueueHostsCheckOnStart compares this window with
    // MainCashForm.
    if (!cashUnit::mainForm)
        cashUnit::mainForm = this;
    // FormShow: the grid takes the focus when it can.
    OnShow = [this](QObject*) {
        if (Grid->isEnabled() && Grid->isVisible())
            Grid->setFocus();
    };
    // Position, size and state between runs (each cash window under its own name).
    (new TkmFormSaver(this))->SetCheckMDI(true);
    FormCreate();
}

TDM* TCashForm::Dm() const
{
    return FDm.data();
}

TCashForm::~TCashForm()
{
    // From here OnCheckChanged returns at once, so a rowsChanged raised while the check closes
    // does not touch the labels.
    FDestroying = true;
    emit formDestroying();
    try {
        // An exception leaving a destructor would end the program, so a failed write is only
        // logged. The controls still stand at this point and their values can be read.
        WriteSettings();
    } catch (...) {
        LogCurrentException(QStringLiteral("writing the settings of the cash window"));
    }
    if (cashUnit::mainForm == this)
        cashUnit::mainForm = nullptr;
    // The file stays: a check left unstored is offered again by the next window of this name.
    FCheck->SetSession(nullptr);
    // Closed only after the session is detached, so that closing cannot reach the unsaved-check
    // file.
    FCheck->Close();
    // The window's features hold the check: they go before it, not after it among the children.
    // The form saver stays: the form's own destruction saves its place through it.
    QList<QPointer<QObject>> features;
    // Collected first and deleted afterwards, because each delete changes children(). The
    // QPointers cover a feature that takes another one down with it: its entry becomes null and
    // deleting null does nothing.
    for (QObject* child : children())
        if (child != FCheck && !child->isWidgetType() && !qobject_cast<TkmFormSaver*>(child))
            features << child;
    for (const QPointer<QObject>& f : features)
        delete f.data();
}

TDataSet* TCashForm::MainDS() const
{
    return FCheck->TaThis();
}

QDateTime TCashForm::Now() const
{
    // The test time is invalid until set, and then the clock is used.
    return FNowForTests.isValid() ? FNowForTests : QDateTime::currentDateTime();
}

bool TCashForm::Access(const QString& Key) const
{
    IInterfaceUserProgram* user = nullptr;
    // The key is asked only when a user program interface is found; without one the answer is
    // true.
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// ---- Lifecycle -----------------------------------------------------------------------------------

void TCashForm::OpenNaklad()
{
    try {
        FCheck->Close();
        // A restored check is open after this call. If the offer is skipped or brings nothing, the
        // check is still closed and OpenEmpty follows.
        if (!StopRestoreCashSession)
            FSession->OfferRestore(*FCheck, Now());
        if (!FCheck->IsOpen())
            FCheck->OpenEmpty();
        MemoGoodsJoinCodes->clear();
        FCheck->TaThis()->SetLogChanges(false);
        // From now on the file mirrors this check.
        FCheck->SaveCheckToTempFile();
        RefreshStatus();
        // A running timer means the paid sum of the previous check is still on show for the
        // cashier. It then gets a full new interval, and ClearPaidSum removes the sum later;
        // otherwise the sum is zeroed at once.
        if (TimerClearSumma->isActive()) {
            TimerClearSumma->start();
            CanRefreshSumma = false;
        } else {
            SetPaidSum(Currency());
            ShowSumma(false, QString());
        }
        // Resetting the client to 0 is not a choice by the cashier, so the events of a chosen
        // client stay off around it.
        FCheck->DisableUserViborEvent();
        if (TkmRefElement* client = GetElement(EditAgent, false))
            client->SetID(QStringLiteral("0"));
        else
            EditAgent->clear();
        FCheck->EnableUserViborEvent();
        EditAddInfo->clear();
        EditEMail->clear();
        EditInfoPreq->clear();
        EditReceptSeria->clear();
        EditReceptNumber->clear();
        IsFirstKeyUp = true;
        ApplyRounding();
        if (Grid->isEnabled())
            Grid->setFocus();
    } catch (...) {
        // A half-opened check is not left behind: it is closed before the error is shown.
        FCheck->Close();
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Возникла ошибка при открытии накладной:"), 10, mtError);
        RefreshStatus();
    }
    // Emitted after a failure too, with the check closed, so a listener has to look at IsOpen()
    // before using the rows.
    emit checkOpened();
}

void TCashForm::CloseNaklad()
{
    FCheck->Close();
    RefreshStatus();
    emit checkClosed();
}

void TCashForm::HoldGridLayout()
{
    Grid->StartLayout();
}

void TCashForm::ReleaseGridLayout()
{
    Grid->StopLayout();
}

bool TCashForm::NewOpen()
{
    if (!FCheck->IsOpen())
        OpenNaklad();
    else if (FCheckCloser)
        ShowCloseResult(FCheckCloser->CloseCheck());
    // The result is true in each case and says nothing of whether a check was opened or closed.
    return true;
}

void TCashForm::SetCloseRunning(bool Running)
{
    ActionNew->setEnabled(!Running);
    Grid->setEnabled(!Running);
    // Qt takes the focus from a disabled widget and gives it none until it is enabled, so this has
    // to follow setEnabled.
    if (!Running)
        Grid->setFocus();
}

void TCashForm::ShowCloseResult(const TCashCloseResult& Result)
{
    for (const TCashNotice& n : Result.Notices)
        CashTell(nullptr, n.Text, n.Header, n.Seconds, n.Type);
}

void TCashForm::OnCheckChanged()
{
    if (FDestroying)
        return;
    // Automatic totals can be switched off in the check; the status label is updated regardless.
    if (FCheck->AutoshowSummaryEnabled())
        ShowSumma(false, QString());
    DBStatusLabel->setText(CashStatusText(MainDS()));
}

// ---- Interfaces ----------------------------------------------------------------------------------

void TCashForm::SetCurrStorage(qint64 Value)
{
    FCheck->CurrStorage = Value;
    ReadStorage();
    RefreshStatus();
}

void TCashForm::SetAddInfo(const QString& Value)
{
    EditAddInfo->setText(Value);
}

void TCashForm::SetInfoPreq(const QString& Value)
{
    EditInfoPreq->setText(Value);
}

void TCashForm::SetRecord()
{
    if (FRowFiller)
        FRowFiller->SetRecord();
}

void TCashForm::SetQuantity(const TRational& Value)
{
    // An installed filler takes over completely, including the posting; what follows is the plain
    // fallback.
    if (FRowFiller) {
        FRowFiller->SetQuantity(Value);
        return;
    }
    TDataSet* rows = MainDS();
    // A row already being edited stays in edit and the caller posts it. Otherwise the edit is
    // opened and posted here.
    const bool editing = rows->State() == dsEdit || rows->State() == dsInsert;
    if (!editing)
        rows->Edit();
    // QUANTITY holds the numerator alone: 1/2 is written as QUANTITY 1 and QUANTITY_DNMR 2, plus
    // the text form. The three fields have to change together, or the row contradicts itself.
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsVariant(Value.NumeratorAsVariant());
    rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsVariant(Value.DenominatorAsVariant());
    rows->FieldByName(QStringLiteral("QUANTITY_STRING"))->SetAsVariant(Value.AsVariantString());
    if (!editing)
        rows->Post();
}

void TCashForm::SetMNN(const QString& Value)
{
    if (FRowFiller)
        FRowFiller->SetMNN(Value, false);
}

void TCashForm::SetMNNLike(const QString& Value)
{
    if (FRowFiller)
        FRowFiller->SetMNN(Value, true);
}

void TCashForm::ShowForm()
{
    BringFormToFront(this);
}

void TCashForm::AddFromRefGoods(qint64 ID_GOODS)
{
    SetIDGoods(ID_GOODS);
}

void TCashForm::SetIDGoods(qint64 Value)
{
    if (FRowFiller)
        FRowFiller->SetIDGOODS(Value);
}

qint64 TCashForm::GetIDGoods()
{
    TDataSet* rows = MainDS();
    // 0 stands for no goods item: closed rows, an empty check or a row whose ID_GOODS is null.
    if (!rows->Active() || rows->IsEmpty())
        return 0;
    const TField* f = rows->FieldByName(QStringLiteral("ID_GOODS"));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

void TCashForm::IncPos(int CurrLeft, int CurrTop)
{
    // The surrounding frame is moved, not the form inside it; a point of 100, 60 puts it at 140,
    // 100. Without a frame nothing happens.
    if (QWidget* f = Frame())
        f->move(CurrLeft + 40, CurrTop + 40);
}

// ---- Balances ------------------------------------------------------------------------------------

void TCashForm::RefreshRowBalances(TDataSet* DataSet, bool Commit)
{
    if (!FReadTransaction)
        return;
    try {
        // The previous refresh may have committed the transaction, so it is started again when
        // needed.
        FReadTransaction->ensureStarted();
        RowBalances().Refresh(DataSet, *FCheck, CurrStorage());
        // Read committed: the next refresh sees what other workstations committed meanwhile.
        if (Commit)
            FReadTransaction->commit();
    } catch (...) {
        // The error ends here as a hint and is not passed on, which lets RefreshBalancesGoods go
        // on with the next row.
        CreateHint(CurrentExceptionMessage(), QStringLiteral("Ошибка при калькуляции остатков в чеке розницы"), 3,
                   mtWarning);
    }
}

TCashRowBalances& TCashForm::RowBalances()
{
    // Bound to the transaction pointer held at the first call and not rebuilt afterwards, so
    // callers check FReadTransaction before coming here.
    if (!FRowBalances)
        FRowBalances = std::make_unique<TCashRowBalances>(FReadTransaction);
    return *FRowBalances;
}

void TCashForm::RefreshBalancesGoods()
{
    TDataSet* rows = MainDS();
    if (rows->Active() && !rows->IsEmpty() && FReadTransaction) {
        // The row events stay quiet: the row checks, the file and the current row are not involved.
        const TBookmark back = rows->GetBookmark();
        // Moving the cursor of a dataset posts a pending edit. While a row is being edited the
        // walk is therefore left out, and the timer below brings the next attempt.
        const bool editing = rows->State() != dsBrowse;
        if (!editing) {
            rows->DisableControls();
            FCheck->DisableRowEvents();
            try {
                // All rows read in one transaction, each told of its own failure.
                for (rows->First(); !rows->Eof(); rows->Next())
                    RefreshRowBalances(rows, false);
                // Ends the snapshot shared by the rows. The test covers a walk in which no
                // transaction was started.
                if (FReadTransaction->inTransaction())
                    FReadTransaction->commit();
                // The cursor returns while the row events are still off, so the walk does not look
                // like a change of the current row.
                rows->GotoBookmark(back);
            } catch (...) {
                LogCurrentException(QStringLiteral("refreshing the balances of the check"));
            }
            // Reached after a failure as well, because the catch above does not rethrow; each
            // disable is matched by its enable.
            FCheck->EnableRowEvents();
            rows->EnableControls();
        }
    }
    // An interval of 0 turns the periodic refresh off. Starting here counts the interval from the
    // end of this refresh, so a slow one does not run into the next.
    if (TimerBalances->interval() > 0)
        TimerBalances->start();
}

void TCashForm::ClearPaidSum()
{
    // Works only while OpenNaklad has left the previous sum on show; at other times the paid sum
    // belongs to the current check and stays.
    if (CanRefreshSumma)
        return;
    CanRefreshSumma = true;
    SetPaidSum(Currency());
    ShowSumma(false, QString());
}

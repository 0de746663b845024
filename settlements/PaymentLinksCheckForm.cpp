/*
 * Shows the payments whose links are inconsistent and lets the user repair, clear, open or print
 * them. Open starts a background load with the chosen filters, and OpenTerminate receives its end,
 * restores the position, attaches the grid and refreshes the totals. The actions work on the
 * current record of FQuery, and those that change links load the list again, since repaired
 * payments may drop out of it. Code that needs the new rows right away has to wait for the load,
 * because Open returns before it ends.
 */
#include "settlements/PaymentLinksCheckForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "settlements/OrgCardForm.h"
#include "settlements/PaymentLinksCheck.h"
#include "settlements/PaymentLinksForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/SummaryJoin.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QVBoxLayout>

namespace paymentLinksCheckForm {
namespace {

const QString section = QStringLiteral("TCheckPayTovarForm");

} // namespace
} // namespace paymentLinksCheckForm

// Builds the window in code and connects its actions. Closing deletes the form, so it has to be
// created with new, and a pointer kept to it is no longer valid after closing.
TCheckPayTovarForm::TCheckPayTovarForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("CheckPayTovarForm"));
    SetCaption(QStringLiteral("Проверка согласованности привязок в приходных или расходных платежных документах"));
    setAttribute(Qt::WA_DeleteOnClose);
    FQuery = new TClientDataSet(this);
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    auto add = [&](QAction*& Action, const char* Name, const char* Caption) {
        Action = tools->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
    };
    add(SpButtonOpen, "SpButtonOpen", "Открыть");
    add(SpButtonkart, "SpButtonkart", "Картотека");
    add(SpeedButtonPayInvoice, "SpeedButtonPayInvoice", "Привяз.услуги");
    add(SpButtonDo, "SpButtonDo", "Привязать");
    add(SpButtonDoAll, "SpButtonDoAll", "Привяз.все");
    add(ToolButton1, "ToolButton1", "Очистить");
    add(SpButtonPrint, "SpButtonPrint", "Печать");
    main->addWidget(tools);
    auto* filters = new QHBoxLayout;
    EditOrg = new TkmComboEdit(this);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg1 = new TkmComboEdit(this);
    EditOrg1->setObjectName(QStringLiteral("EditOrg1"));
    EditPO = new QComboBox(this);
    EditPO->setObjectName(QStringLiteral("EditPO"));
    // The index is passed to the query as its PO value, so the items must stay in the order of
    // PaymentsChecked: all, outgoing, incoming.
    EditPO->addItems({QStringLiteral("Все документы"), QStringLiteral("Исходящие выплаты"), QStringLiteral("Входящие выплаты")});
    filters->addWidget(new QLabel(QStringLiteral("контрагент"), this));
    filters->addWidget(EditOrg, 2);
    filters->addWidget(new QLabel(QStringLiteral("товар контрагента"), this));
    filters->addWidget(EditOrg1, 2);
    filters->addWidget(EditPO, 1);
    main->addLayout(filters);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    SetSettlementColumns(Grid, {{"TYPE_PAY_NAME", "Оплата", 130},
                                {"DATE_DOC", "Дата", 80},
                                {"NUMBER_DOC", "Номер", 80},
                                {"NAME_ORG", "Контрагент", 170},
                                {"SUMMARY", "Сумма", 90},
                                {"SUMMARY_JOIN", "Привязано", 90},
                                {"SUMMARY_BAD", "Разница", 90},
                                {"SUMMARY_JOIN1", "Неверные привязки", 110},
                                {"IS_WITHOUT_JOINS", "Без привязок", 80},
                                {"NAME_STORAGE", "Предприятие", 130},
                                {"ID", "ID", 70}});
    main->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    LabSumma = AddMoneyLabel(this, totals, QStringLiteral("Оплачено на сумму:"), "LabSumma");
    LabSummaJoin = AddMoneyLabel(this, totals, QStringLiteral("Привязки на сумму:"), "LabSummaJoin");
    LabSummaJoin1 = AddMoneyLabel(this, totals, QStringLiteral("Неверные привязки:"), "LabSummaJoin1");
    LabSummaBad = AddMoneyLabel(this, totals, QStringLiteral("Разница:"), "LabSummaBad");
    totals->addStretch();
    main->addLayout(totals);

    InitComboEdit<tr7RefElementOrgs>(EditOrg, QStringLiteral("FilterIsOrgs"));
    InitComboEdit<tr7RefElementOrgs>(EditOrg1, QStringLiteral("FilterIsOrgs"));
    // The stored index is forced into 0 to 2, so a stored 7 selects item 2. It is set before the
    // signal is connected, so restoring it does not run the handler below.
    EditPO->setCurrentIndex(qBound(0, AppIniFile().ReadInteger(paymentLinksCheckForm::section, QStringLiteral("PO"), 0), 2));
    // Rows loaded for another kind of payment no longer fit the choice, so the list is closed and
    // the totals fall to zero until the user opens it again. The grid is detached before the table
    // closes.
    connect(EditPO, &QComboBox::currentIndexChanged, this, [this] {
        Grid->SetDataSet(nullptr);
        FQuery->Close();
        ShowSummary();
    });
    connect(SpButtonOpen, &QAction::triggered, this, [this] { Open(0, 0); });
    connect(SpButtonkart, &QAction::triggered, this, [this] { SpButtonkartClick(); });
    connect(Grid, &QAbstractItemView::doubleClicked, SpButtonkart, &QAction::trigger);
    connect(SpeedButtonPayInvoice, &QAction::triggered, this, [this] { SpeedButtonPayInvoiceClick(); });
    connect(SpButtonDo, &QAction::triggered, this, [this] { SpButtonDoClick(); });
    connect(SpButtonDoAll, &QAction::triggered, this, [this] { SpButtonDoAllClick(); });
    connect(ToolButton1, &QAction::triggered, this, [this] { ToolButton1Click(); });
    connect(SpButtonPrint, &QAction::triggered, this, [this] { SpButtonPrintClick(); });
    // The colour is read once, so a changed setting shows only in a window opened later. The
    // handler takes the mark from the table's current record, not from its arguments.
    const TColor without = AppIniFile().GetColorWithoutTovar();
    Grid->OnGetCellParams = [this, without](QObject*, TField*, TGridFont& AFont, TColor&, bool) {
        if (CurrentValue("IS_WITHOUT_JOINS").toInt() != 0)
            AFont.Color = without;
    };
}

TCheckPayTovarForm::~TCheckPayTovarForm()
{
    // The load's end handler calls into this form, so it is detached before the thread is told to
    // stop; otherwise it could run on a destroyed object.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // An exception must not leave a destructor, so a failure to store the filter is only logged.
    try {
        AppIniFile().WriteInteger(paymentLinksCheckForm::section, QStringLiteral("PO"), EditPO->currentIndex());
    } catch (...) {
        LogCurrentException(QStringLiteral("TCheckPayTovarForm: writing the settings"));
    }
}

void TCheckPayTovarForm::closeEvent(QCloseEvent* Event)
{
    // The opener's refresh first; its failure keeps the window open.
    if (Fupdateproc)
        Fupdateproc();
    TForm::closeEvent(Event);
}

// Gives an invalid variant for a closed or empty table, an unknown field or a null. Converted to a
// number that is 0, which in TYPE_PAY also stands for an incoming payment, so the table has to be
// tested for rows before a 0 there means anything.
QVariant TCheckPayTovarForm::CurrentValue(const char* Field) const
{
    if (!FQuery->Active() || FQuery->IsEmpty())
        return {};
    const TField* f = FQuery->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

bool TCheckPayTovarForm::IsOpened() { return FQuery->Active() && !IsOpening(); }

// Meant to follow Open when the next step needs the loaded rows. The load can also end in an
// error, so the table still has to be tested afterwards.
void TCheckPayTovarForm::WaitOpened()
{
    WaitForSettlementsLoad(this, [this] { return IsOpening(); });
}

void TCheckPayTovarForm::Open(qint64 ID1, qint64 ID2)
{
    // A request made while a load is running is dropped together with its ids and filters; it is
    // not queued.
    if (IsOpening())
        return;
    FOpenID1 = ID1;
    // Without a second id the current payment is remembered, which is why Open(0, 0) comes back to
    // the same row. It has to be read here, before the load replaces the rows.
    FOpenID2 = ID2 != 0 ? ID2 : CurrentValue("ID").toLongLong();
    const qint64 org = SettlementComboID(EditOrg);
    const qint64 org1 = SettlementComboID(EditOrg1);
    // The parameters are added under the same conditions that put them into the query text. A
    // change to one side needs the same change on the other, or names and values no longer match.
    TSettlementsParams params;
    if (org != 0)
        params.append({QStringLiteral("ID_ORGS"), org});
    if (org1 != 0)
        params.append({QStringLiteral("ID_ORGS1"), org1});
    FThread = StartSettlementsLoad(*DM, this, Grid, FQuery, PaymentLinksCheckSQL(EditPO->currentIndex(), org != 0, org1 != 0),
                                   params, QStringLiteral("Сверка связок выплат с товарами, договорами, услугами"),
                                   QStringLiteral("Ошибка при генерации запроса остаткам на счетах контрагентов"),
                                   [this] { OpenTerminate(); });
    // No thread may have been handed back, in which case there is nothing to start.
    if (FThread)
        FThread->Start();
}

void TCheckPayTovarForm::OpenTerminate()
{
    // The member is cleared first, so that the destructor does not try to end a thread that has
    // already finished.
    TDBThread* thread = FThread;
    FThread = nullptr;
    const QString endError = QStringLiteral("Ошибка при завершении запроса по приходным платежным документам");
    // After a failed load the totals are still refreshed, so that they do not show the sums of the
    // previous list.
    if (!SettlementsLoadEnded(this, thread, FQuery, endError)) {
        ShowSummary();
        return;
    }
    try {
        SetFieldsDisplayFormat(FQuery, kSettlementMoneyFormat, QStringLiteral("%SUMMARY%"), false, true);
        // The first id wins, then the second. If neither is in the new list, for instance because
        // the payment was repaired, the first row becomes current.
        if (!(FOpenID1 != 0 && FQuery->Locate(QStringLiteral("ID"), FOpenID1))
            && !(FOpenID2 != 0 && FQuery->Locate(QStringLiteral("ID"), FOpenID2)))
            FQuery->First();
        // The grid is attached only after formats and position are set, so it starts out on the
        // right row.
        Grid->SetDataSet(FQuery);
        FitSettlementColumns(Grid);
        ShowSummary();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), endError);
    }
}

// Adds up the loaded rows for the labels under the grid; a closed or empty table gives zeros. The
// difference is that of the totals, so a payment short by 50 and another over by 50 cancel out and
// the label stays uncoloured.
void TCheckPayTovarForm::ShowSummary()
{
    Currency summa, join, join1;
    for (const TCheckedPayment& p : CheckedPayments(FQuery)) {
        summa += p.Summary;
        join += p.SummaryJoin;
    }
    // The wrongly linked sum is not part of TCheckedPayment, so it takes a second walk over the
    // table, which returns to the same record.
    if (FQuery->Active() && !FQuery->IsEmpty()) {
        const int at = FQuery->RecNo();
        FQuery->DisableControls();
        for (FQuery->First(); !FQuery->Eof(); FQuery->Next())
            join1 += FQuery->FieldByName(QStringLiteral("SUMMARY_JOIN1"))->AsCurrency();
        FQuery->SetRecNo(at);
        FQuery->EnableControls();
    }
    LabSumma->SetValue(summa.toDouble());
    LabSummaJoin->SetValue(join.toDouble());
    LabSummaJoin1->SetValue(join1.toDouble());
    LabSummaBad->SetValue((summa - join).toDouble());
    const TColor bad = AppIniFile().GetColorBadSummaryJoin();
    // The setting keeps red in the lowest byte, then green, then blue: 255 becomes (255, 0, 0) and
    // gives "#ff0000" in the style sheet.
    const QColor c(bad & 0xFF, (bad >> 8) & 0xFF, (bad >> 16) & 0xFF);
    LabSummaBad->setStyleSheet((summa - join).isZero() ? QString() : QStringLiteral("color: %1;").arg(c.name()));
}

// Works on the current record only, so the cursor decides which payment is treated. True means the
// payment had links, not that any were removed; callers take it as a sign that the list may be out
// of date.
bool TCheckPayTovarForm::CheckOtherPays()
{
    if (!FQuery->Active() || FQuery->IsEmpty())
        return false;
    return RemoveForeignPaymentLinks(DM->FibDB(), CurrentValue("TYPE_PAY").toInt() == 0, CurrentValue("ID").toLongLong(),
                                     CurrentValue("ID_ORGS").toLongLong());
}

void TCheckPayTovarForm::SpButtonDoClick()
{
    if (!FQuery->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта!"));
        return;
    }
    try {
        // Wrong links go first, so that the allocation below starts from the payment's proper
        // ones. The result is not needed, as the list is loaded again in any case.
        CheckOtherPays();
        const bool in = CurrentValue("TYPE_PAY").toInt() == 0;
        const qint64 id = CurrentValue("ID").toLongLong();
        TFbDatabase* db = DM->FibDB();
        // A payment marked without joins must end up with no links at all, so it is cleared
        // instead of being allocated.
        if (CurrentValue("IS_WITHOUT_JOINS").toInt() != 0) {
            ClearPaymentLinks(db, in, id);
        } else {
            const TScopedSetting<TFbDatabase*> joinDb{SetSummaryJoinDatabase, db};
            SummaryJoin(in, id);
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
    // Reached after an error too, because the removal of wrong links is committed on its own and
    // may have changed the payment before the failure.
    Open(0, 0);
}

void TCheckPayTovarForm::SpButtonDoAllClick()
{
    if (!FQuery->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта!"));
        return;
    }
    if (FQuery->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    try {
        // Treats the current payment only; the run below then covers the whole list. If that
        // payment had links, the sums in the table may be outdated, so the new rows must be there
        // before the list is copied for the repair.
        if (CheckOtherPays()) {
            Open(0, 0);
            WaitOpened();
        }
        // The reload may have failed and left the table closed.
        if (!FQuery->Active()) {
            CreateHintW(QStringLiteral("Таблица не открыта"));
            return;
        }
        SetChildControlsEnabled(this, emRememberDisable, true);
        TMyWait wait(QStringLiteral("Идет согласование сумм"), this, nullptr, true, false, wpDefault, true, true, false, 1);
        // The repair gets a copy of the rows, so the callback can replace the table's contents
        // while it runs. The wait window serves as its progress display and stop button.
        const bool done = RepairAllPaymentLinks(
            DM->FibDB(), CheckedPayments(FQuery),
            [this] {
                // The controls get their remembered states back for the reload and are disabled
                // again after it. Each remember needs its restore, or the next one would record
                // the disabled state as the normal one.
                SetChildControlsEnabled(this, emRestore, true);
                Open(0, 0);
                WaitOpened();
                SetChildControlsEnabled(this, emRememberDisable, true);
                return CheckedPayments(FQuery);
            },
            &wait);
        // A full run and a stopped one are finished in the same way. After a stop there is no last
        // reload, so the grid keeps the rows of the last load.
        Q_UNUSED(done);
        SetChildControlsEnabled(this, emRestore, true);
    } catch (const std::exception& e) {
        // An exception skips the restore above, so it is repeated here; without it the window
        // would stay disabled.
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
}

// Goes through all listed payments and removes links to documents of other counterparties, without
// allocating anything anew.
void TCheckPayTovarForm::ToolButton1Click()
{
    if (!FQuery->Active() || FQuery->IsEmpty())
        return;
    bool removed = false;
    {
        TMyWait wait(QStringLiteral("Идет проверка всех оплат с ошибочными привязками"), this, nullptr, true, false,
                     wpDefault, true, true, false, 1);
        wait.setMax(FQuery->RecordCount());
        FQuery->DisableControls();
        try {
            int n = 0;
            // CheckOtherPays reads the current record, so moving the cursor is what selects the
            // payment. A stop takes effect before the next row.
            for (FQuery->First(); !FQuery->Eof() && !wait.stopRequested(); FQuery->Next()) {
                // The call stands on the left of the "or" on purpose: the other way round, the
                // first success would keep all later payments from being treated.
                removed = CheckOtherPays() || removed;
                wait.setPosition(++n);
            }
        } catch (const std::exception& e) {
            // The error is shown and not passed on, so the controls are enabled again below, and
            // the payments done before it still lead to a reload.
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при выполнении чистки оплат с ошибочными привязками"));
        }
        FQuery->EnableControls();
    }
    if (removed)
        Open(0, 0);
}

void TCheckPayTovarForm::SpeedButtonPayInvoiceClick()
{
    if (!FQuery->Active() || FQuery->IsEmpty())
        return;
    TPayDocForm links(this);
    // Direction, counterparty, payment id and required sum are all set before Open, so that the
    // dialog opens with the data of this payment. It lives on the stack, so it exists only until
    // the modal call returns.
    links.SetIsPayIn(CurrentValue("TYPE_PAY").toInt() == 0);
    links.SetOrg(CurrentValue("ID_ORGS").toLongLong());
    links.ThisID = CurrentValue("ID").toLongLong();
    links.SetRequiredSum(FQuery->FieldByName(QStringLiteral("SUMMARY"))->AsCurrency());
    links.Open(true);
    ShowModal(&links);
}

void TCheckPayTovarForm::SpButtonkartClick()
{
    // The right is tested before the table, so a user without it gets that message even when
    // nothing is loaded.
    if (!UserHasAccess(QStringLiteral("MONEYS:CARD"))) {
        CreateHintW(QStringLiteral("Запрос картотеки контрагента закрыт для данной группы пользователей"));
        return;
    }
    if (!FQuery->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта, выбрать неоткуда"));
        return;
    }
    if (FQuery->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста, выбрать неоткуда"));
        return;
    }
    // The card is given no owner and is shown without blocking, so it stays open when this window
    // is closed.
    auto* card = new TMoneyOrgCardForm;
    SetSettlementComboID(card->EditORG, CurrentValue("ID_ORGS").toLongLong());
    card->show();
    // The card takes direction and document type as one number: 100 for outgoing or 200 for
    // incoming, plus TYPE_DOC. An outgoing payment of type 3 is passed as 103, an incoming one as
    // 203.
    const int base = CurrentValue("TYPE_PAY").toInt() == 1 ? 100 : 200;
    card->Open(CurrentValue("ID").toLongLong(), base + CurrentValue("TYPE_DOC").toInt(), true);
}

void TCheckPayTovarForm::SpButtonPrintClick()
{
    // Only a closed table is turned away; an empty list can be printed. The filters go along as
    // ids and as texts, so the report can name what the list was limited to.
    if (!FQuery->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Проверка согласованности сумм в оплатах");
    manager.SetDataSet(FQuery);
    manager.SetVariable(QStringLiteral("VarPO"), EditPO->currentText());
    manager.SetVariable(QStringLiteral("VarOrg"), SettlementComboID(EditOrg));
    manager.SetVariable(QStringLiteral("VarOrgName"), EditOrg->text());
    manager.SetVariable(QStringLiteral("VarOrg1"), SettlementComboID(EditOrg1));
    manager.SetVariable(QStringLiteral("VarOrg1Name"), EditOrg1->text());
    manager.Execute(0);
}

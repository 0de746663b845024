/*
 * Lets the user spread one incoming payment over a counterparty's documents, holding the result in
 * an in-memory table until it is accepted. Open starts a background load into FTable using the
 * counterparty and ThisID, so both are set before it. OpenTerminate then installs the table's
 * handlers and attaches the grid. From there edits go through FRows, which works on the same
 * table, and ShowSummary refreshes the totals. InChange is the guard they share: while it is above
 * zero, a post made by code is not taken for typing. Accept writes the links, or in a pending
 * window leaves them for the owner to write.
 */
#include "settlements/PaymentLinksForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridDraw.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

// FRows starts on a null table because FTable is created only in the body; it is rebuilt on the
// real table before anything can use it.
TPayDocForm::TPayDocForm(QWidget* Owner, bool Pending) : QDialog(Owner), FRows(nullptr), FPending(Pending)
{
    setObjectName(QStringLiteral("PayDocForm"));
    setWindowTitle(QStringLiteral("Привязка документов к оплате"));
    FTable = new TClientDataSet(this);
    FRows = TPaymentLinkRows(FTable);
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    SpButtonOpen = tools->addAction(QStringLiteral("Открыть/Обновить"));
    SpButtonOpen->setObjectName(QStringLiteral("SpButtonOpen"));
    SpButtonApply = tools->addAction(QStringLiteral("Сохранить изменения в базе данных"));
    SpButtonApply->setObjectName(QStringLiteral("SpButtonApply"));
    SpButtonPrint = tools->addAction(QStringLiteral("Печать"));
    SpButtonPrint->setObjectName(QStringLiteral("SpButtonPrint"));
    tools->addSeparator();
    ActionPayDoc = tools->addAction(QStringLiteral("Оплатить документ/снять оплату"));
    ActionPayDoc->setObjectName(QStringLiteral("ActionPayDoc"));
    ActionPayAllDocs = tools->addAction(QStringLiteral("Оплатить все документы"));
    ActionPayAllDocs->setObjectName(QStringLiteral("ActionPayAllDocs"));
    ActionUnpayAllDocs = tools->addAction(QStringLiteral("Снять оплату со всех документов"));
    ActionUnpayAllDocs->setObjectName(QStringLiteral("ActionUnpayAllDocs"));
    main->addWidget(tools);
    auto* orgRow = new QHBoxLayout;
    EditORG = new TkmComboEdit(this);
    EditORG->setObjectName(QStringLiteral("EditORG"));
    // The counterparty is not chosen here: it arrives through SetOrg, and Open refuses to load
    // while it is missing.
    EditORG->setEnabled(false);
    orgRow->addWidget(new QLabel(QStringLiteral("Контрагент"), this));
    orgRow->addWidget(EditORG, 1);
    main->addLayout(orgRow);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    SetSettlementColumns(Grid, {{"ID", "ID", 70},
                                {"TYPE_DOC_NAME", "Документ", 160},
                                {"DATE_DOC", "Дата документа", 90},
                                {"NUMBER_DOC", "Номер документа", 100},
                                {"NAME_STORAGE", "Склад", 120},
                                {"SUMMARY_DOC", "Сумма", 90},
                                {"STATUS", "Статус", 50},
                                {"SUMMARY_PAY", "Оплачено", 90},
                                {"SUMMARY_PAY_OTHER", "Оплачено не здесь", 110},
                                {"SUMMARY_THIS", "Оплачено здесь", 100},
                                {"SUMMARY_BALANCE", "Остаток", 90},
                                {"COMMENTS", "Комментарий к документу", 160},
                                {"PAY_DEADLINE", "Срок оплаты", 90}});
    main->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    LabSumma = AddMoneyLabel(this, totals, QStringLiteral("Остаток:"), "LabSumma");
    LabSummaThis = AddMoneyLabel(this, totals, QStringLiteral("Привязано здесь:"), "LabSummaThis");
    LabSummaFull = AddMoneyLabel(this, totals, QStringLiteral("Оплата здесь:"), "LabSummaFull");
    totals->addStretch();
    ButtonOk = new QPushButton(QStringLiteral("Принять"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonCancel = new QPushButton(QStringLiteral("Отмена"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    totals->addWidget(ButtonOk);
    totals->addWidget(ButtonCancel);
    main->addLayout(totals);
    resize(900, 500);

    InitComboEdit<tr7RefElementOrgs>(EditORG, QStringLiteral("FilterIsOrgs"));
    // Without this right the three payment actions stay disabled in the toolbar and in the grid's
    // context menu, which shows the same QAction objects.
    const bool pay = UserHasAccess(QStringLiteral("MONEYS:PAY"));
    for (QAction* a : {ActionPayDoc, ActionPayAllDocs, ActionUnpayAllDocs})
        a->setEnabled(pay);
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->addActions({ActionPayDoc, ActionPayAllDocs, ActionUnpayAllDocs});
    connect(SpButtonOpen, &QAction::triggered, this, [this] { Open(); });
    // Reloading after a save brings back what the database now holds. A pending window must not
    // reload: its Accept has written nothing, so a fresh load would replace the sums entered so
    // far.
    connect(SpButtonApply, &QAction::triggered, this, [this] {
        if (Accept() && !FPending)
            Open();
    });
    // Accept is this form's own check and save, while lowercase accept is QDialog's close with a
    // positive result. A refusal or a failed save therefore leaves the window open with its data.
    connect(ButtonOk, &QPushButton::clicked, this, [this] {
        if (Accept())
            accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SpButtonPrint, &QAction::triggered, this, [this] { PrintExecute(); });
    // PayDoc changes the current row itself, so InChange is raised to keep the AfterPost handler
    // from treating that as a typed sum. The totals are refreshed once, after the change.
    connect(ActionPayDoc, &QAction::triggered, this, [this] {
        ++InChange;
        FRows.PayDoc(0);
        --InChange;
        ShowSummary();
    });
    connect(ActionPayAllDocs, &QAction::triggered, this, [this] { PayAll(1); });
    connect(ActionUnpayAllDocs, &QAction::triggered, this, [this] { PayAll(-1); });
    // A double click goes through the action instead of calling PayDoc directly, so it has no
    // effect while the action is disabled.
    connect(Grid, &QAbstractItemView::doubleClicked, ActionPayDoc, &QAction::trigger);
    TAppIniFile& ini = AppIniFile();
    Grid->ShowColumnProperties().SetValue(QStringLiteral("DOC_BALANCE"), QStringLiteral("SUMMARY_BALANCE"),
                                          ini.GetColorMinusOstat(), ini.GetColorMinusOstatBG(), bvBold);
    // Marks rows from the table's current values. A row is bold when SUMMARY_THIS differs from
    // SUMMARY_THIS_OLD, for example 150 against 100, and takes the DOC_BALANCE colours when its
    // balance is below zero. FindField is used so that a table without one of these fields is
    // simply left unmarked.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool) {
        if (!FTable->Active() || FTable->IsEmpty())
            return;
        const TField* now = FTable->FindField(QStringLiteral("SUMMARY_THIS"));
        const TField* old = FTable->FindField(QStringLiteral("SUMMARY_THIS_OLD"));
        if (now && old && now->AsCurrency() != old->AsCurrency())
            AFont.Bold = true;
        const TField* balance = FTable->FindField(QStringLiteral("SUMMARY_BALANCE"));
        if (balance && balance->AsCurrency() < Currency())
            Grid->ShowColumnProperties().GetValue(QStringLiteral("DOC_BALANCE"), Field, AFont, Background);
    };
}

TPayDocForm::~TPayDocForm()
{
    // The end-of-load callback refers to this window, so it is detached before the thread is told
    // to stop; otherwise it could run on a destroyed object.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
}

void TPayDocForm::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    SpButtonApply->setEnabled(!Value);
}

void TPayDocForm::SetOrg(qint64 ID) { SetSettlementComboID(EditORG, ID); }

qint64 TPayDocForm::Org() const { return SettlementComboID(EditORG); }

// Zero means that no particular total is required: it switches off both the highlight in
// ShowSummary and the question in Accept.
void TPayDocForm::SetRequiredSum(Currency Value)
{
    FRows.RequiredSum = Value;
    ShowSummary();
}

// Does nothing while a load is running, since FThread can track only one. Refusals for a missing
// counterparty or for outgoing payments come before any handler is touched, so a table that is
// already open keeps working.
void TPayDocForm::Open(bool WaitFor)
{
    if (Loading())
        return;
    if (!FIsPayIn) {
        CreateHintW(QStringLiteral("Работа с поставщиками еще в разработке. Обратитесь в техподдержку"));
        return;
    }
    if (Org() == 0) {
        CreateHintW(QStringLiteral("Не указана организация"));
        return;
    }
    // The load fills the table itself.
    FTable->BeforeInsert = nullptr;
    // After an earlier load BeforeInsert throws and AfterPost checks typed sums. Left in place,
    // the first would stop the new rows from being added and the second could adjust them as they
    // arrive. OpenTerminate puts both back.
    FTable->AfterPost = nullptr;
    FThread = StartSettlementsLoad(*DM, this, Grid, FTable, PaymentLinksSQL(ThisID), {{QStringLiteral("ID_ORG"), Org()}},
                                   QStringLiteral("Просмотр данных по привязкам"),
                                   QStringLiteral("Ошибка при генерации запроса по связям оплаты с документами или услугами"),
                                   [this] { OpenTerminate(); });
    // A null thread means the load was not started. FThread then stays null, Loading() is false
    // and the user can try again.
    if (!FThread)
        return;
    FThread->Start();
    // The wait ends when Loading() turns false, which happens as soon as OpenTerminate clears
    // FThread.
    if (WaitFor)
        WaitForSettlementsLoad(this, [this] { return Loading(); });
}

// FThread is cleared before the outcome is examined, so a failed load also ends a waiting Open and
// does not block the next one. The local pointer keeps the thread available for
// SettlementsLoadEnded.
void TPayDocForm::OpenTerminate()
{
    TDBThread* thread = FThread;
    FThread = nullptr;
    const QString endError = QStringLiteral("Ошибка при завершении запроса по связям оплат с документами");
    if (!SettlementsLoadEnded(this, thread, FTable, endError))
        return;
    try {
        SetFieldsDisplayFormat(FTable, kSettlementMoneyFormat, QStringLiteral("%SUMMARY%"), false, true);
        // Rows come from the query only; a typed sum is checked once posted.
        FTable->BeforeInsert = [](TDataSet*) { throw EAbort(); };
        // Runs after each post but acts only when InChange is zero, that is, when the sum was
        // typed in the grid and not set by this form's own code.
        FTable->AfterPost = [this](TDataSet*) {
            if (InChange == 0)
                SummaryThisTyped();
        };
        // Presets the payment of one given document, looked up by ID together with type. This is
        // repeated after every load for as long as ThisDOC and ThisTypedoc stay set; if either is
        // zero or the row is absent, the cursor just goes to the first row.
        if (ThisDOC != 0 && ThisTypedoc != 0
            && FTable->Locate(QStringLiteral("ID;TYPE_DOC"), QVariantList{ThisDOC, ThisTypedoc})) {
            ++InChange;
            // A zero ThisSummary means that the document's whole balance is taken. With a balance
            // of 250, ThisSummary 0 gives 250 and ThisSummary 100 gives 100.
            const Currency value = ThisSummary.isZero() ? FTable->FieldByName(QStringLiteral("SUMMARY_BALANCE"))->AsCurrency()
                                                        : ThisSummary;
            FTable->Edit();
            FTable->FieldByName(QStringLiteral("SUMMARY_THIS"))->SetAsVariant(QVariant::fromValue(value));
            FTable->Post();
            // Comes after the post because PayDoc works on the sum just stored in the row.
            // InChange is still raised, so neither step reaches SummaryThisTyped.
            FRows.PayDoc(2);
            --InChange;
        } else {
            FTable->First();
        }
        // The grid gets the table only once the rows, formats and preset are ready. Its columns
        // are adjusted afterwards, as both the fitting and the read-only marks work on the
        // attached grid.
        Grid->SetDataSet(FTable);
        FitSettlementColumns(Grid);
        // Only what this payment pays is typed.
        for (int i = 0; i < Grid->Columns().Count(); ++i)
            Grid->Columns()[i]->SetReadOnly(
                Grid->Columns()[i]->FieldName().compare(QStringLiteral("SUMMARY_THIS"), Qt::CaseInsensitive) != 0);
        ShowSummary();
    } catch (const std::exception& e) {
        // An exception can skip the decrement above. Without this reset the counter would stay
        // raised and sums typed later would no longer be checked.
        InChange = 0;
        CreateHintE(ExceptionMessage(e), endError);
    }
}

// Compares the required and linked sums as Currency and converts to double only for display, so
// rounding cannot produce a false difference. Required 1000 with 800 linked turns the label green;
// 1000 with 1000, or a required sum of zero, leaves the default colour.
void TPayDocForm::ShowSummary()
{
    const TPaymentLinkRows::TTotals t = FRows.Totals();
    LabSumma->SetValue(t.Balance.toDouble());
    LabSummaThis->SetValue(t.This.toDouble());
    LabSummaFull->SetValue(FRows.RequiredSum.toDouble());
    const bool differs = !FRows.RequiredSum.isZero() && FRows.RequiredSum != t.This;
    LabSummaFull->setStyleSheet(differs ? QStringLiteral("color: green;") : QString());
}

// PayType is 1 to pay all documents and -1 to take the payment off them, as passed by the two
// actions.
void TPayDocForm::PayAll(int PayType)
{
    try {
        ++InChange;
        FRows.PayAll(PayType);
        --InChange;
    } catch (const Exception& e) {
        // The throw skipped the decrement, so the guard is reset here. The totals are still
        // refreshed below, because some rows may have changed before the failure.
        InChange = 0;
        CreateHintW(e.message());
    }
    ShowSummary();
}

// Called from AfterPost for a typed sum. TypeThis may correct the row, and posting that correction
// would call this method again if InChange were not raised. A true result means the sum was over
// the document's limit and was cut to it, which the user is told.
void TPayDocForm::SummaryThisTyped()
{
    ++InChange;
    try {
        if (FRows.TypeThis(FTable->FieldByName(QStringLiteral("SUMMARY_THIS"))->AsCurrency()))
            CreateHintW(QStringLiteral("Оплачиваемая сумма больше допустимой в данном документе, выставлено в максимум"));
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
    }
    // Stands after the catch, so the guard is lowered whether or not the check failed.
    --InChange;
    ShowSummary();
}

// Returns true only when the links were written or, in a pending window, are ready for the owner.
// The table must be open, as otherwise there are no sums to total.
bool TPayDocForm::Accept()
{
    if (!FTable->Active()) {
        CreateHintE(QStringLiteral("Не открыта таблица!"), QStringLiteral("Ошибка"));
        return false;
    }
    FSaveSummary = true;
    const Currency linked = FRows.Totals().This;
    // The question is asked only when a total is required and missed: required 1000 with 800
    // linked asks, while a required sum of zero never does. An answer other than the two accepting
    // ones returns false before anything is written.
    if (!FRows.RequiredSum.isZero() && FRows.RequiredSum != linked) {
        const int answer = GetConfirm(QStringLiteral("Сумма привязок не равна требуемой.\rИсправить требуемую сумму или "
                                                     "игнорировать расхождение?"),
                                      QStringLiteral("Принять как есть"),
                                      QStringLiteral("Принять сумму привязок как итоговую"), QStringLiteral("Отмена"));
        if (answer == mrOk)
            FSaveSummary = true;
        else if (answer == 5)
            FSaveSummary = false;
        else
            return false;
    }
    // Nothing goes to the database here. The owner reads Rows() and SaveSummaryChosen() and writes
    // the links when it saves its payment.
    if (FPending)
        return true;
    try {
        FRows.SaveChanges(DM->FibDB(), ThisID, FSaveSummary);
    } catch (const std::exception& e) {
        // The failure is shown and reported as false, so the caller neither closes the window nor
        // reloads over the unsaved sums.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        return false;
    }
    return true;
}

void TPayDocForm::PrintExecute()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("ПривязкаНакладныхКОплате");
    // The report works from the grid's own table, so it shows sums that were entered but not yet
    // saved.
    manager.SetDataSet(FTable);
    manager.SetVariable(QStringLiteral("ID_ORG"), Org());
    manager.Execute(0);
}

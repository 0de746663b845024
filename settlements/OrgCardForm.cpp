/*
 * Builds the counterparty card window: a statement grid, period and appearance settings, and a
 * block of debit and credit totals. Open checks rights and period, starts a background query and
 * remembers which row to return to; OpenTerminate then takes the result, attaches it to the grid
 * and refreshes totals, buttons and the linked views. Commands work on the current record of
 * FTable, read through the Current* helpers, and a command that changes payments or contracts ends
 * by loading the statement again. FThread marks a running load and FSummary keeps the totals for
 * both the labels and the printed report. Settings are read in the constructor and written back in
 * the destructor.
 */
#include "settlements/OrgCardForm.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridDraw.h"
#include "gui/DisabledByDesign.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "core/Questions.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/LogFileUnit.h"
#include "settlements/ClientContractEditor.h"
#include "settlements/DocPayments.h"
#include "settlements/PaymentDocForm.h"
#include "settlements/PaymentDocWrite.h"
#include "settlements/PaymentLinksCheckForm.h"
#include "settlements/PaymentLinksForm.h"
#include "settlements/SettlementStatement.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/SupplierContractEditor.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QPointer>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QVBoxLayout>

namespace orgCardForm {
namespace {

// Section of the settings file shared by the constructor and the destructor; both sides must use
// the same keys, or a saved value is not found at the next start.
const QString section = QStringLiteral("TMoneyOrgCardForm");

// Summary rows: caption and the names of its debit, credit and "+/-" labels (empty: none).
struct TCardSummaryRow
{
    // Decoded as UTF-8 because it is shown to the user, while the three names beside it are plain
    // Latin identifiers.
    const char* caption;
    // Becomes both the object name of the label and its key in Labels. A cell without a label
    // needs an empty string, not a null pointer, because the constructor's loop reads the first
    // character.
    const char* debet;
    const char* kredit;
    // ShowSummary fills this label with debit minus credit, so a negative figure means that credit
    // is larger.
    const char* balance;
};
// The order here is the order on screen. The names must match those used in ShowSummary letter for
// letter, including case, as in LabDebet_payments beside LabKredit_Payments.
const TCardSummaryRow summaryRows[] = {
    {"Начальное сальдо:", "LabDebet_Balance1", "LabKredit_Balance1", "LabBalance1"},
    {"Оборот:", "LabDebet_Summary", "LabKredit_Summary", "LabSummary"},
    {"- накладные:", "LabDebet_invoices", "LabKredit_invoices", ""},
    {"- выплаты:", "LabDebet_payments", "LabKredit_Payments", ""},
    {"- договоры:", "LabDebet_contracts", "LabKredit_contracts", ""},
    {"- услуги:", "LabDebet_Service_Jobs", "", ""},
    {"Конечное сальдо:", "LabDebet_Balance2", "LabKredit_Balance2", "LabBalance2"},
    {"Просрочено:", "LabDebetSummaryDeadline2", "LabKreditSummaryDeadline2", ""},
    {"Отклонение:", "LabDebetBadSummaryJoin", "LabKreditBadSummaryJoin", ""},
};

} // namespace
} // namespace orgCardForm

// Creates the controls first, then restores the settings, then reads the rights, and connects the
// signals last, so restoring values cannot run handlers of the card. No statement is loaded here;
// the table stays detached from the grid until a load succeeds.
TMoneyOrgCardForm::TMoneyOrgCardForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MoneyOrgCardForm"));
    SetCaption(QStringLiteral("Карточка контрагента"));
    // Closing the window destroys the card, which is also when its settings get saved. Code that
    // may run later therefore must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    FTable = new TClientDataSet(this);

    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    // Takes the member pointer by reference, so one call both creates the toolbar action and
    // stores it in the field that the connections and UpdateButtons use later.
    auto add = [&](QAction*& Action, const char* Name, const char* Caption) {
        Action = tools->addAction(QString::fromUtf8(Caption));
        Action->setObjectName(QString::fromLatin1(Name));
    };
    add(SpButtonRefresh, "SpButtonRefresh", "Открыть");
    add(SpButtonAddKredit, "SpButtonAddKredit", "Оплата нам");
    add(SpButtonAddDebet, "SpButtonAddDebet", "Оплата наша");
    add(SpeedButtonDoNakl, "SpeedButtonDoNakl", "Опл.док.");
    add(SpButtonDo, "SpButtonDo", "Документ");
    add(SpButtonDel, "SpButtonDel", "Удалить");
    add(SpButtonPrint, "SpButtonPrint", "Печать");
    add(SpButtonCheckPayTovar, "SpButtonCheckPayTovar", "Сверка");
    add(SpeedButtonPayInvoice, "SpeedButtonPayInvoice", "Привяз.док.");
    add(SpeedButtonPayTovar, "SpeedButtonPayTovar", "Привяз.тов.");
    // UpdateButtons leaves this action out, so moving between rows does not change the state set
    // here; the grid's menu copies that state as well.
    SetDisabledByDesign(SpeedButtonPayTovar, QStringLiteral("Привязка товаров к оплате в этой версии программы не выполняется"));
    add(SpButtonSeeOplatNaklads, "SpButtonSeeOplatNaklads", "Спис.док.");
    add(SpButtonSeeOplatForNakl, "SpButtonSeeOplatForNakl", "Спис.опл.");
    main->addWidget(tools);

    auto* orgRow = new QHBoxLayout;
    EditORG = new TkmComboEdit(this);
    EditORG->setObjectName(QStringLiteral("EditORG"));
    orgRow->addWidget(new QLabel(QStringLiteral("Контрагент"), this));
    orgRow->addWidget(EditORG, 1);
    main->addLayout(orgRow);

    Pages = new QTabWidget(this);
    Grid = new TkmDBGrid(Pages);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    SetSettlementColumns(Grid, {{"DATE_DOC", "Дата", 80},
                                {"TIME_DOC", "Время", 60},
                                {"TYPE_DOC", "Код", 45},
                                {"TYPE_DOC_NAME", "Документ", 170},
                                {"NUMBER_DOC", "Номер", 80},
                                {"NAME_DOC_REASON", "Основание", 120},
                                {"DEBET_SUMMARY", "Дебет", 90},
                                {"KREDIT_SUMMARY", "Кредит", 90},
                                {"BALANCE", "Сальдо", 90},
                                {"DOC_BALANCE", "Остаток по документу", 100},
                                {"PAY_DEADLINE", "Срок оплаты", 80},
                                {"PAY_SUMMARY_JOIN_BAD", "Не привязано", 90},
                                {"DATE_SHIPPING", "Отгрузка", 80},
                                {"NAME_STORAGE", "Склад", 120},
                                {"COMMENTS", "Комментарий", 160}});
    Pages->addTab(Grid, QStringLiteral("Данные"));
    auto* common = new QWidget(Pages);
    auto* commonLayout = new QGridLayout(common);
    CheckFixMindate = new QCheckBox(QStringLiteral("зафиксировать"), common);
    CheckFixMindate->setObjectName(QStringLiteral("CheckFixMindate"));
    EditMindate = CreateSettlementDateEdit(common, "EditMindate");
    EditMaxDate = CreateSettlementDateEdit(common, "EditMaxDate");
    CheckOtgruska = new QCheckBox(QStringLiteral("По факту отгрузки"), common);
    CheckOtgruska->setObjectName(QStringLiteral("CheckOtgruska"));
    // The four settings on this page and the two on the next are kept between sessions, except for
    // the end date, which the destructor does not write.
    CheckBalancesInRows = new QCheckBox(
        QStringLiteral("Отобразить остатки на начало периода и на конец периода строками в таблице"), common);
    CheckBalancesInRows->setObjectName(QStringLiteral("CheckBalancesInRows"));
    commonLayout->addWidget(new QLabel(QStringLiteral("- начало периода"), common), 0, 0);
    commonLayout->addWidget(EditMindate, 0, 1);
    commonLayout->addWidget(CheckFixMindate, 0, 2);
    commonLayout->addWidget(new QLabel(QStringLiteral("- конец периода"), common), 1, 0);
    commonLayout->addWidget(EditMaxDate, 1, 1);
    commonLayout->addWidget(CheckOtgruska, 2, 0, 1, 3);
    commonLayout->addWidget(CheckBalancesInRows, 3, 0, 1, 3);
    commonLayout->setRowStretch(4, 1);
    Pages->addTab(common, QStringLiteral("Общие"));
    auto* visual = new QWidget(Pages);
    auto* visualLayout = new QVBoxLayout(visual);
    CheckItogRowBold = new QCheckBox(QStringLiteral("Выделить строку итогов в таблице жирным цветом"), visual);
    CheckItogRowBold->setObjectName(QStringLiteral("CheckItogRowBold"));
    EditItogRowColor = new QPushButton(QStringLiteral("цвет для итоговых строк"), visual);
    EditItogRowColor->setObjectName(QStringLiteral("EditItogRowColor"));
    visualLayout->addWidget(EditItogRowColor, 0, Qt::AlignLeft);
    visualLayout->addWidget(CheckItogRowBold);
    visualLayout->addStretch();
    Pages->addTab(visual, QStringLiteral("Визуальные"));
    main->addWidget(Pages, 1);

    auto* summary = new QGridLayout;
    summary->addWidget(new QLabel(QStringLiteral("Дебет"), this), 0, 1);
    summary->addWidget(new QLabel(QStringLiteral("Кредит"), this), 0, 2);
    summary->addWidget(new QLabel(QStringLiteral("+/-"), this), 0, 3);
    // Row 0 holds the column headings and column 0 the captions, so the amounts start at row 1,
    // column 1.
    int row = 1;
    for (const orgCardForm::TCardSummaryRow& r : orgCardForm::summaryRows) {
        summary->addWidget(new QLabel(QString::fromUtf8(r.caption), this), row, 0);
        int column = 1;
        for (const char* name : {r.debet, r.kredit, r.balance}) {
            if (*name) {
                auto* label = new TKMCurrencyLabel(this);
                label->setObjectName(QString::fromLatin1(name));
                label->SetDisplayFormat(kSettlementMoneyFormat);
                label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                label->setMinimumWidth(110);
                // ShowSummary finds the labels through this map, so a label left out of it could
                // not be given a value.
                Labels.insert(label->objectName(), label);
                summary->addWidget(label, row, column);
            }
            // Advances for an empty name too, which keeps each amount under its heading. The
            // services row has only a debit name: it gets a label in column 1, and columns 2 and 3
            // stay blank.
            ++column;
        }
        ++row;
    }
    main->addLayout(summary);

    InitComboEdit<tr7RefElementOrgs>(EditORG, QStringLiteral("FilterIsOrgs"));
    TAppIniFile& ini = AppIniFile();
    CheckFixMindate->setChecked(ini.ReadBool(orgCardForm::section, QStringLiteral("CheckFixMindate"), false));
    // First day of the current month, used both when the start date is not fixed and as the
    // fallback when none has been saved. On 17 May it gives 1 May.
    const QDate monthStart(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    // Must follow the restoring of the check box, because the saved date counts only when the box
    // is ticked; otherwise each new card starts at the beginning of the month.
    SetSettlementDate(EditMindate, CheckFixMindate->isChecked()
                                       ? ini.ReadDate(orgCardForm::section, QStringLiteral("EditMindate"), monthStart)
                                       : monthStart);
    CheckBalancesInRows->setChecked(ini.ReadBool(orgCardForm::section, QStringLiteral("CheckBalancesInRows"), true));
    CheckOtgruska->setChecked(ini.ReadBool(orgCardForm::section, QStringLiteral("CheckOtgruska"), false));
    CheckItogRowBold->setChecked(ini.ReadBool(orgCardForm::section, QStringLiteral("ItogRowBold"), true));
    // The field's own initial value serves as the default, so a missing key leaves the colour as
    // it was.
    FItogRowColor = ini.ReadInteger(orgCardForm::section, QStringLiteral("ItogRowColor"), FItogRowColor);

    // The rights are read once per card. Open and UpdateButtons rely on these flags, so a change
    // of rights shows only in a card created afterwards.
    FCanCard = UserHasAccess(QStringLiteral("MONEYS:CARD"));
    FCanPay = UserHasAccess(QStringLiteral("MONEYS:PAY"));
    FCanCheck = UserHasAccess(QStringLiteral("MONEYS:CHECKPAY"));
    SetupGridColours();
    // Starts on the period settings, as there is nothing in the grid yet; OpenTerminate switches
    // to the data page after a successful load.
    Pages->setCurrentIndex(1);

    // Zero and -1 stand for "no row given", which makes Open return to the row that is current
    // now.
    connect(SpButtonRefresh, &QAction::triggered, this, [this] { Open(0, -1, false); });
    connect(EditItogRowColor, &QPushButton::clicked, this, [this] {
        // Colours are kept as the platform's BGR integers.
        const QColor old(FItogRowColor & 0xFF, (FItogRowColor >> 8) & 0xFF, (FItogRowColor >> 16) & 0xFF);
        const QColor c = QColorDialog::getColor(old, this);
        // A cancelled dialog returns an invalid colour, and the old one is then kept.
        if (c.isValid()) {
            // Red goes to the lowest byte and blue to the third. Red 255, green 128, blue 0 gives
            // 255 + 128 * 256 = 33023, and the shifts above take it apart again.
            FItogRowColor = c.red() | (c.green() << 8) | (c.blue() << 16);
            // The colour is read while cells are drawn and no data has changed, so the repaint has
            // to be asked for.
            Grid->viewport()->update();
        }
    });
    connect(SpButtonAddKredit, &QAction::triggered, this, [this] { SpButtonAddKreditClick(); });
    connect(SpButtonAddDebet, &QAction::triggered, this, [this] { SpButtonAddDebetClick(); });
    connect(SpButtonDo, &QAction::triggered, this, [this] { SpButtonDoClick(); });
    connect(SpeedButtonDoNakl, &QAction::triggered, this, [this] { SpeedButtonDoNaklClick(); });
    connect(SpButtonDel, &QAction::triggered, this, [this] { SpButtonDelClick(); });
    connect(SpButtonPrint, &QAction::triggered, this, [this] { SpButtonPrintClick(); });
    connect(SpeedButtonPayInvoice, &QAction::triggered, this, [this] { SpeedButtonPayInvoiceClick(); });
    connect(SpButtonCheckPayTovar, &QAction::triggered, this, [this] { SpButtonCheckPayTovarClick(); });
    // The view has to exist before DoSeeNaklad runs, since that method passes the row only to
    // views that are already open. In the reverse order a new view would stay without a row until
    // the cursor moved.
    connect(SpButtonSeeOplatNaklads, &QAction::triggered, this, [this] {
        ShowSeeOplatNakladForm();
        DoSeeNaklad();
    });
    connect(SpButtonSeeOplatForNakl, &QAction::triggered, this, [this] {
        ShowSeeOplatForNaklForm();
        DoSeeNaklad();
    });
    connect(Grid, &QAbstractItemView::doubleClicked, SpButtonDo, &QAction::trigger);
    // The grid's menu: the same commands under the captions of their menu items.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew for each request, so its items show the enabled state that the
    // toolbar actions have at that moment. Each item triggers its toolbar action and needs no
    // handler of its own.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& At) {
        QMenu menu(this);
        const std::pair<QAction*, const char*> items[] = {
            {SpButtonAddKredit, "Добавить  оплату от контрагента нам"}, {SpButtonAddDebet, "Добавить  нашу оплату контрагенту"},
            {SpeedButtonDoNakl, "Оплатить документ"},                  {SpButtonDo, "Изменить"},
            {SpButtonDel, "Удалить"},                                  {SpeedButtonPayInvoice, "Привязка документов к оплате"},
            {SpeedButtonPayTovar, "Привязка товаров  к оплате"}};
        for (const auto& [action, caption] : items) {
            QAction* item = menu.addAction(QString::fromUtf8(caption), action, &QAction::trigger);
            item->setEnabled(action->isEnabled());
            if (action == SpButtonDo)
                menu.setDefaultAction(item);
        }
        menu.addAction(QStringLiteral("Убрать привязку товара к сумме"))->setEnabled(false);
        // A scroll area reports this position in viewport coordinates, so it is mapped through the
        // viewport and not through the grid, whose header would shift the menu.
        menu.exec(Grid->viewport()->mapToGlobal(At));
    });
    // Moves made while controls are disabled are skipped, and so are those made before the table
    // is attached to the grid. OpenTerminate therefore calls both methods itself after a load.
    connect(FTable, &TDataSet::currentRowChanged, this, [this] {
        if (!FTable->ControlsDisabled() && Grid->DataSet()) {
            UpdateButtons();
            DoSeeNaklad();
        }
    });
    UpdateButtons();
}

TMoneyOrgCardForm::~TMoneyOrgCardForm()
{
    // The callback given to the load captures the card. It is removed before the thread is told to
    // stop, otherwise the end of the load would call into a destroyed object.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // An exception leaving a destructor would end the program, so a failure to write the settings
    // is only logged.
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(orgCardForm::section, QStringLiteral("CheckFixMindate"), CheckFixMindate->isChecked());
        // Written whether or not the date is fixed; the check box saved beside it decides at the
        // next start whether this value is used.
        ini.WriteDate(orgCardForm::section, QStringLiteral("EditMindate"), SettlementDate(EditMindate));
        ini.WriteBool(orgCardForm::section, QStringLiteral("CheckBalancesInRows"), CheckBalancesInRows->isChecked());
        ini.WriteBool(orgCardForm::section, QStringLiteral("CheckOtgruska"), CheckOtgruska->isChecked());
        ini.WriteBool(orgCardForm::section, QStringLiteral("ItogRowBold"), CheckItogRowBold->isChecked());
        ini.WriteInteger(orgCardForm::section, QStringLiteral("ItogRowColor"), FItogRowColor);
    } catch (...) {
        LogCurrentException(QStringLiteral("TMoneyOrgCardForm: writing the settings"));
    }
}

// Works in two parts: first it registers named rules, each with its columns, font colour,
// background and boldness, then it installs the handler that decides for a row which rules apply.
// A rule's name must be the same in both parts.
void TMoneyOrgCardForm::SetupGridColours()
{
    TAppIniFile& ini = AppIniFile();
    TShowColumnProperties& rules = Grid->ShowColumnProperties();
    rules.SetValue(QStringLiteral("PAY_DEADLINE"), QStringLiteral("KREDIT_SUMMARY;DEBET_SUMMARY;DOC_BALANCE;PAY_DEADLINE"),
                   ini.GetColorPayDeadline(), ini.GetColorPayDeadlineBG(), bvUnassigned);
    rules.SetValue(QStringLiteral("DOC_BALANCE"), QStringLiteral("DOC_BALANCE"), ini.GetColorMinusOstat(),
                   ini.GetColorMinusOstatBG(), bvBold);
    rules.SetValue(QStringLiteral("DOC_NOT_SHIPPED"), QStringLiteral("DATE_DOC;TYPE_DOC;TYPE_DOC_NAME;TIME_DOC;NUMBER_DOC"),
                   ini.GetColorNotShipped(), ini.GetColorNotShippedBG(), bvUnassigned);
    rules.SetValue(QStringLiteral("WITHOUT_TOVAR"), QStringLiteral("KREDIT_SUMMARY;DEBET_SUMMARY"), ini.GetColorWithoutTovar(),
                   ini.GetColorWithoutTovarBG(), bvUnassigned);
    rules.SetValue(QStringLiteral("PAY_SUMMARY_JOIN_BAD"),
                   QStringLiteral("KREDIT_SUMMARY;DEBET_SUMMARY;PAY_SUMMARY_JOIN_BAD;PAY_SUMMARY_JOIN"),
                   ini.GetColorBadSummaryJoin(), ini.GetColorBadSummaryJoinBG(), bvUnassigned);
    // Copied into the handler once, so a changed setting takes effect in the next card. The total
    // row colour and its check box are read through the card at each call and act as soon as the
    // grid repaints.
    const TColor minus = ini.GetColorMinusOstat();
    // The row's values come from the current record of FTable, not from an argument; only the
    // cell's own field is passed in. The order of the checks matters, because later steps write to
    // the same font and background as earlier ones.
    Grid->OnGetCellParams = [this, minus](QObject*, TField* Field, TGridFont& AFont, TColor& Background, bool) {
        using namespace StatementRow;
        const TShowColumnProperties& r = Grid->ShowColumnProperties();
        const int code = CurrentValue("TYPE_DOC").toInt();
        const QDate deadline = CurrentValue("PAY_DEADLINE").toDate();
        const Currency docBalance = CurrentMoney("DOC_BALANCE");
        // A debt counts as overdue from the day after its deadline and only while something is
        // unpaid. With 100 left, a deadline of yesterday is marked and one of today is not; a
        // missing deadline never is.
        if (deadline.isValid() && deadline < QDate::currentDate() && docBalance > Currency())
            r.GetValue(QStringLiteral("PAY_DEADLINE"), Field, AFont, Background);
        if (CurrentValue("IS_WITHOUT_JOINS").toInt() != 0)
            r.GetValue(QStringLiteral("WITHOUT_TOVAR"), Field, AFont, Background);
        if (docBalance < Currency())
            r.GetValue(QStringLiteral("DOC_BALANCE"), Field, AFont, Background);
        // A missing shipping date means something only for invoices and returns, so rows of other
        // kinds are not marked for lacking one.
        if ((code == OutInvoice || code == OutReturn || code == InInvoice || code == InReturn)
            && !CurrentValue("DATE_SHIPPING").isValid())
            r.GetValue(QStringLiteral("DOC_NOT_SHIPPED"), Field, AFont, Background);
        if (!CurrentMoney("PAY_SUMMARY_JOIN_BAD").isZero())
            r.GetValue(QStringLiteral("PAY_SUMMARY_JOIN_BAD"), Field, AFont, Background);
        // Looks at the cell and not at the row, so any negative money value gets this font colour,
        // even where a rule above has set another one.
        if (Field && !Field->IsNull() && (Field->DataType() == ftBCD || Field->DataType() == ftCurrency)
            && Field->AsCurrency() < Currency())
            AFont.Color = minus;
        // Comes last so that the opening and closing balance rows keep their own background
        // whatever rules matched before.
        if (code == Opening || code == Closing) {
            Background = FItogRowColor;
            if (CheckItogRowBold->isChecked())
                AFont.Bold = true;
        }
    };
}

// Gives an invalid QVariant when the table is closed or empty, the field is missing or its value
// is null. Callers can convert it without a check: toInt gives 0 and toDate an invalid date.
QVariant TMoneyOrgCardForm::CurrentValue(const char* Field) const
{
    if (!FTable->Active() || FTable->IsEmpty())
        return {};
    const TField* f = FTable->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Returns zero in the same cases, so a caller cannot tell an absent amount from a real zero.
Currency TMoneyOrgCardForm::CurrentMoney(const char* Field) const
{
    if (!FTable->Active() || FTable->IsEmpty())
        return {};
    const TField* f = FTable->FindField(QString::fromLatin1(Field));
    return f && !f->IsNull() ? f->AsCurrency() : Currency();
}

// The value -1 means that there is no row or no code. It is kept apart from 0, which a plain
// conversion of a missing value would give.
int TMoneyOrgCardForm::CurrentCode() const
{
    const QVariant v = CurrentValue("TYPE_DOC");
    return v.isValid() ? v.toInt() : -1;
}

// Gives 0 when there is no current row; Open reads that as no ID given.
qint64 TMoneyOrgCardForm::CurrentID() const { return CurrentValue("ID").toLongLong(); }

// Starts loading the statement for the chosen counterparty and period, then tries to return to the
// row named by ID and TYPE_DOC. It normally returns before the data is there, and OpenTerminate
// does the rest; with WaitFor it waits until the load is over. A call during a running load is
// dropped, not queued.
void TMoneyOrgCardForm::Open(qint64 ID, int TYPE_DOC, bool WaitFor)
{
    if (InRefresh())
        return;
    TDM* dm = DM;
    const QDate min = SettlementDate(EditMindate);
    if (min.isValid() && dm) {
        // The corrected start date is written back into the editor, so the user sees the period
        // really used, and the query below reads it from there.
        const QDate corrected = dm->DocReasons().CorrectMinDateSeeDoc(min.startOfDay()).date();
        if (corrected.isValid() && corrected != min)
            SetSettlementDate(EditMindate, corrected);
    }
    // Guards callers that do not come through the button, which UpdateButtons disables when the
    // right is missing.
    if (!FCanCard)
        throw Exception(QStringLiteral("Невозможен просмотр картотеки контрагента для данной группы пользователей"));
    const qint64 org = SettlementComboID(EditORG);
    if (org == 0) {
        CreateHintW(QStringLiteral("Необходимо указать контрагента, чья карточка в данный момент должна быть открыта"));
        return;
    }
    // The position must be taken now, from the old rows, before the load replaces them. Open(0,
    // -1, false) on a row with ID 57 and code 110 looks for that same pair afterwards. With no
    // rows the placeholders stay, and OpenTerminate skips the search.
    if (FTable->Active() && !FTable->IsEmpty()) {
        if (ID == 0)
            ID = CurrentID();
        if (TYPE_DOC == -1)
            TYPE_DOC = CurrentCode();
    }
    const QDate max = SettlementDate(EditMaxDate);
    // Read again and not taken from min, because the correction above may have changed the editor.
    const QDate from = SettlementDate(EditMindate);
    // A date is added under the same condition that is passed to SettlementStatementSQL, so the
    // parameters and the query text agree. An empty date leaves that side of the period without a
    // parameter.
    TSettlementsParams params{{QStringLiteral("ID_ORG"), org}};
    if (from.isValid())
        params.append({QStringLiteral("MIN_DATE"), from});
    if (max.isValid())
        params.append({QStringLiteral("MAX_DATE"), max});
    TDBThread* thread = StartSettlementsLoad(
        RequireDM(dm), this, Grid, FTable, SettlementStatementSQL(from.isValid(), max.isValid()), params,
        QStringLiteral("Просмотр карточки контрагентов"),
        QStringLiteral("Ошибка при генерации запроса по остаткам на счетах контрагентов"), [this] { OpenTerminate(); });
    // Without a thread there is no load to wait for, so the remembered row and FThread are left
    // unchanged.
    if (!thread)
        return;
    // The row to find and FThread are stored before Start, since OpenTerminate reads them when the
    // load ends.
    FLocateID = ID;
    FLocateType = TYPE_DOC;
    FThread = thread;
    thread->Start();
    if (WaitFor)
        WaitForSettlementsLoad(this, [this] { return InRefresh(); });
}

// Ends a load. A failed one only refreshes the buttons; after a good one the order is formats,
// position, grid, totals, buttons and linked views.
void TMoneyOrgCardForm::OpenTerminate()
{
    // The field is cleared before anything can fail, so after an unsuccessful load no later code,
    // the destructor included, meets the pointer of a finished thread.
    TDBThread* thread = FThread;
    FThread = nullptr;
    const QString endError = QStringLiteral("Ошибка при завершении запроса по приходным платежным документам");
    if (!SettlementsLoadEnded(this, thread, FTable, endError)) {
        UpdateButtons();
        return;
    }
    try {
        SetFieldsDisplayFormat(FTable, kSettlementMoneyFormat, QStringLiteral("%DEBET%;%KREDIT%;%BALANCE%;%SUMMARY%"),
                               false, true);
        SetFieldsDisplayFormat(FTable, QStringLiteral("hh:nn:ss"), QStringLiteral("TIME_DOC"));
        // Both values are needed: the code keeps a row of another kind with the same ID from being
        // taken for the wanted one. When the row is gone, for example after a deletion, the search
        // simply does not choose it.
        if (FLocateID != 0 && FLocateType != -1)
            FTable->Locate(QStringLiteral("ID;TYPE_DOC"), QVariantList{FLocateID, FLocateType});
        Grid->SetDataSet(FTable);
        FitSettlementColumns(Grid);
        ShowSummary();
        // Called directly because on the first load the row handler stays silent until the grid
        // has its table.
        UpdateButtons();
        DoSeeNaklad();
        Pages->setCurrentIndex(0);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), endError);
    }
}

// Calculates the totals from the loaded rows once and keeps them in FSummary, which
// SpButtonPrintClick uses again.
void TMoneyOrgCardForm::ShowSummary()
{
    FSummary = OrgCardSummary(FTable);
    const TOrgCardSummary& s = FSummary;
    // Each name must have been created from summaryRows: for an unknown one the map gives a null
    // pointer, which is used at once.
    auto set = [this](const char* Name, Currency Value) { Labels.value(QString::fromLatin1(Name))->SetValue(Value.toDouble()); };
    set("LabDebet_Balance1", s.DebetBalance1);
    set("LabKredit_Balance1", s.KreditBalance1);
    set("LabBalance1", s.DebetBalance1 - s.KreditBalance1);
    set("LabDebet_Summary", s.DebetSummary);
    set("LabKredit_Summary", s.KreditSummary);
    set("LabSummary", s.DebetSummary - s.KreditSummary);
    set("LabDebet_invoices", s.DebetInvoices);
    set("LabKredit_invoices", s.KreditInvoices);
    set("LabDebet_payments", s.DebetPayments);
    set("LabKredit_Payments", s.KreditPayments);
    set("LabDebet_contracts", s.DebetContracts);
    set("LabKredit_contracts", s.KreditContracts);
    set("LabDebet_Service_Jobs", s.DebetServiceJobs);
    set("LabDebet_Balance2", s.DebetBalance2);
    set("LabKredit_Balance2", s.KreditBalance2);
    set("LabBalance2", s.DebetBalance2 - s.KreditBalance2);
    set("LabDebetSummaryDeadline2", s.DebetDeadline2);
    set("LabKreditSummaryDeadline2", s.KreditDeadline2);
    set("LabDebetBadSummaryJoin", s.DebetBadSummaryJoin);
    set("LabKreditBadSummaryJoin", s.KreditBadSummaryJoin);
    TAppIniFile& ini = AppIniFile();
    const QString plain = QStringLiteral("font-weight: normal;");
    // Makes a non-zero amount bold and coloured. Zero sets the plain style explicitly, because the
    // label may still carry the mark of the previous load.
    auto mark = [&](const char* Name, Currency Value, TColor Colour) {
        TKMCurrencyLabel* l = Labels.value(QString::fromLatin1(Name));
        const QColor c(Colour & 0xFF, (Colour >> 8) & 0xFF, (Colour >> 16) & 0xFF);
        l->setStyleSheet(Value.isZero() ? plain : QStringLiteral("font-weight: bold; color: %1;").arg(c.name()));
    };
    mark("LabDebetBadSummaryJoin", s.DebetBadSummaryJoin, ini.GetColorBadSummaryJoin());
    mark("LabKreditBadSummaryJoin", s.KreditBadSummaryJoin, ini.GetColorBadSummaryJoin());
    mark("LabDebetSummaryDeadline2", s.DebetDeadline2, ini.GetColorPayDeadline());
    mark("LabKreditSummaryDeadline2", s.KreditDeadline2, ini.GetColorPayDeadline());
}

// Combines the user's rights, the state of the table and the kind of the current row. It has to be
// called after a change in any of them, so the constructor, the row handler and both outcomes of a
// load do so.
void TMoneyOrgCardForm::UpdateButtons()
{
    const bool open = FTable->Active() && !InRefresh();
    // While the table is closed or loading, -1 is passed so that no kind of row is assumed.
    const TOrgCardRowButtons b = OrgCardRowButtons(open ? CurrentCode() : -1);
    SpButtonRefresh->setEnabled(FCanCard && !InRefresh());
    // These four do not depend on the kind of row; the handlers for editing and deleting check the
    // code themselves.
    for (QAction* a : {SpButtonDel, SpButtonAddDebet, SpButtonAddKredit, SpButtonDo})
        a->setEnabled(FCanPay && open);
    SpButtonPrint->setEnabled(open);
    SpeedButtonDoNakl->setEnabled(FCanPay && open && b.PayDoc);
    SpeedButtonPayInvoice->setEnabled(FCanCheck && open && b.PayInvoice);
    // Needs no open table, since the check window loads its own data and takes only the
    // counterparty from the card.
    SpButtonCheckPayTovar->setEnabled(FCanCheck);
    SpButtonSeeOplatNaklads->setEnabled(open && b.SeeDocs);
    SpButtonSeeOplatForNakl->setEnabled(open && b.SeePays);
}

void TMoneyOrgCardForm::SpButtonAddKreditClick()
{
    if (const qint64 id = EditInPayment(*DM, SettlementComboID(EditORG), 0); id != 0)
        Open(id, -1, false);
}

void TMoneyOrgCardForm::SpButtonAddDebetClick()
{
    if (const qint64 id = EditOutPayment(*DM, SettlementComboID(EditORG), 0); id != 0)
        Open(id, -1, false);
}

// Chooses the editor by the code of the current row. Payment and contract editors return 0 when
// nothing was saved, and only another result reloads the card.
void TMoneyOrgCardForm::SpButtonDoClick()
{
    using namespace StatementRow;
    if (!FTable->Active() || FTable->IsEmpty()) {
        CreateHintW(QStringLiteral("Нет ничего такого,\r что можно было бы отредактировать!"));
        return;
    }
    const int code = CurrentCode();
    const qint64 id = CurrentID();
    const qint64 org = SettlementComboID(EditORG);
    TDM& dm = *DM;
    if (code == InInvoice || code == InReturn || code == OutInvoice || code == OutReturn) {
        const bool in = code == InInvoice || code == InReturn;
        // Incoming and outgoing returns use the forms of their invoices. The form is found by its
        // registered name and shown without waiting, so unlike the other branches this one does
        // not reload the card.
        if (TForm* form = CreateRegisteredForm(in ? QStringLiteral("TInInvoiceForm") : QStringLiteral("TOutInvoiceForm"))) {
            IInterfaceID* intf = nullptr;
            if (GetInterfaceID(form, intf))
                intf->SetActiveID(id);
            form->show();
        }
    } else if (IsOutPayment(code)) {
        if (EditOutPayment(dm, org, id) != 0)
            Open(0, -1, false);
    } else if (IsPayment(code)) {
        if (EditInPayment(dm, org, id) != 0)
            Open(0, -1, false);
    } else if (code == ClientContract) {
        if (EditContractOut(dm, false, id, org) != 0)
            Open(0, -1, false);
    } else if (code == SupplierContract) {
        if (EditContractIn(dm, false, id, org) != 0)
            Open(0, -1, false);
    } else if (code == Service) {
        CreateHintW(QStringLiteral("Нельзя редактировать отсюда данные по услуге. Обратитесь в техиоддержку"));
    }
}

// Creates a payment for the document under the cursor, with its unpaid balance as the proposed
// amount. Supplier contracts and incoming invoices lead to a payment by us, client contracts,
// outgoing invoices and services to one from the counterparty; other rows do nothing.
void TMoneyOrgCardForm::SpeedButtonDoNaklClick()
{
    using namespace StatementRow;
    const int code = CurrentCode();
    const qint64 id = CurrentID();
    const qint64 org = SettlementComboID(EditORG);
    const Currency balance = CurrentMoney("DOC_BALANCE");
    TDM& dm = *DM;
    qint64 saved = 0;
    // The 0 asks for a new payment, and the next number gives the kind of document: 1 for an
    // invoice, 2 for a contract and, in the branch below, 3 for a service.
    if (code == SupplierContract || code == InInvoice)
        saved = EditOutPayment(dm, org, 0, code == InInvoice ? 1 : 2, id, balance);
    else if (code == ClientContract || code == OutInvoice || code == Service)
        saved = EditInPayment(dm, org, 0, code == OutInvoice ? 1 : code == ClientContract ? 2 : 3, id, balance);
    else
        return;
    if (saved != 0)
        Open(0, -1, false);
}

// Deletes the payment under the cursor after checking its kind, its date and the user's answer, in
// that order, so nobody is asked to confirm a deletion that would be refused.
void TMoneyOrgCardForm::SpButtonDelClick()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Карточка не открыта!"));
        return;
    }
    const int code = CurrentCode();
    if (!StatementRow::IsPayment(code)) {
        CreateHintW(QStringLiteral("Удалить можно только документы оплаты"));
        return;
    }
    // Payments older than the edit limit stay, as in their editors.
    const QDate date = CurrentValue("DATE_DOC").toDate();
    TDM* dm = DM;
    if (dm && !dm->DocReasons().CheckMinDateDocsEdit(date.startOfDay(), true))
        return;
    if (AskConfirm(QStringLiteral("Удалить запись?")) != 1)
        return;
    try {
        // Only payments get this far, so a code that is not outgoing means an incoming one. After
        // a failure the message is shown and the card keeps its rows and position.
        DeletePayment(dm->FibDB(), !StatementRow::IsOutPayment(code), CurrentID());
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка"));
        return;
    }
    // Steps to the row above before the reload, as the deleted one can no longer be found; Open
    // then returns to this neighbour.
    FTable->Prior();
    Open(CurrentID(), CurrentCode(), false);
}

// Passes the current row and the amount fitting each view to the linked views that are open. It
// runs on every reported row change, so it only looks the views up and never creates them.
void TMoneyOrgCardForm::DoSeeNaklad()
{
    using namespace StatementRow;
    if (!Grid->DataSet())
        return;
    const qint64 org = SettlementComboID(EditORG);
    const int code = CurrentCode();
    const qint64 id = CurrentID();
    const Currency debet = CurrentMoney("DEBET_SUMMARY");
    const Currency kredit = CurrentMoney("KREDIT_SUMMARY");
    // The amount follows the code range: below 100 it is zero, from 100 to 199 the debit, from 200
    // the credit. A code of 150 gives the debit and 205 the credit, while -1 for no row falls into
    // the first range.
    if (TSeeOplatNakladForm* docs = SeeOplatNakladForm())
        docs->SetRow(org, id, code, code < 100 ? Currency() : code < 200 ? debet : kredit);
    // Here the side depends on who owes: documents the counterparty pays carry their sum in debit,
    // those we pay in credit. Other rows, payments included, send zero.
    if (TSeeOplatForNaklForm* pays = SeeOplatForNaklForm())
        pays->SetRow(org, id, code,
                     code == ClientContract || code == OutInvoice || code == Service ? debet
                     : code == SupplierContract || code == InInvoice                ? kredit
                                                                                     : Currency());
}

// Opens the dialog that links documents to the current payment and reloads the card only when it
// is accepted.
void TMoneyOrgCardForm::SpeedButtonPayInvoiceClick()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта!"));
        return;
    }
    const int code = CurrentCode();
    if (!StatementRow::IsPayment(code))
        return;
    TPayDocForm links(this);
    // Other codes have already returned, so this comparison only has to tell incoming payments
    // from outgoing ones.
    links.SetIsPayIn(code >= StatementRow::InPayment);
    links.SetOrg(SettlementComboID(EditORG));
    links.ThisID = CurrentID();
    const Currency kredit = CurrentMoney("KREDIT_SUMMARY");
    // A payment's sum stands on one side of the statement, so the debit is taken when the credit
    // is zero: credit 0 and debit 500 require 500 to be linked.
    links.SetRequiredSum(kredit.isZero() ? CurrentMoney("DEBET_SUMMARY") : kredit);
    links.Open(true);
    if (ShowModal(&links) == QDialog::Accepted)
        Open(0, -1, false);
}

void TMoneyOrgCardForm::SpButtonCheckPayTovarClick()
{
    // Created without an owner, so the window can stay open after the card is closed.
    auto* check = new TCheckPayTovarForm;
    SetSettlementComboID(check->EditOrg, SettlementComboID(EditORG));
    // QPointer becomes null when the card is destroyed, and the callback then does nothing instead
    // of calling a dead object.
    const QPointer<TMoneyOrgCardForm> card(this);
    check->Fupdateproc = [card] {
        if (card)
            card->UpdateProc();
    };
    check->show();
    check->Open(0, 0);
}

// Prints the loaded rows together with the totals that ShowSummary stored, so the report and the
// labels show the same figures.
void TMoneyOrgCardForm::SpButtonPrintClick()
{
    if (!FTable->Active()) {
        CreateHintW(QStringLiteral("Данные не открыты"));
        return;
    }
    const TOrgCardSummary& s = FSummary;
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Карточка покупателя");
    manager.SetDataSet(FTable);
    // Wraps the amount as a Currency and not as a double, so the report variable keeps the exact
    // type.
    auto money = [](Currency c) { return QVariant::fromValue(c); };
    manager.SetVariable(QStringLiteral("VARORG"), SettlementComboID(EditORG));
    manager.SetVariable(QStringLiteral("VARORGNAME"), EditORG->text());
    manager.SetVariable(QStringLiteral("VARMAXDATE"), SettlementDate(EditMaxDate));
    manager.SetVariable(QStringLiteral("VARMINDATE"), SettlementDate(EditMindate));
    manager.SetVariable(QStringLiteral("VARCHECKSHIPPING"), CheckOtgruska->isChecked());
    manager.SetVariable(QStringLiteral("VARDEBET_BALANCE1"), money(s.DebetBalance1));
    manager.SetVariable(QStringLiteral("VARKREDIT_BALANCE1"), money(s.KreditBalance1));
    // Balances are calculated as on the labels, debit minus credit: 700 against 1000 prints -300.
    manager.SetVariable(QStringLiteral("VARBALANCE1"), money(s.DebetBalance1 - s.KreditBalance1));
    manager.SetVariable(QStringLiteral("VARDEBET_BALANCE2"), money(s.DebetBalance2));
    manager.SetVariable(QStringLiteral("VARKREDIT_BALANCE2"), money(s.KreditBalance2));
    manager.SetVariable(QStringLiteral("VARBALANCE2"), money(s.DebetBalance2 - s.KreditBalance2));
    manager.SetVariable(QStringLiteral("VARDEBET_SUMMARY"), money(s.DebetSummary));
    manager.SetVariable(QStringLiteral("VARKREDIT_SUMMARY"), money(s.KreditSummary));
    manager.SetVariable(QStringLiteral("VARSUMMARY"), money(s.DebetSummary - s.KreditSummary));
    manager.SetVariable(QStringLiteral("VARDEBET_INVOICES"), money(s.DebetInvoices));
    manager.SetVariable(QStringLiteral("VARKREDIT_INVOICES"), money(s.KreditInvoices));
    manager.SetVariable(QStringLiteral("VARDEBET_CONTRACTS"), money(s.DebetContracts));
    manager.SetVariable(QStringLiteral("VARKREDIT_CONTRACTS"), money(s.KreditContracts));
    manager.SetVariable(QStringLiteral("VARDEBET_PAYMENTS"), money(s.DebetPayments));
    manager.SetVariable(QStringLiteral("VARKREDIT_PAYMENTS"), money(s.KreditPayments));
    manager.SetVariable(QStringLiteral("VARDEBET_SERVICE_JOBS"), money(s.DebetServiceJobs));
    manager.Execute(0);
}

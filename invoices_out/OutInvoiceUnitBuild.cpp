// The controls of the outgoing invoice window: header bands, button bar, grid, totals panel and
// menus.
#include "invoices_out/OutInvoiceUnit.h"

#include "core/TStringList.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "gui/ToolBars.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmShowHintUnit.h"
#include "invoices_in/CheckID_DOCUnit.h"
#include "invoices_in/InInvoiceColumns.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceHeaderKit.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotalsPanel.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ininvoice_p;

namespace {

// The outgoing grid's columns: the incoming window's, with these differences.
QList<TInGridColumn> outGridColumns(const TClientDataSet* Rows)
{
    // The entries must be upper case, because contains compares exactly against the upper-cased
    // field name; an entry in lower case would not match, and its column would keep the incoming
    // window's flag.
    static const QStringList readOnly{
        QStringLiteral("PRICE_FIRST"), QStringLiteral("PRICE_FIRST_WITH_NDS"), QStringLiteral("PRICE_OUT"),
        QStringLiteral("PRICE_OUT_DNMR"), QStringLiteral("PERCENT_IN"), QStringLiteral("NDS_OUT"),
        QStringLiteral("SHELF_LIFE"), QStringLiteral("SERIA"), QStringLiteral("CERTIFICATE"), QStringLiteral("ANALIZE"),
        QStringLiteral("SHELF_LIFE_CERTIFICATE"), QStringLiteral("DATE_CERTIFICATE"), QStringLiteral("DATE_ANALIZE"),
        QStringLiteral("PRICE_REGISTRY"), QStringLiteral("CUSTOMS_DECLARATION"), QStringLiteral("GTIN"),
        QStringLiteral("PASSPORT"), QStringLiteral("DATE_PASSPORT"), QStringLiteral("REG_NUMBER"),
        QStringLiteral("PRICE_OUT_WITHOUT_NDS"), QStringLiteral("ACTION_LAB"), QStringLiteral("ADVPRICESIN"),
        QStringLiteral("ISMARKING"), QStringLiteral("DATE_PRODUCER_OUT"), QStringLiteral("INDIVIDUAL_ORDER")};
    // These columns are opened for editing whatever the incoming window says. No name stands in
    // both lists, so the order of the two checks below doesn't matter; a column in neither list
    // keeps its incoming flag.
    static const QStringList editable{QStringLiteral("ARTICLE_GOODS"), QStringLiteral("ID_GOODS")};
    // Example, when the dataset has the fields: incoming PRICE, PRICE_OUT_DNMR, PRICE_OUT_DNMR,
    // BLOCKISENABLED come out as PRICE, PRICE_DNMR, PRICE_OUT_DNMR. PRICE brings its companion,
    // the second PRICE_OUT_DNMR is dropped and BLOCKISENABLED is skipped.
    QList<TInGridColumn> list;
    bool priceOutDnmrSeen = false;
    // Each column is taken by value, so the changes of title, field and read-only flag stay in
    // this list and don't reach the one the incoming window uses.
    for (TInGridColumn c : InGridColumns()) {
        // The upper-cased name is taken once, before c.Field may be replaced below, so the later
        // comparisons work on it whatever spelling the column itself ends up with.
        QString field = QString::fromLatin1(c.Field).toUpper();
        if (field == QStringLiteral("BLOCKISENABLED"))
            continue;
        // These two replacements change just the spelling handed to the dataset look-up and the
        // grid column; the read-only list is still matched through the upper-cased name.
        if (field == QStringLiteral("ISMARKING"))
            c.Field = "ISMARKING";
        if (field == QStringLiteral("INDIVIDUAL_ORDER"))
            c.Field = "individual_order";
        // The first "PRICE_OUT_DNMR" column is the batch's sale price of one part.
        if (field == QStringLiteral("PRICE_OUT_DNMR") && !priceOutDnmrSeen) {
            // The flag is set before the dataset is asked for the field. A later column of the
            // same name is therefore dropped even when the first one is dropped too for want of a
            // field.
            priceOutDnmrSeen = true;
            c.Title = "Цена прод. фасовки";
        } else if (field == QStringLiteral("PRICE_OUT_DNMR")) {
            continue;
        }
        if (readOnly.contains(field))
            c.ReadOnly = true;
        if (editable.contains(field))
            c.ReadOnly = false;
        // A column without a field in the dataset is left out, so the dataset must have its fields
        // defined before the grid is built; with none defined the list would come out empty.
        if (!Rows->FindField(QString::fromLatin1(c.Field)))
            continue;
        list.append(c);
        // The companion columns stand right after their anchor column and depend on it: when
        // PRICE, ISOSU or INDIVIDUAL_ORDER was skipped above, its companion does not appear
        // either.
        if (field == QStringLiteral("PRICE"))
            list.append({"PRICE_DNMR", "Цена фасовки", true});
        if (field == QStringLiteral("ISOSU"))
            list.append({"INFO_PREQ", "Заявка в приходе", true});
        if (field == QStringLiteral("INDIVIDUAL_ORDER"))
            list.append({"ADVPERCENT", "Надбавка /скидка (%)", true});
    }
    return list;
}

} // namespace

// Every band goes onto ControlBar, so that widget must exist before the first call; buildControls
// creates it ahead of the bands.
QWidget* TOutInvoiceForm::addBand(const QString& Name, const QString& Caption, const QString& Label)
{
    return invoiceheader::AddBand(ControlBar, Name, Caption, Label);
}

// Puts a caption at the end of the band's layout, so the order of calls is the order on screen.
// The band must already have a layout, as it is used without a check. A named label is also
// entered in HeaderLabels under that name, and a second label of the same name would replace the
// first there; an unnamed one is just shown.
QLabel* TOutInvoiceForm::addLabel(QWidget* Band, const QString& Name, const QString& Text)
{
    auto* label = new QLabel(Text, Band);
    if (!Name.isEmpty()) {
        label->setObjectName(Name);
        HeaderLabels.insert(Name, label);
    }
    Band->layout()->addWidget(label);
    return label;
}

// Builds the window from top to bottom: button bar, header bands, grid, totals, waybill line.
// FData and FState must exist before the call, since the grid takes its dataset from FData and the
// totals panel keeps an address inside FState. The menus of buildPopup are not made here; that
// method has to run later, because it uses the grid and the print menu created on the way.
void TOutInvoiceForm::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Runs first because it sets ToolBarButtons, which the next line puts into the layout; with
    // the two swapped a null widget would be added.
    buildButtons();
    layout->addWidget(ToolBarButtons);
    ControlBar = new QWidget(this);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    layout->addWidget(ControlBar);

    // The helpers are called through function pointers, which carry no default arguments, so each
    // call below has to pass every argument.
    const auto picker = invoiceheader::AddPicker;
    const auto line = invoiceheader::AddLine;
    const auto date = invoiceheader::AddDate;
    ToolBarKto = addBand(QStringLiteral("ToolBarKto"), QStringLiteral("От кого"), QString());
    addLabel(ToolBarKto, QStringLiteral("LabStorage"), QStringLiteral("От Кого: "));
    EditStorage = picker(ToolBarKto, QStringLiteral("EditStorage"), 200);
    EditStorageAdv = line(ToolBarKto, QStringLiteral("EditStorageAdv"), 100);

    ToolBarManager = addBand(QStringLiteral("ToolBarManager"), QStringLiteral("Через кого"), QString());
    addLabel(ToolBarManager, QStringLiteral("LabManager"), QStringLiteral("Менеджер/торг.агент: "));
    EditManager = picker(ToolBarManager, QStringLiteral("EditManager"), 160);
    EditManager->setToolTip(QStringLiteral("Менеджер"));

    ToolBarKomu = addBand(QStringLiteral("ToolBarKomu"), QStringLiteral("Кому"), QString());
    addLabel(ToolBarKomu, QStringLiteral("LabOrg"), QStringLiteral("Кому: "));
    EditOrg = picker(ToolBarKomu, QStringLiteral("EditOrg"), 220);
    EditOrgAdv = line(ToolBarKomu, QStringLiteral("EditOrgAdv"), 100);
    // Made directly instead of through addLabel, so it is not in HeaderLabels and code that walks
    // that table doesn't touch it. The dash is the text shown until a value is set.
    LabSentTypeORG = new QLabel(QStringLiteral("-"), ToolBarKomu);
    LabSentTypeORG->setObjectName(QStringLiteral("LabSentTypeORG"));
    ToolBarKomu->layout()->addWidget(LabSentTypeORG);

    ToolBarOsnov = addBand(QStringLiteral("ToolBarOsnov"), QStringLiteral("Основание"), QString());
    addLabel(ToolBarOsnov, QStringLiteral("LabDocReason"), QStringLiteral("Основание: "));
    EditDocReasonAdv = line(ToolBarOsnov, QStringLiteral("EditDocReasonAdv"), 100);
    EditDocReason = picker(ToolBarOsnov, QStringLiteral("EditDocReason"), 160);

    ToolBarSrokNaklad = addBand(QStringLiteral("ToolBarSrokNaklad"), QStringLiteral("Срок действия накладной"), QString());
    addLabel(ToolBarSrokNaklad, QStringLiteral("LabSrok"), QStringLiteral("Срок оплаты: "));
    SROKEdit = date(ToolBarSrokNaklad, QStringLiteral("SROKEdit"));
    editSrokDays = line(ToolBarSrokNaklad, QStringLiteral("editSrokDays"), 40);
    // The validator limits typing and not setText, so code can still put other text there. An
    // empty field or a lone minus counts as unfinished input and can be typed, which means the
    // textChanged handler below may meet text that is no number. The line edit is the validator's
    // parent and deletes it; setValidator alone takes no ownership.
    editSrokDays->setValidator(new QIntValidator(-100000, 100000, editSrokDays));
    // The due date and the number of days are two views of one term, and each has a handler for
    // its own change. Both signals also fire when code sets the value, so a handler that writes
    // the other control sets off that control's handler in turn.
    connect(SROKEdit, &QDateEdit::dateChanged, this, [this] { SrokEdit1Change(); });
    // EditDateDoc is created further down, in ToolBarDATA. The lambda reads the member when the
    // signal comes, so this works as long as nothing changes the days text before that band is
    // built; until then PaymentBase would be given a null pointer.
    connect(editSrokDays, &QLineEdit::textChanged, this,
            [this] { invoiceheader::SrokDaysChanged(SROKEdit, editSrokDays, invoiceheader::PaymentBase(EditDateDoc)); });

    ToolBarFactura = addBand(QStringLiteral("ToolBarFactura"), QStringLiteral("№ счет фактуры"), QString());
    SpButtonPlusFactura = new QToolButton(ToolBarFactura);
    SpButtonPlusFactura->setObjectName(QStringLiteral("SpButtonPlusFactura"));
    SpButtonPlusFactura->setText(QStringLiteral("+"));
    SpButtonPlusFactura->setToolTip(QStringLiteral("Создать новый номер для счет-фактуры"));
    ToolBarFactura->layout()->addWidget(SpButtonPlusFactura);
    addLabel(ToolBarFactura, QStringLiteral("LabNomerFactura"), QStringLiteral("№ счет- фактуры: "));
    EditNumberFact = line(ToolBarFactura, QStringLiteral("EditNumberFact"), 90);
    connect(SpButtonPlusFactura, &QToolButton::clicked, this, [this] { GetNewFactura(); });
    // textChanged, unlike textEdited, also fires when code sets the text. Filling this field while
    // an invoice is open therefore marks the invoice changed as well, and code that merely loads
    // values has to allow for that. The document code field below is connected in the same way.
    connect(EditNumberFact, &QLineEdit::textChanged, this, [this] { SetInvoiceChanged(); });

    ToolBarNOMER = addBand(QStringLiteral("ToolBarNOMER"), QStringLiteral("Номер накладной"), QString());
    addLabel(ToolBarNOMER, QStringLiteral("LabNumberDoc"), QStringLiteral("№: "));
    EditNumberDoc = picker(ToolBarNOMER, QStringLiteral("EditNumberDoc"), 90);
    // Fixes both the minimum and the maximum width, so the layout can neither stretch nor shrink
    // the number field.
    EditNumberDoc->setFixedWidth(90);
    EditNumberDoc->setToolTip(QStringLiteral("Номер можно выбрать из списка!"));
    EditNumberDoc->setText(QStringLiteral("0"));
    connect(EditNumberDoc, &TkmComboEdit::ButtonClick, this, [this] { EditNumberDocButtonClick(); });

    ToolBarDATA = addBand(QStringLiteral("ToolBarDATA"), QStringLiteral("Дата накладной"), QString());
    addLabel(ToolBarDATA, QStringLiteral("LabDateDoc"), QStringLiteral("Дата:"));
    EditDateDoc = date(ToolBarDATA, QStringLiteral("EditDateDoc"));
    BtnAddDAy = new QToolButton(ToolBarDATA);
    BtnAddDAy->setObjectName(QStringLiteral("BtnAddDAy"));
    BtnAddDAy->setText(QStringLiteral("+1"));
    BtnAddDAy->setToolTip(QStringLiteral("+1 день"));
    ToolBarDATA->layout()->addWidget(BtnAddDAy);
    connect(BtnAddDAy, &QToolButton::clicked, this, [this] {
        // A valid date moves one day on and rolls over the month or year, for example 31 December
        // to 1 January. Without a valid date the button fills in today, not tomorrow.
        const QDate d = dateOf(EditDateDoc);
        setDateOf(EditDateDoc, d.isValid() ? d.addDays(1) : QDate::currentDate());
    });

    Toolbar972 = addBand(QStringLiteral("Toolbar972"), QStringLiteral("Дата отгрузки"), QString());
    addLabel(Toolbar972, QStringLiteral("LabDateShipping"), QStringLiteral("Отгрузка: "));
    CheckShipping = new QCheckBox(Toolbar972);
    CheckShipping->setObjectName(QStringLiteral("CheckShipping"));
    Toolbar972->layout()->addWidget(CheckShipping);
    EditDateShipping = date(Toolbar972, QStringLiteral("EditDateShipping"));
    // clicked comes from the user's click and not from setChecked, so code can show the state of
    // the box without changing the shipping date. Ticking starts from the document date, clearing
    // passes a null date. If the document has no valid date, ticking passes an invalid date too.
    connect(CheckShipping, &QCheckBox::clicked, this, [this](bool Checked) {
        SetInvoiceDateShipping(Checked ? dateOf(EditDateDoc) : QDate());
    });
    // dateChanged also fires when code sets the date, so SetInvoiceDateShipping can be entered
    // again from here if it writes to this edit. Qt emits the signal just for a real change, so
    // setting the same date again ends the round.
    connect(EditDateShipping, &QDateEdit::dateChanged, this, [this] { SetInvoiceDateShipping(dateOf(EditDateShipping)); });

    ToolBarPost = addBand(QStringLiteral("ToolBarPost"), QStringLiteral("Код документа"), QString());
    addLabel(ToolBarPost, QStringLiteral("LabID_DOC"), QStringLiteral("Код: "));
    EditNumberDocExt = line(ToolBarPost, QStringLiteral("EditNumberDocExt"), 90);
    BtnCheckNumber = new QToolButton(ToolBarPost);
    BtnCheckNumber->setObjectName(QStringLiteral("BtnCheckNumber"));
    BtnCheckNumber->setText(QStringLiteral("?x"));
    BtnCheckNumber->setToolTip(QStringLiteral("Проверить данный номер на наличие в базе"));
    ToolBarPost->layout()->addWidget(BtnCheckNumber);
    connect(EditNumberDocExt, &QLineEdit::textChanged, this, [this] { SetInvoiceChanged(); });
    connect(BtnCheckNumber, &QToolButton::clicked, this, [this] {
        // An empty number ends here with a hint, before any database query.
        if (EditNumberDocExt->text().isEmpty()) {
            CreateHint(QStringLiteral("Номер не указан"));
            return;
        }
        // The check works on the database and may throw. The exception is turned into a hint
        // inside the handler, because Qt does not support exceptions leaving a slot. The invoice
        // ID, customer and connection are read at the click, so they belong to the document shown
        // at that moment.
        try {
            CheckDuplicateDocNumbers(false, EditNumberDocExt->text(), GetActiveID(), GetIDORG(), FData->Dm()->FibDB());
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при проверке номера документа"));
        }
    });

    ToolBarConsignee = addBand(QStringLiteral("ToolBarConsignee"), QStringLiteral("Грузополучатель"), QString());
    addLabel(ToolBarConsignee, QStringLiteral("LabConsignee"), QStringLiteral("Получатель: "));
    EditConsignee = picker(ToolBarConsignee, QStringLiteral("EditConsignee"), 180);
    CheckAutoParent = new QCheckBox(ToolBarConsignee);
    CheckAutoParent->setObjectName(QStringLiteral("CheckAutoParent"));
    CheckAutoParent->setToolTip(QStringLiteral("Автоматически фильтровать грузополучателя по головному предприятию,\n"
                                               "указанному в покупателе"));
    ToolBarConsignee->layout()->addWidget(CheckAutoParent);
    // setChecked does not raise clicked, so code that restores this box has to call
    // SetConsigneeFilterByParent itself for the filter to follow.
    connect(CheckAutoParent, &QCheckBox::clicked, this, [this] { SetConsigneeFilterByParent(); });

    // The bank account and contract pickers' buttons are the contract unit's.
    ToolBar2 = addBand(QStringLiteral("ToolBar2"), QStringLiteral("Счет в банке"), QString());
    addLabel(ToolBar2, QStringLiteral("LabOrgsAccounts"), QStringLiteral("Счет в банке:"));
    EditOrgsAccounts = picker(ToolBar2, QStringLiteral("EditOrgsAccounts"), 180);
    EditOrgsAccounts->SetDirectInput(false);
    ToolBar3 = addBand(QStringLiteral("ToolBar3"), QStringLiteral("Договор"), QString());
    addLabel(ToolBar3, QStringLiteral("LabContracts"), QStringLiteral("Договор:"));
    EditContracts = picker(ToolBar3, QStringLiteral("EditContracts"), 200);
    EditContracts->SetDirectInput(false);

    ToolBarPreq = addBand(QStringLiteral("ToolBarPreq"), QStringLiteral("ToolBarPreq"), QString());
    addLabel(ToolBarPreq, QStringLiteral("LabInfoPreq"), QStringLiteral("Заявка: "));
    EditInfoPreq = line(ToolBarPreq, QStringLiteral("EditInfoPreq"), 200);

    // Bands flow left to right in rows until RestoreControlBar places them as remembered.
    invoiceheader::FlowBands(ControlBar, 1000);

    // Creates Grid, which the next line needs. The grid is the one item added with a stretch
    // factor, so it takes the height that the bars and panels leave over.
    buildGrid();
    layout->addWidget(Grid, 1);
    Totals = new TOutInvoiceTotalsPanel(FData, this);
    // The panel gets the address of the percent inside FState, not a copy, so it follows later
    // changes. FState must therefore not be replaced by a new object without setting this pointer
    // again.
    Totals->PercentSource = &FState->InvoicePercent;
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollSumm"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(Totals);
    // There is no vertical scroll bar, so the height must hold the whole panel and also the
    // horizontal bar that appears in a narrow window. With a panel hint of 60 and a bar of 17 the
    // area is fixed at 77; without the added 17 the bar would cover the panel's lowest part.
    scroll->setFixedHeight(Totals->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    layout->addWidget(scroll);

    layout->addWidget(invoiceheader::AddWaybillPanel(this, LabWaybillInfoNum, LabWayBillInfoDT, LabUserName));
}

// Makes the named actions first, then the buttons and menus that show them. Buttons are made in
// the order they are to stand on the bar. Of the named actions just ActionNew and ActionSave are
// connected here; the rest get no handler in this method, and a new command needs its own
// connection.
void TOutInvoiceForm::buildButtons()
{
    // Kept in a local variable of its real type as well, since the member is a plain QWidget
    // pointer and can't be used for SetShowCaptions or by the button lambdas.
    auto* buttons = new TToolBar(this);
    buttons->setObjectName(QStringLiteral("ToolBarButtons"));
    buttons->SetShowCaptions(true);
    ToolBarButtons = buttons;
    auto newAction = [this](const QString& Name, const QString& Caption, const QString& Hint) {
        return invoiceheader::NewAction(this, Name, Caption, Hint);
    };
    ActionNew = newAction(QStringLiteral("ActionNew"), QStringLiteral("Создать"), QStringLiteral("Создать новый документ"));
    ActionNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    connect(ActionNew, &QAction::triggered, this, [this] { NewOpen(); });
    ActionSave = newAction(QStringLiteral("ActionSave"), QStringLiteral("Сохранить"), QStringLiteral("Сохранить изменения в накладной"));
    ActionSave->setShortcut(QKeySequence(Qt::Key_F3));
    connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
    ActionPrintNaklad = newAction(QStringLiteral("ActionPrintNaklad"), QStringLiteral("Накладная"), QString());
    ActionPrintNaklad->setShortcut(QKeySequence(Qt::Key_F5));
    ActionPrintPacket = newAction(QStringLiteral("ActionPrintPacket"), QStringLiteral("Печать пакета документов"), QString());
    ActionSpTovar = newAction(QStringLiteral("ActionSpTovar"), QStringLiteral("Товары"), QStringLiteral("Справочник товаров"));
    ActionSpTovar->setShortcut(QKeySequence(Qt::Key_F6));
    ActionKart = newAction(QStringLiteral("ActionKart"), QStringLiteral("Картотека"), QStringLiteral("Вызвать картотеку товаров"));
    ActionKart->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F6));
    ActionEGAIS = newAction(QStringLiteral("ActionEGAIS"), QStringLiteral("Отправить данные в ЕГАИС"), QString());
    ActionEGAISShowDataFromCheque = newAction(QStringLiteral("ActionEGAISShowDataFromCheque"), QStringLiteral("Чек в ЕГАИС"),
                                              QStringLiteral("Показать данные чека в ЕГАИС"));
    ActionMarks = newAction(QStringLiteral("ActionMarks"), QStringLiteral("Марки"), QStringLiteral("Работа с марками в выбранной позиции"));
    ActionGisMTCheck = newAction(QStringLiteral("ActionGisMTCheck"), QStringLiteral("ГИС ?"), QStringLiteral("Запрос статуса марок в ГИС МТ"));
    ActionLoadMarksFromLaterInvoices = newAction(QStringLiteral("ActionLoadMarksFromLaterInvoices"), QStringLiteral("Из поздних.."),
                                                 QStringLiteral("Копировать марки из более поздних накладных"));
    ActionMDLP = newAction(QStringLiteral("ActionMDLP"), QStringLiteral("МДЛП обмен"), QStringLiteral("Обмен данными с МДЛП"));

    // Creates a button with an action of its own that has no object name; the name goes to the
    // button. Use it where no other control shares the command, and actionButton where an existing
    // action is to be shown.
    auto button = [&](const QString& Name, const QString& Caption, const QString& Hint) {
        return invoiceheader::AddActionButton(buttons, Name, newAction(QString(), Caption, Hint));
    };
    auto actionButton = [&](const QString& Name, QAction* Action) { return invoiceheader::AddActionButton(buttons, Name, Action); };
    // The window is the parent of each menu and deletes it; setMenu on a tool button does not take
    // ownership.
    auto menu = [this](const QString& Name) {
        auto* m = new QMenu(this);
        m->setObjectName(Name);
        return m;
    };
    auto item = [](QMenu* Menu, const char* Name, const QString& Caption) {
        QAction* a = Menu->addAction(Caption);
        a->setObjectName(QString::fromLatin1(Name));
        return a;
    };
    BtnSave = actionButton(QStringLiteral("BtnSave"), ActionSave);
    SpButtonCancel = button(QStringLiteral("SpButtonCancel"), QStringLiteral("Отменить"), QString());
    connect(SpButtonCancel, &QToolButton::clicked, this, [this] { SpButtonCancelClick(); });
    BtnNew = actionButton(QStringLiteral("BtnNew"), ActionNew);
    SpButtonOpen = button(QStringLiteral("SpButtonOpen"), QStringLiteral("Открыть"), QString());
    connect(SpButtonOpen, &QToolButton::clicked, this, [this] { SpButtonOpenClick(); });
    BtnClose = button(QStringLiteral("BtnClose"), QStringLiteral("Закрыть"), QString());
    // The false asks for the normal close, in which the user may keep a changed invoice open. The
    // result is not needed: in that case the document simply stays as it is.
    connect(BtnClose, &QToolButton::clicked, this, [this] { CloseInvoice(false); });

    MenuPrint = menu(QStringLiteral("MenuPrint"));
    SpButtonPrintOtherDoc = button(QStringLiteral("SpButtonPrintOtherDoc"), QStringLiteral("Печать"), QString());
    SpButtonPrintOtherDoc->setMenu(MenuPrint);
    // With InstantPopup a press anywhere on the button opens the menu, so the button has no
    // command of its own. MenuButtonPopup, used for the receipt, export and pricing buttons,
    // splits off an arrow for the menu and leaves the main part to a click handler.
    SpButtonPrintOtherDoc->setPopupMode(QToolButton::InstantPopup);

    PMPrintCash = menu(QStringLiteral("PMPrintCash"));
    NPrintCash = item(PMPrintCash, "NPrintCash", QStringLiteral("Печать чека"));
    NPrintCashCorrection = item(PMPrintCash, "NPrintCashCorrection", QStringLiteral("Печать чека коррекции"));
    BtnPrintCash = button(QStringLiteral("BtnPrintCash"), QStringLiteral("Чек"), QStringLiteral("Печать кассового чека"));
    BtnPrintCash->setMenu(PMPrintCash);
    BtnPrintCash->setPopupMode(QToolButton::MenuButtonPopup);

    ExportPopup = menu(QStringLiteral("ExportPopup"));
    NExportAuto = item(ExportPopup, "NExportAuto", QStringLiteral("Автоэкспорт накладной"));
    NExportOstrel = item(ExportPopup, "NExportOstrel", QStringLiteral("Экспорт накладных в стандартном пакете Ostrel"));
    N1C1 = item(ExportPopup, "N1C1", QStringLiteral("Экспорт накладных - с ручными настройками"));
    // This is the same action object that BtnEgais shows further down, so its enabling, text and
    // handler are shared by the menu item and the button.
    ExportPopup->addAction(ActionEGAIS);
    SpButtonExport = button(QStringLiteral("SpButtonExport"), QStringLiteral("Экспорт"), QStringLiteral("Экспорт расходных накладных"));
    SpButtonExport->setMenu(ExportPopup);
    SpButtonExport->setPopupMode(QToolButton::MenuButtonPopup);
    // The main part of this split button has no command; a click on it is passed to
    // ClickDropdownBtn with the button itself.
    connect(SpButtonExport, &QToolButton::clicked, this, [this] { ClickDropdownBtn(SpButtonExport); });

    SpButtonSpTovar = actionButton(QStringLiteral("SpButtonSpTovar"), ActionSpTovar);
    BtnKart = actionButton(QStringLiteral("BtnKart"), ActionKart);
    MenuBadSEries = menu(QStringLiteral("MenuBadSEries"));
    BtnBadSeries = button(QStringLiteral("BtnBadSeries"), QStringLiteral("Забраковки"), QString());
    BtnBadSeries->setMenu(MenuBadSEries);
    BtnBadSeries->setPopupMode(QToolButton::InstantPopup);
    PMPrices = menu(QStringLiteral("PMPrices"));
    // The pricing items are kept in no member, so other code can reach them just through PMPrices
    // or by object name. Changing one of these names silently breaks such a look-up.
    item(PMPrices, "NStdNac", QStringLiteral("Стандартный диалог"));
    item(PMPrices, "NNacAltGr", QStringLiteral("Расценка по значениям фикс.цен и альт.групп (Вариант 1)"));
    item(PMPrices, "NNacAltGr1", QStringLiteral("Расценка по значениям фикс.цен и альт.групп (Вариант 2)"));
    PMPrices->addSeparator();
    item(PMPrices, "NNacFromSpec", QStringLiteral("Определение расходной цены по спецификации с покупателем"));
    item(PMPrices, "NNacFromFDSC", QStringLiteral("Определение расходной цены по фиксированным надбавкам-скидкам"));
    NacenkaButton = button(QStringLiteral("NacenkaButton"), QStringLiteral("Расценка"),
                           QStringLiteral("Определение наценки (надбавки, скидки) для накладной"));
    NacenkaButton->setMenu(PMPrices);
    NacenkaButton->setPopupMode(QToolButton::MenuButtonPopup);
    SpButtonDivNakl = button(QStringLiteral("SpButtonDivNakl"), QStringLiteral("Раздробить"), QString());
    SpButtonDoPeres = button(QStringLiteral("SpButtonDoPeres"), QStringLiteral("->Приход"),
                             QStringLiteral("Создать приходную накладную из данного товара"));
    NEGAISShowDataFromCheque = actionButton(QStringLiteral("NEGAISShowDataFromCheque"), ActionEGAISShowDataFromCheque);
    BtnEgais = actionButton(QStringLiteral("BtnEgais"), ActionEGAIS);
    BtnMarks = actionButton(QStringLiteral("BtnMarks"), ActionMarks);
    BtnGisMTCheck = actionButton(QStringLiteral("BtnGisMTCheck"), ActionGisMTCheck);
    BtnLoadMarksFromLaterInvoices = actionButton(QStringLiteral("BtnLoadMarksFromLaterInvoices"), ActionLoadMarksFromLaterInvoices);
    BtnMDLP = actionButton(QStringLiteral("BtnMDLP"), ActionMDLP);
}

// Binds the grid to the rows dataset of FData and replaces its columns with the outgoing list. The
// dataset's fields must be defined by then, as outGridColumns leaves out columns it finds no field
// for.
void TOutInvoiceForm::buildGrid()
{
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // With this policy Qt emits customContextMenuRequested instead of handling the menu itself;
    // buildPopup connects that signal to PopupMenuNaklForm.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->SetDataSet(FData->TaThis());
    TkmDBGridColumns& columns = Grid->Columns();
    // The columns are cleared and added as one batch. EndUpdate must follow on the same path, so
    // don't put an early return between the two.
    columns.BeginUpdate();
    columns.Clear();
    for (const TInGridColumn& c : outGridColumns(FData->TaThis())) {
        TkmColumn* column = columns.Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        // Title must not be null, as its first character is read. For an empty title no caption is
        // set, and the column keeps the one it has after SetFieldName.
        if (*c.Title)
            column->Title().SetCaption(QString::fromUtf8(c.Title));
        column->SetReadOnly(c.ReadOnly);
        // Long texts start at a readable width.
        if (column->Width() > 200)
            column->SetWidth(200);
    }
    columns.EndUpdate();
    // Made last, when the grid already has its full set of columns.
    GridSaver = new TDBGridSaver(Grid);
}

// Fills the grid's context menu and the print menu. It must run after buildButtons and buildGrid,
// because it uses MenuPrint, the print actions and Grid without checking them. It also enters
// print commands with their rights in PrintCommands, so a second call would double both the menu
// items and the pairs.
void TOutInvoiceForm::buildPopup()
{
    PopupMenuNaklForm = new QMenu(this);
    PopupMenuNaklForm->setObjectName(QStringLiteral("PopupMenuNaklForm"));
    // Key is optional: an empty QKeySequence leaves the item without a shortcut.
    auto item = [this](const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
        QAction* action = PopupMenuNaklForm->addAction(Caption);
        action->setObjectName(QString::fromLatin1(Name));
        action->setShortcut(Key);
        return action;
    };
    item("NEditField", QStringLiteral("Редактировать поле"));
    NEditNN = item("NEditNN", QStringLiteral("Редактировать выделенный товарный код"), QKeySequence(Qt::ALT | Qt::Key_F2));
    NDelRecord = item("NDelRecord", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    connect(NDelRecord, &QAction::triggered, this, [this] {
        // The shortcut can arrive with no invoice open or no rows left, and then nothing happens
        // and the invoice is not marked changed. After a deletion the mark is set first, and the
        // totals are recounted just when automatic totals are on.
        if (!IsOpened() || FData->TaThis()->IsEmpty())
            return;
        FData->DeleteCurrentRow();
        SetInvoiceChanged();
        if (GetAutoShowSumma())
            ShowSummary();
    });
    NDoubleStr = item("NDoubleStr", QStringLiteral("Продублировать строку"), QKeySequence(Qt::CTRL | Qt::Key_Insert));
    NJoinOther = item("NJoinOther", QStringLiteral("Перераспределение карточек"), QKeySequence(Qt::ALT | Qt::Key_F12));
    NDoTemplate = PopupMenuNaklForm->addMenu(QStringLiteral("Применить шаблон автоматизации"));
    NDoTemplate->setObjectName(QStringLiteral("NDoTemplate"));
    // Only the template sub-menu is built when the menu opens.
    connect(PopupMenuNaklForm, &QMenu::aboutToShow, this, [this] {
        // The list is read anew at each opening, so templates added to the shared settings appear
        // without reopening the window. clear also deletes the actions the sub-menu owns, so no
        // pointer to them may be kept.
        NDoTemplate->clear();
        TStringList keys;
        sharedIni(*FData->Dm())->ReadSection(QStringLiteral("out_invoices_templates"), keys);
        for (int i = 0; i < keys.Count(); ++i) {
            const QString name = keys[i];
            // The name is captured by value, because the loop variable is gone by the time the
            // user picks the item. The key is both the item's text and the argument of DoTemplate.
            // An exception is shown as a hint and does not leave the handler.
            NDoTemplate->addAction(name, this, [this, name] {
                try {
                    DoTemplate(name);
                } catch (const std::exception& e) {
                    CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при исполнении шаблона"));
                }
            });
        }
        // With no templates the sub-menu is greyed out; since this line runs at each opening, it
        // becomes available again once the section has keys.
        NDoTemplate->setEnabled(!NDoTemplate->isEmpty());
    });
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { PopupMenuNaklForm->popup(Grid->viewport()->mapToGlobal(Pos)); });

    // One row of the table gives a menu item and its entry in PrintCommands; the handler is not
    // part of it and has to be connected separately. Caption is read as UTF-8 because it holds
    // Cyrillic, while Name and Right are read as Latin-1 and must stay ASCII.
    struct TPrintItem
    {
        const char* Name;
        const char* Caption;
        const char* Right;
    };
    const TPrintItem prints[] = {
        {"NPrintNaklad2", "Накладная (вторая форма)", "OPER:OUT_INVOICES:PRINT:INVOICE"},
        {"NFactura", "Счет-фактура", "OPER:OUT_INVOICES:PRINT:FACTURA"},
        {"NPrintProtocol", "Протокол согласования цен", "OPER:OUT_INVOICES:PRINT:PROTOCOL"},
        {"NPrintProtocolIsLiveNeed", "Протокол согласования цен (только ЖНВЛС)", "OPER:OUT_INVOICES:PRINT:PROTOCOL"},
        {"NPrintReestr", "Реестр цен", "OPER:OUT_INVOICES:PRINT:REGISTRY"},
        {"NPrintRegister", "Лист регистрации", "OPER:OUT_INVOICES:PRINT:REGISTRY1"},
        {"NPrintPril", "Приложение", "OPER:OUT_INVOICES:PRINT:PRIL"},
        {"NPrintShet", "Счет на оплату", "OPER:OUT_INVOICES:PRINT:SHET"},
        {"NPrintNaklCheck", "Товарный чек", "OPER:OUT_INVOICES:PRINT:PAY_CHECK"},
    };
    MenuPrint->addAction(ActionPrintPacket);
    // Neither this item nor the packet command above gets a pair in PrintCommands here, so the
    // rights kept in that list do not govern them. The same holds for the two items added after
    // the table.
    MenuPrint->addAction(QStringLiteral("Ценники, стеллажки, штрих-коды"))->setObjectName(QStringLiteral("NCennikPrint"));
    MenuPrint->addAction(ActionPrintNaklad);
    // ActionPrintNaklad exists already and is not in the table, so its pair is added by hand, with
    // the same right as the second form.
    PrintCommands << qMakePair(ActionPrintNaklad, QStringLiteral("OPER:OUT_INVOICES:PRINT:INVOICE"));
    for (const TPrintItem& p : prints) {
        QAction* action = MenuPrint->addAction(QString::fromUtf8(p.Caption));
        action->setObjectName(QString::fromLatin1(p.Name));
        PrintCommands << qMakePair(action, QString::fromLatin1(p.Right));
    }
    // addAction makes the menu the parent of the new action, so findChild can find it by name.
    // This must come after the loop, and the names must match the table: a renamed row would leave
    // the member null.
    NPrintShet = MenuPrint->findChild<QAction*>(QStringLiteral("NPrintShet"));
    NPrintNaklCheck = MenuPrint->findChild<QAction*>(QStringLiteral("NPrintNaklCheck"));
    NPrintPrihOrd = MenuPrint->addAction(QStringLiteral("Приходный ордер"));
    NPrintPrihOrd->setObjectName(QStringLiteral("NPrintPrihOrd"));
    NPrintNaklFinance = MenuPrint->addAction(QStringLiteral("Накладная по источникам финансирования"));
    NPrintNaklFinance->setObjectName(QStringLiteral("NPrintNaklFinance"));
    NPrintNaklFinance->setToolTip(QStringLiteral("Расходная накладная, разбитая по источникам финансирования"));
}

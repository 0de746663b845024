// The controls of the incoming invoice window: header bands, button bar, grid and menus.
#include "invoices_in/InInvoiceUnit.h"
#include "invoices_in/InInvoiceState.h"

#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "gui/DisabledByDesign.h"
#include "gui/ToolBars.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmdbGridSaver.h"
#include "invoices_in/CheckID_DOCUnit.h"
#include "invoices_in/GetContractsInUnit.h"
#include "invoices_in/InInvoiceColumns.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceGisMTCheck.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "invoices_in/InvoiceStateCommands.h"
#include "invoices_in/InvoiceHeaderKit.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ininvoice_p;

namespace {

// Runs its handler on a double click in the watched control.
class TInDoubleClickFilter : public QObject
{
public:
    // Parent owns the filter and so decides how long it lives, because installEventFilter takes no
    // ownership. The handler is kept by value, so whatever it captures must stay valid as long as
    // Parent does.
    TInDoubleClickFilter(QObject* Parent, std::function<void()> Handler) : QObject(Parent), FHandler(std::move(Handler)) {}
    // Returning true swallows the double click, so the watched control does not also react to it
    // in its own way, for example by selecting a word. Other events go to the base class, which
    // lets them through. Qt shows the filter events sent to the watched object itself, not those
    // sent to its child widgets.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::MouseButtonDblClick) {
            FHandler();
            return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<void()> FHandler;
};

} // namespace

// ControlBar is the parent of each band, so it must exist before the first call; buildControls
// creates it just after the button bar. The band menu later finds the bands again as direct
// children of ControlBar.
QWidget* TInInvoiceForm::addBand(const QString& Name, const QString& Caption, const QString& Label)
{
    return invoiceheader::AddBand(ControlBar, Name, Caption, Label);
}
// Builds the window from top to bottom: button bar, header bands, grid, waybill panel. FData must
// be set before the call, since buildGrid binds the grid to its rows. buildPopup is not called
// from here and has to come afterwards, because it fills MenuPrint and connects to Grid, which are
// both made during this method.
void TInInvoiceForm::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button bar wraps to the window's width above the header bands.
    buildButtons();
    // ToolBarButtons is still null until buildButtons has run, so that call has to stay ahead of
    // this line.
    layout->addWidget(ToolBarButtons);
    ControlBar = new QWidget(this);
    ControlBar->setObjectName(QStringLiteral("ControlBar"));
    // Without this policy Qt does not emit customContextMenuRequested, and the band menu connected
    // near the end of this method would never open.
    ControlBar->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ControlBar);

    using invoiceheader::AddLine;
    using invoiceheader::AddPicker;
    const auto picker = AddPicker;
    const auto line = AddLine;
    ToolBarKto = addBand(QStringLiteral("ToolBarKto"), QStringLiteral("От кого"), QStringLiteral("От Кого: "));
    EditOrg = picker(ToolBarKto, QStringLiteral("EditOrg"), 220);
    EditOrg->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    EditOrgAdv = line(ToolBarKto, QStringLiteral("EditOrgAdv"), 100);
    LabSentTypeORG = new QLabel(QStringLiteral("-"), ToolBarKto);
    LabSentTypeORG->setObjectName(QStringLiteral("LabSentTypeORG"));
    ToolBarKto->layout()->addWidget(LabSentTypeORG);

    ToolBarManager = addBand(QStringLiteral("ToolBarManager"), QStringLiteral("Через кого"),
                             QStringLiteral("Менеджер/торг.агент: "));
    EditManager = picker(ToolBarManager, QStringLiteral("EditManager"), 160);

    ToolBarKomu = addBand(QStringLiteral("ToolBarKomu"), QStringLiteral("Кому"), QStringLiteral("Кому: "));
    EditStorage = picker(ToolBarKomu, QStringLiteral("EditStorage"), 200);
    EditStorageAdv = line(ToolBarKomu, QStringLiteral("EditStorageAdv"), 100);

    ToolBarOsnov = addBand(QStringLiteral("ToolBarOsnov"), QStringLiteral("Основание"), QStringLiteral("Основание: "));
    EditDocReasonAdv = line(ToolBarOsnov, QStringLiteral("EditDocReasonAdv"), 100);
    EditDocReason = picker(ToolBarOsnov, QStringLiteral("EditDocReason"), 160);

    ToolBarFinance = addBand(QStringLiteral("ToolBarFinance"), QStringLiteral("Источник финансирования"),
                             QStringLiteral("Источник финанс.: "));
    EditFinance = picker(ToolBarFinance, QStringLiteral("EditFinance"), 160);

    // The band's object name differs from the member that holds it: ToolBarSrok is
    // "ToolBarSrokNaklad" here, and further down there are "Toolbar972", "ToolBarPost", "ToolBar1"
    // and "ToolBar3". A lookup by object name must use the string, not the member's name.
    ToolBarSrok = addBand(QStringLiteral("ToolBarSrokNaklad"), QStringLiteral("Срок действия накладной"),
                          QStringLiteral("Срок оплаты: "));
    SROKEdit = newDateEdit(ToolBarSrok, QStringLiteral("SROKEdit"));
    ToolBarSrok->layout()->addWidget(SROKEdit);
    editSrokDays = line(ToolBarSrok, QStringLiteral("editSrokDays"), 40);
    // Negative day counts are allowed. The validator restrains typing but not setText, and it lets
    // unfinished input such as an empty field or a lone "-" stand, so onSrokDaysChanged can be
    // called with text that is not yet a number.
    editSrokDays->setValidator(new QIntValidator(-100000, 100000, editSrokDays));
    // The date and the number of days describe the same term. Both signals, dateChanged here and
    // textChanged on the next line, fire for changes made by code as well as by the user, so a
    // handler that writes to the other field sets off the other handler whenever the value really
    // differs.
    connect(SROKEdit, &QDateEdit::dateChanged, this, [this] { onSrokDateChanged(); });
    connect(editSrokDays, &QLineEdit::textChanged, this, [this] { onSrokDaysChanged(); });

    ToolBarNOMER = addBand(QStringLiteral("ToolBarNOMER"), QStringLiteral("Номер накладной"), QStringLiteral("№: "));
    EditNumberDoc = new TkmComboEdit(ToolBarNOMER);
    EditNumberDoc->setObjectName(QStringLiteral("EditNumberDoc"));
    EditNumberDoc->setToolTip(QStringLiteral("Номер можно выбрать из списка!"));
    EditNumberDoc->setText(QStringLiteral("0"));
    EditNumberDoc->setFixedWidth(90);
    ToolBarNOMER->layout()->addWidget(EditNumberDoc);
    connect(EditNumberDoc, &TkmComboEdit::ButtonClick, this, [this] { EditNumberDocButtonClick(); });

    ToolBarDATA = addBand(QStringLiteral("ToolBarDATA"), QStringLiteral("Дата накладной"), QStringLiteral("Дата:"));
    EditDateDoc = newDateEdit(ToolBarDATA, QStringLiteral("EditDateDoc"));
    BtnAddDAy = new QToolButton(ToolBarDATA);
    BtnAddDAy->setObjectName(QStringLiteral("BtnAddDAy"));
    BtnAddDAy->setText(QStringLiteral("+1"));
    BtnAddDAy->setToolTip(QStringLiteral("+1 день"));
    ToolBarDATA->layout()->addWidget(EditDateDoc);
    ToolBarDATA->layout()->addWidget(BtnAddDAy);
    // An empty date becomes today, not tomorrow; a filled one moves by a calendar day, so 31
    // January gives 1 February. The button touches just the edit, and the document's state is
    // written by the dateChanged handler connected next.
    connect(BtnAddDAy, &QToolButton::clicked, this, [this] {
        const QDate d = dateOf(EditDateDoc);
        setDateOf(EditDateDoc, d.isValid() ? d.addDays(1) : QDate::currentDate());
    });
    // The state receives the date before onDateDocChanged runs, so whatever that method reads from
    // the state is already the new value. Swapping the two lines would let it work with the
    // previous date.
    connect(EditDateDoc, &QDateEdit::dateChanged, this, [this] {
        FState->SetDate(TInHeaderDate::DateDoc, dateOf(EditDateDoc));
        onDateDocChanged();
    });

    ToolBarShipping = addBand(QStringLiteral("Toolbar972"), QStringLiteral("Дата отгрузки"), QStringLiteral("Отгрузка: "));
    EditDateShipping = newDateEdit(ToolBarShipping, QStringLiteral("EditDateShipping"));
    CheckShipping = new QCheckBox(ToolBarShipping);
    CheckShipping->setObjectName(QStringLiteral("CheckShipping"));
    CheckShipping->setToolTip(QStringLiteral("Статус отгрузки"));
    ToolBarShipping->layout()->addWidget(EditDateShipping);
    ToolBarShipping->layout()->addWidget(CheckShipping);
    // The clicked signal comes from the user and not from setChecked, so showing a stored status
    // in the box does not come back here and overwrite the date. Ticking the box takes the
    // document's date as the shipping date, and clearing it stores an empty date, which stands for
    // not shipped.
    connect(CheckShipping, &QCheckBox::clicked, this, [this](bool Checked) {
        if (!Checked)
            SetInvoiceDateShipping(QDate());
        else
            SetInvoiceDateShipping(dateOf(EditDateDoc));
    });
    // Unlike the check box's clicked signal, dateChanged also fires when code puts another date
    // into the edit. SetInvoiceDateShipping can therefore be entered from a change that the
    // program itself made.
    connect(EditDateShipping, &QDateEdit::dateChanged, this,
            [this] { SetInvoiceDateShipping(dateOf(EditDateShipping)); });

    ToolBarDatePost = addBand(QStringLiteral("ToolBarDATEPOST"), QStringLiteral("Дата накладной поставщика"),
                              QStringLiteral("Дата накл. пост-ка: "));
    EditDatePost = newDateEdit(ToolBarDatePost, QStringLiteral("EditDatePost"));
    ToolBarDatePost->layout()->addWidget(EditDatePost);
    ToolBarDatePost->layout()->addWidget(new QLabel(QStringLiteral(" сч.ф. :"), ToolBarDatePost));
    EditDateFacturaPost = newDateEdit(ToolBarDatePost, QStringLiteral("EditDateFacturaPost"));
    ToolBarDatePost->layout()->addWidget(EditDateFacturaPost);

    ToolBarNumberOrg = addBand(QStringLiteral("ToolBarPost"), QStringLiteral("Код документа"), QStringLiteral("№ пост.: "));
    EditNumberDocOrg = line(ToolBarNumberOrg, QStringLiteral("EditNumberDocOrg"), 90);
    EditNumberDocOrg->setToolTip(QStringLiteral("Дополнительный код накладной (например, номер накладной поставщика)"));
    BtnCheckNumber = new QToolButton(ToolBarNumberOrg);
    BtnCheckNumber->setObjectName(QStringLiteral("BtnCheckNumber"));
    BtnCheckNumber->setText(QStringLiteral("?x"));
    BtnCheckNumber->setToolTip(QStringLiteral("Проверить данный номер на наличие в базе"));
    ToolBarNumberOrg->layout()->addWidget(BtnCheckNumber);
    // An empty number ends in a hint without any query. Otherwise the number is checked together
    // with the open invoice's id and the supplier's id, which is 0 when no supplier is chosen. The
    // number is taken as it stands in the edit, saved or not.
    connect(BtnCheckNumber, &QToolButton::clicked, this, [this] {
        if (EditNumberDocOrg->text().isEmpty()) {
            CreateHint(QStringLiteral("Номер не указан"));
            return;
        }
        // The check goes to the database and may throw. The exception is turned into a hint here
        // because Qt does not support exceptions that leave a slot and pass through its event
        // loop.
        try {
            CheckDuplicateDocNumbers(true, EditNumberDocOrg->text(), GetActiveID(), idOf(OrgElement), FData->Dm()->FibDB());
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при проверке номера документа"));
        }
    });

    ToolBarFactOrg = addBand(QStringLiteral("ToolBar1"), QStringLiteral("Счет-фактура поставщика"),
                             QStringLiteral(" Cч.факт пост.: "));
    EditNumberFactOrg = line(ToolBarFactOrg, QStringLiteral("EditNumberFactOrg"), 90);
    // textEdited fires for typing and not for setText, so filling the header from a stored invoice
    // does not mark the document changed. Using textChanged instead would make a freshly loaded
    // invoice look edited.
    for (QLineEdit* e : {EditNumberDocOrg, EditNumberFactOrg})
        connect(e, &QLineEdit::textEdited, this, [this] { SetInvoiceChanged(); });
    // The two supplier dates run the same handler as the payment date, not SetInvoiceChanged
    // directly as the two number fields above do. A change to onSrokDateChanged therefore affects
    // three edits: SROKEdit, EditDatePost and EditDateFacturaPost.
    for (QDateEdit* e : {EditDatePost, EditDateFacturaPost})
        connect(e, &QDateEdit::dateChanged, this, [this] { onSrokDateChanged(); });

    ToolBarConsignor = addBand(QStringLiteral("ToolBarConsignor"), QStringLiteral("Грузоотправитель"),
                               QStringLiteral("Отправитель: "));
    EditConsignor = picker(ToolBarConsignor, QStringLiteral("EditConsignor"), 180);
    CheckAutoParent = new QCheckBox(ToolBarConsignor);
    CheckAutoParent->setObjectName(QStringLiteral("CheckAutoParent"));
    CheckAutoParent->setToolTip(QStringLiteral("Автоматически фильтровать грузоотправителя по головному предприятию,\n"
                                               "указанному в поставщике"));
    ToolBarConsignor->layout()->addWidget(CheckAutoParent);
    // The click is passed on without the new check state, both for ticking and for clearing, so
    // setConsignorFilterByParent has to read the box itself and handle both cases.
    connect(CheckAutoParent, &QCheckBox::clicked, this, [this] { setConsignorFilterByParent(); });

    ToolBarContracts = addBand(QStringLiteral("ToolBar3"), QStringLiteral("Договор"), QStringLiteral("Договор:"));
    EditContracts = picker(ToolBarContracts, QStringLiteral("EditContracts"), 200);
    // The contract is held as an id, which typed text could not supply, so direct input is turned
    // off and the choice goes through chooseContract below.
    EditContracts->SetDirectInput(false);
    // Shared by the picker's button and by a double click in the field. Contracts are looked up
    // for one supplier, so with no supplier chosen (id 0) the user gets a warning and nothing is
    // changed. The contract held now is handed to the chooser, and whatever the chooser returns
    // goes to SetContractID with no test in between.
    const auto chooseContract = [this] {
        if (idOf(OrgElement) == 0) {
            CreateHintW(QStringLiteral("Не указан контрагент"));
            return;
        }
        SetContractID(GetContractInID(false, idOf(OrgElement), FState->ContractID, FData->Dm()->FibDB()));
    };
    connect(EditContracts, &TkmComboEdit::ButtonClick, this, chooseContract);
    // The filter is a child of the edit it watches, so both go away together. Its handler captures
    // the form, which outlives the edit as the owner of the widget tree.
    EditContracts->installEventFilter(new TInDoubleClickFilter(EditContracts, chooseContract));

    ToolBarInfo = addBand(QStringLiteral("ToolBarPreq"), QStringLiteral("ToolBarPreq"), QStringLiteral("Заявка: "));
    EditInfoPreq = line(ToolBarInfo, QStringLiteral("EditInfoPreq"), 200);

    ToolBarAccepted = addBand(QStringLiteral("ToolBarAccepted"), QStringLiteral("Дата отгрузки"), QStringLiteral("Принято: "));
    CheckDTAccepted = new QCheckBox(ToolBarAccepted);
    CheckDTAccepted->setObjectName(QStringLiteral("CheckDTAccepted"));
    CheckDTAccepted->setToolTip(QStringLiteral("Статус \"принято\""));
    EditDTAccepted = newDateEdit(ToolBarAccepted, QStringLiteral("EditDTAccepted"));
    ToolBarAccepted->layout()->addWidget(CheckDTAccepted);
    ToolBarAccepted->layout()->addWidget(EditDTAccepted);
    // Ticking the box with an empty date stores today. If a valid date already stands in the edit,
    // say 5 March, neither branch applies and that date is kept, not replaced by today. Clearing
    // the box stores an empty date.
    connect(CheckDTAccepted, &QCheckBox::clicked, this, [this](bool Checked) {
        if (Checked && !dateOf(EditDTAccepted).isValid())
            SetInvoiceDTAccepted(QDate::currentDate());
        else if (!Checked)
            SetInvoiceDTAccepted(QDate());
    });
    // The edit passes its date on for changes by the user and by code alike, so a date that
    // SetInvoiceDTAccepted shows in the edit can lead back into the same method.
    connect(EditDTAccepted, &QDateEdit::dateChanged, this, [this] { SetInvoiceDTAccepted(dateOf(EditDTAccepted)); });

    // Bands flow left to right in rows until RestoreControlBar places them as remembered.
    invoiceheader::FlowBands(ControlBar, 1000);
    // The menu is built anew for each request, so its ticks show which bands are visible at that
    // moment. The button bar and the bands for number, date, supplier and storage are left out, so
    // the user cannot hide them here. A disabled band is not offered either: disabling a band is
    // how code withdraws it from this menu.
    connect(ControlBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
        QMenu menu;
        // The search stops at direct children; a recursive one would also list the labels, edits
        // and check boxes inside the bands.
        for (QWidget* band : ControlBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (band == ToolBarButtons || band == ToolBarNOMER || band == ToolBarDATA || band == ToolBarKto
                || band == ToolBarKomu || !band->isEnabled())
                continue;
            // A band without a title is shown by its object name in square brackets; an untitled
            // "ToolBar3", for instance, would read "[ToolBar3]".
            QAction* item = menu.addAction(band->windowTitle().isEmpty()
                                               ? QLatin1Char('[') + band->objectName() + QLatin1Char(']')
                                               : band->windowTitle());
            item->setCheckable(true);
            // The tick is set before toggled is connected, so preparing the menu does not itself
            // show or hide a band.
            item->setChecked(band->isVisible());
            connect(item, &QAction::toggled, band, &QWidget::setVisible);
        }
        // exec blocks until the menu closes, which lets the menu and its actions live on the
        // stack. The signal gives the position in ControlBar's coordinates, while exec expects
        // screen coordinates.
        menu.exec(ControlBar->mapToGlobal(Pos));
    });

    buildGrid();
    // The stretch of 1 gives the grid the height left over by the other parts, which are added
    // without a stretch.
    layout->addWidget(Grid, 1);

    layout->addWidget(invoiceheader::AddWaybillPanel(this, LabWaybillInfoNum, LabWayBillInfoDT, LabUserName));
}

// Repeats the filter and the naming of ControlBar's context menu in buildControls, but gives the
// texts without opening a menu. A band excluded or renamed in one place has to be treated the same
// way in the other, or the list will no longer match what the user sees. The order is that of
// ControlBar's child list.
QStringList TInInvoiceForm::ToolBarMenuCaptions()
{
    QStringList captions;
    for (QWidget* band : ControlBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (band == ToolBarButtons || band == ToolBarNOMER || band == ToolBarDATA || band == ToolBarKto
            || band == ToolBarKomu || !band->isEnabled())
            continue;
        captions << (band->windowTitle().isEmpty() ? QLatin1Char('[') + band->objectName() + QLatin1Char(']')
                                                   : band->windowTitle());
    }
    return captions;
}

// Fills the grid's context menu and the print menu. It relies on buildButtons for MenuPrint and
// the shared actions, and on buildGrid for Grid, so both must have run. It should run once for a
// window: a second run would add the print items to MenuPrint and PrintCommands again.
void TInInvoiceForm::buildPopup()
{
    PopupMenuNaklForm = new QMenu(this);
    PopupMenuNaklForm->setObjectName(QStringLiteral("PopupMenuNaklForm"));
    // The object name lets other code find a command with findChild, so renaming one here can
    // break a lookup elsewhere. With no key given, an empty shortcut is set, which means none.
    auto item = [this](const char* Name, const QString& Caption, const QKeySequence& Key = {}) {
        QAction* action = PopupMenuNaklForm->addAction(Caption);
        action->setObjectName(QString::fromLatin1(Name));
        action->setShortcut(Key);
        return action;
    };
    NEditNN = item("NEditNN", QStringLiteral("Редактировать выделенный товарный код"), QKeySequence(Qt::ALT | Qt::Key_F2));
    connect(NEditNN, &QAction::triggered, this, [this] { NEditNNClick(); });
    NDelRecord = item("NDelRecord", QStringLiteral("Удалить"), QKeySequence(Qt::Key_Delete));
    NDivideAmount = item("NDivideAmount", QStringLiteral("Делитель товара в накладной"));
    connect(NDivideAmount, &QAction::triggered, this, [this] { NDivideAmountClick(); });
    // This is the very action created in buildButtons, not a copy, so enabling, disabling or
    // connecting it there takes effect in this menu too.
    PopupMenuNaklForm->addAction(ActionInInvoicesRowsBlock);
    NShowRegistry = item("NShowRegistry", QStringLiteral("Показать реестр цен с данным штрихкодом"), QKeySequence(Qt::Key_F4));
    connect(NShowRegistry, &QAction::triggered, this, [this] { NShowRegistryClick(); });
    NSaveBarcodeInReestr = item("NSaveBarcodeInReestr", QStringLiteral("Сохранить штрихкод(ы) в реестре штрихкодов"),
                                QKeySequence(Qt::ALT | Qt::Key_F5));
    N11 = item("N11", QStringLiteral("Поднять штрихкоды(ы) из справочника"));
    N11->setStatusTip(QStringLiteral("Поднять штрихкоды из справочника штрихкодов по производителям в выделенных строках"));
    connect(N11, &QAction::triggered, this, [this] { N11Click(); });
    NDoTemplate = PopupMenuNaklForm->addMenu(QStringLiteral("Применить шаблон автоматизации"));
    NDoTemplate->setObjectName(QStringLiteral("NDoTemplate"));
    NDvigNN = item("NDvigNN", QStringLiteral("Движение по коду"));
    connect(NDvigNN, &QAction::triggered, this, [this] { DvigNN(false); });
    NDvigNNKart = item("NDvigNNKart", QStringLiteral("Движение по коду с учетом карточки"));
    connect(NDvigNNKart, &QAction::triggered, this, [this] { DvigNN(true); });
    NDefaultStopPR = item("NDefaultStopPR", QStringLiteral("Накладная по-умолчанию помечается как не отгруженная"));
    NDefaultStopPR->setCheckable(true);
    // The template names are read from the shared settings each time the context menu opens, so a
    // template added meanwhile appears without reopening the window. clear() has to come first, or
    // the submenu would grow by the full list at each opening.
    const auto rebuildTemplates = [this] {
        NDoTemplate->clear();
        TStringList keys;
        sharedIni(*FData->Dm())->ReadSection(QStringLiteral("in_invoices_templates"), keys);
        for (int i = 0; i < keys.Count(); ++i) {
            const QString name = keys[i];
            // The key serves both as the menu text and as the argument of DoTemplate. It is
            // captured by value because the loop's variable is gone long before the user picks the
            // item.
            NDoTemplate->addAction(name, this, [this, name] {
                // An exception from a template becomes a hint here and does not travel up into
                // Qt's event handling.
                try {
                    DoTemplate(name);
                } catch (const std::exception& e) {
                    CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при исполнении шаблона"));
                }
            });
        }
        // With no keys in the section the submenu is greyed out, so the user does not open an
        // empty list.
        NDoTemplate->setEnabled(!NDoTemplate->isEmpty());
    };
    // aboutToShow is emitted before the menu appears, so the template submenu is already up to
    // date when the user reaches it.
    connect(PopupMenuNaklForm, &QMenu::aboutToShow, this, rebuildTemplates);
    // For a scrolling view Qt reports the position in the viewport's coordinates, so the viewport
    // and not the grid does the mapping; otherwise the menu would be shifted by the header and
    // frame. popup returns at once, which suits a menu that is a member and stays alive.
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { PopupMenuNaklForm->popup(Grid->viewport()->mapToGlobal(Pos)); });
    // One print form of the menu: the object name, the caption and the right it needs. The caption
    // holds Cyrillic text and is decoded as UTF-8, while the other two must stay plain Latin,
    // since they are read with fromLatin1.
    struct TPrintItem
    {
        const char* Name;
        const char* Caption;
        const char* Right;
    };
    // The order here is the order in the menu. Two entries may share a right: both price protocols
    // ask for the same one, so granting it opens the full form and the restricted form together.
    const TPrintItem prints[] = {
        {"NPrintNaklad2", "Накладная (вторая форма)", "OPER:IN_INVOICES:PRINT:INVOICE"},
        {"NFactura", "Счет-фактура", "OPER:IN_INVOICES:PRINT:FACTURA"},
        {"NPrintProtocol", "Протокол согласования цен", "OPER:IN_INVOICES:PRINT:PROTOCOL"},
        {"NPrintProtocolIsLiveNeed", "Протокол согласования цен (только ЖНВЛС)", "OPER:IN_INVOICES:PRINT:PROTOCOL"},
        {"NPrintReestr", "Реестр цен", "OPER:IN_INVOICES:PRINT:REGISTRY"},
        {"NPrintRegister", "Лист регистрации", "OPER:IN_INVOICES:PRINT:REGISTRY1"},
        {"NPrintPril", "Приложение", "OPER:IN_INVOICES:PRINT:PRIL"}};
    MenuPrint->addAction(ActionPrintPacket);
    // The label command is not put into PrintCommands, and neither is the packet command above it,
    // so the rights kept in that list do not govern them. The object name is what identifies this
    // item afterwards.
    MenuPrint->addAction(QStringLiteral("Ценники, стеллажки, штрих-коды"))->setObjectName(QStringLiteral("NCennikPrint"));
    MenuPrint->addAction(ActionPrintNaklad);
    // The main invoice form has the same right as its second form in the table, so the two are
    // granted together.
    PrintCommands << qMakePair(ActionPrintNaklad, QStringLiteral("OPER:IN_INVOICES:PRINT:INVOICE"));
    for (const TPrintItem& p : prints) {
        QAction* action = MenuPrint->addAction(QString::fromUtf8(p.Caption));
        action->setObjectName(QString::fromLatin1(p.Name));
        PrintCommands << qMakePair(action, QString::fromLatin1(p.Right));
    }
    // Has to follow the loop: the print items must exist, with their names set, before they can be
    // connected.
    ConnectPrintCommands();
    // The flag is set to the value it already has. The call matters for its effect on the
    // commands, which exist only now and must be enabled or disabled to suit the document's state.
    SetDocIsChanged(FState->Changed);
}


// Creates the window's actions first and the buttons after them, because some actions serve a
// button, a menu and a shortcut at once. The bar shows the buttons in the order of the calls
// below. The handlers use FData, FState and the header edits only when a command is run, so those
// edits need not exist yet.
void TInInvoiceForm::buildButtons()
{
    auto* buttons = new TToolBar(this);
    buttons->setObjectName(QStringLiteral("ToolBarButtons"));
    buttons->SetShowCaptions(true);
    // The member is a plain QWidget pointer, so calls special to TToolBar go through the local
    // variable in this method.
    ToolBarButtons = buttons;
    auto newAction = [this](const QString& Name, const QString& Caption, const QString& Hint) {
        return invoiceheader::NewAction(this, Name, Caption, Hint);
    };
    ActionNew = newAction(QStringLiteral("ActionNew"), QStringLiteral("Новый"), QStringLiteral("Создать новый документ"));
    ActionNew->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));
    connect(ActionNew, &QAction::triggered, this, [this] { NewOpen(); });
    ActionSave = newAction(QStringLiteral("ActionSave"), QStringLiteral("Сохранить"),
                           QStringLiteral("Сохранить изменения в накладной"));
    ActionSave->setShortcut(QKeySequence(Qt::Key_F3));
    // Connected to the action, not to the button, so F3 and a click on the button take the same
    // path.
    connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
    ActionPrintNaklad = newAction(QStringLiteral("ActionPrintNaklad"), QStringLiteral("Накладная"), QString());
    ActionPrintNaklad->setShortcut(QKeySequence(Qt::Key_F5));
    ActionPrintPacket = newAction(QStringLiteral("ActionPrintPacket"), QStringLiteral("Печать пакета документов"), QString());
    ActionSpTovar = newAction(QStringLiteral("ActionSpTovar"), QStringLiteral("Товары"), QStringLiteral("Справочник товаров"));
    ActionSpTovar->setShortcut(QKeySequence(Qt::Key_F6));
    ActionEGAIS = newAction(QStringLiteral("ActionEGAIS"), QStringLiteral("Отправить данные в ЕГАИС"), QString());
    ActionCheckQNT = newAction(QStringLiteral("ActionCheckQNT"), QStringLiteral("Сверка"),
                               QStringLiteral("Режим сравнения количества и штрихкодов"));
    ActionCheckQNT->setCheckable(true);
    ActionInInvoicesRowsBlock =
        newAction(QStringLiteral("ActionInInvoicesRowsBlock"), QStringLiteral("Заблокировать/снять блок (Карантин)"), QString());
    QAction* marks = newAction(QStringLiteral("ActionMarks"), QStringLiteral("Марки"),
                               QStringLiteral("Работа с марками в выбранной позиции"));
    QAction* gis = newAction(QStringLiteral("ActionGisMTCheck"), QStringLiteral("ГИС ?"),
                             QStringLiteral("Запрос статуса марок в ГИС МТ"));
    QAction* later = newAction(QStringLiteral("ActionLoadMarksFromLaterInvoices"), QStringLiteral("Из поздних.."),
                               QStringLiteral("Копировать марки из более поздних накладных"));
    QAction* buf = newAction(QStringLiteral("ActionMarksFromBuf"), QStringLiteral("Из буфера"),
                             QStringLiteral("Набрать марки из буфера"));
    QAction* mdlp = newAction(QStringLiteral("ActionMDLP"), QStringLiteral("МДЛП обмен"), QStringLiteral("Обмен данными с МДЛП"));
    // The list groups the commands on marks with the comparison mode so that they can be handled
    // together. ActionEGAIS is kept apart in its own member. The order differs from that of the
    // buttons on the bar.
    MarkingActions = {ActionCheckQNT, marks, buf, mdlp, gis, later};
    // The command receives a snapshot taken at the moment of the click. Record counts are read
    // just from open datasets; with the rows closed, RowsOpen is false and RowCount is 0. The
    // marks are loaded again when Execute returns true; otherwise those in memory stay as they
    // are.
    connect(mdlp, &QAction::triggered, this, [this] {
        TInvoiceMdlpState state;
        state.Changed = DocIsChanged();
        state.RowsOpen = FData->TaThis()->Active();
        state.RowCount = state.RowsOpen ? FData->TaThis()->RecordCount() : 0;
        state.MarksCount = FData->CDSMarks()->Active() ? FData->CDSMarks()->RecordCount() : 0;
        state.InvoiceID = GetActiveID();
        state.BasisID = GetIDDocReason();
        TInInvoiceMdlpCommand command(*FData->Dm());
        if (command.Execute(state))
            FData->LoadMarks();
    });
    connect(ActionEGAIS, &QAction::triggered, this, [this] {
        SetMenuItemDefault(ActionEGAIS);
        // The additional basis field takes precedence, and the picker's text is used when that
        // field is empty. The command is also told whether the document has unsaved changes.
        const QString name = EditDocReasonAdv->text();
        TInInvoiceEgaisCommand command(*FData->Dm());
        command.Execute(DocIsChanged(), GetActiveID(), name.isEmpty() ? EditDocReason->text() : name);
    });
    // The check works on the window's own datasets of marks and rows. The number and date come
    // from the loaded header data, not from the edits on screen. Nothing is reloaded afterwards,
    // unlike after the MDLP exchange.
    connect(gis, &QAction::triggered, this, [this] {
        TInvoiceGisMTCheck check(FData->CDSMarks(), FData->TaThis());
        check.Storage = GetIDStorage();
        check.NumberDoc = FData->Header.NumberDoc;
        check.DateDoc = FData->Header.DateDoc;
        check.Execute();
    });

    // For commands that belong to a single button: the object name goes to the button, and its
    // action is created with an empty one. The lambda captures local variables by reference and
    // must not be stored or connected to a signal.
    auto button = [&](const QString& Name, const QString& Caption, const QString& Hint) {
        return invoiceheader::AddActionButton(buttons, Name, newAction(QString(), Caption, Hint));
    };
    // Puts an existing action on the bar. The button follows its action, so its enabled state,
    // caption and tick should be changed on the action; a change made on the button itself is lost
    // at the action's next update.
    auto actionButton = [&](const QString& Name, QAction* Action) { return invoiceheader::AddActionButton(buttons, Name, Action); };
    actionButton(QStringLiteral("BtnSave"), ActionSave);
    SpButtonCancel = button(QStringLiteral("SpButtonCancel"), QStringLiteral("Отменить"),
                            QStringLiteral("Отменить изменения в накладной"));
    connect(SpButtonCancel, &QToolButton::clicked, this, [this] { SpButtonCancelClick(); });
    actionButton(QStringLiteral("BtnNew"), ActionNew);
    SpButtonOpen = button(QStringLiteral("SpButtonOpen"), QStringLiteral("Открыть"), QString());
    connect(SpButtonOpen, &QToolButton::clicked, this, [this] { SpButtonOpenClick(); });
    BtnClose = button(QStringLiteral("BtnClose"), QStringLiteral("Закрыть"), QString());
    // Closes the document and leaves the window open. With false the user may be asked about
    // unsaved changes and keep the invoice, in which case nothing further happens here.
    connect(BtnClose, &QToolButton::clicked, this, [this] { CloseInvoice(false); });

    // The menu is still empty when it is attached to its button; buildPopup fills it later.
    MenuPrint = new QMenu(this);
    MenuPrint->setObjectName(QStringLiteral("MenuPrint"));
    SpButtonPrintOtherDoc = button(QStringLiteral("SpButtonPrintOtherDoc"), QStringLiteral("Печать"), QString());
    SpButtonPrintOtherDoc->setMenu(MenuPrint);
    SpButtonPrintOtherDoc->setPopupMode(QToolButton::InstantPopup);

    ImportPopup = new QMenu(this);
    ImportPopup->setObjectName(QStringLiteral("ImportPopup"));
    NOpenImportForm = ImportPopup->addAction(QStringLiteral("Открыть окно импорта накладных"));
    NOpenImportForm->setObjectName(QStringLiteral("NOpenImportForm"));
    NImportAuto = ImportPopup->addAction(
        QStringLiteral("Автоматический импорт накладной (по индивидуальным настройкам поставщика)"));
    NImportAuto->setObjectName(QStringLiteral("NImportAuto"));
    NImportOther = ImportPopup->addAction(QStringLiteral("Импорт приходных накладных <- Общая форма"));
    NImportOther->setObjectName(QStringLiteral("NImportOther"));
    NImportOther->setStatusTip(QStringLiteral("Прием накладных из файлов разных форматов вручную"));
    NImportOstrel = ImportPopup->addAction(QStringLiteral("Импорт приходных накладных <- Ostrel"));
    NImportOstrel->setObjectName(QStringLiteral("NImportOstrel"));
    NImportOstrel->setStatusTip(QStringLiteral("Прием накладных от поставщиков, которые используют формат OSTREL"));
    connect(NOpenImportForm, &QAction::triggered, this, [this] { NOpenImportFormClick(); });
    connect(NImportAuto, &QAction::triggered, this, [this] { NImportAutoClick(); });
    connect(NImportOther, &QAction::triggered, this, [this] { NImportOtherClick(); });
    connect(NImportOstrel, &QAction::triggered, this, [this] { NImportOstrelClick(); });
    SpButtonImportExport = button(QStringLiteral("SpButtonImportExport"), QStringLiteral("Импорт"),
                                  QStringLiteral("Импорт приходных накладных"));
    SpButtonImportExport->setMenu(ImportPopup);
    // In this mode the arrow opens the menu while the body of the button emits clicked, which is
    // passed to ClickDropdownBtn. The print button above uses InstantPopup, where any press opens
    // the menu.
    SpButtonImportExport->setPopupMode(QToolButton::MenuButtonPopup);
    connect(SpButtonImportExport, &QToolButton::clicked, this, [this] { ClickDropdownBtn(SpButtonImportExport); });

    SpButtonSpTovar = actionButton(QStringLiteral("SpButtonSpTovar"), ActionSpTovar);
    connect(ActionSpTovar, &QAction::triggered, this, [this] { ActionSpTovarExecute(); });
    SpButtonRSJournal = button(QStringLiteral("SpButtonRSJournal"), QStringLiteral("Журнал продаж"),
                               QStringLiteral("Журнал продаж по данному контрагенту"));
    connect(SpButtonRSJournal, &QToolButton::clicked, this, [this] { SpButtonRSJournalClick(); });
    BtnBadSeries = button(QStringLiteral("BtnBadSeries"), QStringLiteral("Забраковки"), QString());
    PMPrices = new QMenu(this);
    PMPrices->setObjectName(QStringLiteral("PMPrices"));
    // std::pair deduces const char* for both members, so captions of different lengths still form
    // a single list type. The items get their object names here and can be found by them in
    // PMPrices.
    for (const auto& [name, caption] : {std::pair{"NStdNac", "Стандартный диалог"},
                                        std::pair{"NNacAltGr", "Расценка по значениям фикс.цен и альт.групп (Вариант 1)"},
                                        std::pair{"NNacAltGr1", "Расценка по значениям фикс.цен и альт.групп (Вариант 2)"}})
        PMPrices->addAction(QString::fromUtf8(caption))->setObjectName(QString::fromLatin1(name));
    NacenkaButton = button(QStringLiteral("NacenkaButton"), QStringLiteral("Расценка"), QString());
    NacenkaButton->setMenu(PMPrices);
    NacenkaButton->setPopupMode(QToolButton::MenuButtonPopup);
    NacenkaZakupButton = button(QStringLiteral("NacenkaZakupButton"), QStringLiteral("Закуп.цены"), QString());
    SpButtonDivNakl = button(QStringLiteral("SpButtonDivNakl"), QStringLiteral("Раздробить"), QString());
    SpButtonDoPeres = button(QStringLiteral("SpButtonDoPeres"), QStringLiteral("->Расход"), QString());
    SpButtonDoRSFromSpec = button(QStringLiteral("SpButtonDoRSFromSpec"), QStringLiteral("По специф."), QString());
    connect(SpButtonDoRSFromSpec, &QToolButton::clicked, this, [] {
        CreateHintW(QStringLiteral("Функция пока не работает. Обратитесь в техподдержку"), QStringLiteral(" "));
    });
    SpButtonSetSertifName = button(QStringLiteral("SpButtonSetSertifName"), QStringLiteral("Серт.органы"), QString());
    SpButtonSetReestrCens = button(QStringLiteral("SpButtonSetReestrCens"), QStringLiteral("Цены произв."), QString());
    SpButtonPreq = button(QStringLiteral("SpButtonPreq"), QStringLiteral("По заявкам"), QString());
    SetDisabledByDesign(SpButtonPreq->defaultAction(), QStringLiteral("Команда не выполняет действий в этой версии программы"));
    MenuCloneCards = new QMenu(this);
    MenuCloneCards->setObjectName(QStringLiteral("MenuCloneCards"));
    for (const auto& [name, caption] :
         {std::pair{"N20", "Искать серию в других приходах (с учетом производителя)"},
          std::pair{"N18", "Искать серию в других приходах (без производителя)"},
          std::pair{"N27", "Открыть накладную с найденной серией"},
          std::pair{"N25", "Скопировать параметры серии из найденных карточек"}})
        MenuCloneCards->addAction(QString::fromUtf8(caption))->setObjectName(QString::fromLatin1(name));
    // The lookup succeeds because the loop above has just created "N27" as a child of this menu.
    // If the name in the list were changed alone, findChild would return null and the command
    // would stay unconnected.
    connect(MenuCloneCards->findChild<QAction*>(QStringLiteral("N27")), &QAction::triggered, this, [this] { N27Click(); });
    BtnCloneCards = button(QStringLiteral("BtnCloneCards"), QStringLiteral("Повторы серий"), QString());
    BtnCloneCards->setMenu(MenuCloneCards);
    BtnCloneCards->setPopupMode(QToolButton::InstantPopup);
    BtnGoodsDivide = button(QStringLiteral("BtnGoodsDivide"), QStringLiteral("Делитель тов."),
                            QStringLiteral("Автоматическое деление всех товаров в накладной по таблице "
                                           "\"Деление товаров в приходных накладных\""));
    connect(BtnGoodsDivide, &QToolButton::clicked, this, [this] { BtnGoodsDivideClick(); });
    actionButton(QStringLiteral("BtnEgais"), ActionEGAIS);
    // ActionCheckQNT is checkable, so its button stays pressed while the comparison mode is on,
    // even when code switches the mode through the action.
    actionButton(QStringLiteral("BtnCheckQNT"), ActionCheckQNT);
    actionButton(QStringLiteral("BtnMarks"), marks);
    actionButton(QStringLiteral("BtnGisMTCheck"), gis);
    actionButton(QStringLiteral("BtnLoadMarksFromLaterInvoices"), later);
    actionButton(QStringLiteral("BtnMarksFromBuf"), buf);
    actionButton(QStringLiteral("BtnMDLP"), mdlp);
}

// Needs FData, whose row dataset feeds the grid. buildPopup connects to the grid's context menu
// signal, so the grid must be built before it.
void TInInvoiceForm::buildGrid()
{
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Makes the grid emit customContextMenuRequested, the signal that buildPopup uses to open the
    // rows' menu.
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    Grid->SetDataSet(FData->TaThis());
    TkmDBGridColumns& columns = Grid->Columns();
    // The update bracket groups the clearing and refilling of the columns into one change. It must
    // be closed by EndUpdate once the loop is done.
    columns.BeginUpdate();
    // The form's columns in place of the dataset's default ones.
    columns.Clear();
    // The order of the table from InGridColumns is the initial order of the columns. A column with
    // an empty title gets no caption from here, and read-only is set for each column from its own
    // entry.
    for (const TInGridColumn& c : InGridColumns()) {
        TkmColumn* column = columns.Add();
        column->SetFieldName(QString::fromLatin1(c.Field));
        if (*c.Title)
            column->Title().SetCaption(QString::fromUtf8(c.Title));
        column->SetReadOnly(c.ReadOnly);
    }
    columns.EndUpdate();
    // Created after the columns, so that it is attached to a grid which already has its full set
    // and not the dataset's defaults.
    GridSaver = new TDBGridSaver(Grid);
}

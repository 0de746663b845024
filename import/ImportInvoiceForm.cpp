/*
 * Builds the import window around a single row table and joins its controls to the handlers that
 * work on that table. The constructor creates the table and the registration object first, then
 * the controls, then the menus that hang on those controls, and last applies settings and rights;
 * later steps use what earlier ones made. Buttons, menu items, the scanner and the grid's double
 * click all end in methods of the form, which share the table, the header and the supplier's id.
 * Cell colouring reads the same table, so unmatched rows stand out as the user works through them.
 */
#include "import/ImportInvoiceForm.h"
#include "import/ImportInvoiceForm_p.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridDraw.h"
#include "gui/kmComboEdit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "import/ImportRegister.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "services/kmScanerDRV.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace importInvoiceForm {
namespace {

// The button belongs to Parent, which deletes it. Name becomes the Qt object name and is read as
// Latin-1, so it must stay plain ASCII; the visible Text may be Cyrillic.
QToolButton* toolButton(QWidget* Parent, const char* Name, const QString& Text, const QString& Hint)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Text);
    b->setToolTip(Hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Menu owns the action. An empty Key leaves it without a shortcut, and the returned pointer lets
// the caller add a tooltip or keep the item to enable and disable it later.
QAction* menuItem(QMenu* Menu, const QString& Text, QObject* Receiver, const std::function<void()>& Handler,
                  const QKeySequence& Key = {})
{
    QAction* a = Menu->addAction(Text);
    if (!Key.isEmpty())
        a->setShortcut(Key);
    // Receiver is the context object of the connection: when it is destroyed Qt drops the
    // connection, so a Handler that captured the form is not called after the form is gone.
    QObject::connect(a, &QAction::triggered, Receiver, Handler);
    return a;
}

} // namespace
} // namespace importInvoiceForm

// The order matters: FRegistration takes the table, the grid callbacks read it, and CreateMenus
// attaches menus to buttons made by CreateControls. DM is dereferenced here, so the data module
// must exist before the window is created.
TImportInvoiceForm::TImportInvoiceForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("ImportInvoiceForm"));
    // The window deletes itself when closed, so code that keeps a pointer to it past that moment
    // needs a guarded one such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Импорт приходной накладной"));
    FTable = new TClientDataSet(this);
    FRegistration = new TImportRegistration(*DM, FTable, this);
    CreateControls();
    CreateMenus();
    // The row table stays closed until the first reading.
    DefineTable();
    // An owner of another type leaves the window without a linked invoice. This waits for
    // DefineTable because linking also runs AdjustFieldSizes.
    if (auto* invoice = qobject_cast<TInInvoiceForm*>(Owner))
        SetInInvoiceForm(invoice);
    // Both signals are needed to follow the table being opened, closed or reset. They are
    // connected after DefineTable, so the direct call below sets the first state of the button.
    connect(FTable, &TDataSet::stateChanged, this, &TImportInvoiceForm::UpdateButtons);
    connect(FTable, &TDataSet::dataSetReset, this, &TImportInvoiceForm::UpdateButtons);
    UpdateButtons();
    // A failure here costs only the list of filter fields: the error is shown as a hint and the
    // window still opens.
    try {
        FillFilterFields();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при инициализации списка полей фильтрации"));
    }
    // Must follow CreateMenus, because the access check goes through the glossary menu items
    // stored there.
    ReadSettings();
    ShowSummary();
    resize(1100, 650);
}

TImportInvoiceForm::~TImportInvoiceForm()
{
    // The grid lets go of the table while both are still alive, since the base class deletes the
    // children later in an order this code does not control. Disconnecting the table then keeps
    // its closing signals from calling UpdateButtons on a form whose own members are already
    // destroyed.
    if (Grid)
        Grid->SetDataSet(nullptr);
    // The table, a child, is closed after this object's own part is gone.
    if (FTable)
        FTable->disconnect(this);
}

void TImportInvoiceForm::CreateControls()
{
    auto* main = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    main->addLayout(tools);
    SpButtonReadFile = importInvoiceForm::toolButton(this, "SpButtonReadFile", QStringLiteral("Файл"), QStringLiteral("Читать новый файл"));
    ToolButton4 = importInvoiceForm::toolButton(this, "ToolButton4", QStringLiteral("Пакет"), QStringLiteral("Импорт из пакета в формате Острела"));
    BtnImportFromJournal = importInvoiceForm::toolButton(this, "BtnImportFromJournal", QStringLiteral("Реестр"),
                                      QStringLiteral("Импорт накладной из реестра импортируемых накладных"));
    SpeedButtonNN = importInvoiceForm::toolButton(this, "SpeedButtonNN", QStringLiteral("Анализ"), QStringLiteral("Анализ наименований товаров"));
    SpeedButtonClearNN = importInvoiceForm::toolButton(this, "SpeedButtonClearNN", QStringLiteral("Очистить"), QStringLiteral("Очистить все коды"));
    BtnChangeNames = importInvoiceForm::toolButton(
        this, "BtnChangeNames", QStringLiteral("Наименования"),
        QStringLiteral("Внести изменения в наименования товаров, производителей и стран  в нашем справочнике"));
    SpButtonImportRegister = importInvoiceForm::toolButton(this, "SpButtonImportRegister", QStringLiteral("В накладную"),
                                        QStringLiteral("Прием данных в накладную"));
    SpeedButton4 = importInvoiceForm::toolButton(this, "SpeedButton4", QStringLiteral("Глоссарии"), QStringLiteral("Глосаррий по списку товаров"));
    // This list, not the order of creation, sets the order on the toolbar: the glossary button
    // comes before the one that sends the data to the invoice, which stays last.
    for (QToolButton* b : {SpButtonReadFile, ToolButton4, BtnImportFromJournal, SpeedButtonNN, SpeedButtonClearNN,
                           BtnChangeNames, SpeedButton4, SpButtonImportRegister})
        tools->addWidget(b);
    EditStorage = new TkmComboEdit(this);
    EditStorage->setObjectName(QStringLiteral("EditStorage"));
    EditStorage->setToolTip(QStringLiteral("Склад в импортируемой накладной"));
    EditStorage->setMinimumWidth(220);
    LabelStorage = new QLabel(QStringLiteral("-склад в накладной"), this);
    tools->addSpacing(12);
    tools->addWidget(LabelStorage);
    // The stretch factor gives the storage editor the spare width of the toolbar; the buttons keep
    // their natural size.
    tools->addWidget(EditStorage, 1);

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    main->addWidget(Pages, 1);
    auto* data = new QWidget(Pages);
    auto* dataLayout = new QVBoxLayout(data);
    Grid = new TkmDBGrid(data);
    Grid->setObjectName(QStringLiteral("Grid"));
    dataLayout->addWidget(Grid, 1);
    auto* totals = new QHBoxLayout;
    dataLayout->addLayout(totals);
    auto* sums = new QGridLayout;
    LabelSumPrice = new QLabel(data);
    LabelSumPriceWoNds = new QLabel(data);
    LabelSumSummary = new QLabel(data);
    LabelSumSummaryWoNds = new QLabel(data);
    LabelSumVolume = new QLabel(data);
    sums->addWidget(LabelSumPrice, 0, 0);
    sums->addWidget(LabelSumPriceWoNds, 1, 0);
    sums->addWidget(LabelSumSummary, 0, 1);
    sums->addWidget(LabelSumSummaryWoNds, 1, 1);
    sums->addWidget(LabelSumVolume, 2, 0);
    BitBtnRefresh = importInvoiceForm::toolButton(data, "BitBtnRefresh", QStringLiteral("Пересчитать"), QStringLiteral("Пересчитать суммы"));
    sums->addWidget(BitBtnRefresh, 2, 1);
    totals->addLayout(sums);
    // The header can have many lines, so its label scrolls inside a strip at most 90 pixels high
    // instead of pushing the grid out of view.
    auto* scroll = new QScrollArea(data);
    LabelHeader = new QLabel(scroll);
    LabelHeader->setObjectName(QStringLiteral("LabelHeader"));
    LabelHeader->setTextInteractionFlags(Qt::TextSelectableByMouse);
    LabelHeader->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroll->setWidget(LabelHeader);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(90);
    totals->addWidget(scroll, 1);
    Pages->addTab(data, QStringLiteral("Данные"));

    auto* filter = new QWidget(Pages);
    auto* filterLayout = new QGridLayout(filter);
    EditFilterName = new QComboBox(filter);
    EditFilterName->setObjectName(QStringLiteral("EditFilterName"));
    EditFilterValue = new QComboBox(filter);
    EditFilterValue->setObjectName(QStringLiteral("EditFilterValue"));
    // Editable, so the user can filter by a value that is not in the drop-down list.
    EditFilterValue->setEditable(true);
    filterLayout->addWidget(new QLabel(QStringLiteral("Фильтровать таблицу по полю:"), filter), 0, 0);
    filterLayout->addWidget(EditFilterName, 0, 1);
    filterLayout->addWidget(new QLabel(QStringLiteral("Значение поля:"), filter), 1, 0);
    filterLayout->addWidget(EditFilterValue, 1, 1);
    filterLayout->setRowStretch(2, 1);
    filterLayout->setColumnStretch(2, 1);
    Pages->addTab(filter, QStringLiteral("Фильтрация списка"));

    kmBarCodeScanerReceiver1 = new TkmBarCodeScanerReceiver(this);
    kmBarCodeScanerReceiver1->OnScannerEvent = [this](QObject* Sender, QString& Code) {
        kmBarCodeScanerReceiver1ScannerEvent(Sender, Code);
    };
    StorageElement = InitComboEdit<tr7RefElementOrgs>(EditStorage, QStringLiteral("FilterIsStorage"));

    // Colours what is not yet matched to our books. Missing goods mark every cell of the row; a
    // missing producer, certifying body or analysing body marks only its own two columns. With
    // ID_GOODS 15, a filled NAME_THIS and ID_PRODUCERS 0, only NAME_PRODUCER and ID_PRODUCERS
    // change colour; with ID_GOODS 0 the whole row does.
    Grid->OnGetCellParams = [this](QObject*, TField* Field, TGridFont& Font, TColor&, bool) {
        if (!Field || !FTable->Active())
            return;
        // A null id, a zero id and an id whose name is empty all count as unmatched, so a code
        // that yields no name in the book is marked as well.
        const auto blank = [this](const char* Id, const char* Name) {
            TField* id = FTable->FieldByName(QString::fromLatin1(Id));
            return id->IsNull() || id->AsLargeInt() == 0 || FTable->FieldByName(QString::fromLatin1(Name))->AsString().isEmpty();
        };
        // Upper case makes the comparisons below independent of how the field name was spelled
        // when the field was created.
        const QString name = Field->FieldName().toUpper();
        bool mark = blank("ID_GOODS", "NAME_THIS");
        if (!mark && (name == QLatin1String("NAME_PRODUCER") || name == QLatin1String("ID_PRODUCERS")))
            mark = blank("ID_PRODUCERS", "NAME_PRODUCER_THIS");
        if (!mark && (name == QLatin1String("NAME_CERTIFICATE") || name == QLatin1String("ID_CERTIFIERS")))
            mark = blank("ID_CERTIFIERS", "NAME_CERTIFICATE_THIS");
        if (!mark && (name == QLatin1String("NAME_ANALIZE") || name == QLatin1String("ID_CERTIFIERS_ANALIZE")))
            mark = blank("ID_CERTIFIERS_ANALIZE", "NAME_ANALIZE_THIS");
        // The colour is looked up for each marked cell and not kept in the form; unmarked cells
        // keep the font the grid passed in.
        if (mark)
            Font.Color = TColor(AppIniFile().ReadInteger(QStringLiteral("common"), QStringLiteral("ColorBlankStr1"), 16711680));
    };
    // Connected before the constructor fills the field list, so the handler may already run during
    // that filling, while the table is still closed.
    connect(EditFilterName, &QComboBox::currentIndexChanged, this, &TImportInvoiceForm::EditFilterNameChange);
    // Fires for each typed character as well as for a choice from the list or a change made by
    // code, so the handler must cope with half-typed values.
    connect(EditFilterValue, &QComboBox::currentTextChanged, this, &TImportInvoiceForm::EditFilterValueChange);
    connect(BitBtnRefresh, &QToolButton::clicked, this, &TImportInvoiceForm::ShowSummary);
}

// Each menu action is a thin lambda over a handler of the form, so the handlers can also be called
// directly, without the menu. The buttons and the grid must exist already.
void TImportInvoiceForm::CreateMenus()
{
    PopupReg = new QMenu(this);
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Анализ всех справочников последовательно"), this, [this] { NRegAllClick(); });
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Анализ наименований товаров"), this, [this] { NRegTovarClick(); });
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Анализ наименований производителей"), this, [this] { NRegProducerClick(); });
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Анализ сертиф. органов"), this, [this] { NRegSertifClick(); });
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Регистрация товаров по артикулу"), this, [this] { ActionRegArticlesExecute(); });
    PopupReg->addSeparator();
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Регистрация кодов в справочниках без диалога (остальные будут пропущены)"), this,
             [this] { NRegAllWithoutDialogClick(); })
        ->setToolTip(QStringLiteral("Все коды регистрируются, диалог пропускается"));
    importInvoiceForm::menuItem(PopupReg, QStringLiteral("Создать новые коды всех справочников автоматически"), this, [this] { NNewCodesClick(); })
        ->setToolTip(QStringLiteral("Создать новые коды справочников автоматически, без диалога"));
    // QMenu does not show the tooltips of its actions unless told to; without this the two hints
    // set above would never appear.
    PopupReg->setToolTipsVisible(true);
    SpeedButtonNN->setMenu(PopupReg);
    // The button has two parts: the arrow opens the menu, while a click on the button itself
    // starts the goods analysis at once.
    SpeedButtonNN->setPopupMode(QToolButton::MenuButtonPopup);
    connect(SpeedButtonNN, &QToolButton::clicked, this, &TImportInvoiceForm::NRegTovarClick);
    // This action sits in no menu. Adding it to the window is what makes F5 work, and the window
    // context lets it fire whichever control has the focus.
    ActionNotVisibleRegAll = new QAction(this);
    ActionNotVisibleRegAll->setShortcut(QKeySequence(Qt::Key_F5));
    ActionNotVisibleRegAll->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionNotVisibleRegAll);
    connect(ActionNotVisibleRegAll, &QAction::triggered, this, &TImportInvoiceForm::ActionNotVisibleRegAllExecute);

    PopupClear = new QMenu(this);
    // The position in this list is the argument of ClearCodes, so the order must match its codes:
    // the producers' item is at index 2 and calls ClearCodes(2). Inserting or moving an item
    // changes what the others clear.
    const QStringList clearItems = {QStringLiteral("Очистить все коды"), QStringLiteral("Очистить коды товаров"),
                                    QStringLiteral("Очистить коды производителей"),
                                    QStringLiteral("Очистить коды органов сертификации"),
                                    QStringLiteral("Очистить коды органов, выдающих номера анализов")};
    for (int i = 0; i < clearItems.size(); ++i)
        importInvoiceForm::menuItem(PopupClear, clearItems[i], this, [this, i] { ClearCodes(i); });
    SpeedButtonClearNN->setMenu(PopupClear);
    SpeedButtonClearNN->setPopupMode(QToolButton::MenuButtonPopup);
    // A plain click on the button clears all the codes, the same as the first menu item.
    connect(SpeedButtonClearNN, &QToolButton::clicked, this, [this] { ClearCodes(0); });

    PopupGlossary = new QMenu(this);
    // Each caption carries its glossary type because the menu order differs from the type numbers:
    // the items run 0, 2, 3, 1, so the last one, producers, opens type 1.
    const QList<QPair<QString, int>> glossaries = {{QStringLiteral("Глоссарии для справочника товаров"), 0},
                                                   {QStringLiteral("Глоссарии сертифицирующих органов"), 2},
                                                   {QStringLiteral("Глоссарии анализирующих органов"), 3},
                                                   {QStringLiteral("Глоссарии производителей"), 1}};
    for (int i = 0; i < glossaries.size(); ++i) {
        const int type = glossaries[i].second;
        // Kept so that ReadSettings can disable the item by access right. The array has exactly
        // four places, so a fifth glossary needs a larger array. The barcode item below is not
        // kept and that right does not affect it.
        NGlossaryItems[i] = importInvoiceForm::menuItem(PopupGlossary, glossaries[i].first, this, [this, type] { ShowGlossary(type); });
    }
    importInvoiceForm::menuItem(PopupGlossary, QStringLiteral("Штрихкод в реестре штрихкодов от производителей"), this,
             [this] { NProducerBarcodesRegClick(); });
    SpeedButton4->setMenu(PopupGlossary);
    // This button has no action of its own: pressing it opens the menu straight away.
    SpeedButton4->setPopupMode(QToolButton::InstantPopup);

    PopupGrid = new QMenu(this);
    importInvoiceForm::menuItem(PopupGrid, QStringLiteral("Продублировать строку"), this, [this] { NDublicateRowClick(); },
             QKeySequence(Qt::CTRL | Qt::Key_Insert));
    importInvoiceForm::menuItem(PopupGrid, QStringLiteral("Редактировать номенклатурный код"), this, [this] { NEditGoodsClick(); });
    PopupGrid->addSeparator();
    importInvoiceForm::menuItem(PopupGrid, QStringLiteral("Удалить штрихкод и GTIN  из реестра штрихкодов"), this, [this] { N7Click(); });
    importInvoiceForm::menuItem(PopupGrid, QStringLiteral("Сохранить штрихкод в реестре штрихкодов от производителей"), this,
             [this] { NAddBarcodeClick(false); });
    importInvoiceForm::menuItem(PopupGrid, QStringLiteral("Сохранить GTIN в реестре штрихкодов от производителей"), this,
             [this] { NAddBarcodeClick(true); });
    // With this context and the actions added to the grid, Ctrl+Insert duplicates a row only while
    // the grid or a child of it has the focus, not while the user types in another field.
    for (QAction* a : PopupGrid->actions())
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    Grid->addActions(PopupGrid->actions());
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scroll area Qt reports the point in viewport coordinates, so it must be mapped through
    // the viewport; mapping through the grid would shift the menu by the frame and headers.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) { PopupGrid->popup(Grid->viewport()->mapToGlobal(P)); });
    // Opens the marks dialog from the three columns about refused quantity and marks. The column
    // is taken from the grid's selected index, not from the model index passed in; with a closed
    // table or an index out of range the name stays empty and nothing happens.
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        const int index = Grid->SelectedIndex();
        const QString column = FTable->Active() && index >= 0 && index < Grid->Columns().Count()
                                   ? Grid->Columns().Items(index)->FieldName()
                                   : QString();
        if (column.compare(QStringLiteral("QUANTITY_REFUSED"), Qt::CaseInsensitive) == 0
            || column.compare(QStringLiteral("marks_count"), Qt::CaseInsensitive) == 0
            || column.compare(QStringLiteral("MARKS_BARCODES"), Qt::CaseInsensitive) == 0)
            ShowMarksDialog();
    });

    connect(SpButtonReadFile, &QToolButton::clicked, this, &TImportInvoiceForm::SpButtonReadFileClick);
    // ID_ORG is read at the moment of the click, so a supplier set after the window was created is
    // the one used.
    connect(ToolButton4, &QToolButton::clicked, this, [this] { ImportInvoiceFromOstrelPackage(ID_ORG); });
    connect(BtnImportFromJournal, &QToolButton::clicked, this, &TImportInvoiceForm::BtnImportFromJournalClick);
    connect(BtnChangeNames, &QToolButton::clicked, this, &TImportInvoiceForm::BtnChangeNamesClick);
    connect(SpButtonImportRegister, &QToolButton::clicked, this, &TImportInvoiceForm::SpButtonImportRegisterClick);
}

void TImportInvoiceForm::ReadSettings()
{
    // When work is limited to the current storage, the storage editor and its label are locked;
    // their content is not changed here.
    if (AppIniFile().ReadBool(QStringLiteral("common"), QStringLiteral("UseOnlyCurrentStorage"), false)) {
        EditStorage->setEnabled(false);
        LabelStorage->setEnabled(false);
    }
    // Without a database connection the three checks keep their class defaults: duplicate rows and
    // first price on, automatic adding of names off.
    if (DM && DM->FibDB()) {
        TMyDBIniFile shared(nullptr, *DM->Ini());
        CheckDublicateStr = shared.GetImportInvoiceDublicateStr();
        CheckFirstCena = shared.GetImportInvoiceFirstCena();
        CheckAddNamesAuto = shared.GetImportInvoiceAddNamesAuto();
    }
    // Rights are read once, at creation, so a right granted later takes effect in the next window
    // opened.
    BtnChangeNames->setEnabled(UserHasAccess(QStringLiteral("OPER:IN_INVOICES:IMPORT_INVOICES:EDIT_REFS")));
    const bool glossary = UserHasAccess(QStringLiteral("REF:GLOSSARY"));
    for (QAction* item : NGlossaryItems)
        item->setEnabled(glossary);
}

// An object of another type is cast to null, and passing null clears the link. The cast result
// selects the typed overload, so this does not call itself.
void TImportInvoiceForm::SetInInvoiceForm(QObject* Form) { SetInInvoiceForm(qobject_cast<TInInvoiceForm*>(Form)); }

void TImportInvoiceForm::SetInInvoiceForm(TInInvoiceForm* Form)
{
    // The link is a QPointer: it does not own the invoice form and turns null by itself when that
    // form is deleted, so users of it must check for null.
    FInInvoiceForm = Form;
    AdjustFieldSizes();
}

// These getters read the registration object directly. No copy is kept in the form, so a new pass
// changes what they return.
bool TImportInvoiceForm::FStopped() const { return FRegistration->Stopped; }
int TImportInvoiceForm::PassNNC() const { return FRegistration->PassNNC; }
int TImportInvoiceForm::PassProducerC() const { return FRegistration->PassProducerC; }
int TImportInvoiceForm::PassSertifC() const { return FRegistration->PassSertifC; }
int TImportInvoiceForm::PassAnalizeC() const { return FRegistration->PassAnalizeC; }

// Both interfaces hand out the same table, which the form still owns, so moving the current row
// through one is seen through the other and in the grid.
TDataSet* TImportInvoiceForm::ImportTable() { return FTable; }
TDataSet* TImportInvoiceForm::MarksRowTable() { return FTable; }

// Depends only on whether the table is open, so repeated calls from the table's signals do no
// harm.
void TImportInvoiceForm::UpdateButtons()
{
    // The registration menu works on an open row table.
    SpeedButtonNN->setEnabled(FTable->Active());
}

// Only tests the table and never opens it. With an empty Message the refusal is silent, and the
// caller has to stop on false.
bool TImportInvoiceForm::CheckTableOpen(const QString& Message)
{
    if (FTable->Active())
        return true;
    if (!Message.isEmpty())
        CreateHintE(Message);
    return false;
}

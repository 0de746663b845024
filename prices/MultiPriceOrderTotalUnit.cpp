/*
 * Collects the quantities entered in a multi-price dataset into orders, one row per supplier,
 * branch and price list, and shows them under a grid of branch sums where the user marks, comments
 * or drops them. CalcTotals fills both datasets from the source: FCDS holds the order rows and
 * FCDSTotal the branches. ShowSummary then derives the branch sums and the labels from FCDS, and
 * runs again when a mark changes. The current branch in FCDSTotal can filter FCDS, so moving in
 * the upper grid changes what the lower one shows. SetPreviousTotals has to come before
 * CalcTotals, which keeps the marks and comments of an FCDS that is already open. ShowModalForm
 * waits in a local event loop until Finish ends it.
 */
#include "prices/MultiPriceOrderTotalUnit.h"

#include "core/Currency.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmGraphicsDraw.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Stands in as the branch name when the lookup in orgs gives nothing or only blanks.
const QString kDefaultBranchName = QStringLiteral("Филиал не указан");

// Appends one column whose width is given in average characters of the grid's font: 28 characters
// at 7 pixels each make 196 pixels. Columns are read-only unless the caller says otherwise, which
// here is done just for Comment in the lower grid.
void AddTotalColumn(TkmDBGrid* Grid, const char* Field, const QString& Caption, int Chars, bool ReadOnly = true)
{
    TkmColumn* column = Grid->Columns().Add();
    column->SetFieldName(QString::fromLatin1(Field));
    column->Title().SetCaption(Caption);
    column->SetWidth(Grid->fontMetrics().averageCharWidth() * Chars);
    column->SetReadOnly(ReadOnly);
}

// Two decimals with a point and no thousands separator, so 1234.5 becomes "1234.50"; the grids
// format their sums separately through SetDisplayFormat.
QString MoneyText(Currency Value) { return QString::number(Value.toDouble(), 'f', 2); }

} // namespace

// Asks for one line of text. The dialog stores nothing itself: the caller reads EditComment after
// an accepted result, while the dialog object still exists.
TGetCommentForm::TGetCommentForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("GetCommentForm"));
    setWindowTitle(QStringLiteral("Выбор комментария"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Укажите общий для всех комментарий:"), this));
    EditComment = new QLineEdit(this);
    EditComment->setObjectName(QStringLiteral("EditComment"));
    layout->addWidget(EditComment);
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
}

// Builds the widgets and actions and restores the saved layout. The datasets are created here but
// stay closed, and the grids get their columns later, in SetupGrids, once CalcTotals has opened
// the data.
TMultiPriceOrderTotalForm::TMultiPriceOrderTotalForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("MultiPriceOrderTotalForm"));
    setWindowTitle(QStringLiteral("Итого заказов:"));
    FCDS = new TClientDataSet(this);
    FCDSTotal = new TClientDataSet(this);

    auto* layout = new QVBoxLayout(this);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    GridTop = new TkmDBGrid(Splitter);
    GridTop->setObjectName(QStringLiteral("GridTop"));
    auto* lower = new QWidget(Splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    Grid = new TkmDBGrid(lower);
    Grid->setObjectName(QStringLiteral("Grid"));
    lowerLayout->addWidget(Grid, 1);
    Splitter->addWidget(GridTop);
    Splitter->addWidget(lower);
    layout->addWidget(Splitter, 1);

    auto* bottom = new QHBoxLayout;
    LabRecNo = new QLabel(this);
    LabRecNo->setObjectName(QStringLiteral("LabRecNo"));
    bottom->addWidget(LabRecNo);
    CheckFilterBranches = new QCheckBox(QStringLiteral("Фильтровать выбранный филиал"), this);
    CheckFilterBranches->setObjectName(QStringLiteral("CheckFilterBranches"));
    bottom->addWidget(CheckFilterBranches);
    bottom->addStretch();
    bottom->addWidget(new QLabel(QStringLiteral("Итого:"), this));
    LabSumma = new QLabel(QStringLiteral("0.00"), this);
    LabSumma->setObjectName(QStringLiteral("LabSumma"));
    LabSumma->setToolTip(QStringLiteral("Всего на сумму"));
    bottom->addWidget(LabSumma);
    bottom->addWidget(new QLabel(QStringLiteral("Выбрано:"), this));
    LabSummaChecked = new QLabel(QStringLiteral("0.00"), this);
    LabSummaChecked->setObjectName(QStringLiteral("LabSummaChecked"));
    LabSummaChecked->setToolTip(QStringLiteral("Выбрано"));
    bottom->addWidget(LabSummaChecked);
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("BtnCancel"));
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    // Both buttons go through Finish, so a cell edit in progress is posted and the local loop ends
    // whichever is pressed.
    connect(ok, &QPushButton::clicked, this, [this] { Finish(QDialog::Accepted); });
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(QDialog::Rejected); });

    auto* refuse = new QAction(QStringLiteral("Отказаться от заявки по этому поставщику (удалить)"), Grid);
    refuse->setObjectName(QStringLiteral("ActionRefuse"));
    connect(refuse, &QAction::triggered, this, &TMultiPriceOrderTotalForm::ActionRefuseExecute);
    auto* n2 = new QAction(QStringLiteral("Продублировать комментарий для всех остальных"), Grid);
    n2->setObjectName(QStringLiteral("N2"));
    n2->setShortcut(Qt::Key_F5);
    // With the widget context F5 runs this action only while Grid itself has the focus. Elsewhere
    // in the window the same key closes the form, see keyPressEvent.
    n2->setShortcutContext(Qt::WidgetShortcut);
    connect(n2, &QAction::triggered, this, &TMultiPriceOrderTotalForm::N2Click);
    Grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    Grid->addActions({refuse, n2});
    auto* comment = new QAction(QStringLiteral("Комментарий филиала..."), GridTop);
    comment->setObjectName(QStringLiteral("ActionBranchComment"));
    connect(comment, &QAction::triggered, this, [this] {
        // The dialog lives on the stack, so its text has to be read before this handler returns.
        TGetCommentForm form(this);
        if (ShowModal(&form) == QDialog::Accepted)
            SetBranchComment(form.EditComment->text());
    });
    GridTop->setContextMenuPolicy(Qt::ActionsContextMenu);
    GridTop->addAction(comment);
    GridTop->OnDblClick = [comment](QObject*) { comment->trigger(); };
    // The clicked signal comes from the user's click and not from setChecked, so restoring the
    // saved state below does not run the filter; ShowSummary applies it once there is data.
    connect(CheckFilterBranches, &QCheckBox::clicked, this, &TMultiPriceOrderTotalForm::ApplyBranchFilter);

    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(metaObject()->className());
    const int height = ini.ReadInteger(section, QStringLiteral("splitter"), 0);
    // A stored height of 0, or none, gives the default 140; a positive one is raised to at least
    // 40, so 25 becomes 40 and the upper grid stays visible.
    Splitter->setSizes({height > 0 ? std::max(height, 40) : 140, 320});
    CheckFilterBranches->setChecked(ini.ReadBool(section, QStringLiteral("filterbranches"), false));
    resize(900, 560);
}

// Saves what the constructor restores. Virtual calls in a constructor and a destructor resolve to
// the same class, so className() names the same ini section in both.
TMultiPriceOrderTotalForm::~TMultiPriceOrderTotalForm()
{
    TAppIniFile& ini = AppIniFile();
    const QString section = QString::fromLatin1(metaObject()->className());
    // A height of 0 means the upper pane is collapsed or was not laid out; the previously stored
    // value is then left as it is.
    if (const int height = Splitter->sizes().value(0); height > 0)
        ini.WriteInteger(section, QStringLiteral("splitter"), std::max(height, 40));
    ini.WriteBool(section, QStringLiteral("filterbranches"), CheckFilterBranches->isChecked());
    FCDS->BeforePost = nullptr;
    // The datasets are child objects and are destroyed after this body, when the form's own part
    // is already gone. The AfterScroll handler captures this, so it must be dropped first.
    FCDSTotal->AfterScroll = nullptr;
}

// Opens an empty set of order rows. ID (the supplier), ID_BRANCH and ID_PRICES_HEADERS together
// identify a row, and CalcTotals and ShowSummary locate by these three. A null status_org means
// the supplier was not found, which differs from 0, switched off.
void TMultiPriceOrderTotalForm::CreateCDS()
{
    FCDS->Close();
    FCDS->FieldDefs().Clear();
    TFieldDefs& d = FCDS->FieldDefs();
    d.Add(QStringLiteral("ID"), ftLargeint);
    d.Add(QStringLiteral("ID_BRANCH"), ftLargeint);
    d.Add(QStringLiteral("ID_BRANCH_NEW"), ftLargeint);
    d.Add(QStringLiteral("ID_PRICES_HEADERS"), ftLargeint);
    d.Add(QStringLiteral("name_org"), ftString, 150);
    d.Add(QStringLiteral("name_branch"), ftString, 150);
    d.Add(QStringLiteral("code_prices_headers"), ftString, 50);
    d.Add(QStringLiteral("status_org"), ftSmallint);
    d.Add(QStringLiteral("Positions"), ftInteger);
    d.Add(QStringLiteral("Summ"), ftBCD, 4);
    d.Add(QStringLiteral("CHECKED"), ftSmallint);
    d.Add(QStringLiteral("CAN_USE"), ftSmallint);
    d.Add(QStringLiteral("Comment"), ftString, 100);
    FCDS->CreateDataSet();
}

// Called by CalcTotals each time, after FCDS is open. The field settings are applied on each call
// because the dataset may have just been created or loaded from earlier data; the grids are wired
// only once.
void TMultiPriceOrderTotalForm::SetupGrids()
{
    FCDS->SetLogChanges(false);
    FCDS->FieldByName(QStringLiteral("Summ"))->SetDisplayFormat(QStringLiteral(",0.00##"));
    // Blank sections for positive, negative and zero values keep the digits 0 and 1 from showing;
    // OnDrawColumnCell paints a check box there instead.
    FCDS->FieldByName(QStringLiteral("CHECKED"))->SetDisplayFormat(QStringLiteral(" ; ; "));
    FCDS->FieldByName(QStringLiteral("CAN_USE"))->SetDisplayFormat(QStringLiteral(" ; ; "));
    FCDS->FieldByName(QStringLiteral("status_org"))->OnGetText = [](TField* Sender, QString& Text, bool) {
        Text = Sender->IsNull() ? QStringLiteral("Не найдено")
                                : (Sender->AsInteger() != 0 ? QStringLiteral("Активен") : QStringLiteral("Отключен"));
    };
    // A switched-off or unknown supplier never stays marked.
    FCDS->BeforePost = [](TDataSet* DS) {
        TField* checked = DS->FieldByName(QStringLiteral("CHECKED"));
        TField* status = DS->FieldByName(QStringLiteral("status_org"));
        // Relies on the status being 0 or 1: a mark of 1 with status 1 stays 1, with status 0 or
        // null it becomes 0. This runs at each post, so a click on a switched-off supplier's mark
        // is undone before it is stored.
        checked->SetAsInteger(checked->AsInteger() * (status->IsNull() ? 0 : status->AsInteger()));
    };
    // A grid that already has its dataset keeps its columns and handlers; without this test each
    // recalculation would rebuild them and lose changes made to the columns.
    if (!Grid->DataSet()) {
        Grid->SetDataSet(FCDS);
        Grid->Columns().Clear();
        AddTotalColumn(Grid, "name_org", QStringLiteral("Поставщик"), 28);
        AddTotalColumn(Grid, "code_prices_headers", QStringLiteral("Прайс"), 10);
        AddTotalColumn(Grid, "CHECKED", QStringLiteral("Отметить"), 9);
        AddTotalColumn(Grid, "CAN_USE", QStringLiteral("Готова к отправке"), 9);
        AddTotalColumn(Grid, "Positions", QStringLiteral("Позиций"), 8);
        AddTotalColumn(Grid, "Summ", QStringLiteral("Сумма"), 12);
        AddTotalColumn(Grid, "Comment", QStringLiteral("Комментарий"), 24, false);
        AddTotalColumn(Grid, "status_org", QStringLiteral("Статус подписчика"), 12);
        AddTotalColumn(Grid, "name_branch", QStringLiteral("Филиал"), 20);
        Grid->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor&, bool Highlight) {
            TField* status = FCDS->FieldByName(QStringLiteral("status_org"));
            // An unknown supplier stays red even on the highlighted row, while grey for a
            // switched-off or unmarked one gives way to the highlight.
            if (status->IsNull())
                Font.Color = clRed;
            else if ((status->AsInteger() == 0 || FCDS->FieldByName(QStringLiteral("CHECKED"))->AsInteger() == 0)
                     && !Highlight)
                Font.Color = clGrayText;
        };
        Grid->OnDrawColumnCell = [this](QObject*, QPainter& Canvas, const QRect& Rect, int, TkmColumn* Column,
                                        TGridDrawState) {
            const QString name = Column->FieldName().toUpper();
            if (name != u"CHECKED" && name != u"CAN_USE")
                return;
            // The box takes at most 12 pixels and at most half the cell in either direction: a
            // cell of 60 by 18 gives min(12, 30, 9) = 9.
            const int side = std::min({12, Rect.width() / 2, Rect.height() / 2});
            const QRect box(Rect.center().x() - side / 2, Rect.center().y() - side / 2, side, side);
            Canvas.fillRect(box, Grid->palette().base());
            QStyleOptionButton option;
            option.rect = box;
            option.state = QStyle::State_Enabled | QStyle::State_Sunken
                           | (FCDS->FieldByName(name)->AsInteger() != 0 ? QStyle::State_On : QStyle::State_Off);
            Grid->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &Canvas, Grid);
        };
        // The marks change only by clicks: a key typed on them moves to the supplier's column.
        Grid->OnKeyDown = [this](QObject*, int& Key, Qt::KeyboardModifiers) {
            TkmColumn* column = Grid->SelectedField();
            const QString name = column ? column->FieldName().toUpper() : QString();
            if ((name == u"CHECKED" || name == u"CAN_USE") && Key != Qt::Key_Up && Key != Qt::Key_Down
                && Key != Qt::Key_Left && Key != Qt::Key_Right && Key != Qt::Key_Tab)
                Grid->SetSelectedIndex(0);
        };
        Grid->OnCellClick = [this](TkmColumn* Column) {
            const QString name = Column ? Column->FieldName().toUpper() : QString();
            if (name == u"CHECKED" || name == u"CAN_USE")
                ToggleCurrent(name);
        };
    }
    if (!GridTop->DataSet()) {
        GridTop->SetDataSet(FCDSTotal);
        GridTop->Columns().Clear();
        AddTotalColumn(GridTop, "name", QStringLiteral("Филиал"), 30);
        AddTotalColumn(GridTop, "summ", QStringLiteral("На сумму"), 14);
        AddTotalColumn(GridTop, "summchecked", QStringLiteral("На сумму выбрано"), 14);
        AddTotalColumn(GridTop, "comment", QStringLiteral("Комментарий"), 30);
        GridTop->OnGetCellParams = [this](QObject*, TField*, TGridFont& Font, TColor&, bool Highlight) {
            // Grey tells that the branch has a sum in orders that are not marked; when the two
            // sums agree the row keeps its normal colour.
            if (!Highlight
                && FCDSTotal->FieldByName(QStringLiteral("summ"))->AsCurrency()
                       != FCDSTotal->FieldByName(QStringLiteral("summchecked"))->AsCurrency())
                Font.Color = clGrayText;
        };
    }
}

// Rebuilds the branch list and adds up the source line by line, then lets ShowSummary do the
// totals. DS may be null or closed: the branches are then listed without sums. The source is
// re-sorted and scrolled during the work; its sort order is restored at the end, its position is
// not.
void TMultiPriceOrderTotalForm::CalcTotals(TClientDataSet* DS)
{
    TWaitCursor cursor;
    FDS = DS;
    FOwnerForm = nullptr;
    // The owner is found by walking up the parents of the source dataset to the first object that
    // implements the interface. Without one the list has the single branch 0 and refusing an order
    // does nothing.
    for (QObject* o = DS ? DS->parent() : nullptr; o && !FOwnerForm; o = o->parent())
        FOwnerForm = qobject_cast<IMultiPriceOrderOwner*>(o);
    FCDS->DisableControls();
    FCDSTotal->DisableControls();
    const QString oldIndex = DS ? DS->IndexFieldNames() : QString();
    try {
        const bool preqReady = TMyDBIniFile(nullptr, *DM->Ini()).GetPreqReady();
        FCDSTotal->Close();
        FCDSTotal->FieldDefs().Clear();
        FCDSTotal->FieldDefs().Add(QStringLiteral("id"), ftLargeint);
        FCDSTotal->FieldDefs().Add(QStringLiteral("id_new"), ftLargeint);
        FCDSTotal->FieldDefs().Add(QStringLiteral("name"), ftString, 200);
        FCDSTotal->FieldDefs().Add(QStringLiteral("summ"), ftCurrency);
        FCDSTotal->FieldDefs().Add(QStringLiteral("summchecked"), ftCurrency);
        FCDSTotal->FieldDefs().Add(QStringLiteral("comment"), ftString, 200);
        FCDSTotal->CreateDataSet();
        FCDSTotal->SetIndexFieldNames(QStringLiteral("id"));
        FCDSTotal->FieldByName(QStringLiteral("summ"))->SetDisplayFormat(QStringLiteral(",0.00"));
        FCDSTotal->FieldByName(QStringLiteral("summchecked"))->SetDisplayFormat(QStringLiteral(",0.00"));

        // With a branch filter still on, the clearing loop below would miss the rows of the other
        // branches and their old sums would be added to again.
        FCDS->SetFiltered(false);
        if (FCDS->Active()) {
            // By the keys, which the clearing leaves alone.
            FCDS->SetIndexFieldNames(QStringLiteral("ID;id_branch;id_prices_headers"));
            // Rows are emptied instead of deleted so that CHECKED, CAN_USE and Comment survive a
            // recalculation. A row that gets no lines this time keeps empty Positions and Summ.
            for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
                FCDS->Edit();
                FCDS->FieldByName(QStringLiteral("Positions"))->Clear();
                FCDS->FieldByName(QStringLiteral("Summ"))->Clear();
                FCDS->Post();
            }
        } else {
            CreateCDS();
        }
        SetupGrids();
        FCDS->SetIndexFieldNames(QStringLiteral("ID;id_branch;id_prices_headers"));

        const QList<qint64> branches = FOwnerForm ? FOwnerForm->BranchesList() : QList<qint64>{0};
        // Sorting by supplier and price list brings the lines of one order together, which lets
        // the loop below look the order row up once per group.
        if (DS && DS->Active())
            DS->SetIndexFieldNames(QStringLiteral("id_org;id_prices_headers"));
        for (qint64 branch : branches) {
            QString branchName =
                AsString(DM->QueryValue(QStringLiteral("select name from orgs where id = :id"), {branch})).trimmed();
            if (branchName.isEmpty())
                branchName = kDefaultBranchName;
            // The values follow the order of the field definitions above. The comment must start
            // as null, because ShowSummary takes null to mean that no order row has supplied one
            // yet.
            FCDSTotal->AppendRecord({branch, VarNull(), branchName, VarNull(), VarNull(), VarNull()});
            const QString fieldName = FOwnerForm ? FOwnerForm->GetPreqFieldName(branch)
                                                 : (branch == 0 ? QStringLiteral("PREQ_FLD")
                                                                : QStringLiteral("PREQ_FLD_") + QString::number(branch));
            // Each branch has its own quantity field in the source. A null here also covers a null
            // or closed DS, so the loop after the check can use DS freely.
            TField* quantity = DS && DS->Active() ? DS->FindField(fieldName) : nullptr;
            if (!quantity)
                continue;
            qint64 lastPrice = 0;
            for (DS->First(); !DS->Eof(); DS->Next()) {
                if (quantity->IsNull() || quantity->AsLargeInt() <= 0)
                    continue;
                const qint64 org = DS->FieldByName(QStringLiteral("id_org"))->AsLargeInt();
                const qint64 price = DS->FieldByName(QStringLiteral("id_prices_headers"))->AsLargeInt();
                // While supplier, price list and branch stay the same, the current FCDS row is
                // still the right one and no search is needed. The supplier is compared too, since
                // the price list id alone could repeat from one supplier to the next.
                if (price != lastPrice || FCDS->FieldByName(QStringLiteral("ID"))->AsLargeInt() != org
                    || FCDS->FieldByName(QStringLiteral("ID_BRANCH"))->AsLargeInt() != branch) {
                    lastPrice = price;
                    if (!FCDS->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{org, branch, price})) {
                        // The query turns isdisabled into an active flag: 1 for a working
                        // supplier, 0 for a switched-off one, null when there is no such row.
                        const QVariant status =
                            DM->QueryValue(QStringLiteral("select 1-isdisabled from orgs where id = :id"), {org});
                        FCDS->Append();
                        FCDS->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(org);
                        FCDS->FieldByName(QStringLiteral("ID_BRANCH"))->SetAsLargeInt(branch);
                        FCDS->FieldByName(QStringLiteral("name_branch"))->SetValue(branchName);
                        FCDS->FieldByName(QStringLiteral("ID_PRICES_HEADERS"))->SetAsLargeInt(price);
                        FCDS->FieldByName(QStringLiteral("code_prices_headers"))
                            ->SetValue(DS->FieldByName(QStringLiteral("code_prices_headers"))->Value());
                        FCDS->FieldByName(QStringLiteral("CAN_USE"))->SetAsInteger(preqReady ? 1 : 0);
                        FCDS->FieldByName(QStringLiteral("name_org"))
                            ->SetValue(DM->QueryValue(QStringLiteral("select name from orgs where id = :id"), {org}));
                        FCDS->FieldByName(QStringLiteral("status_org"))->SetValue(status.isNull() ? VarNull() : status);
                        // A new order starts marked when the supplier is active. Rows found by
                        // Locate skip this branch, so a mark the user removed earlier is not set
                        // again.
                        FCDS->FieldByName(QStringLiteral("CHECKED"))->SetValue(status.isNull() ? QVariant(0) : status);
                        FCDS->Post();
                    }
                }
                const double lineSum = double(quantity->AsLargeInt()) * DS->FieldByName(QStringLiteral("price"))->AsFloat();
                // The product is computed in floating point and rounded to the nearest raw unit of
                // Currency before adding, so binary fractions do not pile up over many lines. A
                // quantity of 3 at 12.35 adds 37.05 to Summ and 1 to Positions.
                const Currency line = Currency::fromRaw(std::llround(lineSum * Currency::Scale));
                FCDS->Edit();
                TField* positions = FCDS->FieldByName(QStringLiteral("Positions"));
                positions->SetAsInteger(positions->AsInteger() + 1);
                TField* summ = FCDS->FieldByName(QStringLiteral("Summ"));
                summ->SetAsCurrency(summ->AsCurrency() + line);
                FCDS->Post();
            }
        }
        // FCDS can stay open from one recalculation to the next, so the index may exist already
        // and must not be added twice.
        if (!FCDS->GetIndexNames().contains(QStringLiteral("summ")))
            FCDS->AddIndex(QStringLiteral("summ"), QStringLiteral("Summ"), {}, QStringLiteral("Summ"));
        // Sorting by sum waits until the sums are final; switched on earlier, each post would move
        // the current row within the order during the adding.
        FCDS->SetIndexName(QStringLiteral("summ"));
        FCDS->First();
        FCDSTotal->First();
    } catch (...) {
        // The source belongs to the caller, so its sort order and the paired EnableControls calls
        // are restored on failure as well before the exception goes on.
        if (DS && DS->Active())
            DS->SetIndexFieldNames(oldIndex);
        FCDS->EnableControls();
        FCDSTotal->EnableControls();
        throw;
    }
    if (DS && DS->Active())
        DS->SetIndexFieldNames(oldIndex);
    FCDS->EnableControls();
    FCDSTotal->EnableControls();
    FCDSTotal->AfterScroll = [this](TDataSet*) { ApplyBranchFilter(); };
    ShowSummary();
}

// Recomputes the branch sums and the labels from the order rows while keeping the current branch
// and order. The flag FInSummary stops a nested call.
void TMultiPriceOrderTotalForm::ShowSummary()
{
    if (!FCDS->Active() || !FCDSTotal->Active() || FInSummary)
        return;
    FInSummary = true;
    // The position is remembered by key values, with 0 for an empty set, because the loops below
    // scroll both datasets.
    const qint64 row = FCDS->RecordCount() ? FCDS->FieldByName(QStringLiteral("ID"))->AsLargeInt() : 0;
    const qint64 rowBranch = FCDS->RecordCount() ? FCDS->FieldByName(QStringLiteral("ID_BRANCH"))->AsLargeInt() : 0;
    const qint64 rowPrice = FCDS->RecordCount() ? FCDS->FieldByName(QStringLiteral("ID_PRICES_HEADERS"))->AsLargeInt() : 0;
    const qint64 branch = FCDSTotal->RecordCount() ? FCDSTotal->FieldByName(QStringLiteral("id"))->AsLargeInt() : 0;
    FCDS->DisableControls();
    FCDSTotal->DisableControls();
    // Each Locate in FCDSTotal scrolls it. With the handler left on, that would filter FCDS in the
    // middle of the loop over it and drop rows from the totals.
    FCDSTotal->AfterScroll = nullptr;
    FCDS->SetFiltered(false);
    for (FCDSTotal->First(); !FCDSTotal->Eof(); FCDSTotal->Next()) {
        FCDSTotal->Edit();
        FCDSTotal->FieldByName(QStringLiteral("summ"))->Clear();
        FCDSTotal->FieldByName(QStringLiteral("summchecked"))->Clear();
        FCDSTotal->Post();
    }
    Currency total, checked;
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        const Currency summ = FCDS->FieldByName(QStringLiteral("Summ"))->AsCurrency();
        const bool isChecked = FCDS->FieldByName(QStringLiteral("CHECKED"))->AsInteger() != 0;
        total += summ;
        if (isChecked)
            checked += summ;
        // The grand totals are already increased at this point, so a row whose branch is not
        // listed counts in the labels but in no branch line.
        if (!FCDSTotal->Locate(QStringLiteral("id"), FCDS->FieldByName(QStringLiteral("ID_BRANCH"))->AsLargeInt()))
            continue;
        FCDSTotal->Edit();
        TField* bs = FCDSTotal->FieldByName(QStringLiteral("summ"));
        bs->SetAsCurrency(bs->AsCurrency() + summ);
        TField* bc = FCDSTotal->FieldByName(QStringLiteral("comment"));
        const QString rowComment = FCDS->FieldByName(QStringLiteral("Comment"))->AsString();
        // The branch shows a comment its orders share: "urgent" and "urgent" give "urgent", while
        // "urgent" followed by "later" blanks it. Unlike the sums, the comment is not cleared
        // above, so the value from before takes part in the comparison.
        if (bc->IsNull()) {
            if (!rowComment.isEmpty())
                bc->SetValue(rowComment);
        } else if (!bc->AsString().isEmpty() && bc->AsString() != rowComment) {
            bc->SetValue(QString());
        }
        if (isChecked) {
            TField* sc = FCDSTotal->FieldByName(QStringLiteral("summchecked"));
            sc->SetAsCurrency(sc->AsCurrency() + summ);
        }
        FCDSTotal->Post();
    }
    LabSumma->setText(MoneyText(total));
    LabSummaChecked->setText(MoneyText(checked));
    // The order matters: the filter reads the current branch, so the branch is restored first,
    // then the filter, and the order row last, falling back to the first row if it is filtered out
    // or gone.
    if (!FCDSTotal->Locate(QStringLiteral("id"), branch))
        FCDSTotal->First();
    ApplyBranchFilter();
    if (!FCDS->Locate(QStringLiteral("ID;ID_BRANCH;ID_PRICES_HEADERS"), QVariantList{row, rowBranch, rowPrice}))
        FCDS->First();
    FCDSTotal->AfterScroll = [this](TDataSet*) { ApplyBranchFilter(); };
    FCDS->EnableControls();
    FCDSTotal->EnableControls();
    LabRecNo->setText(QString::number(FCDS->RecordCount()));
    FInSummary = false;
}

// Runs on a click on the check box, on a move in the upper grid and at the end of ShowSummary.
// With branch 5 current the filter reads "id_branch = 5"; with no branch rows the filter is off.
void TMultiPriceOrderTotalForm::ApplyBranchFilter()
{
    if (!FCDS->Active())
        return;
    if (CheckFilterBranches->isChecked() && FCDSTotal->Active() && FCDSTotal->RecordCount() > 0) {
        FCDS->SetFilter(QStringLiteral("id_branch = ")
                        + QString::number(FCDSTotal->FieldByName(QStringLiteral("id"))->AsLargeInt()));
        FCDS->SetFiltered(true);
    } else {
        FCDS->SetFiltered(false);
    }
    LabRecNo->setText(QString::number(FCDS->RecordCount()));
}

// Flips a 0/1 field of the current order. The BeforePost handler has the last word on CHECKED, so
// the value stored may differ from the one set here.
void TMultiPriceOrderTotalForm::ToggleCurrent(const QString& FieldName)
{
    if (!FCDS->Active() || FCDS->RecordCount() == 0)
        return;
    TField* f = FCDS->FieldByName(FieldName);
    FCDS->Edit();
    f->SetAsInteger(f->AsInteger() != 0 ? 0 : 1);
    FCDS->Post();
    Grid->SetSelectedIndex(0);
    // CAN_USE takes no part in the sums, so only a changed CHECKED calls for a new summary.
    if (FieldName.compare(QStringLiteral("CHECKED"), Qt::CaseInsensitive) == 0)
        ShowSummary();
}

// Writes the text to the current branch line and to the order rows the filter lets through,
// replacing the comments they had. With the filter off, that means the rows of all branches.
void TMultiPriceOrderTotalForm::SetBranchComment(const QString& Text)
{
    if (FCDSTotal->Active() && FCDSTotal->RecordCount() > 0) {
        FCDSTotal->Edit();
        FCDSTotal->FieldByName(QStringLiteral("comment"))->SetValue(Text);
        FCDSTotal->Post();
    }
    if (!FCDS->Active())
        return;
    FCDS->DisableControls();
    // Comment is not part of the sort key, so posting inside the loop leaves the row order alone
    // and no row is skipped.
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        FCDS->Edit();
        FCDS->FieldByName(QStringLiteral("Comment"))->SetValue(Text);
        FCDS->Post();
    }
    FCDS->First();
    FCDS->EnableControls();
}

// Copies the current order's comment to marked orders that have none; existing comments are never
// overwritten. An empty comment ends it at once, as there is nothing to copy.
void TMultiPriceOrderTotalForm::N2Click()
{
    if (!FCDS->Active() || FCDS->RecordCount() == 0)
        return;
    const QString comment = FCDS->FieldByName(QStringLiteral("Comment"))->AsString();
    if (comment.isEmpty())
        return;
    FCDS->DisableControls();
    const TBookmark mark = FCDS->GetBookmark();
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        if (FCDS->FieldByName(QStringLiteral("CHECKED"))->AsInteger() == 0
            || !FCDS->FieldByName(QStringLiteral("Comment"))->AsString().isEmpty())
            continue;
        FCDS->Edit();
        FCDS->FieldByName(QStringLiteral("Comment"))->SetValue(comment);
        FCDS->Post();
    }
    FCDS->GotoBookmark(mark);
    FCDS->EnableControls();
}

// The quantities belong to the owner form, so the form clears them there and refreshes the owner's
// sum caption before recalculating from the same source. Changing only FCDS would not last, since
// CalcTotals rebuilds the sums from the source.
void TMultiPriceOrderTotalForm::ActionRefuseExecute()
{
    if (!FCDS->Active() || FCDS->RecordCount() == 0)
        return;
    // Supplier and branch are read before the recalculation, which moves the current row.
    const qint64 supplier = FCDS->FieldByName(QStringLiteral("ID"))->AsLargeInt();
    if (supplier <= 0 || !FOwnerForm)
        return;
    FOwnerForm->ClearPreqbyORG(FCDS->FieldByName(QStringLiteral("ID_BRANCH"))->AsLargeInt(), supplier);
    FOwnerForm->SetSumLblCaption();
    CalcTotals(FDS);
}

// Loads the rows of an earlier showing so that CalcTotals finds FCDS open and carries their marks
// and comments over. Anything but an open TClientDataSet is ignored, and CalcTotals then creates
// an empty set unless FCDS is already open.
void TMultiPriceOrderTotalForm::SetPreviousTotals(TDataSet* Previous)
{
    auto* previous = qobject_cast<TClientDataSet*>(Previous);
    if (!previous || !previous->Active())
        return;
    FCDS->SetData(previous->Data());
    FCDS->Open();
}

// The branch list argument is not used: the branches come from the owner form. A dataset of
// another class is passed on as null.
void TMultiPriceOrderTotalForm::CalcTotals(TDataSet* TypedOrders, const QList<qint64>&)
{
    CalcTotals(qobject_cast<TClientDataSet*>(TypedOrders));
}


int TMultiPriceOrderTotalForm::ShowModalForm()
{
    // Set before showing, so closing the window by its frame counts as a refusal.
    FModalResult = QDialog::Rejected;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    FLoop = &loop;
    show();
    loop.exec();
    // The loop is a local object; a pointer kept after return would dangle when Finish is called
    // later.
    FLoop = nullptr;
    return FModalResult;
}

// The common way out for the buttons, the keys and the window frame.
void TMultiPriceOrderTotalForm::Finish(int Result)
{
    FModalResult = Result;
    // A comment still being typed in the grid is posted first, on cancel as well, so the dataset
    // is never left in edit state.
    if (FCDS->Active() && (FCDS->State() == dsEdit || FCDS->State() == dsInsert))
        FCDS->Post();
    hide();
    if (FLoop)
        FLoop->quit();
}

void TMultiPriceOrderTotalForm::closeEvent(QCloseEvent* Event)
{
    // The close is refused and Finish hides the window instead, so the form and its datasets
    // remain available to the caller after the loop ends.
    Event->ignore();
    Finish(FModalResult);
}

void TMultiPriceOrderTotalForm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        Finish(QDialog::Rejected);
        return;
    }
    // With the focus in Grid, F5 belongs to the copy-comment action; anywhere else it closes the
    // window and keeps the result set so far.
    if (Event->key() == Qt::Key_F5 && !Grid->hasFocus()) {
        Finish(FModalResult);
        return;
    }
    TForm::keyPressEvent(Event);
}

/*
 * Shows the goods lines or the service lines of one contract in a window of their own, with a
 * toolbar to reload, add, edit and delete. A subclass's Open builds the SQL from the side, the
 * contract and the chosen order; StartLoad hands it to a background thread, and LoadEnded puts the
 * filled data set back into the grid. EditLine reloads the list after a write, while DeleteLine
 * takes the row out of the loaded data without a reload. The Show functions keep one window of
 * each kind and set side and contract before opening the list.
 */
#include "settlements/ContractSpecForms.h"

#include "core/Exception.h"
#include "core/kmRationalUnit.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "grid/kmDBGrid.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/LogFileUnit.h"
#include "settlements/ClientContract.h"
#include "settlements/ContractSpec.h"
#include "settlements/ContractSpecEditors.h"
#include "settlements/ContractsControls.h"
#include "settlements/ContractsLoad.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The windows delete themselves on close, and a QPointer then turns null by itself. That is how
// the Show functions know that a new window is needed; a plain pointer would be left dangling.
QPointer<TOrgsSpecGOODSForm> goodsWindow;
QPointer<TOrgsSpecSJForm> servicesWindow;

const TContractColumn goodsWindowColumns[] = {
    {"ID", "ID"}, {"ID_GOODS", "ID товара"}, {"NAME", "Наименование товара"}, {"PRICE", "Цена"},
    {"ID_PRODUCERS", "Код произв."}, {"NAME_PRODUCER", "Производитель"}, {"BARCODE", "Штрихкод"},
    {"QUANTITY_STRING", "Количество"},
};
const TContractColumn serviceWindowColumns[] = {
    {"ID", "ID"}, {"ID_SERVICE_JOBS", "ID услуги"}, {"NAME", "Наименование услуги"}, {"PRICE", "Цена"},
    {"QUANTITY", "Количество единиц"},
};

// Returns an empty variant when the data set is closed or has no rows, or when the field is
// missing or null, so callers need no checks of their own before reading the current row.
QVariant specField(TClientDataSet* ds, const char* name)
{
    if (!ds->Active() || ds->IsEmpty())
        return QVariant();
    const TField* f = ds->FindField(QLatin1String(name));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

} // namespace

TOrgsSpecWindow::TOrgsSpecWindow(QWidget* Owner, const QString& SettingsSection) : TForm(Owner), FSection(SettingsSection)
{
    // goodsWindow and servicesWindow depend on this: closing the window destroys it, and the next
    // Show call starts with a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    CDS = new TClientDataSet(this);
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    ActionRefresh = tools->addAction(QStringLiteral("Открыть / Обновить"));
    ActionRefresh->setObjectName(QStringLiteral("ActionRefresh"));
    ActionInsert = tools->addAction(QStringLiteral("Создать запись"));
    ActionInsert->setObjectName(QStringLiteral("ActionInsert"));
    ActionInsert->setShortcut(QKeySequence(Qt::Key_Insert));
    ActionEdit = tools->addAction(QStringLiteral("Изменить запись"));
    ActionEdit->setObjectName(QStringLiteral("ActionEdit"));
    ActionEdit->setShortcut(QKeySequence(Qt::Key_F2));
    ActionDelete = tools->addAction(QStringLiteral("Удалить запись"));
    ActionDelete->setObjectName(QStringLiteral("ActionDelete"));
    ActionDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    EditOrder = new QComboBox(tools);
    EditOrder->setObjectName(QStringLiteral("EditOrder"));
    tools->addWidget(EditOrder);
    main->addWidget(tools);
    Grid = new TkmDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetReadOnly(true);
    main->addWidget(Grid, 1);
    // Insert and edit can be connected here because EditLine is virtual and is called only on a
    // click, when the subclass is complete. Refresh and delete are connected by the subclasses,
    // whose Open signatures and delete functions differ.
    connect(ActionInsert, &QAction::triggered, this, [this] { EditLine(false); });
    connect(ActionEdit, &QAction::triggered, this, [this] { EditLine(true); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] { EditLine(true); });
}

TOrgsSpecWindow::~TOrgsSpecWindow()
{
    // The handler is cleared before the thread is told to stop, so that its end does not call back
    // into a window that is being destroyed.
    if (FThread) {
        FThread->OnTerminate = nullptr;
        FThread->Terminate();
    }
    // An exception leaving a destructor would end the program, so a failure to write the settings
    // is only logged.
    try {
        // The subclass constructors read this key back from the same section, so the section name
        // passed to the base and the one used there must stay equal.
        AppIniFile().WriteInteger(FSection, QStringLiteral("EditOrder"), EditOrder->currentIndex());
    } catch (...) {
        LogCurrentException(QStringLiteral("Спецификация: writing the settings"));
    }
}

void TOrgsSpecWindow::SetID(qint64 Value)
{
    FID = Value;
    UpdateCaption();
}

void TOrgsSpecWindow::SetIsIn(bool Value)
{
    FIsIn = Value;
    UpdateCaption();
}

void TOrgsSpecWindow::UpdateCaption()
{
    QString caption = QStringLiteral("Спецификация: ");
    // With no contract set, no data module or no name found, the caption keeps just its prefix.
    if (FID != 0 && DM) {
        if (const std::optional<QString> org = ContractOrgName(DM->FibDB(), FIsIn ? TContractSide::In : TContractSide::Out, FID))
            caption += *org + QStringLiteral(" (") + (FIsIn ? QStringLiteral("поставщик") : QStringLiteral("покупатель"))
                       + u')';
    }
    SetCaption(caption);
}

qint64 TOrgsSpecWindow::CurrentLineID() const
{
    return AsInt64(specField(CDS, "ID"));
}

bool TOrgsSpecWindow::FindRecord(const QString& FName, const QString& FValue)
{
    return CDS->Active() && CDS->Locate(FName, FValue);
}

// Only one load runs at a time: a call made while Loading() is true returns at once and is not
// queued.
void TOrgsSpecWindow::StartLoad(const QString& SQL, qint64 Contract, qint64 LineID)
{
    TDM* dm = DM;
    if (Loading() || !dm)
        return;
    // The grid lets go of the data set before the load starts filling it; LoadEnded attaches it
    // again once the load has succeeded.
    Grid->SetDataSet(nullptr);
    TContractsSql s;
    s.sql = SQL;
    s.add(QStringLiteral("ID"), Contract);
    TDBThread* thread = StartContractsLoad(*dm, this, Grid, CDS, s, QStringLiteral("Просмотр спецификации"),
                                           QStringLiteral("Ошибка при генерации спецификации"), [this] { LoadEnded(); });
    if (!thread)
        return;
    // Both members are set before Start, so LoadEnded finds the line to go to and Loading() is
    // already true when the thread begins to work.
    FLocateID = LineID;
    FThread = thread;
    thread->Start();
}

void TOrgsSpecWindow::LoadEnded()
{
    TDBThread* thread = FThread;
    // Cleared before the result is checked, so a failed load also leaves the window ready for
    // another one.
    FThread = nullptr;
    if (!ContractsLoadEnded(this, thread, CDS, QStringLiteral("Ошибка при завершении запроса по картотеке")))
        return;
    SetFieldsDisplayFormat(CDS, QStringLiteral(",0.00##;; ;"), QStringLiteral("PRICE"));
    Grid->SetDataSet(CDS);
    // A line id of 0 means that no particular line was asked for. The first row also serves when
    // the requested line is not in the reloaded list.
    if (FLocateID == 0 || !CDS->Locate(QStringLiteral("ID"), FLocateID))
        CDS->First();
}

// The callback does the database part, because goods and service lines are deleted by different
// functions. It runs before the row leaves the data set: if it throws, the row stays in the list.
void TOrgsSpecWindow::DeleteLine(const std::function<void(qint64)>& Delete)
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (CDS->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    if (GetConfirm(QStringLiteral("Удалить запись?")) != 1)
        return;
    {
        // The inner block limits the wait cursor to the database call, so it is gone before the
        // hint appears.
        const TWaitCursor wait;
        Delete(CurrentLineID());
    }
    CDS->Delete();
    CreateHintW(QStringLiteral("Позиция удалена"));
}

TOrgsSpecGOODSForm::TOrgsSpecGOODSForm(QWidget* Owner) : TOrgsSpecWindow(Owner, QStringLiteral("TOrgsSpecGOODSForm"))
{
    setObjectName(QStringLiteral("OrgsSpecGOODSForm"));
    EditOrder->addItems({QStringLiteral("Порядок ввода"), QStringLiteral("Код товара, код производителя"),
                         QStringLiteral("Наименование товара, наименование производителя"), QStringLiteral("Штрихкод")});
    // The items must be added first, since an index cannot be selected in an empty combo box. The
    // bound 3 is the last item's index: a stored 7 becomes 3 and a stored -1 becomes 0. Change the
    // bound together with the items.
    EditOrder->setCurrentIndex(qBound(0, AppIniFile().ReadInteger(QStringLiteral("TOrgsSpecGOODSForm"),
                                                                  QStringLiteral("EditOrder"), 0), 3));
    AddContractColumns(Grid, goodsWindowColumns);
    UpdateCaption();
    // Passing the current line's id keeps the user's place in the list across the reload.
    connect(ActionRefresh, &QAction::triggered, this, [this] { Open(CDS->Active() ? CurrentLineID() : 0); });
    connect(ActionDelete, &QAction::triggered, this, [this] {
        DeleteLine([this](qint64 id) {
            // The side is read when the user clicks, not when the handler is connected, because
            // ShowOrgsSpecGoods can switch an existing window to the other side.
            DeleteSpecGoodsLine(DM->FibDB(), IsIn() ? TContractSide::In : TContractSide::Out, id);
        });
    });
}

TOrgsSpecGOODSForm::~TOrgsSpecGOODSForm() = default;

void TOrgsSpecGOODSForm::Open(qint64 IDDetail)
{
    // Open is also run from a signal handler, and Qt does not support exceptions leaving one, so
    // an error in building or starting the load ends here as a hint.
    try {
        StartLoad(SpecGoodsSQL(IsIn() ? TContractSide::In : TContractSide::Out, EditOrder->currentIndex(),
                               AppIniFile().GetPow10AsDecimal()),
                  ID(), IDDetail);
    } catch (const std::exception& e) {
        SetChildControlsEnabled(this, emRestore, true);
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при генерации спецификации"));
    }
}

void TOrgsSpecGOODSForm::EditLine(bool Change)
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    // The editor returns the id of the line it wrote, and 0 leaves the list as it is. A full
    // reload is used because the edited line may now belong elsewhere in the chosen order.
    if (const qint64 written =
            EditSpecGoodsLine(*DM, this, IsIn() ? TContractSide::In : TContractSide::Out, ID(), CDS, Change))
        Open(written);
}

TOrgsSpecSJForm::TOrgsSpecSJForm(QWidget* Owner) : TOrgsSpecWindow(Owner, QStringLiteral("TOrgsSpecSJForm"))
{
    setObjectName(QStringLiteral("OrgsSpecSJForm"));
    EditOrder->addItems({QStringLiteral("Порядок ввода"), QStringLiteral("Наименование услуги")});
    EditOrder->setCurrentIndex(
        qBound(0, AppIniFile().ReadInteger(QStringLiteral("TOrgsSpecSJForm"), QStringLiteral("EditOrder"), 0), 1));
    AddContractColumns(Grid, serviceWindowColumns);
    UpdateCaption();
    connect(ActionRefresh, &QAction::triggered, this, [this] { Open(0, CDS->Active() ? CurrentLineID() : 0); });
    connect(ActionDelete, &QAction::triggered, this, [this] {
        DeleteLine([](qint64 id) { DeleteSpecServiceLine(DM->FibDB(), id); });
    });
}

TOrgsSpecSJForm::~TOrgsSpecSJForm() = default;

// False during a load as well, because StartLoad detaches the data set from the grid until
// LoadEnded.
bool TOrgsSpecSJForm::IsOpened()
{
    return Grid->DataSet() && Grid->DataSet()->Active();
}

void TOrgsSpecSJForm::Open(qint64 ID1, qint64 ID2)
{
    const QString w = ContractWord(IsIn() ? TContractSide::In : TContractSide::Out);
    // The side's word forms both the table name and the contract column, while the contract id
    // travels as a parameter. The left join keeps lines whose service is not found, and a.id after
    // b.name gives services of the same name a fixed order.
    StartLoad(QStringLiteral("select a.*,b.name as name from ") + w
                  + QStringLiteral("_orgs_spec_sj a \r\nleft join service_jobs b on a.id_service_jobs = b.id\r\nwhere id_")
                  + w + QStringLiteral("_orgs_contracts = :ID\r\norder by\r\n")
                  + (EditOrder->currentIndex() == 1 ? QStringLiteral("b.name,a.id") : QStringLiteral("a.id")),
              ID1 != 0 ? ID1 : ID(), ID2);
}

void TOrgsSpecSJForm::EditLine(bool Change)
{
    if (!CDS->Active()) {
        CreateHintW(QStringLiteral("Таблица не открыта"));
        return;
    }
    if (const qint64 written = EditSpecServiceLine(*DM, this, ID(), CDS, Change))
        Open(0, written);
}

TOrgsSpecGOODSForm* ShowOrgsSpecGoods(bool IsIn, qint64 ID)
{
    if (!goodsWindow)
        goodsWindow = CreateAndShowForm<TOrgsSpecGOODSForm>();
    // Side and contract must be set before Open, which builds its query from IsIn() and ID().
    goodsWindow->SetIsIn(IsIn);
    goodsWindow->SetID(ID);
    goodsWindow->Open(0);
    return goodsWindow;
}

TOrgsSpecSJForm* ShowOrgsSpecSJ(bool IsIn, qint64 ID)
{
    if (!servicesWindow)
        servicesWindow = CreateAndShowForm<TOrgsSpecSJForm>();
    servicesWindow->SetIsIn(IsIn);
    servicesWindow->SetID(ID);
    servicesWindow->Open(0, 0);
    return servicesWindow;
}

TOrgsSpecGOODSForm* OrgsSpecGoodsWindow() { return goodsWindow; }
TOrgsSpecSJForm* OrgsSpecSJWindow() { return servicesWindow; }

// The automation pages that edit lists: the watched folders and the weight-goods variants.
#include "settings_ui/ParamsFramesAuto.h"

#include "core/Exception.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmDBGrid.h"
#include "gui/kmIniUnitDBParams.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/forms/AutoScanDirUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <tuple>

namespace {

// The constructor of the weight-goods page reads this section and its Save writes it. Both must
// use the same name, or saved variants would not come back.
const QString weightScriptsSection = QStringLiteral("weightscripts");

// An editable grid over DataSet with the columns (field, title, width).
TkmDBGrid* makeListGrid(TDataSet* DataSet, std::initializer_list<std::tuple<const char*, const char*, int>> Columns)
{
    auto* grid = new TkmDBGrid;
    grid->SetSaverEnabled(false);
    grid->StartLayout();
    for (const auto& [field, title, width] : Columns) {
        TkmColumn* column = grid->Columns().Add();
        column->SetFieldName(QString::fromLatin1(field));
        // Titles are Cyrillic and need decoding as UTF-8; reading them as Latin-1, as is done for
        // the plain ASCII field names, would garble them.
        column->Title().SetCaption(QString::fromUtf8(title));
        column->SetWidth(width);
    }
    grid->StopLayout();
    // After the columns: a grid given its dataset first makes a column of every field.
    grid->SetDataSet(DataSet);
    grid->setMinimumHeight(200);
    return grid;
}

// The current row, ready for a change (a new one in an empty list).
void editCurrent(TDataSet* DataSet)
{
    // A row already being edited or inserted is left as it is, so a picked value joins what the
    // user has typed instead of starting another row.
    if (DataSet->State() == dsEdit || DataSet->State() == dsInsert)
        return;
    // An empty list has no row to edit, so the value needs a new one.
    if (DataSet->IsEmpty())
        DataSet->Append();
    else
        DataSet->Edit();
}

} // namespace

// ---- The ellipsis of a grid ----------------------------------------------------------------------

TGridEllipsis::TGridEllipsis(TkmDBGrid* Grid, const QStringList& Fields, std::function<void(const QString&)> Click)
    : QObject(Grid)
    , FGrid(Grid)
    , FFields(Fields)
{
    // A child of the viewport, not of the grid, so that its geometry is in the same coordinates as
    // the cells it covers.
    FButton = new QToolButton(Grid->viewport());
    FButton->setObjectName(QStringLiteral("EllipsisButton"));
    FButton->setText(QStringLiteral("…"));
    // Clicking the button must not take the keyboard focus away from the grid.
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->hide();
    // The field is looked up at the moment of the click, so the handler gets the column that is
    // current then; if that column has no ellipsis, nothing is called. The lambda keeps its own
    // copy of Click, which outlives the constructor's parameter.
    connect(FButton, &QToolButton::clicked, this, [this, Click] {
        const QString field = CurrentField();
        if (!field.isEmpty())
            Click(field);
        FGrid->viewport()->update();
    });
    // A scroll area is painted through its viewport, so a filter on the grid itself would not see
    // those paint events.
    Grid->viewport()->installEventFilter(this);
}

QString TGridEllipsis::CurrentField() const
{
    TkmColumn* column = FGrid->SelectedField();
    if (!column)
        return QString();
    // Matching ignores case but returns the spelling from FFields: a column named DIRNAME gives
    // DirName. Handlers can therefore compare the result exactly.
    for (const QString& f : FFields)
        if (f.compare(column->FieldName(), Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

// Uses painting as the signal to move the button: scrolling, resizing or a change of current cell
// repaints the viewport, so none of them needs its own connection. The event is passed on, because
// returning true would keep the grid from painting.
bool TGridEllipsis::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::Paint && Watched == FGrid->viewport())
        place();
    return QObject::eventFilter(Watched, Event);
}

void TGridEllipsis::place()
{
    const QRect cell = FGrid->SelectedCoord();
    // The button is offered only where a pick could be stored: an editable grid, an open dataset,
    // a valid current cell and a column from the list.
    const bool shown = !FGrid->ReadOnly() && FGrid->DataLinkActive() && cell.isValid() && !CurrentField().isEmpty();
    if (shown) {
        // Makes a square at the cell's right edge, narrower if the cell is narrow. QRect::right()
        // is the last pixel inside, hence the + 1: a cell from x = 100, 220 wide and 20 high, has
        // right() 319, so the button starts at 300 and ends at 319.
        const int w = qMin(cell.height(), cell.width());
        const QRect at(cell.right() - w + 1, cell.top(), w, cell.height());
        // This runs during a paint, and moving or showing a child causes another one. Changing
        // geometry and visibility only when they differ lets the repainting settle.
        if (FButton->geometry() != at)
            FButton->setGeometry(at);
    }
    if (FButton->isVisible() != shown)
        FButton->setVisible(shown);
}

// ---- Сканирование каталогов ----------------------------------------------------------------------

TParamsFrameAUTOScanDir::TParamsFrameAUTOScanDir(QWidget* Parent) : TParamsPage(Parent)
{
    CDSAutoScanDir = new TClientDataSet(this);
    CDSAutoScanDir->setObjectName(QStringLiteral("CDSAutoScanDir"));
    TAutoScanDirs::Instance().GetAutoScanDirIni(*CDSAutoScanDir);
    // The handlers are attached to a field, which is looked up in the open dataset. If the list
    // did not open, the page still appears, with its delay setting usable.
    if (CDSAutoScanDir->Active())
        CDSAutoScanDirAfterOpen();
    GridScanDir = makeListGrid(CDSAutoScanDir, {{"DirName", "Каталог", 220},
                                                {"AliasName", "Условное обозначение", 140},
                                                {"DirCommand", "Тип действия", 120},
                                                {"DirFileName", "Командная строка", 220}});
    GridScanDir->setObjectName(QStringLiteral("GridScanDir"));
    // The user picks from the same texts that the field's handlers convert to and from numbers.
    GridScanDir->Columns().FindColumnByFieldName(QStringLiteral("DirCommand"))->PickList = DirCommandItems();
    Ellipsis = new TGridEllipsis(GridScanDir, {QStringLiteral("DirName"), QStringLiteral("DirFileName")},
                                 [this](const QString& Field) { GridScanDirEditButtonClick(Field); });
    AddControl(QStringLiteral("Сканирование каталогов:"), GridScanDir);
    BeginRow();
    QSpinBox* delay = AddSpin(QStringLiteral("Задержка реакции в секундах"), 0, 3600);
    EndRow();
    PARAM_LOCAL(delay, ScanDirsDelay);
    // Fills only the delay. The folder list has no binding; it was read above and is written
    // separately in Save.
    LoadBindings();
}

// The pick list and both conversions rely on this one order: disabled is 0, a program 1, Active
// Script 2, a built-in script 3, a print form 4. A new type belongs at the end, or saved rows
// would change their action.
QStringList TParamsFrameAUTOScanDir::DirCommandItems()
{
    return {QStringLiteral("Отключено"), QStringLiteral("Программа"), QStringLiteral("Active Script"),
            QStringLiteral("Встроенный скрипт"), QStringLiteral("Печатная форма")};
}

void TParamsFrameAUTOScanDir::CDSAutoScanDirAfterOpen()
{
    TField* command = CDSAutoScanDir->FieldByName(QStringLiteral("DirCommand"));
    // The dataset keeps a number while the grid shows and accepts text: 2 appears as Active
    // Script, and choosing that text stores 2 again.
    command->OnGetText = [this](TField* Sender, QString& Text, bool DisplayText) {
        CDSAutoScanDirDirCommandGetText(Sender, Text, DisplayText);
    };
    command->OnSetText = [this](TField* Sender, const QString& Text) { CDSAutoScanDirDirCommandSetText(Sender, Text); };
}

void TParamsFrameAUTOScanDir::CDSAutoScanDirDirCommandGetText(TField* Sender, QString& Text, bool)
{
    // Tested before the number is read, so that a row without a type shows blank and not as one of
    // the actions.
    if (Sender->IsNull()) {
        Text.clear();
        return;
    }
    // A number outside the list shows as it is.
    const int index = Sender->AsInteger();
    const QStringList items = DirCommandItems();
    Text = index >= 0 && index < items.size() ? items[index] : QString::number(index);
}

void TParamsFrameAUTOScanDir::CDSAutoScanDirDirCommandSetText(TField* Sender, const QString& Text)
{
    const qsizetype index = DirCommandItems().indexOf(Text);
    // Text that is not in the list leaves the field alone. A stored 7 is displayed as "7", and
    // entering that same text back keeps the 7.
    if (index >= 0)
        Sender->SetAsInteger(int(index));
}

void TParamsFrameAUTOScanDir::GridScanDirEditButtonClick(const QString& FieldName)
{
    if (!CDSAutoScanDir->Active())
        return;
    if (FieldName == u"DirName") {
        const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Укажите каталог:"));
        if (folder.isEmpty())
            return;
        // The row is opened only after a folder was chosen, so cancelling the dialog neither
        // starts an edit nor adds a row to an empty list.
        editCurrent(CDSAutoScanDir);
        CDSAutoScanDir->FieldByName(QStringLiteral("DirName"))->SetAsString(folder);
        CDSAutoScanDir->Post();
    } else if (FieldName == u"DirFileName") {
        // The dialog opens at the file already entered; an empty list has no row to read it from.
        const QString start =
            CDSAutoScanDir->IsEmpty() ? QString() : CDSAutoScanDir->FieldByName(QStringLiteral("DirFileName"))->AsString();
        const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Укажите файл:"), start);
        if (file.isEmpty())
            return;
        editCurrent(CDSAutoScanDir);
        CDSAutoScanDir->FieldByName(QStringLiteral("DirFileName"))->SetAsString(file);
        CDSAutoScanDir->Post();
    }
}

void TParamsFrameAUTOScanDir::Save()
{
    // One try covers all the steps, so a failure skips those after it: if the delay cannot be
    // saved, the folder list is not written either.
    try {
        SaveBindings();
        if (!CDSAutoScanDir->Active())
            return;
        // A row still being typed is kept too.
        CDSAutoScanDir->CheckBrowseMode();
        TAutoScanDirs::Instance().SaveAutoScanDirIni(*CDSAutoScanDir);
        // Follows the write, so that the check works with the list just saved.
        TAutoScanDirs::Instance().CheckAutoScanDir();
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Ошибка при просмотре настроек параметров сканирования каталогов: \n")
                    + ExceptionMessage(e));
    }
}

// ---- Весовые товары ------------------------------------------------------------------------------

TParamsFrameAUTOWeightGoods::TParamsFrameAUTOWeightGoods(QWidget* Parent) : TParamsPage(Parent)
{
    // Lives as long as the page, so whatever takes it as parent is destroyed together with the
    // page.
    auto* holder = new QObject(this);
    Variants = ReadParamsGrid(Shared().IniFile(), weightScriptsSection, holder);
    Variants->setObjectName(QStringLiteral("Variants"));
    GridVariants = makeListGrid(Variants, {{"name", "Имя варианта", 180}, {"value", "Файл-скрипт", 320}});
    GridVariants->setObjectName(QStringLiteral("GridVariants"));
    Ellipsis = new TGridEllipsis(GridVariants, {QStringLiteral("value")}, [this](const QString& Field) {
        TMyParamsDatasetHelper::EditButtonClick(Variants, Field, this);
    });
    AddControl(QStringLiteral("Варианты загрузок:"), GridVariants);
    // Has to follow AddControl, since it underlines labels whose buddy is the grid. The grid has
    // no PARAM_ line, so it is marked by hand.
    MarkSharedCaption(GridVariants);
    PARAM_SHARED(AddCheck(QStringLiteral("Набирать из справочника товаров")), LoadWeightFromGoods);
    PARAM_SHARED(AddCheck(QStringLiteral("Набирать из картотеки")), LoadWeightFromKart);
    LoadBindings();
}

void TParamsFrameAUTOWeightGoods::Save()
{
    SaveBindings();
    // The variants are not among the bindings, so they are written here, to the same file and
    // section the constructor read.
    WriteParamsGrid(Shared().IniFile(), weightScriptsSection, Variants);
}

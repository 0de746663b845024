// "Общие: Переменные": the user's variables of the database (the shared store) and of the
// workstation (the local store).
#include "settings_ui/ParamsFramesMain.h"

#include "core/TStringList.h"
#include "grid/kmDBGrid.h"
#include "platform/dataset/ClientDataSet.h"
#include "settings_ui/ParamsControls.h"

#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The two sections run in parallel: a variable's comment is stored under the same key as its
// value, so a key written to or deleted from one must be treated likewise in the other.
const QString AdvancedSection = QStringLiteral("ADVANCED");
const QString CommentsSection = QStringLiteral("ADVANCED_COMMENTS");
// The constructor reads the splitter's height and the destructor writes it under this section and
// key, so both must use the same pair.
const QString SplitterSection = QStringLiteral("TParamsFrameMainVArs");
const QString SplitterKey = QStringLiteral("splitter1");

// The in-memory table of a grid: Name, Value and Comment.
TClientDataSet* variablesTable(QObject* Owner)
{
    auto* table = new TClientDataSet(Owner);
    table->FieldDefs().Add(QStringLiteral("Name"), ftString, 100);
    table->FieldDefs().Add(QStringLiteral("Value"), ftString, 1000);
    table->FieldDefs().Add(QStringLiteral("Comment"), ftString, 1000);
    // The fields have to be defined before this call, which builds the table from them.
    table->CreateDataSet();
    // No change log is needed, because writeVariables() writes the rows back whole instead of
    // applying single changes.
    table->SetLogChanges(false);
    return table;
}

TkmDBGrid* variablesGrid(QWidget* Parent)
{
    auto* grid = new TkmDBGrid(Parent);
    grid->StartLayout();
    for (const auto& [field, title, width] : {std::tuple{"Name", "Наименование", 180}, std::tuple{"Value", "Значение", 220},
                                              std::tuple{"Comment", "Комментарий", 260}}) {
        TkmColumn* column = grid->Columns().Add();
        // Field names are plain ASCII, while the titles are Cyrillic and must be decoded as UTF-8.
        column->SetFieldName(QString::fromLatin1(field));
        column->Title().SetCaption(QString::fromUtf8(title));
        column->SetWidth(width);
    }
    grid->StopLayout();
    return grid;
}

// The rows of section "ADVANCED" (name = value, in stored order) with their comments.
template <class Store>
void readVariables(Store& Ini, TClientDataSet& Table)
{
    TStringList values;
    Ini.ReadSectionValues(AdvancedSection, values);
    for (int i = 0; i < values.Count(); ++i) {
        const QString name = values.Names(i);
        Table.Append();
        Table.FieldByName(QStringLiteral("Name"))->SetAsString(name);
        Table.FieldByName(QStringLiteral("Value"))->SetAsString(values.ValueFromIndex(i));
        // The comment is looked up by the variable's name. A variable without one gets an empty
        // string.
        Table.FieldByName(QStringLiteral("Comment"))->SetAsString(Ini.ReadString(CommentsSection, name, QString()));
        Table.Post();
    }
    // Appending leaves the cursor on the last row, so it is moved back for the grid to open at the
    // top.
    Table.First();
}

// Every row back into both sections; the names that no row holds any more (a deleted or renamed
// variable) leave both sections.
template <class Store>
void writeVariables(Store& Ini, TClientDataSet& Table)
{
    // Posts a row still being edited, so that what was typed last is saved too.
    Table.CheckBrowseMode();
    TStringList left;
    // Names match regardless of case. Otherwise a row "Rate" would not strike out a stored "RATE",
    // which would then be deleted below.
    left.SetCaseSensitive(false);
    // The stored names are collected before anything is written, and each name found in the grid
    // is struck out. With A and B stored and rows A and C, A and C are written, B remains in the
    // list and is deleted.
    Ini.ReadSection(AdvancedSection, left);
    const int recNo = Table.RecNo();
    // Keeps the grid from following the cursor through the rows during the loop.
    Table.DisableControls();
    try {
        for (Table.First(); !Table.Eof(); Table.Next()) {
            const QString name = Table.FieldByName(QStringLiteral("Name"))->AsString().trimmed();
            // A row without a name names no variable.
            if (name.isEmpty())
                continue;
            // If two rows share a name, the later one overwrites the earlier.
            Ini.WriteString(AdvancedSection, name, Table.FieldByName(QStringLiteral("Value"))->AsString());
            Ini.WriteString(CommentsSection, name, Table.FieldByName(QStringLiteral("Comment"))->AsString());
            // Searches again after each deletion, so repeated entries of a name are struck out as
            // well.
            for (int at = left.IndexOf(name); at >= 0; at = left.IndexOf(name))
                left.Delete(at);
        }
        if (recNo > 0)
            Table.SetRecNo(recNo);
    } catch (...) {
        // The controls must be enabled again before the error goes on, or the grid would stay
        // frozen. The deletions below are then skipped, so no old variable is lost after a failed
        // write.
        Table.EnableControls();
        throw;
    }
    Table.EnableControls();
    for (int i = 0; i < left.Count(); ++i) {
        Ini.DeleteKey(AdvancedSection, left[i]);
        Ini.DeleteKey(CommentsSection, left[i]);
    }
}

} // namespace

TParamsFrameMainVArs::TParamsFrameMainVArs(QWidget* Parent) : TParamsPage(Parent)
{
    Splitter = new QSplitter(Qt::Vertical);
    Splitter->setChildrenCollapsible(false);
    Body()->addWidget(Splitter, 1);

    auto* panelShared = new QWidget(Splitter);
    auto* sharedColumn = new QVBoxLayout(panelShared);
    sharedColumn->setContentsMargins(0, 0, 0, 0);
    auto* sharedCaption = new QLabel(
        QStringLiteral("Список переменных, определяемых пользователем ГЛОБАЛЬНО в рамках подключения к одной базе\n"
                       "(могут быть использованы в скриптах и печатных формах через компоненту DBINIFile, секция "
                       "'Advanced':\nDBIniFile.ReadString('Advanced','ПЕРЕМЕННАЯ','Значение по-умолчанию') )"),
        panelShared);
    GridShared = variablesGrid(panelShared);
    sharedCaption->setBuddy(GridShared);
    sharedColumn->addWidget(sharedCaption);
    sharedColumn->addWidget(GridShared, 1);

    PanelLocal = new QWidget(Splitter);
    auto* localColumn = new QVBoxLayout(PanelLocal);
    localColumn->setContentsMargins(0, 0, 0, 0);
    auto* localCaption = new QLabel(
        QStringLiteral("Список переменных, определяемых пользователем ЛОКАЛЬНО для данного рабочего места \n"
                       "(могут быть использованы в скриптах и печатных формах через компоненту AppINIFile, секция "
                       "'Advanced':\nAppIniFile.ReadString('Advanced','ПЕРЕМЕННАЯ','Значение по-умолчанию') )"),
        PanelLocal);
    GridLocal = variablesGrid(PanelLocal);
    localCaption->setBuddy(GridLocal);
    localColumn->addWidget(localCaption);
    localColumn->addWidget(GridLocal, 1);
    // The database's variables are shared settings.
    MarkSharedCaption(GridShared);

    FLocalHeight = Local().ReadSplitter(SplitterSection, SplitterKey, 300, 100, 0);
    PanelLocal->setMinimumHeight(100);
    // The upper grid takes what the page gains; the lower keeps its height until dragged.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    // The upper grid gets what the lower leaves, but at least 100: a hint of 500 with a lower
    // height of 300 gives 200, and a hint of 350 gives 100 instead of 50.
    Splitter->setSizes({qMax(100, Splitter->sizeHint().height() - FLocalHeight), FLocalHeight});
    // The height is recorded when the handle moves, so the destructor need not ask the splitter.
    // If there is no second size, the former height stays.
    connect(Splitter, &QSplitter::splitterMoved, this, [this] { FLocalHeight = Splitter->sizes().value(1, FLocalHeight); });

    TableShared = variablesTable(GridShared);
    // The table is filled before the grid is attached, so the grid does not have to follow each
    // appended row.
    readVariables(Shared(), *TableShared);
    GridShared->SetDataSet(TableShared);
    TableLocal = variablesTable(GridLocal);
    readVariables(Local(), *TableLocal);
    GridLocal->SetDataSet(TableLocal);
}

TParamsFrameMainVArs::~TParamsFrameMainVArs()
{
    try {
        // Runs whenever the page is destroyed, so the height is kept even if the settings were not
        // saved. An exception leaving a destructor would end the program, hence the catch.
        Local().WriteInteger(SplitterSection, SplitterKey, FLocalHeight);
    } catch (...) {
        // A page going away cannot report; its splitter is only a matter of looks.
    }
}

void TParamsFrameMainVArs::Save()
{
    SaveBindings();
    // The database's variables go first; if writing them throws, the workstation's are left
    // unwritten.
    writeVariables(Shared(), *TableShared);
    writeVariables(Local(), *TableLocal);
}

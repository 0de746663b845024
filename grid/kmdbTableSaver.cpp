/*
 * Gives a data grid a submenu that copies its table, current field or current row to the
 * clipboard, or saves the table to a file. CanAddCommands decides whether the submenu may be
 * built, and AddCommands builds it and ties its actions to the Save methods. The row commands
 * first pass CheckRowTable, which tells the user why nothing can be copied, and then take their
 * text from RowText or RowWithNamesText. The permission behind the commands is one flag shared by
 * the whole process, not a state of the single saver.
 */
#include "grid/kmdbTableSaver.h"

#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmDBGridInterface.h"
#include "gui/kmSaveTableGetColumnsUnit.h"
#include "services/NoticeHook.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QStyle>

// The flag is the data module's, which sets it after every log-in.
bool TableExportAllowed()
{
    return DMAccessFlags().GridExport;
}

void SetTableExportAllowed(bool Allowed)
{
    // Changes the flag alone: CanAddCommands sees the new value at its next call, while a submenu
    // already built stays as it is.
    DMAccessFlags().GridExport = Allowed;
}

TDBTableSaver::TDBTableSaver(QObject* AOwner)
    : TkmGridCompanion(AOwner)
{
    // The table viewer of the saver shows its tables in the system's grid.
    static const bool factoryInstalled = [] {
        // Runs once per process, when the first saver is constructed, because it initialises a
        // function-local static; later savers skip it.
        SetDataGridFactory([](QWidget* Parent, TDataSet* DataSet) -> QWidget* {
            auto* grid = new TkmDBGrid(Parent);
            // SaveTable builds its key from the object name, so the key of a grid made here ends
            // in ".Grid".
            grid->setObjectName(QStringLiteral("Grid"));
            grid->SetDrawingStyle(gdsGradient);
            grid->SetCellHeights(100);
            grid->SetTitleMinHeight(100);
            grid->SetCellLayout(tlCenter);
            grid->SetTitleLayout(tlCenter);
            grid->SetRowSizing(true);
            grid->SetColMoving(true);
            grid->SetSaverCannotAddColumns(true);
            grid->SetHintInterval(5000);
            grid->SetDataSet(DataSet);
            return grid;
        });
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

bool TDBTableSaver::CanAddCommands() const
{
    return m_enabled && TableExportAllowed() && AutoPopup();
}

TkmGridCompanion* TDBTableSaver::GridOwnCompanion(TkmDBGrid* Grid) const
{
    return Grid->TableSaver();
}

void TDBTableSaver::AddCommands()
{
    auto* root = new TkmTabSaverMenuItem(QStringLiteral("Сохранить") + QStringLiteral(".."), this);
    root->setIcon(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton));
    auto* sub = new QMenu(ThisGrid());
    // QAction::setMenu does not take ownership and the submenu's parent is the grid, so without
    // this link the submenu would outlive its root item for as long as the grid exists.
    connect(root, &QObject::destroyed, sub, &QObject::deleteLater);
    root->setMenu(sub);
    const auto item = [this, sub](const QString& Caption, const QString& Shortcut, std::function<void()> Work) {
        auto* a = new TkmTabSaverMenuItem(Caption, this);
        if (!Shortcut.isEmpty())
            a->setShortcut(QKeySequence(Shortcut));
        // With the saver as context object, the connection ends when the saver is destroyed, so
        // Work never runs on a dead saver.
        connect(a, &QAction::triggered, this, [this, Work] {
            // An exception must not leave a slot and pass through Qt's event loop, so it is
            // reported here.
            try {
                Work();
            } catch (const std::exception& e) {
                ApplicationHandleException(this, e);
            }
        });
        sub->addAction(a);
        AddShortcut(a);
        return a;
    };
    item(QStringLiteral("Сохранить таблицу в файле"), QString(), [this] { SaveTable(QString(), true); })->HelpContext =
        10200;
    item(QStringLiteral("Сохранить таблицу в буфере обмена"), QString(), [this] { SaveTable(QString(), false); });
    item(QStringLiteral("Сохранить поле в буфере обмена"), QStringLiteral("Ctrl+C"), [this] { SaveFieldToClipboard(); });
    item(QStringLiteral("Сохранить строку в буфере обмена"), QString(), [this] { SaveRowToClipboard(); });
    item(QStringLiteral("Сохранить строку с наименованиями в буфере обмена"), QString(),
         [this] { SaveRowWithNamesToClipboard(); });
    AddItem(root, [this] { return new TkmTabSaverPopupMenu(ThisGrid()); });
}

void TDBTableSaver::SaveTable(const QString& pFileName, bool WithDialogFileName)
{
    TkmDBGrid* grid = ThisGrid();
    if (!grid) {
        ShowNotice(QStringLiteral("Не определена сетка."), QStringLiteral(" "), -1, nkError);
        return;
    }
    const QObject* owner = OwnerForm(grid->parent());
    if (!owner)
        owner = grid->parent();
    // A grid "Grid1" in a window of class TOrders gives "TOrders.Grid1"; without a window the
    // parent's class is used, and without a parent the object name stands alone.
    const QString key = owner ? QString::fromLatin1(owner->metaObject()->className()) + QStringLiteral(".")
                                    + grid->objectName()
                              : grid->objectName();
    // Only an empty name together with no dialog means the clipboard; a name or the dialog alone
    // is enough for a file.
    if (!pFileName.isEmpty() || WithDialogFileName)
        SaveGridToFile(grid, key, pFileName, WithDialogFileName);
    else
        SaveGridToClipboard(grid);
}

// Returns null after showing the reason, so callers just stop and show nothing more.
TDataSet* TDBTableSaver::CheckRowTable() const
{
    TDataSet* ds = ThisGrid() ? ThisGrid()->DataSet() : nullptr;
    if (!ds) {
        ShowNotice(QStringLiteral("Не определена таблица, к которой обращается сетка."), QStringLiteral(" "), -1,
                   nkWarning);
        return nullptr;
    }
    if (!ds->Active() || ds->IsEmpty()) {
        ShowNotice(QStringLiteral("Таблица пуста"), QStringLiteral(" "), -1, nkWarning);
        return nullptr;
    }
    return ds;
}

void TDBTableSaver::SaveFieldToClipboard()
{
    TkmDBGrid* grid = ThisGrid();
    if (!grid || !grid->DataSet()) {
        ShowNotice(QStringLiteral("Не определена таблица, к которой обращается сетка."), QStringLiteral(" "), -1,
                   nkWarning);
        return;
    }
    const TkmColumn* column = grid->SelectedField();
    const TField* field = column ? column->Field() : nullptr;
    // Unlike CheckRowTable, this does not test for an empty table: a selected field of an open
    // table without rows passes.
    if (!field || !grid->DataSet()->Active()) {
        ShowNotice(QStringLiteral("Поле в таблице не выбрано"), QStringLiteral(" "), -1, nkWarning);
        return;
    }
    const QString text = field->Text();
    QApplication::clipboard()->setText(text);
    ShowNotice(text, QStringLiteral("Поле сохранено в буфере обмена"), 3, nkCustom);
}

QString TDBTableSaver::RowText() const
{
    if (!CheckRowTable())
        return QString();
    // Every visible column with a field gives its value, an empty one too, so that the values
    // stay in their columns.
    QStringList values;
    const TkmDBGridColumns& columns = ThisGrid()->Columns();
    for (int i = 0; i < columns.Count(); ++i)
        if (columns[i]->Visible() && columns[i]->Field())
            values << columns[i]->Field()->Text();
    // Values "5", empty and "abc" give "5;;abc".
    return values.join(u';');
}

QString TDBTableSaver::RowWithNamesText() const
{
    if (!CheckRowTable())
        return QString();
    QStringList lines;
    const TkmDBGridColumns& columns = ThisGrid()->Columns();
    for (int i = 0; i < columns.Count(); ++i) {
        const TkmColumn* c = columns[i];
        if (!c->Visible() || !c->Field())
            continue;
        // A null field is spelled out, as in "Price = Null", which keeps it apart from an empty
        // text; RowText makes no such difference.
        lines << c->Title().Caption() + QStringLiteral(" = ")
                     + (c->Field()->IsNull() ? QStringLiteral("Null") : c->Field()->Text());
    }
    return lines.join(u'\n');
}

void TDBTableSaver::SaveRowToClipboard()
{
    // Checked before RowText, which returns an empty string on failure: going on would overwrite
    // the clipboard with it and show the warning twice.
    if (!CheckRowTable())
        return;
    const QString text = RowText();
    QApplication::clipboard()->setText(text);
    ShowNotice(text, QStringLiteral("Строка сохранена в буфере обмена"), 3, nkCustom);
}

void TDBTableSaver::SaveRowWithNamesToClipboard()
{
    // Stops here for the same reason as SaveRowToClipboard, leaving the clipboard untouched.
    if (!CheckRowTable())
        return;
    const QString text = RowWithNamesText();
    QApplication::clipboard()->setText(text);
    ShowNotice(text, QStringLiteral("Строка сохранена в буфере обмена"), 3, nkCustom);
}

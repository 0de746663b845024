/*
 * Shows the schedule in a grid over an in-memory data set and writes it back on request. The
 * constructor wires the data set's events, loads the rows, then sets up the grid columns with
 * their in-place editors. Editor text goes through the model into the data set; posting a row
 * derives TypeID from TypeName and enables BtnSave. That enabled state doubles as the "unsaved
 * changes" flag which FormCloseQuery reads and BtnSaveClick clears.
 */
#include "scripting/forms/EditSchedulerUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/ToolBars.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormSaver.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "scripting/forms/PeriodFuncUnit.h"
#include "shell/MainOstPriceUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QHash>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The in-place editors of the schedule's grid: the type names as a pick list, and the command line
// with a button that picks a file. Painting stays the grid's.
class TSchedulerCellDelegate : public QStyledItemDelegate
{
public:
    // TypeColumn picks the editor: true for the pick list, false for the command line with its
    // button. The grid is the parent and so deletes the delegate.
    TSchedulerCellDelegate(TkmDBGrid* Grid, bool TypeColumn)
        : QStyledItemDelegate(Grid), FGrid(Grid), FTypeColumn(TypeColumn) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A column delegate takes over painting as well, so this passes it back. itemDelegate()
        // without arguments returns the view-wide delegate, not this one, so the call doesn't
        // recurse.
        FGrid->itemDelegate()->paint(painter, option, index);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        if (FTypeColumn) {
            auto* box = new QComboBox(parent);
            box->setObjectName(QStringLiteral("TypeNamePickList"));
            // Text outside the list can be typed too; BeforePost then leaves TypeID null.
            box->setEditable(true);
            box->addItems(PeriodFuncTypeNames());
            return box;
        }
        auto* editor = new QWidget(parent);
        editor->setObjectName(QStringLiteral("CommandEditor"));
        // Keeps the cell's painted text from showing through the container widget.
        editor->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(editor);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* edit = new QLineEdit(editor);
        edit->setFrame(false);
        auto* button = new QToolButton(editor);
        button->setObjectName(QStringLiteral("EditButton"));
        button->setText(QStringLiteral("..."));
        row->addWidget(edit, 1);
        row->addWidget(button);
        // The view gives focus to the container; the proxy passes it on to the line edit so typing
        // works at once.
        editor->setFocusProxy(edit);
        // With editor as the context object, the connection ends when the editor is destroyed.
        QObject::connect(button, &QToolButton::clicked, editor, [this, editor, edit] {
            QFileDialog dialog(editor->window(), QStringLiteral("Выберите файл"), edit->text(),
                               QStringLiteral("*.* (*)"));
            dialog.selectFile(edit->text());
            if (ShowModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return;
            edit->setText(dialog.selectedFiles().constFirst());
            // createEditor is const, so this is const here, while the signals are non-const
            // members.
            auto* self = const_cast<TSchedulerCellDelegate*>(this);
            // commitData makes the view call setModelData, so the chosen path has to be committed
            // before the row is posted below. The post happens just while the data set is in an
            // edit or insert state.
            emit self->commitData(editor);
            emit self->closeEditor(editor);
            if (FGrid->DataSet() && (FGrid->DataSet()->State() == dsEdit || FGrid->DataSet()->State() == dsInsert))
                FGrid->DataSet()->Post();
        });
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // The combo box is itself the editor, whereas the line edit sits inside a container and is
        // looked up as its child. setModelData tells them apart the same way.
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor))
            box->setCurrentText(text);
        else if (auto* edit = editor->findChild<QLineEdit*>())
            edit->setText(text);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* box = qobject_cast<QComboBox*>(editor))
            model->setData(index, box->currentText(), Qt::EditRole);
        else if (auto* edit = editor->findChild<QLineEdit*>())
            model->setData(index, edit->text(), Qt::EditRole);
    }

private:
    TkmDBGrid* FGrid;
    bool FTypeColumn;
};

} // namespace

TEditSchedulerForm::TEditSchedulerForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("EditSchedulerForm"));
    // The form deletes itself on closing, so pointers to it are good until then.
    setAttribute(Qt::WA_DeleteOnClose);
    SetCaption(QStringLiteral("Редактор периодических функций"));
    resize(900, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = new TToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->SetShowCaptions(true);
    BtnSave = new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Сохранить"), this);
    BtnSave->setObjectName(QStringLiteral("BtnSave"));
    BtnSave->setToolTip(QStringLiteral("Сохранить изменения"));
    // Nothing is unsaved at the start; FormCloseQuery reads this state to decide whether to ask.
    BtnSave->setEnabled(false);
    connect(BtnSave, &QAction::triggered, this, [this] { BtnSaveClick(); });
    ToolBar1->AddButton(BtnSave);
    layout->addWidget(ToolBar1);

    CDSPeriodFunc = new TClientDataSet(this);
    CDSPeriodFunc->setObjectName(QStringLiteral("CDSPeriodFunc"));
    GridPeriodFunc = new TkmDBGrid(this);
    GridPeriodFunc->setObjectName(QStringLiteral("GridPeriodFunc"));
    GridPeriodFunc->SetDrawingStyle(gdsGradient);
    GridPeriodFunc->SetRowSizing(true);
    layout->addWidget(GridPeriodFunc, 1);
    FormSaver = new TkmFormSaver(this);
    FormSaver->setObjectName(QStringLiteral("kmFormSaver1"));
    OnCloseQuery = [this](QObject*, bool& CanClose) { FormCloseQuery(CanClose); };

    CDSPeriodFunc->BeforePost = [](TDataSet* DataSet) {
        // TypeID is the name's position in PeriodFuncTypeNames, so the third name gives 2. An
        // unknown or empty name gives -1 and clears the field. Reordering that list would change
        // what stored numbers stand for.
        const int index = PeriodFuncTypeNames().indexOf(DataSet->FieldByName(QStringLiteral("TypeName"))->AsString());
        TField* type = DataSet->FieldByName(QStringLiteral("TypeID"));
        if (index < 0)
            type->Clear();
        else
            type->SetAsInteger(index);
    };
    const auto changed = [this](TDataSet* DataSet) {
        // Posts and deletes made while the data set's controls are disabled don't count as the
        // user's changes.
        if (!DataSet->ControlsDisabled())
            BtnSave->setEnabled(true);
    };
    CDSPeriodFunc->AfterPost = changed;
    CDSPeriodFunc->AfterDelete = changed;

    try {
        CDSPeriodFunc->SetData(LoadSchedule());
        CDSPeriodFunc->SetLogChanges(false);
        // Attached after loading, as the loop below goes through the columns the grid then has.
        GridPeriodFunc->SetDataSet(CDSPeriodFunc);
        // Starting widths, shared out over the window's width by the grid.
        const QHash<QString, int> widths{{QStringLiteral("typeid"), 40},    {QStringLiteral("typename"), 130},
                                         {QStringLiteral("name"), 170},     {QStringLiteral("command"), 260},
                                         {QStringLiteral("everymin"), 70},  {QStringLiteral("timefrom"), 70},
                                         {QStringLiteral("timeto"), 70},    {QStringLiteral("laststarted"), 130}};
        for (int i = 0; i < GridPeriodFunc->Columns().Count(); ++i) {
            const QString field = GridPeriodFunc->Columns()[i]->FieldName();
            // Names are matched in lower case; a column missing from the table keeps its width.
            if (widths.contains(field.toLower()))
                GridPeriodFunc->Columns()[i]->SetWidth(widths.value(field.toLower()));
            if (field.compare(QStringLiteral("TypeName"), Qt::CaseInsensitive) == 0)
                GridPeriodFunc->setItemDelegateForColumn(i, new TSchedulerCellDelegate(GridPeriodFunc, true));
            else if (field.compare(QStringLiteral("Command"), Qt::CaseInsensitive) == 0)
                GridPeriodFunc->setItemDelegateForColumn(i, new TSchedulerCellDelegate(GridPeriodFunc, false));
        }
        GridPeriodFunc->SetAutoSizeColumns(true);
    } catch (const std::exception& e) {
        // A failed load is reported and the form stays open.
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при открытии формы \"Редактор периодических функций\""));
    }
}

bool TEditSchedulerForm::BtnSaveClick()
{
    // On failure BtnSave stays enabled, so the rows still count as unsaved, and the false result
    // makes FormCloseQuery keep the window open.
    try {
        SaveSchedule(CDSPeriodFunc);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении настроек шудулера"));
        return false;
    }
    CreateHint(QStringLiteral("Сохранено"), QStringLiteral(" "));
    BtnSave->setEnabled(false);
    return true;
}

void TEditSchedulerForm::FormCloseQuery(bool& CanClose)
{
    // A row still being edited is posted first, because AfterPost is what enables BtnSave; without
    // this, the check below would miss it. If posting fails, the row's edits are cancelled and the
    // window stays open.
    if (CDSPeriodFunc->State() == dsEdit || CDSPeriodFunc->State() == dsInsert) {
        try {
            CDSPeriodFunc->Post();
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении таблицы"));
            CDSPeriodFunc->Cancel();
            CanClose = false;
            return;
        }
    }
    if (!BtnSave->isEnabled())
        return;
    // 1 saves and closes if saving succeeded, 2 closes without saving by leaving CanClose as it
    // came, and other answers keep the window open.
    switch (GetConfirm(QStringLiteral("Сохранить изменения?"), QStringLiteral("Стоп!"))) {
    case 1: CanClose = BtnSaveClick(); break;
    case 2: break;
    default: CanClose = false; break;
    }
}

void ShowSchedulerEditor() { CreateAndShowForm<TEditSchedulerForm>(); }

/*
 * Supplies what settings pages are made of: value conversions, a scrolling body, functions that
 * build controls, and bindings that carry values between controls and stores. The Add functions
 * place a control in the innermost open group or row, which Begin and End calls keep on a stack.
 * Bindings are collected in one list; LoadBindings fills the controls from it and remembers their
 * values, and SaveBindings writes them back. The database is reached only through DataModule,
 * which throws when there is no connection, so a page bound to local values alone can load without
 * one.
 */
#include "settings_ui/ParamsPage.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGrid.h"
#include "gui/kmIniUnitDBParams.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

// ---- Values ------------------------------------------------------------------------------------

bool ParamValue::ToBool(const QVariant& V)
{
    // Settings are often text, so text has its own rules: blank is false, a whole number is true
    // unless it is 0, and other text is true unless it says "false" in any case. Thus " 0 " and
    // "False" give false, while "2" and "yes" give true.
    if (V.metaType().id() == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        if (s.isEmpty())
            return false;
        qint64 n = 0;
        if (TryStrToInt64(s, n))
            return n != 0;
        return s.compare(QStringLiteral("false"), Qt::CaseInsensitive) != 0;
    }
    return V.toBool();
}

qint64 ParamValue::ToInt(const QVariant& V)
{
    // Whole numbers are parsed as integers first, because a detour through double would lose
    // digits above 2^53. Other text goes through ToFloat and is cut off: "12,7" gives 12 and "abc"
    // gives 0.
    if (V.metaType().id() == QMetaType::QString) {
        const QString s = V.toString().trimmed();
        qint64 n = 0;
        if (TryStrToInt64(s, n))
            return n;
        return qint64(ToFloat(V));
    }
    // The cast cuts off the fraction, as the text branch does, whereas QVariant's own conversion
    // rounds: 2.7 gives 2 here and would give 3 there.
    if (V.metaType().id() == QMetaType::Double)
        return qint64(V.toDouble());
    return V.toLongLong();
}

double ParamValue::ToFloat(const QVariant& V)
{
    // Accepts a decimal comma and spaces between digit groups: "1 234,5" becomes "1234.5". Text
    // with both separators, such as "1,234.5", turns into "1.234.5", does not parse and gives 0.
    if (V.metaType().id() == QMetaType::QString) {
        QString s = V.toString().trimmed();
        s.remove(u' ');
        s.replace(u',', u'.');
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok ? d : 0.0;
    }
    return V.toDouble();
}

// ---- Conversions ---------------------------------------------------------------------------------

TParamConv ZeroAsEmpty()
{
    // Zero, null and text that is no number all show as an empty control, since ToFloat gives 0
    // for each of them. On saving, blank text becomes the number 0 and anything else is passed on
    // as typed.
    return {[](const QVariant& V) -> QVariant {
                const double d = ParamValue::ToFloat(V);
                return d == 0 ? QString() : V.toString();
            },
            [](const QVariant& V) -> QVariant { return V.toString().trimmed().isEmpty() ? QVariant(0) : V; }};
}

TParamConv BoolAsIndex()
{
    // For a two-item choice where index 1 means true. Any other index, including the -1 of an
    // empty selection, is saved as false.
    return {[](const QVariant& V) -> QVariant { return ParamValue::ToBool(V) ? 1 : 0; },
            [](const QVariant& V) -> QVariant { return V.toInt() == 1; }};
}

TParamConv Scaled(qint64 Factor)
{
    // Factor is the number of stored units in one shown unit and must not be 0. The division drops
    // the remainder: with a factor of 60, a stored 150 shows as 2, and writing that back stores
    // 120.
    return {[Factor](const QVariant& V) -> QVariant { return ParamValue::ToInt(V) / Factor; },
            [Factor](const QVariant& V) -> QVariant { return ParamValue::ToInt(V) * Factor; }};
}

// ---- The page ------------------------------------------------------------------------------------

TParamsPage::TParamsPage(QWidget* Parent) : QFrame(Parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("PageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the page and scrolls only when its contents need more room.
    // Without this it would keep its own size inside the scroll area.
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    inner->setObjectName(QStringLiteral("PageBody"));
    FBody = new QVBoxLayout(inner);
    FBody->setContentsMargins(6, 6, 6, 6);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

// Defined here because TMyDBIniFile is a complete type in this file, which deleting the object
// held by FShared requires.
TParamsPage::~TParamsPage() = default;

void TParamsPage::Save() { SaveBindings(); }

const QStringList& ScriptFileColumns()
{
    // Each entry is a field name and a column title joined by "=", the form that AddGrid splits.
    // The list is built on the first call and shared by later ones.
    static const QStringList columns{QStringLiteral("name=Имя варианта"), QStringLiteral("value=Файл-скрипт")};
    return columns;
}

const QStringList& ScriptOrSettingsColumns()
{
    static const QStringList columns{QStringLiteral("name=Имя варианта"), QStringLiteral("value=Скрипт или настройки"),
                                     QStringLiteral("HINT=Подсказка")};
    return columns;
}

QString InvoiceTemplatesHint()
{
    return QStringLiteral(
        "В значении шаблона можно указать скрипт, который будет применен к накладной,\n"
        "или поля накладной, которые нужно заполнить. Префикс \"Доп:\" обозначает дополнительное поле шапки:\n"
        "\"Доп:Транзит=1\" установит дополнительному полю \"Транзит\" значение, соответствующее 1,\n"
        "если такое поле существует.");
}

// All properties are tried before any key, so a property match in a later binding beats a key
// match in an earlier one. Case is ignored and the first match wins. The pointer leads into
// FBindings, so it must not be kept across the adding of another binding.
const TParamBinding* TParamsPage::Binding(const QString& PropertyOrKey) const
{
    for (const TParamBinding& b : FBindings)
        if (b.Property.compare(PropertyOrKey, Qt::CaseInsensitive) == 0)
            return &b;
    for (const TParamBinding& b : FBindings)
        if (b.Key.compare(PropertyOrKey, Qt::CaseInsensitive) == 0)
            return &b;
    return nullptr;
}

TAppIniFile& TParamsPage::Local() { return AppIniFile(); }

TDM& TParamsPage::DataModule()
{
    // The module is tested before its database is asked for. Callers get a reference and need no
    // null check of their own, but have to be ready for the exception.
    if (!DM || !DM->FibDB())
        throw Exception(QStringLiteral("Нет подключения к базе данных"));
    return *DM;
}

TMyDBIniFile& TParamsPage::Shared()
{
    // Created on first use and kept as long as the page, so a page that never touches shared
    // settings needs no database for them.
    if (!FShared)
        FShared = std::make_unique<TMyDBIniFile>(nullptr, *DataModule().Ini());
    return *FShared;
}

// Looks up the section and key of a property in the key table of its store. The comparison is
// case-sensitive, unlike that of Binding, and a name that is not in the table leaves Section and
// Key empty.
TParamBinding TParamsPage::keyBinding(QWidget* Control, TParamStore Store, const char* Name) const
{
    TParamBinding b;
    b.Control = Control;
    b.Store = Store;
    b.Property = QLatin1String(Name);
    // A generic lambda, so one search serves the key tables of both classes. Its return ends the
    // search at the first match, not the whole method.
    auto find = [&b](const auto& keys) {
        for (const auto& key : keys) {
            if (qstrcmp(key.Name, b.Property.toLatin1().constData()) == 0) {
                b.Section = key.Section;
                b.Key = key.WriteKey;
                return;
            }
        }
    };
    if (Store == TParamStore::Local)
        find(TAppIniFile::Keys());
    else
        find(TMyDBIniFile::Keys());
    return b;
}

// The common end of every kind of binding. The reference it returns is good until the next binding
// is added, since the list may then move its elements; callers set extra fields such as Sample
// right away.
TParamBinding& TParamsPage::add(TParamBinding Binding)
{
    if (Binding.Store == TParamStore::Shared || Binding.Store == TParamStore::DBVar)
        MarkSharedCaption(Binding.Control);
    FBindings.append(std::move(Binding));
    return FBindings.last();
}

TParamBinding& TParamsPage::BindDBVar(QWidget* Control, const QString& VarName, const TParamConv& Conv)
{
    TParamBinding b;
    b.Control = Control;
    b.Store = TParamStore::DBVar;
    b.Key = VarName;
    b.Read = [Control, VarName, Conv]() -> QVariant {
        // The variable is read when the page is loaded, not when it is bound. A conversion, if
        // given, receives the stored value as it is, null included, and replaces the type matching
        // below.
        const QVariant v = DataModule().GET_DB_VARS(VarName);
        if (Conv.ToControl)
            return Conv.ToControl(v);
        // The control's own form of a stored value; null as false, 0 or empty.
        const QVariant form = ControlValue(Control);
        // The type of the control's present value decides the form: a stored "1" becomes true for
        // a control holding a bool, 1 for one holding an int, and stays text for a line edit.
        switch (form.metaType().id()) {
        case QMetaType::Bool:
            return ParamValue::ToBool(v.isNull() ? QVariant(false) : v);
        case QMetaType::Int:
            return int(v.isNull() ? 0 : ParamValue::ToInt(v));
        case QMetaType::Double:
            return v.isNull() ? 0.0 : ParamValue::ToFloat(v);
        default:
            return v.isNull() ? QString() : v.toString();
        }
    };
    b.Write = [VarName, Conv](const QVariant& V) { DataModule().Set_DB_VARS(VarName, Conv.FromControl ? Conv.FromControl(V) : V); };
    return add(std::move(b));
}

// Read and Write are called without a check on each load and save, so both must hold a function.
// What they capture must live as long as the page.
TParamBinding& TParamsPage::BindCustom(QWidget* Control, TParamStore Store, const QString& Section,
                                       const QString& Key, std::function<QVariant()> Read,
                                       std::function<void(const QVariant&)> Write, const QString& Property)
{
    TParamBinding b;
    b.Control = Control;
    b.Store = Store;
    b.Section = Section;
    b.Key = Key;
    b.Property = Property;
    b.Read = std::move(Read);
    b.Write = std::move(Write);
    return add(std::move(b));
}

TParamBinding& TParamsPage::BindParamsGrid(TkmDBGrid* Grid, const QString& Section)
{
    return BindCustom(
        Grid, TParamStore::Other, Section, QString(),
        [this, Grid, Section]() -> QVariant {
            // The section is read only when the grid has no data set yet. A second LoadBindings
            // thus keeps the rows as they are, edits included. The writer ignores the value passed
            // to it and takes the rows from the data set. The section name also serves as the
            // property, by which Binding can find the grid.
            if (!Grid->DataSet())
                Grid->SetDataSet(ReadParamsGrid(Shared().IniFile(), Section, Grid));
            return ControlValue(Grid);
        },
        [this, Grid, Section](const QVariant&) { WriteParamsGrid(Shared().IniFile(), Section, Grid->DataSet()); },
        Section);
}

void TParamsPage::LoadBindings()
{
    for (TParamBinding& b : FBindings) {
        SetControlValue(b.Control, b.Read());
        // The value is read back from the control because the control may have changed it: a spin
        // box with the range 0 to 240 given 300 holds 240. Comparing with 300 on saving would look
        // like an edit by the user.
        b.Loaded = ControlValue(b.Control);
    }
}

void TParamsPage::SaveBindings()
{
    for (TParamBinding& b : FBindings) {
        const QVariant value = ControlValue(b.Control);
        // Only bindings with OnlyChanged skip an untouched control; the others are written on each
        // save. Loaded is updated after Write, so a write that throws still counts as a change
        // next time, while the bindings before it are already stored.
        if (b.OnlyChanged && value == b.Loaded)
            continue;
        b.Write(value);
        b.Loaded = value;
    }
}

// ---- Building --------------------------------------------------------------------------------------

QBoxLayout* TParamsPage::Current() const { return FLayouts.isEmpty() ? FBody : FLayouts.last(); }

// The group is added to the layout open at this moment, and only then does its own layout become
// the open one. This is what lets a row be nested in a group.
QGroupBox* TParamsPage::BeginGroup(const QString& Title)
{
    auto* group = new QGroupBox(Title);
    Current()->addWidget(group);
    FLayouts.append(new QVBoxLayout(group));
    return group;
}

// Begin and End calls must be paired and nested, since this removes whatever layout is on top,
// even a row. With nothing open it does nothing.
void TParamsPage::EndGroup()
{
    if (!FLayouts.isEmpty())
        FLayouts.removeLast();
}

void TParamsPage::BeginRow()
{
    auto* row = new QHBoxLayout;
    Current()->addLayout(row);
    FLayouts.append(row);
}

void TParamsPage::EndRow()
{
    if (!FLayouts.isEmpty()) {
        // The stretch at the end takes the spare width, so the controls of a row stay together at
        // the left.
        FLayouts.last()->addStretch(1);
        FLayouts.removeLast();
    }
}

QLabel* TParamsPage::addCaptioned(const QString& Caption, QWidget* Control)
{
    QLabel* label = nullptr;
    if (!Caption.isEmpty()) {
        label = new QLabel(Caption);
        // Captions wrap only in a column. In a row a wrapping label could be squeezed into several
        // narrow lines by the controls next to it.
        label->setWordWrap(Current()->direction() != QBoxLayout::LeftToRight);
        label->setBuddy(Control);
        Current()->addWidget(label);
    }
    Current()->addWidget(Control);
    return label;
}

QLabel* TParamsPage::AddLabel(const QString& Text)
{
    auto* label = new QLabel(Text);
    label->setWordWrap(true);
    Current()->addWidget(label);
    return label;
}

QCheckBox* TParamsPage::AddCheck(const QString& Caption)
{
    auto* box = new TParamsCheckBox(Caption);
    Current()->addWidget(box);
    return box;
}

QLineEdit* TParamsPage::AddEdit(const QString& Caption) { return AddControl(Caption, new QLineEdit); }

QLineEdit* TParamsPage::AddIntEdit(const QString& Caption, int Min, int Max)
{
    auto* edit = new QLineEdit;
    // The validator limits typing only: setText bypasses it, and an unfinished entry can remain,
    // such as 5 where the minimum is 10. Code that reads the edit must allow for both.
    edit->setValidator(new QIntValidator(Min, Max, edit));
    edit->setMaximumWidth(120);
    return AddControl(Caption, edit);
}

QLineEdit* TParamsPage::AddFloatEdit(const QString& Caption)
{
    auto* edit = new QLineEdit;
    auto* validator = new QDoubleValidator(edit);
    // With the C locale the decimal sign is a point whatever the system is set to, which is the
    // form that ToFloat parses.
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    edit->setMaximumWidth(120);
    return AddControl(Caption, edit);
}

namespace {

// A line edit with a button beside it that opens a dialog.
QLineEdit* pathEdit(QWidget*& Holder, const std::function<QString(QWidget*, const QString&)>& Choose)
{
    Holder = new QWidget;
    auto* row = new QHBoxLayout(Holder);
    row->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(Holder);
    auto* button = new QToolButton(Holder);
    button->setText(QStringLiteral("..."));
    row->addWidget(edit, 1);
    row->addWidget(button);
    // Choose is captured by copy because the parameter refers to a temporary that is gone after
    // the call. A cancelled dialog returns an empty string, and the text in the edit then stays.
    QObject::connect(button, &QToolButton::clicked, edit, [edit, Choose] {
        const QString chosen = Choose(edit, edit->text());
        if (!chosen.isEmpty())
            edit->setText(chosen);
    });
    return edit;
}

} // namespace

QLineEdit* TParamsPage::AddFolderEdit(const QString& Caption)
{
    QWidget* holder = nullptr;
    QLineEdit* edit = pathEdit(holder, [](QWidget* Parent, const QString& Start) {
        const QString folder = QFileDialog::getExistingDirectory(Parent, QString(), Start);
        // The dialog returns a folder without a closing slash, so "C:/base" becomes "C:/base/". An
        // empty result is passed on bare; with a slash added, cancelling would look like the
        // choice of the root folder.
        return folder.isEmpty() ? folder : folder + u'/';
    });
    MakeFolderEdit(edit);
    // addCaptioned made the holder the buddy; the caption is pointed at the edit instead, so that
    // it leads to the control that carries the value. Without a caption there is no label to
    // change.
    if (QLabel* label = addCaptioned(Caption, holder))
        label->setBuddy(edit);
    return edit;
}

QLineEdit* TParamsPage::AddFileEdit(const QString& Caption, const QString& Filter)
{
    QWidget* holder = nullptr;
    QLineEdit* edit = pathEdit(holder, [Filter](QWidget* Parent, const QString& Start) {
        return QFileDialog::getOpenFileName(Parent, QString(), Start, Filter);
    });
    if (QLabel* label = addCaptioned(Caption, holder))
        label->setBuddy(edit);
    return edit;
}

QSpinBox* TParamsPage::AddSpin(const QString& Caption, int Min, int Max)
{
    auto* spin = new QSpinBox;
    spin->setRange(Min, Max);
    spin->setMaximumWidth(120);
    return AddControl(Caption, spin);
}

QDoubleSpinBox* TParamsPage::AddFloatSpin(const QString& Caption, double Min, double Max, int Decimals)
{
    auto* spin = new QDoubleSpinBox;
    spin->setRange(Min, Max);
    spin->setDecimals(Decimals);
    spin->setMaximumWidth(140);
    return AddControl(Caption, spin);
}

QComboBox* TParamsPage::AddList(const QString& Caption, const QStringList& Items)
{
    auto* combo = new QComboBox;
    // Filling an empty combo box selects its first item, so a new list stands at index 0 and not
    // at -1.
    combo->addItems(Items);
    return AddControl(Caption, combo);
}

TkmColorBox* TParamsPage::AddColor(const QString& Caption, bool IncludeDefault, bool IncludeNone)
{
    return AddControl(Caption, new TkmColorBox(nullptr, IncludeDefault, IncludeNone));
}

QTimeEdit* TParamsPage::AddTime(const QString& Caption)
{
    auto* edit = new QTimeEdit;
    // Seconds are part of the format because the edit offers only the sections it displays.
    edit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    edit->setMaximumWidth(120);
    return AddControl(Caption, edit);
}

QGroupBox* TParamsPage::AddRadioGroup(const QString& Title, const QStringList& Items)
{
    auto* group = new QGroupBox(Title);
    auto* column = new QVBoxLayout(group);
    // The buttons share the group as their parent, which makes them exclude one another. None is
    // checked until a value is set.
    for (const QString& item : Items)
        column->addWidget(new QRadioButton(item, group));
    MakeRadioGroup(group);
    Current()->addWidget(group);
    return group;
}

TkmDBGrid* TParamsPage::AddGrid(const QString& Caption, const QStringList& Columns, bool SharedCaption)
{
    // The caption is no buddy of the grid: a grid's rows are not one value of the table's stores.
    if (!Caption.isEmpty()) {
        QLabel* label = AddLabel(Caption);
        if (SharedCaption) {
            QFont font = label->font();
            font.setUnderline(true);
            label->setFont(font);
        }
    }
    auto* grid = new TkmDBGrid;
    grid->SetSaverEnabled(false);
    grid->setMinimumHeight(120);
    grid->StartLayout();
    const QFontMetrics metrics(grid->font());
    for (const QString& column : Columns) {
        TkmColumn* c = grid->Columns().Add();
        // Splits at the first "=" only, so a title may contain more of them: "name=A=B" gives the
        // field "name" and the title "A=B". An entry without "=" gets an empty title and the
        // minimum width of 100.
        c->SetFieldName(column.section(u'=', 0, 0));
        c->Title().SetCaption(column.section(u'=', 1));
        // Wide enough for its title; the field's own width would be that of its longest text.
        c->SetWidth(qMax(metrics.horizontalAdvance(c->Title().Caption()) + 24, 100));
    }
    grid->StopLayout();
    // The stretch factor of 1 gives the grid the spare height of the page.
    Current()->addWidget(grid, 1);
    return grid;
}

TkmDBGrid* TParamsPage::AddParamsGrid(const QString& Caption, const QString& Section, const QStringList& Columns)
{
    TkmDBGrid* grid = AddGrid(Caption, Columns, true);
    // Replaces the widths derived from the titles: 160 for the first column and 220 for the rest,
    // as names and file paths are longer than their titles.
    for (int i = 0; i < grid->Columns().Count(); ++i)
        grid->Columns()[i]->SetWidth(i == 0 ? 160 : 220);
    BindParamsGrid(grid, Section);
    // The data set is fetched at the click, because the grid gets it only when the bindings are
    // loaded, after this method has returned.
    AddCellButton(grid, QStringLiteral("value"), [this, grid] {
        TMyParamsDatasetHelper::EditButtonClick(grid->DataSet(), QStringLiteral("value"), this);
    });
    return grid;
}

namespace {

// The button "..." over the current cell of one column of a grid, placed again whenever the grid's
// data area is painted.
class TParamsCellButton : public QObject
{
public:
    // The grid is the parent of this object and its viewport that of the button. The button can
    // therefore be placed in the viewport's coordinates, and both go away with the grid.
    TParamsCellButton(TkmDBGrid* Grid, const QString& Field, std::function<void()> Click)
        : QObject(Grid)
        , FGrid(Grid)
        , FField(Field)
        , FButton(new QToolButton(Grid->viewport()))
    {
        FButton->setText(QStringLiteral("…"));
        // A click must not take the focus from the grid, whose current cell the click handler
        // works on.
        FButton->setFocusPolicy(Qt::NoFocus);
        FButton->hide();
        QObject::connect(FButton, &QToolButton::clicked, this, std::move(Click));
        Grid->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Moving the current cell, scrolling and resizing all end in a paint, so this one event is
        // enough to keep the button in place. Returning false lets the grid paint as usual.
        if (Event->type() == QEvent::Paint && Watched == FGrid->viewport())
            place();
        return false;
    }

private:
    void place()
    {
        TkmColumn* column = FGrid->SelectedField();
        const QRect cell = FGrid->SelectedCoord();
        // The button shows only where a click can change something: an enabled, writable grid with
        // an open data set, and the current cell in the right column. The null tests come before
        // the calls that depend on them.
        const bool shown = FGrid->isEnabled() && !FGrid->ReadOnly() && FGrid->DataSet() && FGrid->DataSet()->Active()
            && cell.isValid() && column && column->FieldName().compare(FField, Qt::CaseInsensitive) == 0;
        if (shown) {
            // A square at the right edge, narrowed if the cell is narrower than it is high. For a
            // cell 200 wide and 20 high starting at x 100, right() is 299, so the button begins at
            // 280 and ends at 299.
            const int w = qMin(cell.height(), cell.width());
            const QRect place(cell.right() - w + 1, cell.top(), w, cell.height());
            // Geometry and visibility are set only when they differ. Setting them on each paint
            // could cause another paint and so repeat without end.
            if (FButton->geometry() != place)
                FButton->setGeometry(place);
        }
        if (FButton->isVisible() != shown)
            FButton->setVisible(shown);
    }

    TkmDBGrid* FGrid;
    QString FField;
    QToolButton* FButton;
};

} // namespace

void TParamsPage::AddCellButton(TkmDBGrid* Grid, const QString& Field, std::function<void()> Click)
{
    // Not a leak: the new object registers itself as a child of the grid, which deletes it.
    new TParamsCellButton(Grid, Field, std::move(Click));
}

// Goes to the page body and not to the open layout, so the spare height gathers below everything
// added so far.
void TParamsPage::AddStretch() { FBody->addStretch(1); }

// A page of the settings window, built as a table: each row binds one control to one setting (the
// workstation's or the shared settings' typed property, a database variable, or a value kept by
// the subsystem that owns it). The constructor builds the controls, binds them and calls
// LoadBindings; Save writes every binding back in the order of the table. The same table tells
// the tests where each value lands. Code by hand is for a page's special rules only.
//
//   auto* box = AddCheck(QStringLiteral("Автоматический добор таблицы при просмотре"));
//   PARAM_LOCAL(box, AutoFetch);                     // TAppIniFile::GetAutoFetch / SetAutoFetch
//   PARAM_SHARED(AddList(caption, items), RoundNDS); // TMyDBIniFile, caption drawn underlined
//   PARAM_SHARED(edit, InOutDirCleanDays, ZeroAsEmpty());
//   BindDBVar(box2, QStringLiteral("DB_FILES_LOGGING"));
//   LoadBindings();
#ifndef SETTINGS_UI_PARAMSPAGE_H
#define SETTINGS_UI_PARAMSPAGE_H

#include "settings_ui/InterfaceParamsSaveUnit.h"
#include "settings_ui/ParamsControls.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QDate>
#include <QFrame>
#include <QList>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QDoubleSpinBox;
class QTimeEdit;
class QVBoxLayout;
class TDM;
class TkmColorBox;
class TkmDBGrid;

// Where a value is kept.
enum class TParamStore
{
    Local,  // the workstation settings (TAppIniFile)
    Shared, // the shared settings (TMyDBIniFile, table INI)
    DBVar,  // a database variable (TDM)
    Other   // a file or table of the subsystem that owns it
};

// Between the store's value and the control's form (ParamsControls.h).
struct TParamConv
{
    std::function<QVariant(const QVariant&)> ToControl;
    std::function<QVariant(const QVariant&)> FromControl;
};
// A number shown as an empty text when it is 0 (and an empty text read as 0).
TParamConv ZeroAsEmpty();
// A Boolean shown as the item index 0 (false) or 1 (true).
TParamConv BoolAsIndex();
// A number kept as the control's value times Factor (milliseconds shown as seconds: 1000; the
// control shows the whole quotient).
TParamConv Scaled(qint64 Factor);

// One row of a page's table.
struct TParamBinding
{
    QWidget* Control = nullptr;
    TParamStore Store = TParamStore::Local;
    QString Property; // the store's property; empty for a plain key or a value of another owner
    QString Section;  // where the value lands (for a database variable: empty)
    QString Key;      // the key, or the database variable
    std::function<QVariant()> Read;              // the stored value in the control's form
    std::function<void(const QVariant&)> Write;  // the control's form back to the store
    QVariant Loaded;                             // what LoadBindings put into the control
    bool OnlyChanged = false;                    // Save writes only a value that differs from Loaded
    QVariant Sample; // tests: a control value that survives a round trip (invalid: the generic one)
};

// Typed values to and from the variants the bindings carry.
namespace ParamValue {
template <class T>
QVariant To(const T& V)
{
    if constexpr (std::is_enum_v<T>)
        return int(V);
    else if constexpr (std::is_same_v<T, QChar>)
        return V.isNull() ? QString() : QString(V);
    else
        return QVariant::fromValue(V);
}
bool ToBool(const QVariant& V);
qint64 ToInt(const QVariant& V);
double ToFloat(const QVariant& V);
template <class T>
T From(const QVariant& V)
{
    if constexpr (std::is_same_v<T, bool>)
        return ToBool(V);
    else if constexpr (std::is_enum_v<T>)
        return T(ToInt(V));
    else if constexpr (std::is_integral_v<T>)
        return T(ToInt(V));
    else if constexpr (std::is_floating_point_v<T>)
        return T(ToFloat(V));
    else if constexpr (std::is_same_v<T, QChar>)
        return V.toString().isEmpty() ? QChar() : V.toString().at(0);
    else if constexpr (std::is_same_v<T, QString>)
        return V.toString();
    else
        return V.value<T>();
}
} // namespace ParamValue

// The columns of the parameter grids of variants: a variant's name and its script file, or its
// script or settings with a hint.
const QStringList& ScriptFileColumns();
const QStringList& ScriptOrSettingsColumns();
// The hint of the invoices' grids of automation templates.
QString InvoiceTemplatesHint();

class TParamsPage : public QFrame, public IInterfaceParamsSave
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceParamsSave)
public:
    explicit TParamsPage(QWidget* Parent = nullptr);
    ~TParamsPage() override;

    // Writes every binding back (SaveBindings); pages with rules of their own override it.
    void Save() override;

    const QList<TParamBinding>& Bindings() const { return FBindings; }
    // The binding of a property, key or database variable (case-insensitive); nullptr.
    const TParamBinding* Binding(const QString& PropertyOrKey) const;

    // The stores: the workstation settings, the shared settings of the connected database, the
    // data module (an error when no database is connected).
    static TAppIniFile& Local();
    TMyDBIniFile& Shared();
    static TDM& DataModule();

    // ---- The table -----------------------------------------------------------------------------
    // A property of the workstation settings: Get(TAppIniFile&) and Set(TAppIniFile&, value);
    // section and key come from the key table (PARAM_LOCAL passes the accessors).
    template <class Get, class Set>
    TParamBinding& BindLocal(QWidget* Control, const char* Name, Get G, Set S, const TParamConv& Conv = {})
    {
        using T = std::decay_t<decltype(G(std::declval<TAppIniFile&>()))>;
        TParamBinding b = keyBinding(Control, TParamStore::Local, Name);
        b.Read = [G, Conv] { return toControl(Conv, ParamValue::To<T>(G(Local()))); };
        b.Write = [S, Conv](const QVariant& V) { S(Local(), ParamValue::From<T>(fromControl(Conv, V))); };
        return add(std::move(b));
    }
    // A property of the shared settings (PARAM_SHARED); the caption is drawn underlined.
    template <class Get, class Set>
    TParamBinding& BindShared(QWidget* Control, const char* Name, Get G, Set S, const TParamConv& Conv = {})
    {
        using T = std::decay_t<decltype(G(std::declval<TMyDBIniFile&>()))>;
        TParamBinding b = keyBinding(Control, TParamStore::Shared, Name);
        b.Read = [this, G, Conv] { return toControl(Conv, ParamValue::To<T>(G(Shared()))); };
        b.Write = [this, S, Conv](const QVariant& V) { S(Shared(), ParamValue::From<T>(fromControl(Conv, V))); };
        return add(std::move(b));
    }
    // A database variable (TDM GET_DB_VARS / Set_DB_VARS), read as the control's form (null as
    // false, 0 or empty unless Conv says otherwise); the caption is drawn underlined.
    TParamBinding& BindDBVar(QWidget* Control, const QString& VarName, const TParamConv& Conv = {});
    // A value kept elsewhere: its reader and writer in the control's form. Shared and DBVar
    // captions are drawn underlined.
    TParamBinding& BindCustom(QWidget* Control, TParamStore Store, const QString& Section, const QString& Key,
                              std::function<QVariant()> Read, std::function<void(const QVariant&)> Write,
                              const QString& Property = QString());

    // A parameter grid (gui/kmIniUnitDBParams.h): the grid's rows are the keys of a section of the
    // shared settings, read into a dataset of the grid; saving writes every row and deletes the keys
    // of rows removed. Found in the table by the section's name (its Property).
    TParamBinding& BindParamsGrid(TkmDBGrid* Grid, const QString& Section);

    // Puts every binding's stored value into its control (the end of the constructor).
    void LoadBindings();
    // Writes every binding back in the order of the table.
    void SaveBindings();

protected:
    // ---- Building the page ---------------------------------------------------------------------
    // Controls are added to the current layout: the page's column, or the group last begun.
    QVBoxLayout* Body() const { return FBody; }
    QBoxLayout* Current() const;
    // A group box with a column of its own; the controls that follow go into it until EndGroup.
    QGroupBox* BeginGroup(const QString& Title);
    void EndGroup();
    // A row of its own for the controls that follow (caption and control side by side) until EndRow.
    void BeginRow();
    void EndRow();
    QLabel* AddLabel(const QString& Text);
    QCheckBox* AddCheck(const QString& Caption);
    // A caption over (or, in a row, beside) its control; the label's buddy is the control.
    QLineEdit* AddEdit(const QString& Caption);
    // An edit for whole numbers in Min..Max.
    QLineEdit* AddIntEdit(const QString& Caption, int Min = 0, int Max = 2147483647);
    QLineEdit* AddFloatEdit(const QString& Caption);
    QLineEdit* AddFolderEdit(const QString& Caption);
    // Filter as for QFileDialog ("Курсоры (*.cur);;Все файлы (*)").
    QLineEdit* AddFileEdit(const QString& Caption, const QString& Filter = QString());
    QSpinBox* AddSpin(const QString& Caption, int Min, int Max);
    QDoubleSpinBox* AddFloatSpin(const QString& Caption, double Min, double Max, int Decimals = 2);
    QComboBox* AddList(const QString& Caption, const QStringList& Items);
    TkmColorBox* AddColor(const QString& Caption, bool IncludeDefault = true, bool IncludeNone = true);
    QTimeEdit* AddTime(const QString& Caption);
    // A group of radio buttons whose value is the checked button's index.
    QGroupBox* AddRadioGroup(const QString& Title, const QStringList& Items);
    // A data grid with the columns Columns ("FIELD=Title"), its caption above it, drawn underlined
    // when the rows are shared settings. The grid keeps no column layout of its own.
    TkmDBGrid* AddGrid(const QString& Caption, const QStringList& Columns, bool SharedCaption);
    // A parameter grid of the shared section with the columns Columns, bound (BindParamsGrid); the
    // button of its value column picks a script file (TMyParamsDatasetHelper::EditButtonClick).
    TkmDBGrid* AddParamsGrid(const QString& Caption, const QString& Section, const QStringList& Columns);
    // A button "..." on the grid's current cell while that cell is in the column of Field.
    void AddCellButton(TkmDBGrid* Grid, const QString& Field, std::function<void()> Click);
    // Puts a control of the page's own into the current layout with a caption (none when empty).
    template <class W>
    W* AddControl(const QString& Caption, W* Control)
    {
        addCaptioned(Caption, Control);
        return Control;
    }
    // Ends the page's column with a stretch (pages whose last control should not fill the height).
    void AddStretch();

private:
    TParamBinding keyBinding(QWidget* Control, TParamStore Store, const char* Name) const;
    TParamBinding& add(TParamBinding Binding);
    QLabel* addCaptioned(const QString& Caption, QWidget* Control);
    static QVariant toControl(const TParamConv& Conv, const QVariant& V) { return Conv.ToControl ? Conv.ToControl(V) : V; }
    static QVariant fromControl(const TParamConv& Conv, const QVariant& V)
    {
        return Conv.FromControl ? Conv.FromControl(V) : V;
    }

    QList<TParamBinding> FBindings;
    std::unique_ptr<TMyDBIniFile> FShared;
    QVBoxLayout* FBody = nullptr;
    QList<QBoxLayout*> FLayouts;
};

// Binds a control to a property of the workstation or shared settings by its name in the key
// tables (shell/IniUnitKeys.def, shell/MyDBIniUnitKeys.def); an optional TParamConv follows.
#define PARAM_LOCAL(Control, Name, ...)                                                                        \
    BindLocal((Control), #Name, [](TAppIniFile& I) { return I.Get##Name(); },                                 \
              [](TAppIniFile& I, const auto& V) { I.Set##Name(V); } __VA_OPT__(, ) __VA_ARGS__)
#define PARAM_SHARED(Control, Name, ...)                                                                       \
    BindShared((Control), #Name, [](TMyDBIniFile& I) { return I.Get##Name(); },                               \
               [](TMyDBIniFile& I, const auto& V) { I.Set##Name(V); } __VA_OPT__(, ) __VA_ARGS__)

#endif // SETTINGS_UI_PARAMSPAGE_H

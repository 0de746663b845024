// The general pages of the settings window: where the settings and exchange files live, number and
// date formats, the organisation of the workstation, taxes, the user's variables and the look of
// the program.
#ifndef SETTINGS_UI_PARAMSFRAMESMAIN_H
#define SETTINGS_UI_PARAMSFRAMESMAIN_H

#include "refbooks/kmRefElementUnit.h"
#include "settings_ui/ParamsPage.h"

class QComboBox;
class QPushButton;
class QSplitter;
class TClientDataSet;
class TkmComboEdit;
class TkmDBGrid;

// A pick-list edit of a reference book whose value (its USER property) is the picked record's id:
// the element's id, 0 when none. Enter and the button open the book's chooser.
class TParamsRefIDEdit : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qint64 ID READ ID WRITE SetID USER true)
public:
    TParamsRefIDEdit(TkmRefElementClass ElementClass, const QString& Actions, QWidget* Parent = nullptr);

    // The element's id text, trimmed, as a whole number; 0 when empty or not a number.
    qint64 ID() const;
    void SetID(qint64 Value);
    TkmComboEdit* Edit() const { return FEdit; }
    TkmRefElement* Element() const;

private:
    TkmComboEdit* FEdit;
};

// "Общие": folders, the settings-location flags and the exchange prefixes. A change of either
// settings-location flag asks for a restart.
class TParamsFrameMain : public TParamsPage, public IInterfaceParamsSaveNeedReopen
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceParamsSave IInterfaceParamsSaveNeedReopen)
public:
    Q_INVOKABLE explicit TParamsFrameMain(QWidget* Parent = nullptr);

    void Save() override;
    bool NeedReopen() override { return FNeedReopen; }

    QCheckBox* CheckAppData = nullptr;
    QCheckBox* CheckRegistry = nullptr;

private:
    bool FNeedReopen = false;
};

// "Общие: Форматы": formats are written only when they changed.
class TParamsFrameMainFormats : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameMainFormats(QWidget* Parent = nullptr);

    QLineEdit* EditThousandSeparator = nullptr;
    QLineEdit* EditOstatDelimiter = nullptr;
    QPushButton* Button4 = nullptr;
};

// "Общие: Организация": the head organisation and the workstation's storage, picked from the
// organisations book.
class TParamsFrameMainOrg : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameMainOrg(QWidget* Parent = nullptr);

    TParamsRefIDEdit* EditMainOrg = nullptr;
    TParamsRefIDEdit* EditStorage = nullptr;
};

// "Общие: Налоги": four lists whose item index is the stored number.
class TParamsFrameMainTax : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameMainTax(QWidget* Parent = nullptr);
};

// "Общие: Переменные": the user's variables of the database and of the workstation, each a grid of
// name, value and comment over the sections "ADVANCED" and "ADVANCED_COMMENTS" of its store.
class TParamsFrameMainVArs : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TParamsFrameMainVArs(QWidget* Parent = nullptr);
    // Keeps the height of the workstation's grid.
    ~TParamsFrameMainVArs() override;

    void Save() override;

    TClientDataSet* TableShared = nullptr;
    TClientDataSet* TableLocal = nullptr;
    TkmDBGrid* GridShared = nullptr;
    TkmDBGrid* GridLocal = nullptr;
    QWidget* PanelLocal = nullptr;
    QSplitter* Splitter = nullptr;

private:
    int FLocalHeight = 300;
};

// "Общие: Визуальные": the window interface, the style, notices, grids, cursor and calculator. A
// style shown by "Демонстрация стиля" and not saved is taken back when the window closes.
class TParamsFrameMainVisual : public TParamsPage, public IInterfaceParamsBeforeClose
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceParamsSave IInterfaceParamsBeforeClose)
public:
    Q_INVOKABLE explicit TParamsFrameMainVisual(QWidget* Parent = nullptr);

    void DoBeforeClose() override;

    // "System": the text that stands for the system's cursor.
    void BitBtnHourglassClick();
    // "Демонстрация стиля": applies the chosen style without storing it.
    void Button1Click();
    // "Информация": the chosen style's description as a notice.
    void BtnStyleInfoClick();

    QComboBox* EditInterfaceType = nullptr;
    QComboBox* EditStyle = nullptr;
    QLineEdit* EditHourGlass = nullptr;

private:
    // Applies the chosen style (raising on error) and repaints the other windows.
    void applyChosenStyle();
    void saveStyle();
};

#endif // SETTINGS_UI_PARAMSFRAMESMAIN_H

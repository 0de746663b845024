// Two dialog-page controls of FR3 templates: an edit with a button and a popup, and a validating
// edit for numbers or checked characters. Their properties are forwarded to the wrapped edits;
// the combo's five events run the script procedures they name. Both classes are in the dialog-control
// registry while the program runs.
#ifndef REPORTS_FRXCOMPONENTSUNIT_H
#define REPORTS_FRXCOMPONENTSUNIT_H

#include "reports/FrxDialogControls.h"
#include "scripting/modules/FsFuncUnitEdits.h"

#include <QLineEdit>
#include <QVariant>

class QToolButton;

// The script library's button edit with its button, popup and properties: an edit with a button at
// its right; the button may show a popup list of AutoCompleteItems.
class TfrxJvComboEdit : public TJvComboEdit
{
    Q_OBJECT
    Q_PROPERTY(int ImageIndex MEMBER ImageIndex)
    Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)
    Q_PROPERTY(bool AutoSize MEMBER AutoSize)
    Q_PROPERTY(QString Glyph MEMBER Glyph)
    Q_PROPERTY(bool AlwaysEnableButton READ AlwaysEnableButton WRITE SetAlwaysEnableButton)
    Q_PROPERTY(bool AlwaysShowPopup MEMBER AlwaysShowPopup)
    Q_PROPERTY(QString AutoCompleteItems MEMBER AutoCompleteItems)
    Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
    Q_PROPERTY(bool ButtonFlat READ ButtonFlat WRITE SetButtonFlat)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)
    Q_PROPERTY(bool HideSelection MEMBER HideSelection)
    Q_PROPERTY(int ImageKind MEMBER ImageKind)
    Q_PROPERTY(bool NumbersOnly READ NumbersOnly WRITE SetNumbersOnly)
    Q_PROPERTY(bool ShowButton READ ShowButton WRITE SetShowButton)
    Q_PROPERTY(int AlignMent READ AlignMent WRITE SetAlignMent)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
public:
    explicit TfrxJvComboEdit(QWidget* Parent = nullptr);

    int ImageIndex = -1;
    bool AutoSize = true;
    QString Glyph;
    // With no items a click still emits PopupShown and PopupHidden, but no menu opens.
    bool AlwaysShowPopup = false;
    // Split anew at each opening; empty lines are dropped and spaces around an item are trimmed.
    QString AutoCompleteItems;  // one item a line
    bool AutoSelect = true;
    bool HideSelection = true;
    int ImageKind = 0;

    // The button is a child of the edit, which deletes it. Change its width or visibility through
    // the setters here, as they also renew the text margin.
    QToolButton* Button() const { return FButton; }
    QString ButtonHint() const;
    void SetButtonHint(const QString& V);
    bool AlwaysEnableButton() const { return FAlwaysEnableButton; }
    void SetAlwaysEnableButton(bool V);
    bool ButtonFlat() const;
    void SetButtonFlat(bool V);
    bool Flat() const { return !hasFrame(); }
    void SetFlat(bool V) { setFrame(!V); }
    int ButtonWidth() const;
    // Held within 0 to 1000: -5 becomes 0 and 5000 becomes 1000.
    void SetButtonWidth(int V);
    bool DirectInput() const { return !isReadOnly(); }
    // False stops typing only: the line edit turns read-only, but a popup item or a script can
    // still set the text.
    void SetDirectInput(bool V);
    bool NumbersOnly() const { return FNumbersOnly; }
    // Limits typing to digits, so a minus sign or decimal point is refused; text set by code or
    // taken from the popup is not filtered.
    void SetNumbersOnly(bool V);
    // Asks whether the button was hidden explicitly, so it can be true before the dialog is first
    // shown; isVisible would be false until then.
    bool ShowButton() const;
    void SetShowButton(bool V);
    int AlignMent() const;
    // 1 is right and 2 is centred; any other value is left and reads back as 0, so setting 7
    // returns 0.
    void SetAlignMent(int V);
    QString EditMask() const { return inputMask(); }
    void SetEditMask(const QString& V) { setInputMask(V); }

    // Shows the list of AutoCompleteItems under the edit; a chosen item becomes the text.
    void PopupDropDown();

signals:
    // One click emits ButtonClick and then, if the popup is due, PopupShown, next PopupChange and
    // PopupValueAccepted when an item was chosen, and PopupHidden last.
    void ButtonClick();
    void PopupChange();
    void PopupHidden();
    void PopupShown();
    void PopupValueAccepted();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Has to run after each change of the edit's size or of the button's width or visibility,
    // otherwise the text could run under the button.
    void placeButton();
    QToolButton* FButton;
    bool FAlwaysEnableButton = false;
    bool FNumbersOnly = false;
};

// The script library's validating edit with the rest of its properties: a number (or the
// characters CheckChars allows) with limits, decimals, a prefix and a suffix.
class TfrxJvValidateEdit : public TJvValidateEdit
{
    Q_OBJECT
    Q_PROPERTY(bool AllowEmpty MEMBER AllowEmpty)
    Q_PROPERTY(bool AutoAlignment MEMBER AutoAlignment)
    Q_PROPERTY(bool AutoSelect MEMBER AutoSelect)
    Q_PROPERTY(QString CheckChars READ CheckChars WRITE SetCheckChars)
    Q_PROPERTY(QString DisplayPrefix READ DisplayPrefix WRITE SetDisplayPrefix)
    Q_PROPERTY(QString DisplaySuffix READ DisplaySuffix WRITE SetDisplaySuffix)
    Q_PROPERTY(QString EditText READ EditText WRITE SetEditText)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool HideSelection MEMBER HideSelection)
    Q_PROPERTY(bool TrimDecimals READ TrimDecimals WRITE SetTrimDecimals)
    Q_PROPERTY(QVariant Value READ Value WRITE SetValue)
    Q_PROPERTY(bool ZeroEmpty READ ZeroEmpty WRITE SetZeroEmpty)
    Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
public:
    explicit TfrxJvValidateEdit(QWidget* Parent = nullptr);

    // Decides what an empty edit means: Null when set, otherwise 0 moved into the limits, so an
    // active minimum of 10 makes it read 10.
    bool AllowEmpty = false;
    bool AutoAlignment = true;
    bool AutoSelect = true;
    bool HideSelection = true;

    QString CheckChars() const { return FCheckChars; }
    void SetCheckChars(const QString& V);
    QString DisplayPrefix() const { return FPrefix; }
    // Keeps the bare text, so prefix and text can be set in either order: "5" and then "$", or the
    // reverse, both give "$5".
    void SetDisplayPrefix(const QString& V);
    QString DisplaySuffix() const { return FSuffix; }
    void SetDisplaySuffix(const QString& V);
    // The text without prefix and suffix.
    QString EditText() const;
    // Wraps the text in prefix and suffix as it stands; unlike SetValue it applies no limits,
    // decimals or zero rule.
    void SetEditText(const QString& V);
    bool Flat() const { return !hasFrame(); }
    void SetFlat(bool V) { setFrame(!V); }
    bool TrimDecimals() const { return FTrimDecimals; }
    // Stores the flag only; the text shown keeps its zeros until showValue next formats it.
    void SetTrimDecimals(bool V);
    // The number within the limits; Null for an empty edit when AllowEmpty.
    QVariant Value() const;
    // Accepts a number or a string with a point or comma. Null clears the number when AllowEmpty
    // is set; otherwise it counts as 0, like unreadable text, and goes through the limits.
    void SetValue(const QVariant& V);
    bool ZeroEmpty() const { return FZeroEmpty; }
    // Reformats a number already in the edit but leaves an empty edit empty, so turning the flag
    // off does not bring back a zero it had hidden.
    void SetZeroEmpty(bool V);
    int AlignmentValue() const;
    // These codes are not Qt's flags: 1 means right here but is the value of Qt::AlignLeft, so
    // they are converted and not passed on.
    void SetAlignmentValue(int V);

protected:
    // Gives typed text its final form on leaving the edit: with two decimals and no trimming "2,5"
    // becomes "2.50", while an empty edit stays empty.
    void focusOutEvent(QFocusEvent* e) override;

private:
    // Applies the limits, then the zero test, then rounds to at most 15 decimals. With ZeroEmpty,
    // 0 under a minimum of 1 shows as 1, and 0.001 at two untrimmed decimals shows "0.00", not an
    // empty edit.
    void showValue(double V);
    // The lower limit is applied last and wins if the two cross: with maximum 5 and minimum 10, 7
    // becomes 5 and then 10.
    double limited(double V) const;
    QString FCheckChars = QStringLiteral("01234567890");
    QString FPrefix, FSuffix;
    bool FTrimDecimals = false;
    bool FZeroEmpty = false;
};

// Creates its own TfrxJvComboEdit and gives it to the base class as both control and edit. The
// property values live in that edit; only the five script procedure names are kept here.
class TfrxJvComboEditControl : public TfrxCustomEditControl
{
    Q_OBJECT
    Q_PROPERTY(QString OnButtonClick MEMBER FOnButtonClick)
    Q_PROPERTY(QString OnPopupHidden MEMBER FOnPopupHidden)
    Q_PROPERTY(QString OnPopupValueAccepted MEMBER FOnPopupValueAccepted)
    Q_PROPERTY(QString OnPopupChange MEMBER FOnPopupChange)
    Q_PROPERTY(QString OnPopupShown MEMBER FOnPopupShown)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(QString ButtonHint READ ButtonHint WRITE SetButtonHint)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(QString Glyph READ Glyph WRITE SetGlyph)
    Q_PROPERTY(bool AlwaysEnableButton READ AlwaysEnableButton WRITE SetAlwaysEnableButton)
    Q_PROPERTY(bool AlwaysShowPopup READ AlwaysShowPopup WRITE SetAlwaysShowPopup)
    Q_PROPERTY(QString AutoCompleteItems READ AutoCompleteItems WRITE SetAutoCompleteItems)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(bool ButtonFlat READ ButtonFlat WRITE SetButtonFlat)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(bool DirectInput READ DirectInput WRITE SetDirectInput)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(int ImageKind READ ImageKind WRITE SetImageKind)
    Q_PROPERTY(bool NumbersOnly READ NumbersOnly WRITE SetNumbersOnly)
    Q_PROPERTY(bool ShowButton READ ShowButton WRITE SetShowButton)
    Q_PROPERTY(int AlignMent READ AlignMent WRITE SetAlignMent)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
public:
    Q_INVOKABLE explicit TfrxJvComboEditControl(QObject* AOwner = nullptr);
    TfrxJvComboEdit* JvComboEdit() const { return FjvComboEdit; }
    QString GetDescription() const override { return QStringLiteral("Элемент управления JvComboEdit"); }

    // Read when the matching signal arrives and not when it is connected, so a name set after
    // construction is the one that runs.
    QString FOnButtonClick, FOnPopupHidden, FOnPopupValueAccepted, FOnPopupChange, FOnPopupShown;

// Goes through Qt's property system by name, so each name must match a Q_PROPERTY of the edit
// exactly. With a wrong name the getter would return a default value and the setter would quietly
// add a dynamic property, both without a compile error.
#define FRX_COMBO_PROP(Type, Name)                                                     \
    Type Name() const { return FjvComboEdit->property(#Name).value<Type>(); }         \
    void Set##Name(const Type& V) { FjvComboEdit->setProperty(#Name, QVariant::fromValue(V)); }
    FRX_COMBO_PROP(int, ImageIndex)
    FRX_COMBO_PROP(QString, ButtonHint)
    FRX_COMBO_PROP(bool, AutoSize)
    FRX_COMBO_PROP(QString, Glyph)
    FRX_COMBO_PROP(bool, AlwaysEnableButton)
    FRX_COMBO_PROP(bool, AlwaysShowPopup)
    FRX_COMBO_PROP(QString, AutoCompleteItems)
    FRX_COMBO_PROP(bool, AutoSelect)
    FRX_COMBO_PROP(bool, ButtonFlat)
    FRX_COMBO_PROP(bool, Flat)
    FRX_COMBO_PROP(int, ButtonWidth)
    FRX_COMBO_PROP(bool, DirectInput)
    FRX_COMBO_PROP(bool, HideSelection)
    FRX_COMBO_PROP(int, ImageKind)
    FRX_COMBO_PROP(bool, NumbersOnly)
    FRX_COMBO_PROP(bool, ShowButton)
    FRX_COMBO_PROP(int, AlignMent)
    FRX_COMBO_PROP(QString, EditMask)
#undef FRX_COMBO_PROP

private:
    TfrxJvComboEdit* FjvComboEdit;
};

// Wraps a TfrxJvValidateEdit in the same way but connects no signals of its own. Values written
// here pass through the edit's setters, so setting Value also limits and formats the text.
class TfrxJvValidateEditControl : public TfrxCustomEditControl
{
    Q_OBJECT
    Q_PROPERTY(bool AllowEmpty READ AllowEmpty WRITE SetAllowEmpty)
    Q_PROPERTY(bool AutoAlignment READ AutoAlignment WRITE SetAutoAlignment)
    Q_PROPERTY(bool AutoSelect READ AutoSelect WRITE SetAutoSelect)
    Q_PROPERTY(QString CheckChars READ CheckChars WRITE SetCheckChars)
    Q_PROPERTY(uint DecimalPlaces READ DecimalPlaces WRITE SetDecimalPlaces)
    Q_PROPERTY(int DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(QString DisplayPrefix READ DisplayPrefix WRITE SetDisplayPrefix)
    Q_PROPERTY(QString DisplaySuffix READ DisplaySuffix WRITE SetDisplaySuffix)
    Q_PROPERTY(QString EditText READ EditText WRITE SetEditText)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool HasMaxValue READ HasMaxValue WRITE SetHasMaxValue)
    Q_PROPERTY(bool HadMinValue READ HadMinValue WRITE SetHadMinValue)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(bool TrimDecimals READ TrimDecimals WRITE SetTrimDecimals)
    Q_PROPERTY(QVariant Value READ Value WRITE SetValue)
    Q_PROPERTY(bool ZeroEmpty READ ZeroEmpty WRITE SetZeroEmpty)
    Q_PROPERTY(int Alignment READ Alignment WRITE SetAlignment)
public:
    Q_INVOKABLE explicit TfrxJvValidateEditControl(QObject* AOwner = nullptr);
    TfrxJvValidateEdit* JvValidateEdit() const { return FjvValidateEdit; }
    QString GetDescription() const override { return QStringLiteral("Элемент управления JvValidateEdit"); }

// The edit's property name is a separate argument because HadMinValue here stands for HasMinValue
// in the edit. DecimalPlaces and the limits are inherited from TJvValidateEdit and not declared in
// its subclass.
#define FRX_VALIDATE_PROP(Type, Name, EditName)                                         \
    Type Name() const { return FjvValidateEdit->property(EditName).value<Type>(); }    \
    void Set##Name(const Type& V) { FjvValidateEdit->setProperty(EditName, QVariant::fromValue(V)); }
    FRX_VALIDATE_PROP(bool, AllowEmpty, "AllowEmpty")
    FRX_VALIDATE_PROP(bool, AutoAlignment, "AutoAlignment")
    FRX_VALIDATE_PROP(bool, AutoSelect, "AutoSelect")
    FRX_VALIDATE_PROP(QString, CheckChars, "CheckChars")
    FRX_VALIDATE_PROP(uint, DecimalPlaces, "DecimalPlaces")
    FRX_VALIDATE_PROP(int, DisplayFormat, "DisplayFormat")
    FRX_VALIDATE_PROP(QString, DisplayPrefix, "DisplayPrefix")
    FRX_VALIDATE_PROP(QString, DisplaySuffix, "DisplaySuffix")
    FRX_VALIDATE_PROP(QString, EditText, "EditText")
    FRX_VALIDATE_PROP(bool, Flat, "Flat")
    FRX_VALIDATE_PROP(bool, HasMaxValue, "HasMaxValue")
    FRX_VALIDATE_PROP(bool, HadMinValue, "HasMinValue")
    FRX_VALIDATE_PROP(bool, HideSelection, "HideSelection")
    FRX_VALIDATE_PROP(double, MaxValue, "MaxValue")
    FRX_VALIDATE_PROP(double, MinValue, "MinValue")
    FRX_VALIDATE_PROP(bool, TrimDecimals, "TrimDecimals")
    FRX_VALIDATE_PROP(QVariant, Value, "Value")
    FRX_VALIDATE_PROP(bool, ZeroEmpty, "ZeroEmpty")
    FRX_VALIDATE_PROP(int, Alignment, "Alignment")
#undef FRX_VALIDATE_PROP

private:
    TfrxJvValidateEdit* FjvValidateEdit;
};

#endif // REPORTS_FRXCOMPONENTSUNIT_H

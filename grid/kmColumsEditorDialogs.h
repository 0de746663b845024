// The small dialogs of the columns editor: a colour list box, the font dialog, the colour dialog
// and the field chooser.
#ifndef GRID_KMCOLUMSEDITORDIALOGS_H
#define GRID_KMCOLUMSEDITORDIALOGS_H

#include "grid/kmDBGridColumns.h"
#include "gui/kmGraphicsDraw.h"

#include <QComboBox>
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QFontComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

// A drop-down list of colours: "default" and "none" when asked, the standard, extended and system
// colours, and any other colour chosen once.
class TkmColorBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TkmColorBox(QWidget* Parent = nullptr, bool IncludeDefault = true, bool IncludeNone = false);
    // The chosen colour: clDefault or clNone for those entries.
    TColor Selected() const;
    void SetSelected(TColor Color);
    // The colour that "default" stands for.
    TColor DefaultColorColor() const { return m_defaultColor; }
    void SetDefaultColorColor(TColor Color);
    // Selected(), with "default" (and "none" when NoneAsDefault) read as the default colour.
    TColor Color(bool NoneAsDefault = false) const;

signals:
    void colorSelected();

private:
    void addColor(TColor Color, const QString& Name);
    int indexOfColor(TColor Color) const;
    TColor m_defaultColor = clBlack;
};

// The colours of the colour lists and their names.
struct TNamedColor
{
    TColor Color;
    const char* Name;
};
const QList<TNamedColor>& StandardColors();

class TkmFontDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TkmFontDialogForm(QWidget* Parent = nullptr);
    // Shows the font in the controls (nothing for nullptr).
    void SetSelectedFont(const TGridFont* aFont);
    // The controls' font into aFont (when given).
    void GetSelectedFont(TGridFont* aFont) const;

    QFontComboBox* EditName = nullptr;
    QSpinBox* EditSize = nullptr;
    TkmColorBox* EditColor = nullptr;
    QCheckBox* CBBold = nullptr;
    QCheckBox* CBItalic = nullptr;
    QCheckBox* CBUnderline = nullptr;
    QCheckBox* CBStrikeOut = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnStdDialog = nullptr;

private:
    void StdDialogClick();
    int m_charset = 1;
};

class TkmColorDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TkmColorDialogForm(QWidget* Parent = nullptr);
    TColor Selected() const;
    void SetSelected(TColor Color);

    QListWidget* ColorList = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnEdit = nullptr;

private:
    void EditClick();
    int addColor(TColor Color, const QString& Name);
};

// Shows the colour dialog on Color; true with Color set to the choice when it was accepted.
bool ExecuteColorDialog(TColor& Color);

class TNewFieldForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewFieldForm(QWidget* Parent = nullptr);
    void FormCreate();
    void SetFieldNames(const QStringList& Names);
    // The chosen field; empty when none was chosen.
    QString FieldName() const;

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // GRID_KMCOLUMSEDITORDIALOGS_H

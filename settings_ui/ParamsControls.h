// The controls of the settings pages as values: what a control shows, in the form it holds it, put
// in and read back the same way for every kind of control, so that a page's table of settings
// loads, saves and is tested without code per control.
//
// Forms: a check box, radio button or checkable group box a bool; a line edit, text edit or text
// combo box a QString; a spin box an int, a double spin box a double; a time edit a QTime, a date
// edit a QDate; a colour box a TColor (int); a drop-down list its item index (int); a group box
// of radio buttons (MakeRadioGroup) the index of its checked button (-1 none); a combo edit bound
// to a book (InitComboEdit) the ID of its record (QString, empty for none); a data grid the rows of
// its dataset (QStringList), each the texts of its visible columns joined by tabs; any other widget
// the value of its USER property (a bool, number or text), when it has one.
#ifndef SETTINGS_UI_PARAMSCONTROLS_H
#define SETTINGS_UI_PARAMSCONTROLS_H

#include <QCheckBox>
#include <QObject>
#include <QVariant>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

// A check box whose caption wraps to the width the page gives it; text() stays the caption.
class TParamsCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit TParamsCheckBox(const QString& Text, QWidget* Parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int Width) const override;

protected:
    bool hitButton(const QPoint& Pos) const override;
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    int textIndent() const;
    // The caption's label, following the box's text.
    QLabel* caption() const;

    QLabel* FCaption;
};

QVariant ControlValue(const QWidget* Control);
void SetControlValue(QWidget* Control, const QVariant& Value);
// A value that the control can show and that differs from what it shows now (tests).
QVariant SampleControlValue(const QWidget* Control);

// A drop-down list whose value is its item's text rather than its index.
void MakeTextCombo(QComboBox* Combo);
// A group box whose value is the index of its checked radio button.
void MakeRadioGroup(QGroupBox* Group);
// A line edit holding a folder: its test sample is a folder name ending with "/".
void MakeFolderEdit(QLineEdit* Edit);

// Draws the control's caption underlined: the control's own text (check box, radio button, group
// box) and every label whose buddy it is.
void MarkSharedCaption(QWidget* Control);
// Whether the control's caption is drawn underlined (its own text, else its first buddy label).
bool CaptionIsUnderlined(const QWidget* Control);
// The control's caption: its own text, else the text of its first buddy label.
QString ControlCaption(const QWidget* Control);

#endif // SETTINGS_UI_PARAMSCONTROLS_H

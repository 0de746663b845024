// The pop-up that picks a font colour and a background colour, each with a button that clears it.
#ifndef GRID_GETGRIDCOLORSUNIT_H
#define GRID_GETGRIDCOLORSUNIT_H

#include "grid/kmColumsEditorDialogs.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QToolButton;

// The colour box with an entry for no colour and none for "default".
class TGridColorBox : public TkmColorBox
{
    Q_OBJECT
public:
    explicit TGridColorBox(QWidget* Parent = nullptr);
    // Selects the entry for no colour.
    void SelectNone();
};

class TGetGridColorsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TGetGridColorsForm(QWidget* AOwner = nullptr);

    void BitBtn1Click();
    void BitBtn2Click();

    TGridColorBox* ColorFont = nullptr;
    TGridColorBox* ColorBack = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QToolButton* BitBtn2 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button1 = nullptr;
};

#endif // GRID_GETGRIDCOLORSUNIT_H

// The splash window: the program's picture in the top-left corner of the screen while the program
// starts, fading in; and the picture routine that the About window shares.
#ifndef SHELL_R7LABELUNIT_H
#define SHELL_R7LABELUNIT_H

#include "gui/Forms.h"

class QLabel;
class QTimer;

// The program's kind, by which the splash and the About window choose their pictures: 3 for this
// program (the start-up sets it); other values belong to sibling programs of the family.
extern quint8 ProgramKind;

// The picture of the program kind from the zip resource "ostrel_labels" ("ostprice1.bmp", or
// "ostprice2.bmp" when Second, for kind 3; "ostrel1.bmp" / "ostrel2.bmp" otherwise).
void LoadLabelPicture(QLabel* Image, bool Second);

class TR7LabelForm : public TForm
{
    Q_OBJECT
public:
    explicit TR7LabelForm(QWidget* Owner = nullptr);

    QLabel* Image = nullptr;
    QTimer* Timer = nullptr;
    // The window has been shown (the first tick).
    bool IsVisible = false;

    void FormCreate();
    // Shows the window on the first tick, then raises its opacity by 5/255 a tick; from 250 it becomes
    // opaque (51 ticks in all).
    void TimerTimer();
    // The opacity as 0..255.
    int AlphaBlendValue() const { return FAlpha; }

private:
    int FAlpha = 0;
};

#endif // SHELL_R7LABELUNIT_H

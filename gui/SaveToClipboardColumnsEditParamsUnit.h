// The delimiter asked for before a table is copied onto the clipboard.
#ifndef GUI_SAVETOCLIPBOARDCOLUMNSEDITPARAMSUNIT_H
#define GUI_SAVETOCLIPBOARDCOLUMNSEDITPARAMSUNIT_H

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TSaveToClipboardColumnsEditParamsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSaveToClipboardColumnsEditParamsForm(QWidget* AOwner = nullptr);

    QLabel* Label1 = nullptr;
    QLineEdit* EditDelimiter = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;
};

#endif // GUI_SAVETOCLIPBOARDCOLUMNSEDITPARAMSUNIT_H

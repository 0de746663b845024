// «О системе...»: what the program runs on (the system, processor, memory, disks, Qt, the Firebird
// client and server, the database file and its size), as text the user can select and copy.
#ifndef SHELL_SYSTEMINFOUNIT_H
#define SHELL_SYSTEMINFOUNIT_H

#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class IDMFibInterface;

// The information as lines "Name: value" under section headings; the database's part comes from
// the data module's connection when one is open (else it says there is none).
QString SystemInfoText(IDMFibInterface* Dm);

class TSystemInfoForm : public QDialog
{
    Q_OBJECT
public:
    // Gathers the information (under a wait cursor) from the data module found for the program.
    explicit TSystemInfoForm(QWidget* Parent = nullptr);

    QPlainTextEdit* Memo = nullptr;
    QPushButton* ButtonCopy = nullptr;
    QPushButton* ButtonClose = nullptr;

    // "Копировать": the whole text to the clipboard.
    void ButtonCopyClick();
};

#endif // SHELL_SYSTEMINFOUNIT_H

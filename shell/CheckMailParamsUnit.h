// The workstation's mail settings before documents are mailed: CheckMailSettings asks for what is
// missing with TCheckMailParamsForm until the settings are complete or the user gives up;
// EditMailSettings shows the dialog alone. The values are the keys of section "internet", read
// here with defaults of their own (a missing port reads 0, which counts as missing).
//
// Flags choose the panels: 1 server (server, port, connection type), 2 address (address and
// name), 4 user (user name and password), 8 connection (local network or a dial-up entry of the
// phone book). Only bits 1 and 2 are required by the check.
#ifndef SHELL_CHECKMAILPARAMSUNIT_H
#define SHELL_CHECKMAILPARAMSUNIT_H

#include <QDialog>

class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TCustomIniFile;

namespace MailParams {
enum : quint8 { mpServer = 1, mpAddress = 2, mpUser = 4, mpConnection = 8 };
}

class TCheckMailParamsForm : public QDialog
{
    Q_OBJECT
public:
    // Shows the panels of the set bits.
    explicit TCheckMailParamsForm(quint8 Flags, QWidget* Owner = nullptr);

    // Fills the visible panels from the settings; the dial-up list from the phone book.
    void ReadSettings(TCustomIniFile& Ini);
    // Writes the values of the visible panels; the password encrypted (WriteSecret).
    void WriteSettings(TCustomIniFile& Ini);

    QFrame* PanelServer = nullptr;
    QLineEdit* EditSMTPServer = nullptr;
    QSpinBox* EditSMTPPort = nullptr;
    QComboBox* EditSMTPConnectionType = nullptr;
    QFrame* PanelAddress = nullptr;
    QLineEdit* EditMyMailAddress = nullptr;
    QLineEdit* EditMyMailAddressName = nullptr;
    QFrame* PanelUser = nullptr;
    QLineEdit* EditUserName = nullptr;
    QLineEdit* EditPassword = nullptr;
    QFrame* PanelConnection = nullptr;
    QRadioButton* CheckSMTPCONNECTLOCAL = nullptr;
    QRadioButton* CHECKSMTPCONNECTRAS = nullptr;
    QComboBox* EditSMTPCONNECTNAME = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;

private:
    quint8 FFlags;
};

// True when the parts that bits 1 and 2 require are present at the end.
bool CheckMailSettings(TCustomIniFile& Ini, quint8 Flags);
// True when the user pressed "Принять" and the values were written; a failed write shows a
// warning and the dialog again.
bool EditMailSettings(TCustomIniFile& Ini, quint8 Flags);

#endif // SHELL_CHECKMAILPARAMSUNIT_H

// The dialogs of the import and matching of rejected series: the options of the manual code
// matching (remembered per caller, CurrVar) and the report of rows the store refused, with the
// mailing of those rows. No report address is built in: the mail box starts unchecked while no
// address is stored.
#ifndef REGISTERS_BADSERIESIMPORTDIALOGS_H
#define REGISTERS_BADSERIESIMPORTDIALOGS_H

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

class TDialogFilterImportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDialogFilterImportForm(QWidget* Owner = nullptr);

    // Tells the remembered settings of different callers apart.
    QString CurrVar;
    // The two stored boxes from their keys, their state as default; reading errors are ignored.
    void RestoreParams();
    void SaveParams();

    QCheckBox* CheckCLEAR_ID = nullptr;
    QCheckBox* CheckCurrRecord = nullptr;
    QCheckBox* CheckNoDialog = nullptr;
};

class TConfirmBadIMportBrakReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TConfirmBadIMportBrakReportForm(QWidget* Owner = nullptr);
    // Stores the boxes and the address whatever the answer was.
    ~TConfirmBadIMportBrakReportForm() override;

    void SetCounts(int Added, int Deleted, int Bad, int All);
    void MailEditBtnClick();
    // Sends the file to EditAddress; raises the mail error.
    bool SendMail(const QString& pattachfile);

    QLabel* LabAddedCnt = nullptr;
    QLabel* LabDeletedCnt = nullptr;
    QLabel* LabBadRecC = nullptr;
    QLabel* LabAllRecC = nullptr;
    QCheckBox* CheckShowErrors = nullptr;
    QCheckBox* CheckSendMail = nullptr;
    QLineEdit* EditAddress = nullptr;
    QToolButton* MailEditBtn = nullptr;
};

#endif // REGISTERS_BADSERIESIMPORTDIALOGS_H

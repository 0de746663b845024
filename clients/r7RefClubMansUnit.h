// The list window of club members ("Покупатели") and the chooser of the club-member element: the
// framework's book window with filters by manager, card, consent, creation and birth dates, a
// photo panel, the client's journals and card, user scripts, the questionnaire and a scanner that
// finds a client by card.
#ifndef CLIENTS_R7REFCLUBMANSUNIT_H
#define CLIENTS_R7REFCLUBMANSUNIT_H

#include "refbooks/r7RefUnit.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QMenu;
class QToolButton;
class TkmBarCodeScanerReceiver;
class TkmComboEdit;

// The incoming-payment editor of the contracts subsystem, registered when it is built: a new
// payment (ID 0) of the client.
class IInPaymentEditor
{
public:
    virtual ~IInPaymentEditor() = default;
    virtual bool EditInPayment(qint64 ID, qint64 ID_ORG) = 0;
};

class tR7RefClubMansForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tR7RefClubMansForm(QObject* Owner = nullptr);
    ~tR7RefClubMansForm() override;
    void FormCreate();

    QString GetFilterString() override;
    void SetFilterString(const QString& Value) override;
    QString GetElementClassName() override;

    void BtnContactsClick();
    void BtnContractsClick();
    void BtnServiceJobsClick();
    void BtnCardClick();
    void BtnPayDocClick();
    void BtnVisitJournalClick();
    void BtnAnketaClick(bool Edit);
    void BtnScriptsClick();
    void ScriptActionExecute(QAction* Item);
    void kmBarCodeScanerReceiver1ScannerEvent(QObject* Sender, QString& ScanCode);
    qint64 CurrentClientID();

    TkmComboEdit* EditManager = nullptr;
    QComboBox* EditFilterBarcode = nullptr;
    QDateEdit* EditMinDateCC = nullptr;
    QDateEdit* EditMaxDateCC = nullptr;
    QDateEdit* EditMinDateBirthday = nullptr;
    QDateEdit* EditMaxDateBirthday = nullptr;
    QComboBox* EditFilterPERCONAL_DATA_USE_ACCEPT = nullptr;
    QWidget* PanelRight = nullptr;
    QLabel* ImagePhoto = nullptr;
    QLabel* LabelPhoto = nullptr;
    QToolButton* BtnContacts = nullptr;
    QToolButton* BtnContracts = nullptr;
    QToolButton* BtnServiceJobs = nullptr;
    QToolButton* BtnCard = nullptr;
    QToolButton* BtnPayDoc = nullptr;
    QToolButton* BtnVisitJournal = nullptr;
    QToolButton* BtnAnketa = nullptr;
    QAction* NEditAnketa = nullptr;
    QToolButton* BtnScripts = nullptr;
    QMenu* PMScripts = nullptr;
    QAction* DefaultScript = nullptr;
    TkmBarCodeScanerReceiver* kmBarCodeScanerReceiver1 = nullptr;

protected:
    bool UseDBFTable() override { return true; }
    TkmRefElementClass GetElementClass() override;
    void SetFilterMacros() override;
    void TableAfterOpen(TDataSet* DataSet) override;
    void TableAfterScroll(TDataSet* DataSet) override;

private:
    void CreateClientControls();
    void SetPhotoCaption(const QString& Text);
    // A journal of another subsystem for the current client: its client box EditOrg gets the id,
    // then Open(0, RefreshFull) runs.
    void OpenClientJournal(const char* ClassName, bool SetOrgAlways, bool RefreshFull);
    void FilterChanged();
};

#endif // CLIENTS_R7REFCLUBMANSUNIT_H

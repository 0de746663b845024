// The card of an organisation ("Контрагент"): its names, codes, roles, addresses, contacts and
// the settings of MDLP, marks, documents, mark-ups, EGAIS, discounts and electronic documents,
// on pages. The element copies the record into the card (LoadFrom) and back (SaveTo); a wrong
// MDLP id stops the save with its message and leaves the card open.
#ifndef REFBOOKS_R7EDITORGSUNIT_H
#define REFBOOKS_R7EDITORGSUNIT_H

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TkmComboEdit;
class TkmRefElement;
class tr7RefElementOrgs;

class TEditOrgsForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditOrgsForm(QWidget* AOwner = nullptr);

    // Record to card: the rights decide whether the card opens and whether it may be saved.
    void LoadFrom(tr7RefElementOrgs& Element);
    // Card to record, in the order of the pages; raises on a wrong MDLP id.
    void SaveTo(tr7RefElementOrgs& Element);

    void BtnOkClick();
    void EditCountrySetID(TkmRefElement* Sender);
    void EditCitySetID(TkmRefElement* Sender);

    QTabWidget* PageControl = nullptr;
    // "Основные"
    QLineEdit* EditName = nullptr;
    QLineEdit* EditID = nullptr;
    QLineEdit* EditINN = nullptr;
    QLineEdit* EditKPP = nullptr;
    QLineEdit* EditCode = nullptr;
    QLineEdit* EditCode1 = nullptr;
    TkmComboEdit* EditID_PARENT_ORG = nullptr;
    TkmComboEdit* EditGroup = nullptr;
    TkmComboEdit* EditGroup1 = nullptr;
    QCheckBox* CheckIsStorage = nullptr;
    QCheckBox* CheckIsSourceFinance = nullptr;
    QCheckBox* CheckIsAgent = nullptr;
    QCheckBox* CheckIsInOrgs = nullptr;
    QCheckBox* CheckIsOutOrgs = nullptr;
    QCheckBox* CheckIsCashClient = nullptr;
    QCheckBox* CheckIsDivision = nullptr;
    QCheckBox* CheckIsPerformer = nullptr;
    QCheckBox* CheckIsConsign = nullptr;
    // "Дополнительные"
    QLineEdit* EditOKONH = nullptr;
    QLineEdit* EditOKPO = nullptr;
    QLineEdit* EditOGRN = nullptr;
    TkmComboEdit* EditCurator = nullptr;
    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditAddressReal = nullptr;
    QLineEdit* EditFIAS_ADDRESS = nullptr;
    QPlainTextEdit* EditComment = nullptr;
    QLineEdit* EditSmallName = nullptr;
    QLineEdit* EditNameEng = nullptr;
    TkmComboEdit* EditCountry = nullptr;
    TkmComboEdit* EditCity = nullptr;
    // "Контакты"
    QLineEdit* EditContact = nullptr;
    QLineEdit* EditDirector = nullptr;
    QLineEdit* EditDirectorPost = nullptr;
    QLineEdit* EditEMail = nullptr;
    QLineEdit* EditTelephone = nullptr;
    QLineEdit* EditFax = nullptr;
    QLineEdit* EditNameBuhgalter = nullptr;
    // "МДЛП"
    QComboBox* EditMDLPSentType = nullptr;
    QLineEdit* EditMDLPSysID = nullptr;
    QLineEdit* EditMDLPStorageID = nullptr;
    QCheckBox* CheckMDLPAutoAnswerTo415 = nullptr;
    QCheckBox* CheckMDLP416SSCCAdv = nullptr;
    QCheckBox* CheckMDLPNotRegistered = nullptr;
    // "Маркировки", "Документы", "ЖНВЛС"
    QCheckBox* CheckIS_AUTO_LOAD_MARKS = nullptr;
    QCheckBox* CheckNotShippingInDocs = nullptr;
    QSpinBox* EditPayPeriodS = nullptr;
    QSpinBox* EditPayPeriodW = nullptr;
    QComboBox* EditMainNDSType = nullptr;
    QComboBox* EditFirstNacenType = nullptr;
    QComboBox* EditFirstPercentFormulaGNVLS = nullptr;
    // "ЕГАИС"
    QLineEdit* EditEgaisClientRegID = nullptr;
    QLineEdit* EditEgaisType = nullptr;
    QLineEdit* EditEgaisFullName = nullptr;
    QLineEdit* EditEgaisShortName = nullptr;
    QLineEdit* EditEgaisAddressCountry = nullptr;
    QLineEdit* EditEgaisAddressRegionCode = nullptr;
    QLineEdit* EditEgaisAddressDescription = nullptr;
    // "Дисконт", "ЭДО"
    QCheckBox* EditDiscountManual = nullptr;
    QLineEdit* EditEDOName = nullptr;
    QLineEdit* EditEDO_ID = nullptr;
    // below the pages
    QCheckBox* CheckIsEnabled = nullptr;
    QDateEdit* EditDateDisabled = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    // A text box bound to a column; Trim: the text is trimmed before it is stored.
    struct TTextColumn
    {
        const char* Column;
        QLineEdit* Edit;
        bool Trim;
    };
    struct TCheckColumn
    {
        const char* Column;
        QCheckBox* Check;
    };
    struct TComboColumn
    {
        const char* Column;
        TkmComboEdit* Edit;
    };
    QList<TTextColumn> TextColumns() const;
    QList<TComboColumn> ComboColumns() const;
    QList<TCheckColumn> CheckColumns() const;
    void FormCreate();
    // Binds the combo edits to their books.
    void BindComboEdits();
    void SetComboIDs(tr7RefElementOrgs& Element);
    void SaveComboIDs(tr7RefElementOrgs& Element);

    bool FLoading = false;  // the record is being shown: no country and city matching
};

#endif // REFBOOKS_R7EDITORGSUNIT_H

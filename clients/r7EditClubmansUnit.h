// The club member's card "Член клуба:": names, card, contacts, birthday, sex, manager, curator,
// membership, work, source of information, consent and the main photo. The element
// (r7RefElementClubMansUnit) moves the values between the card and the record.
#ifndef CLIENTS_R7EDITCLUBMANSUNIT_H
#define CLIENTS_R7EDITCLUBMANSUNIT_H

#include <QByteArray>
#include <QDialog>
#include <QImage>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TkmComboEdit;

class TEditClubmansForm : public QDialog
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TEditClubmansForm(QWidget* Owner = nullptr);
    ~TEditClubmansForm() override;

    // "Принять": a new client (id empty or 0) is checked for clients of the same normalised name.
    void BtnOkClick();
    void Button1Click();
    void ButtonPositionWorkClick();
    void ButtonSourceInfoClick();
    void ButtonTypeOrgTextClick();
    // Loads the photo from the file (the dialog's choice); shows the error in the caption label.
    void LoadPictureFile(const QString& FileName);
    void ToolButton1Click();
    void ToolButton2Click();
    void ToolButton3Click();
    // Shows a stored photo; errors leave "Фото не загружено".
    void ShowStoredPicture(const QByteArray& Blob, int PackedType, const QString& FileName);
    bool HasPicture() const { return !Picture.isNull(); }
    // The picture's content in its own graphic format; empty when none.
    QByteArray PictureContent() const;

    // The name tested for duplicates: the full name, or surname and first name.
    QString NameForCheck() const;
    // Surname, first name and patronymic joined by single blanks.
    QString JoinedName() const;

    QLineEdit* EditID = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditLastName = nullptr;
    QLineEdit* EditFirstName = nullptr;
    QLineEdit* EditMiddleName = nullptr;
    QPushButton* Button1 = nullptr;
    QLineEdit* EditBarcode = nullptr;
    QComboBox* EditSex = nullptr;
    QDateEdit* EditBirthDay = nullptr;
    QLineEdit* EditAddress = nullptr;
    QLineEdit* EditEMail = nullptr;
    QLineEdit* EditINN = nullptr;
    QLineEdit* EditTelephone = nullptr;
    QLineEdit* EditTelephoneHome = nullptr;
    QLineEdit* EditTelephoneMobile = nullptr;
    QLineEdit* EditSkype = nullptr;
    QLineEdit* EditICQ = nullptr;
    TkmComboEdit* EditGroup = nullptr;
    TkmComboEdit* EditManager = nullptr;
    TkmComboEdit* EditCurator = nullptr;
    QComboBox* EditTypeOrgText = nullptr;
    QComboBox* EditPlaceWork = nullptr;
    QComboBox* EditPositionWork = nullptr;
    QComboBox* EditSourceInfo = nullptr;
    QPushButton* ButtonTypeOrgText = nullptr;
    QPushButton* ButtonPositionWork = nullptr;
    QPushButton* ButtonSourceInfo = nullptr;
    QPlainTextEdit* EditComment = nullptr;
    QCheckBox* CheckIsPotential = nullptr;
    QCheckBox* CheckIsEnabled = nullptr;
    QDateEdit* EditDateDisabled = nullptr;
    QLineEdit* EditCommonDiscount = nullptr;
    QComboBox* EditPERCONAL_DATA_USE_ACCEPT = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* LabelPhoto = nullptr;
    QPushButton* ToolButton1 = nullptr;
    QPushButton* ToolButton2 = nullptr;
    QPushButton* ToolButton3 = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

    bool Image_Changed = false;
    qint64 ID_IMAGE = 0;
    QString Filename_Image;
    QImage Picture;
    // The last folder of the open-picture dialog, stored when the card closes.
    QString OpenPictureFolder;

private:
    void SetPicture(const QImage& Image, const QByteArray& Content);
    void ClearPicture();
    void SetPhotoCaption(const QString& Text);
    void SaveVariant(QComboBox* Box, const QString& EnumName);
    QByteArray FPictureContent;
};

#endif // CLIENTS_R7EDITCLUBMANSUNIT_H

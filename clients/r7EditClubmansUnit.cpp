/*
 * Edits the card of one client in a modal-style dialog: the controls hold the values, and
 * accepting the dialog tells the caller to take them; no client record is written here. BtnOkClick
 * checks a new client for namesakes before accepting. The photo is held twice, as the decoded
 * Picture and as its file bytes, which SetPicture and ClearPicture change together and
 * PictureContent hands out. Image_Changed marks a photo loaded or cleared by the user, as opposed
 * to one shown from storage. The "+" buttons add typed variants to the shared lists at once, even
 * if the card is cancelled later.
 */
#include "clients/r7EditClubmansUnit.h"

#include "clients/ClientsControls.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/r7RefElementManagersUnit.h"
#include "core/Exception.h"
#include "core/kmGraphicsPicture.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmZLIBUtils.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/r7RefElementCuratorsUnit.h"
#include "refbooks/r7RefElementOrgGroupsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "shell/IniUnit.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace editClubmans {
namespace {

const QString kCardSection = QStringLiteral("TEditClubmansForm");

QLineEdit* line(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// A box that offers variants but takes free text. Typed text does not join the list on Enter;
// SaveVariant adds it when the user asks for that.
QComboBox* variants(QWidget* parent, const char* name)
{
    auto* e = new QComboBox(parent);
    e->setObjectName(QLatin1String(name));
    e->setEditable(true);
    e->setInsertPolicy(QComboBox::NoInsert);
    return e;
}

// Puts an edit and its button in one widget, so that they fill a single row of a form layout.
// Adding them makes the new widget their parent; the widget itself gets its parent when the caller
// adds the row.
QWidget* withButton(QWidget* edit, QPushButton* button)
{
    auto* w = new QWidget;
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit, 1);
    l->addWidget(button);
    return w;
}

} // namespace
} // namespace editClubmans

// Builds the controls, the layouts and the connections, then fills the lists and applies the
// user's rights. The values of a particular client are not loaded here.
TEditClubmansForm::TEditClubmansForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("EditClubmansForm"));
    setWindowTitle(QStringLiteral("Член клуба:"));
    EditID = editClubmans::line(this, "EditID");
    // The id is shown but not typed; BtnOkClick reads it to tell a new client from a stored one.
    EditID->setReadOnly(true);
    EditName = editClubmans::line(this, "EditName");
    EditLastName = editClubmans::line(this, "EditLastName");
    EditFirstName = editClubmans::line(this, "EditFirstName");
    EditMiddleName = editClubmans::line(this, "EditMiddleName");
    Button1 = new QPushButton(QStringLiteral("Сохранить в ФИО"), this);
    EditBarcode = editClubmans::line(this, "EditBarcode");
    EditSex = new QComboBox(this);
    EditSex->setObjectName(QStringLiteral("EditSex"));
    // The order of the entries fixes their indexes: 0 not given, 1 male, 2 female. Inserting an
    // entry in between would shift them.
    EditSex->addItems({QStringLiteral("Не указано"), QStringLiteral("Мужской"), QStringLiteral("Женский")});
    EditBirthDay = CreateOptionalDateEdit(this, "EditBirthDay");
    EditAddress = editClubmans::line(this, "EditAddress");
    EditEMail = editClubmans::line(this, "EditEMail");
    EditINN = editClubmans::line(this, "EditINN");
    EditTelephone = editClubmans::line(this, "EditTelephone");
    EditTelephoneHome = editClubmans::line(this, "EditTelephoneHome");
    EditTelephoneMobile = editClubmans::line(this, "EditTelephoneMobile");
    EditSkype = editClubmans::line(this, "EditSkype");
    EditICQ = editClubmans::line(this, "EditICQ");
    EditGroup = new TkmComboEdit(this);
    EditGroup->setObjectName(QStringLiteral("EditGroup"));
    EditManager = new TkmComboEdit(this);
    EditManager->setObjectName(QStringLiteral("EditManager"));
    EditCurator = new TkmComboEdit(this);
    EditCurator->setObjectName(QStringLiteral("EditCurator"));
    EditTypeOrgText = editClubmans::variants(this, "EditTypeOrgText");
    EditPlaceWork = editClubmans::variants(this, "EditPlaceWork");
    EditPositionWork = editClubmans::variants(this, "EditPositionWork");
    EditSourceInfo = editClubmans::variants(this, "EditSourceInfo");
    const QString saveVariant = QStringLiteral("Сохранить вариант в списке");
    ButtonTypeOrgText = new QPushButton(QStringLiteral("+"), this);
    ButtonPositionWork = new QPushButton(QStringLiteral("+"), this);
    ButtonSourceInfo = new QPushButton(QStringLiteral("+"), this);
    for (QPushButton* b : {ButtonTypeOrgText, ButtonPositionWork, ButtonSourceInfo}) {
        b->setToolTip(saveVariant);
        b->setFixedWidth(28);
    }
    EditComment = new QPlainTextEdit(this);
    EditComment->setObjectName(QStringLiteral("EditComment"));
    EditComment->setMaximumHeight(70);
    for (QComboBox* box : {EditTypeOrgText, EditPlaceWork, EditPositionWork, EditSourceInfo})
        box->setMinimumWidth(180);
    CheckIsPotential = new QCheckBox(QStringLiteral("Потенциальный"), this);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    EditDateDisabled = CreateOptionalDateEdit(this, "EditDateDisabled");
    EditCommonDiscount = editClubmans::line(this, "EditCommonDiscount");
    EditPERCONAL_DATA_USE_ACCEPT = new QComboBox(this);
    EditPERCONAL_DATA_USE_ACCEPT->setObjectName(QStringLiteral("EditPERCONAL_DATA_USE_ACCEPT"));
    // Here too the position carries the meaning: 0 not given, 1 consent, 2 refusal.
    EditPERCONAL_DATA_USE_ACCEPT->addItems(
        {QStringLiteral("Не указано"), QStringLiteral("Есть согласие"), QStringLiteral("Отказ")});

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("ФИО:"), EditName);
    form->addRow(QStringLiteral("Фамилия:"), EditLastName);
    form->addRow(QStringLiteral("Имя:"), EditFirstName);
    form->addRow(QStringLiteral("Отчество:"), EditMiddleName);
    form->addRow(QString(), Button1);
    form->addRow(QStringLiteral("текущий номер карты:"), EditBarcode);
    form->addRow(QStringLiteral("пол:"), EditSex);
    form->addRow(QStringLiteral("день рождения:"), EditBirthDay);
    form->addRow(QStringLiteral("адрес:"), EditAddress);
    form->addRow(QStringLiteral("e-mail:"), EditEMail);
    form->addRow(QStringLiteral("ИНН:"), EditINN);
    form->addRow(QStringLiteral("телефон рабочий:"), EditTelephone);
    form->addRow(QStringLiteral("телефон домашний:"), EditTelephoneHome);
    form->addRow(QStringLiteral("телефон мобильный:"), EditTelephoneMobile);
    form->addRow(QStringLiteral("Skype:"), EditSkype);
    form->addRow(QStringLiteral("ICQ:"), EditICQ);
    auto* form2 = new QFormLayout;
    form2->addRow(QStringLiteral("группа:"), EditGroup);
    form2->addRow(QStringLiteral("менеджер:"), EditManager);
    form2->addRow(QStringLiteral("куратор:"), EditCurator);
    form2->addRow(QStringLiteral("тип членства:"), editClubmans::withButton(EditTypeOrgText, ButtonTypeOrgText));
    form2->addRow(QStringLiteral("место работы:"), EditPlaceWork);
    form2->addRow(QStringLiteral("должность:"), editClubmans::withButton(EditPositionWork, ButtonPositionWork));
    form2->addRow(QStringLiteral("источник информации:"), editClubmans::withButton(EditSourceInfo, ButtonSourceInfo));
    form2->addRow(QStringLiteral("комментарий:"), EditComment);
    form2->addRow(QString(), CheckIsPotential);
    form2->addRow(CheckIsEnabled, EditDateDisabled);
    form2->addRow(QStringLiteral("общая скидка:"), EditCommonDiscount);
    form2->addRow(QStringLiteral("согласие на обработку перс. данных:"), EditPERCONAL_DATA_USE_ACCEPT);
    form2->addRow(QStringLiteral("код:"), EditID);

    // The photo in a one-pixel frame with its caption inside.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The size is fixed because SetPicture scales the photo to it; a size that followed the pixmap
    // would change with every photo.
    Image1->setFixedSize(180, 220);
    Image1->setFrameShape(QFrame::Box);
    Image1->setLineWidth(1);
    Image1->setAlignment(Qt::AlignCenter);
    // As a child of Image1 the caption lies over the photo area. Its width of 172 leaves 4 pixels
    // on either side of the 180.
    LabelPhoto = new QLabel(Image1);
    LabelPhoto->setObjectName(QStringLiteral("LabelPhoto"));
    LabelPhoto->setGeometry(4, 4, 172, 40);
    LabelPhoto->setWordWrap(true);
    SetPhotoCaption(QStringLiteral("Фото не загружено"));
    ToolButton1 = new QPushButton(QStringLiteral("Загрузить из файла"), this);
    ToolButton2 = new QPushButton(QStringLiteral("Очистить картинку"), this);
    ToolButton3 = new QPushButton(QStringLiteral("Сохранить картинку в файле"), this);
    auto* photo = new QVBoxLayout;
    photo->addWidget(Image1);
    photo->addWidget(ToolButton1);
    photo->addWidget(ToolButton2);
    photo->addWidget(ToolButton3);
    photo->addStretch();

    BtnOk = new QPushButton(QStringLiteral("Принять"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    // Enter in a line edit presses this button, and so runs the namesake check as a click does.
    BtnOk->setDefault(true);
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    auto* columns = new QHBoxLayout;
    columns->addLayout(form, 1);
    columns->addLayout(form2, 1);
    columns->addLayout(photo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(buttons);

    connect(BtnOk, &QPushButton::clicked, this, &TEditClubmansForm::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button1, &QPushButton::clicked, this, &TEditClubmansForm::Button1Click);
    connect(ButtonPositionWork, &QPushButton::clicked, this, &TEditClubmansForm::ButtonPositionWorkClick);
    connect(ButtonSourceInfo, &QPushButton::clicked, this, &TEditClubmansForm::ButtonSourceInfoClick);
    connect(ButtonTypeOrgText, &QPushButton::clicked, this, &TEditClubmansForm::ButtonTypeOrgTextClick);
    connect(ToolButton1, &QPushButton::clicked, this, &TEditClubmansForm::ToolButton1Click);
    connect(ToolButton2, &QPushButton::clicked, this, &TEditClubmansForm::ToolButton2Click);
    connect(ToolButton3, &QPushButton::clicked, this, &TEditClubmansForm::ToolButton3Click);

    // FormCreate
    InitComboEdit<tr7RefElementOrgGroups>(EditGroup);
    InitComboEdit<tr7RefElementManagers>(EditManager);
    InitComboEdit<tr7RefElementCurators>(EditCurator);
    // Without this right the manager is still shown but cannot be changed.
    EditManager->setEnabled(UserHasAccess(QStringLiteral("REF:CLUBMANS:EDIT:MANAGER")));
    // The folder last used for a photo; the destructor stores it under the same section and key.
    OpenPictureFolder = AppIniFile().ReadString(editClubmans::kCardSection, QStringLiteral("OpenPictureDialog"), QString());
    if (TDM* dm = DM) {
        // These list names must equal the ones passed to SaveVariant by the "+" buttons, or a
        // saved variant would not be offered the next time.
        EditPositionWork->addItems(dm->GetEnumArr(QStringLiteral("Должность")));
        EditTypeOrgText->addItems(dm->GetEnumArr(QStringLiteral("ЧленыКлубаТипы")));
        EditSourceInfo->addItems(dm->GetEnumArr(QStringLiteral("ИсточникиИнформации")));
    }
    // Filling an empty box selects its first entry. Resetting to -1 keeps a new card from carrying
    // a job or membership type nobody chose.
    for (QComboBox* box : {EditPositionWork, EditTypeOrgText, EditSourceInfo, EditPlaceWork})
        box->setCurrentIndex(-1);
    // Without the right the card can still be opened and read, but not accepted.
    BtnOk->setEnabled(UserHasAccess(QStringLiteral("REF:ORGS:EDIT")));
}

// An empty folder is not written, so a stored one is not replaced by nothing.
TEditClubmansForm::~TEditClubmansForm()
{
    // FormDestroy
    if (!OpenPictureFolder.isEmpty())
        AppIniFile().WriteString(editClubmans::kCardSection, QStringLiteral("OpenPictureDialog"), OpenPictureFolder);
}

// Joins last, first and middle name in that order. An empty part leaves extra blanks, for example
// "Ivanov Ivan " without a middle name, so the text goes through DeleteSpaces.
QString TEditClubmansForm::JoinedName() const
{
    return DeleteSpaces(EditLastName->text() + u' ' + EditFirstName->text() + u' ' + EditMiddleName->text());
}

// The full name wins when filled in. Otherwise last and first name are joined without the middle
// name, so the check does not depend on a field often left empty.
QString TEditClubmansForm::NameForCheck() const
{
    if (!EditName->text().isEmpty())
        return EditName->text();
    return EditLastName->text() + u' ' + EditFirstName->text();
}

// An id that is a number other than 0 marks a stored client, accepted without a check, since its
// own record would count as a namesake. An empty id fails the conversion and 0 is refused, so both
// are treated as new.
void TEditClubmansForm::BtnOkClick()
{
    bool ok = false;
    const qint64 id = EditID->text().trimmed().toLongLong(&ok);
    if (ok && id != 0) {
        accept();
        return;
    }
    const qint64 count = ClubMansWithName(DM->FibDB(), NameForCheck());
    if (count == 0) {
        accept();
        return;
    }
    // Namesakes are allowed after a confirmation. With another answer the dialog stays open and
    // keeps what was typed.
    if (GetConfirm(QStringLiteral("Найдены клиенты с совпадающим с ФИО (") + QString::number(count) + QStringLiteral(").") +
                   QChar(13) + QStringLiteral("Продолжить?")) == mrOk)
        accept();
}

// Overwrites the full name with the joined parts. It runs only on the button, so editing a part
// alone leaves EditName as it was.
void TEditClubmansForm::Button1Click()
{
    EditName->setText(JoinedName());
}

// Stores the current text in the shared list named EnumName and offers it in Box right away. The
// box is searched without regard to case, so "Manager" is not added beside "manager"; AddEnum is
// called in either case.
void TEditClubmansForm::SaveVariant(QComboBox* Box, const QString& EnumName)
{
    DM->AddEnum(EnumName, Box->currentText());
    if (Box->findText(Box->currentText(), Qt::MatchFixedString) < 0)
        Box->addItem(Box->currentText());
    CreateHint(QStringLiteral("Cохранено"));
}

void TEditClubmansForm::ButtonPositionWorkClick()
{
    SaveVariant(EditPositionWork, QStringLiteral("Должность"));
}

void TEditClubmansForm::ButtonSourceInfoClick()
{
    SaveVariant(EditSourceInfo, QStringLiteral("ИсточникиИнформации"));
}

void TEditClubmansForm::ButtonTypeOrgTextClick()
{
    SaveVariant(EditTypeOrgText, QStringLiteral("ЧленыКлубаТипы"));
}

// The tooltip repeats the text because a long error message may not fit the small label over the
// photo.
void TEditClubmansForm::SetPhotoCaption(const QString& Text)
{
    LabelPhoto->setText(Text);
    LabelPhoto->setToolTip(Text);
}

// Image is what is shown, Content the bytes it came from; empty Content means they are not at
// hand, and PictureContent then encodes the image. Image_Changed is left to the callers, because a
// stored photo also passes through here.
void TEditClubmansForm::SetPicture(const QImage& Image, const QByteArray& Content)
{
    Picture = Image;
    FPictureContent = Content;
    // Two pixels less in each direction leave room for the one-pixel frame, giving 178 by 218. An
    // image of 1000 by 500 is scaled to 178 by 89. Only the pixmap is scaled; Picture keeps its
    // full size.
    Image1->setPixmap(QPixmap::fromImage(Image.scaled(Image1->size() - QSize(2, 2), Qt::KeepAspectRatio,
                                                      Qt::SmoothTransformation)));
    SetPhotoCaption(QString());
}

// Drops the image and its bytes together, so that PictureContent cannot return those of a former
// photo. It does not set Image_Changed, since ShowStoredPicture also calls it after a failure.
void TEditClubmansForm::ClearPicture()
{
    Picture = QImage();
    FPictureContent.clear();
    Image1->clear();
    SetPhotoCaption(QStringLiteral("Фото не загружено"));
}

// Returns the original bytes when they are known, so a photo saved again is not recompressed and
// loses no quality. Otherwise the image is encoded as PNG, which is lossless. Without a picture
// the result is empty.
QByteArray TEditClubmansForm::PictureContent() const
{
    if (Picture.isNull())
        return {};
    if (!FPictureContent.isEmpty())
        return FPictureContent;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Picture.save(&buffer, "PNG");
    return png;
}

// Shows a photo from the database and leaves Image_Changed alone, since showing is no edit.
// FileName serves only for its extension, passed on when decoding.
void TEditClubmansForm::ShowStoredPicture(const QByteArray& Blob, int PackedType, const QString& FileName)
{
    try {
        QByteArray content = Blob;
        // ZLib data is unpacked here, so the loader gets it as unpacked; Zip data is left to the
        // loader.
        if (PackedType == ptZLib)
            content = ZLibDecompressBytes(Blob);
        QImage image;
        LoadPictureFromBlob(image, content, QFileInfo(FileName).suffix(), PackedType == ptZip ? ptZip : ptNone);
        // For Zip the blob is the archive and not the picture file, so no bytes are kept and
        // PictureContent will encode a PNG instead.
        SetPicture(image, PackedType == ptZip ? QByteArray() : content);
    } catch (const std::exception& e) {
        // The card opens without its photo; the caption says so.
        qWarning().noquote() << "TEditClubmansForm: photo:" << ExceptionMessage(e);
        ClearPicture();
    }
}

// A file that cannot be decoded leaves the former picture and Image_Changed as they were; only the
// caption tells of the error.
void TEditClubmansForm::LoadPictureFile(const QString& FileName)
{
    Filename_Image = FileName;
    try {
        QImage image;
        LoadPictureFromFile(image, FileName);
        // The file is read a second time for its raw bytes, which the decoded image no longer
        // holds. If that fails, the content stays empty and PictureContent falls back to PNG.
        QFile file(FileName);
        QByteArray content;
        if (file.open(QIODevice::ReadOnly))
            content = file.readAll();
        // Image_Changed is set only after this, so an exception on the way does not mark the photo
        // as changed.
        SetPicture(image, content);
        Image_Changed = true;
    } catch (const std::exception& e) {
        SetPhotoCaption(QStringLiteral("Не могу загрузить картинку: Ошибка: ") + ExceptionMessage(e));
    }
}

void TEditClubmansForm::ToolButton1Click()
{
    const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Выберите файл с фотографией:"), OpenPictureFolder);
    if (name.isEmpty())
        return;
    // The folder is remembered even if the picture then fails to load, so the next attempt opens
    // in the same place.
    OpenPictureFolder = QFileInfo(name).absolutePath();
    LoadPictureFile(name);
}

// The flag is set here and not in ClearPicture, so that only a removal by the user counts as a
// change.
void TEditClubmansForm::ToolButton2Click()
{
    ClearPicture();
    Image_Changed = true;
}

void TEditClubmansForm::ToolButton3Click()
{
    if (Picture.isNull())
        return;
    QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить картинку в файле"), Filename_Image);
    if (name.isEmpty())
        return;
    // A name typed without an extension takes that of the loaded file: "photo" becomes "photo.jpg"
    // when Filename_Image ends in ".jpg". If that has none either, the name stays as typed.
    if (QFileInfo(name).suffix().isEmpty() && !QFileInfo(Filename_Image).suffix().isEmpty())
        name += u'.' + QFileInfo(Filename_Image).suffix();
    QFile file(name);
    // Writes the bytes from PictureContent, so a photo loaded from a file is saved unchanged. A
    // failure to open or write is raised as an exception instead of passing unnoticed.
    if (!file.open(QIODevice::WriteOnly) || file.write(PictureContent()) < 0)
        throw Exception(QStringLiteral("Не удалось записать файл ") + name);
}

/*
 * Shows the invoice export settings in a dialog and carries the export out, in two varieties
 * chosen by FAccounting. SetCurrentInvoice must come first: it loads the invoice's state and rows,
 * which MakeFiles turns into packet files. DoExport then moves those files to a folder, mails them
 * or hands them to the mail processor, depending on the chosen radio button. The controls
 * themselves hold the settings; they are filled from the ini when the dialog is built and written
 * back when it is destroyed, partly under keys of the current client.
 */
#include "exchange/ExportInvoiceForms.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/WaitWindow.h"
#include "core/SysUtils.h"
#include "core/kmRAS.h"
#include "core/kmStringUtilsWords.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmBDE.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/mailprocessor/MailProcessor.h"
#include "services/EMailSenderUnit.h"
#include "shell/CheckMailParamsUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for a line break of the letter's text in the ini, where a value takes one line. Writing
// puts it in, reading turns it back.
const QString EnterSeparator = QStringLiteral("<ENTERSEPARATOR>");

// Splits the list of files that MakeFiles returns. Empty parts are dropped, so an empty string
// gives an empty list and not one nameless file; the names themselves must hold no semicolon.
QStringList SplitFiles(const QString& s)
{
    return s.split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

} // namespace

// The controls must exist before the settings are read into them. The last call is needed because
// toggled fires only on a change, and the enabled state must be right even if no button changed.
TExportNaklForm::TExportNaklForm(TDM& Dm, bool Accounting, QWidget* Parent)
    : QDialog(Parent), FDM(Dm), FAccounting(Accounting),
      FIni(std::make_unique<TMyDBIniFile>(nullptr, *Dm.Ini()))
{
    setObjectName(SectionName());
    setWindowTitle(QStringLiteral("Параметры экспорта файла накладной"));
    setMinimumWidth(480);
    BuildControls();
    ReadGlobalSettings();
    CheckEdits();
}

// Saves the settings however the dialog was closed, Cancel included. The child controls are still
// alive in this body, since QObject deletes them later in the base destructor. An exception
// leaving a destructor would end the program, so none gets out.
TExportNaklForm::~TExportNaklForm()
{
    try {
        WriteSettings();
    } catch (...) {
        // A window being destroyed has no one to report to; the settings stay as they were.
    }
}

// Each variety keeps its settings in a section of its own.
QString TExportNaklForm::SectionName() const
{
    return FAccounting ? QStringLiteral("TExportNaklTo1CForm") : QStringLiteral("TExportNaklToOstForm");
}

// Builds the controls, some for one variety only: EditFileType exists without accounting,
// CheckUseNumberAsFilename with it. Other methods test these pointers to tell which variety they
// are in.
void TExportNaklForm::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    auto* dirRow = new QHBoxLayout;
    // The three radio buttons share this dialog as their parent, which makes Qt treat them as one
    // exclusive group even though they sit in different layouts.
    CheckInDIR = new QRadioButton(FAccounting ? QStringLiteral("Каталог для файла экспорта :")
                                              : QStringLiteral("Каталог экспорта :"), this);
    EditDir = new QLineEdit(this);
    dirRow->addWidget(CheckInDIR);
    dirRow->addWidget(EditDir, 1);
    main->addLayout(dirRow);
    auto* mailRow = new QHBoxLayout;
    CHECKInMail = new QRadioButton(QStringLiteral("Письмо (встроенная доставка)"), this);
    MailEditBtn = new QToolButton(this);
    MailEditBtn->setText(QStringLiteral("..."));
    MailEditBtn->setToolTip(QStringLiteral("Параметры электронной почты"));
    mailRow->addWidget(CHECKInMail);
    mailRow->addWidget(MailEditBtn);
    mailRow->addStretch();
    main->addLayout(mailRow);
    CheckInMailProcessor = new QRadioButton(QStringLiteral("Почта в MailProcessor"), this);
    main->addWidget(CheckInMailProcessor);

    auto* form = new QFormLayout;
    EditAddress = new QLineEdit(this);
    EditTheme = new QLineEdit(this);
    EditBody = new QPlainTextEdit(this);
    EditBody->setMaximumHeight(80);
    const QList<std::pair<QString, QWidget*>> mail = {{QStringLiteral("Адрес:"), EditAddress},
                                                      {QStringLiteral("Тема:"), EditTheme},
                                                      {QStringLiteral("Текст:"), EditBody}};
    for (const auto& [caption, w] : mail) {
        auto* l = new QLabel(caption, this);
        // Kept so that CheckEdits can grey the captions together with their fields.
        FMailLabels << l;
        form->addRow(l, w);
    }
    if (!FAccounting) {
        EditFileType = new QComboBox(this);
        EditFileType->addItems(PacketFileTypeCaptions());
        form->addRow(new QLabel(QStringLiteral("Тип файлов:"), this), EditFileType);
        // Connected only after the items are added: filling an empty combo box changes its index,
        // and the handler would then use EditLD, which is created further down.
        connect(EditFileType, &QComboBox::currentIndexChanged, this, [this] { EditFileTypeChange(); });
    }
    EditLD = new QComboBox(this);
    // Index 0 means no chosen driver; Options() then leaves LangDriver at its default.
    EditLD->addItem(QStringLiteral(" По-умолчанию"));
    for (const TLangDriverDesc& d : GetLangDrivers())
        EditLD->addItem(d.Description + QStringLiteral(" (") + d.Name + QLatin1Char(')'));
    LabLD = new QLabel(QStringLiteral("Язык:"), this);
    form->addRow(LabLD, EditLD);
    main->addLayout(form);
    CheckUseZip = new QCheckBox(QStringLiteral("Использовать упаковку zip"), this);
    main->addWidget(CheckUseZip);
    if (FAccounting) {
        CheckUseNumberAsFilename = new QCheckBox(QStringLiteral("Использовать номер документа в качестве имени файла"), this);
        main->addWidget(CheckUseNumberAsFilename);
    }
    CheckAddHeader = new QCheckBox(QStringLiteral("Включить файл заголовка в пакет"), this);
    main->addWidget(CheckAddHeader);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Принять"), this);
    ok->setObjectName(QStringLiteral("BtnOk"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Switching buttons fires this twice, once for the button going off and once for the one going
    // on. CheckEdits only reads the present state, so the second call settles it.
    for (QRadioButton* r : {CheckInDIR, CHECKInMail, CheckInMailProcessor})
        connect(r, &QRadioButton::toggled, this, [this] { CheckEdits(); });
    connect(MailEditBtn, &QToolButton::clicked, this, [] { EditMailSettings(AppIniFile(), 15); });
}

void TExportNaklForm::ReadGlobalSettings()
{
    const QString s = SectionName();
    EditDir->setText(FIni->ReadString(s, QStringLiteral("DIR"), QString()));
    EditBody->setPlainText(FIni->ReadString(s, QStringLiteral("BODY"), QString()).replace(EnterSeparator, QStringLiteral("\n")));
    // With an empty ini the folder is selected. If several keys are true, the last one set wins,
    // because checking a button unchecks the others of its group.
    CheckInDIR->setChecked(FIni->ReadBool(s, QStringLiteral("InDIR"), true));
    CHECKInMail->setChecked(FIni->ReadBool(s, QStringLiteral("InMail"), false));
    CheckInMailProcessor->setChecked(FIni->ReadBool(s, QStringLiteral("InMailProcessor"), false));
    if (EditFileType) {
        EditFileType->setCurrentIndex(FIni->ReadInteger(s, QStringLiteral("filetype"), 0));
        EditLD->setCurrentIndex(FIni->ReadInteger(s, QStringLiteral("ld"), 0));
    } else {
        EditLD->setCurrentIndex(FIni->ReadInteger(s, QStringLiteral("ld0"), 0));
        CheckUseNumberAsFilename->setChecked(FIni->ReadBool(s, QStringLiteral("usenumberasfilename"), false));
    }
    CheckUseZip->setChecked(FIni->ReadBool(s, QStringLiteral("usezip"), true));
    CheckAddHeader->setChecked(FIni->ReadBool(s, QStringLiteral("addheader"), true));
}

// Writes the general settings and, when there is a client, a second set under keys ending in the
// client's id. The address is kept only per client, and the subject is not saved at all.
void TExportNaklForm::WriteSettings()
{
    const QString s = SectionName();
    const QString body = EditBody->toPlainText().replace(QStringLiteral("\n"), EnterSeparator);
    FIni->WriteString(s, QStringLiteral("DIR"), EditDir->text());
    FIni->WriteString(s, QStringLiteral("BODY"), body);
    FIni->WriteBool(s, QStringLiteral("InDIR"), CheckInDIR->isChecked());
    FIni->WriteBool(s, QStringLiteral("InMail"), CHECKInMail->isChecked());
    FIni->WriteBool(s, QStringLiteral("InMailProcessor"), CheckInMailProcessor->isChecked());
    if (EditFileType) {
        FIni->WriteInteger(s, QStringLiteral("filetype"), EditFileType->currentIndex());
        FIni->WriteInteger(s, QStringLiteral("ld"), EditLD->currentIndex());
    } else {
        FIni->WriteBool(s, QStringLiteral("usenumberasfilename"), CheckUseNumberAsFilename->isChecked());
    }
    FIni->WriteBool(s, QStringLiteral("usezip"), CheckUseZip->isChecked());
    FIni->WriteBool(s, QStringLiteral("addheader"), CheckAddHeader->isChecked());
    const qint64 client = FState.FCurrClient;
    // The accounting variety stores the client's set whatever RestoreCurrClientIni says; the other
    // does so only when it is on. For client 57 the keys are DIR57, BODY57, address57 and so on.
    if (client != 0 && (FAccounting || RestoreCurrClientIni)) {
        const QString id = QString::number(client);
        FIni->WriteString(s, QStringLiteral("DIR") + id, EditDir->text());
        FIni->WriteString(s, QStringLiteral("BODY") + id, body);
        FIni->WriteString(s, QStringLiteral("address") + id, EditAddress->text());
        if (EditFileType)
            FIni->WriteInteger(s, QStringLiteral("filetype") + id, EditFileType->currentIndex());
        FIni->WriteInteger(s, QStringLiteral("ld") + id, EditLD->currentIndex());
    }
}

// The folder field and the letter's fields exclude each other; both ways of mailing use the same
// address, subject and text.
void TExportNaklForm::CheckEdits()
{
    const bool dir = CheckInDIR->isChecked();
    EditDir->setEnabled(dir);
    for (QWidget* w : {static_cast<QWidget*>(EditAddress), static_cast<QWidget*>(EditTheme), static_cast<QWidget*>(EditBody)})
        w->setEnabled(!dir);
    for (QLabel* l : FMailLabels)
        l->setEnabled(!dir);
}

// The language applies to the file types 0 to 2 only. Call this only where EditFileType exists.
void TExportNaklForm::EditFileTypeChange()
{
    const bool table = EditFileType->currentIndex() >= 0 && EditFileType->currentIndex() <= 2;
    EditLD->setEnabled(table);
    LabLD->setEnabled(table);
}

int TExportNaklForm::OutputVariant() const
{
    if (CheckInDIR->isChecked())
        return 0;
    if (CHECKInMail->isChecked())
        return 1;
    if (CheckInMailProcessor->isChecked())
        return 2;
    return -1;
}

void TExportNaklForm::SetOutputVariant(int Value)
{
    // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
    // while the three are set. Value 1 gives off, on, off; a value outside 0 to 2 leaves all off,
    // which OutputVariant reports as -1.
    QRadioButton* radios[] = {CheckInDIR, CHECKInMail, CheckInMailProcessor};
    for (QRadioButton* r : radios)
        r->setAutoExclusive(false);
    for (int i = 0; i < 3; ++i)
        radios[i]->setChecked(i == Value);
    for (QRadioButton* r : radios)
        r->setAutoExclusive(true);
    CheckEdits();
}

// Makes an invoice the current one: its state, its client's saved settings, the subject and at
// last the rows. May be called again for another invoice on the same dialog.
void TExportNaklForm::SetCurrentInvoice(qint64 pID, bool IsInputDoc)
{
    FState = LoadInvoiceExportState(FDM, pID, IsInputDoc);
    const qint64 client = FState.FCurrClient;
    if (RestoreCurrClientIni && client != 0) {
        const QString s = SectionName();
        const QString id = QString::number(client);
        // Without a saved address the field is emptied, so the previous client's address does not
        // stay for this one. The text and the folder fall back to what the dialog shows now.
        EditAddress->setText(FIni->ReadString(s, QStringLiteral("address") + id, QString()));
        // The default is given in its encoded form because the whole result is decoded afterwards.
        EditBody->setPlainText(FIni->ReadString(s, QStringLiteral("BODY") + id, EditBody->toPlainText().replace(QStringLiteral("\n"), EnterSeparator))
                                   .replace(EnterSeparator, QStringLiteral("\n")));
        EditDir->setText(FIni->ReadString(s, QStringLiteral("DIR") + id, EditDir->text()));
        if (EditFileType) {
            EditFileType->setCurrentIndex(FIni->ReadInteger(s, QStringLiteral("filetype") + id, 0));
            // Called directly, as setCurrentIndex sends no signal when the index stays the same.
            EditFileTypeChange();
        }
        EditLD->setCurrentIndex(FIni->ReadInteger(s, QStringLiteral("ld") + id, 0));
    }
    // The subject names this invoice only: the previous invoice's part is taken off first.
    QString theme = EditTheme->text();
    // Taken off only if it still ends the subject; if the user has changed that part, the text is
    // left whole.
    if (!FThemeAdded.isEmpty() && theme.endsWith(FThemeAdded))
        theme.chop(FThemeAdded.size());
    FThemeAdded.clear();
    if (FState.FCurrNaklNomer != 0) {
        // The joining space belongs to the added part, so removing it later restores the user's
        // text exactly. "Счета" with invoice 12 becomes "Счета Накладная 12 от " and the date, and
        // the next invoice starts from "Счета" again.
        QString add = theme.isEmpty() ? QString() : QStringLiteral(" ");
        add += QStringLiteral("Накладная ") + QString::number(FState.FCurrNaklNomer);
        if (!FState.FCurrNaklID_DOC.isEmpty())
            add += QStringLiteral("  (") + FState.FCurrNaklID_DOC + QLatin1Char(')');
        add += QStringLiteral(" от ") + (FState.FCurrNaklDATE.isValid() ? DateToStr(FState.FCurrNaklDATE.date()) : QString());
        if (!FState.FCurrCLIENT2Name.isEmpty())
            add += QStringLiteral(" Грузополучатель: ") + FState.FCurrCLIENT2Name;
        FThemeAdded = add;
        theme += add;
    }
    EditTheme->setText(theme);
    // A non-null thData is what MakeFiles and DoExport take as the sign that an invoice is chosen.
    thData = ReadInvoiceRows(FDM, pID, IsInputDoc, FIni->GetExportInvoicesOrder() == 1, false);
}

TPacketOptions TExportNaklForm::Options() const
{
    TPacketOptions o;
    o.FileType = EditFileType ? EditFileType->currentIndex() : 0;
    if (EditLD->currentIndex() > 0) {
        const QString text = EditLD->currentText();
        // Takes what follows the first "(" and drops the closing one: "Text (abc)" gives "abc". A
        // description with a parenthesis of its own would break this.
        o.LangDriver = text.mid(text.indexOf(QLatin1Char('(')) + 1).chopped(1);
    }
    o.UseZip = CheckUseZip->isChecked();
    o.AddHeader = CheckAddHeader->isChecked();
    o.UseNumberAsFilename = CheckUseNumberAsFilename && CheckUseNumberAsFilename->isChecked();
    return o;
}

// Writes the packet and returns its files as one string parted by semicolons. With no invoice it
// throws, where DoExport just returns.
QString TExportNaklForm::MakeFiles()
{
    if (!thData)
        throw Exception(QStringLiteral("Не выбрана накладная"));
    if (!FAccounting)
        return MakeFamilyPacket(FState, thData.get(), Options());
    // Only the accounting packet needs the short name of the invoice's FCurrNaklSklad, looked up
    // in agents.
    const QString shortName = BDEQueryValue(QStringLiteral("select smallname from agents where id = :id"),
                                            {FState.FCurrNaklSklad}, QStringLiteral("dbkassa"))
                                  .toString();
    return MakeAccountingPacket(FState, thData.get(), Options(), shortName);
}

void TExportNaklForm::SendMail(const QString& pattachfile)
{
    // Dials only when both the caller and the settings ask for it.
    const bool dial = NeedConnect && AppIniFile().GetSMTPConnectRAS();
    if (dial)
        RASConnect(AppIniFile().GetSMTPConnectName(), 0);
    // Hangs up on every way out, a failed sending included, but only if this call dialled. It is
    // created after RASConnect, so a dialling that throws is not followed by a disconnect.
    struct THangUp
    {
        bool on;
        ~THangUp()
        {
            if (on)
                RASDisconnect();
        }
    } hangUp{dial};
    TEmailSender sender;
    sender.SetIni(&AppIniFile());
    sender.Body = EditBody->toPlainText();
    sender.Subject = EditTheme->text();
    for (const QString& f : SplitFiles(pattachfile))
        sender.AttachFileList.Add(f);
    sender.Address = EditAddress->text().trimmed();
    sender.SendMail();
}

// Saves the letter with its attachments through the mail processor's server, logging in only if
// the message's connection is not open yet.
void TExportNaklForm::DeliverToMailProcessor(const QString& Files)
{
    TMPMailMessage msg;
    if (!msg.srv.connected())
        msg.srv.connectwp(AppIniFile().GetMailProcessorUsername(), AppIniFile().GetMailProcessorPassword());
    if (!msg.srv.connected())
        throw Exception(QStringLiteral("Ошибка, сервер не подключен"));
    msg.id = 0;
    msg.recipients = EditAddress->text().trimmed();
    msg.subject = EditTheme->text();
    msg.Body = EditBody->toPlainText();
    for (const QString& f : SplitFiles(Files))
        msg.addattachment(f);
    msg.Save();
}

// Delivers the packet by the chosen way and closes the dialog. Wrong input throws before any file
// is made, and the dialog then stays open for correction.
void TExportNaklForm::DoExport()
{
    if (!thData)
        return;
    if (CheckInDIR->isChecked()) {
        if (EditDir->text().isEmpty())
            throw Exception(QStringLiteral("Не указан каталог, куда сбрасывать"));
        QString dir = UnquoteString(EditDir->text());
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        if (!QDir().mkpath(dir))
            throw Exception(QStringLiteral("Не могу создать каталог ") + dir);
        for (const QString& f : SplitFiles(MakeFiles())) {
            const QFileInfo fi(f);
            // A file made right in the target folder is left alone; otherwise the removal below
            // would delete the very file to be delivered. The paths are cleaned first, so "/out/"
            // and "/out" compare as equal.
            if (QDir::cleanPath(fi.absolutePath()).compare(QDir::cleanPath(dir), Qt::CaseInsensitive) == 0)
                continue;
            const QString target = dir + fi.fileName();
            QFile::remove(target);
            // QFile::rename does not overwrite, hence the removal above. If renaming fails,
            // copying and then deleting the source is tried before giving up.
            if (!QFile::rename(f, target) && !(QFile::copy(f, target) && QFile::remove(f)))
                throw Exception(QStringLiteral("Не могу переместить файл ") + f + QStringLiteral(" в ") + dir);
        }
        close();
        return;
    }
    const QString address = EditAddress->text().trimmed();
    if (address.isEmpty())
        throw Exception(QStringLiteral("Необходимо указать адрес получателя"));
    // Below 1 covers both a missing "@" (-1) and one in first place (0); "a@b" gives 1 and passes.
    if (address.indexOf(QLatin1Char('@')) < 1)
        throw Exception(QStringLiteral("Адрес получателя имеет неверный формат"));
    QString files;
    if (CHECKInMail->isChecked()) {
        if (!CheckMailSettings(AppIniFile(), 3))
            throw Exception(QStringLiteral("Необходимо сначала указать параметры почты"));
        std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет подготовка данных"));
        files = MakeFiles();
        std::exception_ptr failure;
        if (!files.isEmpty()) {
            if (wait)
                wait->setText(QStringLiteral("Отправка почты"));
            // Repeats the sending as long as the user agrees. The files are made once, before the
            // loop, and the retries use the same ones.
            for (;;) {
                try {
                    SendMail(files);
                    // Clears the error of an earlier attempt, which would otherwise be thrown
                    // below after a successful retry.
                    failure = nullptr;
                    break;
                } catch (const std::exception& e) {
                    failure = std::current_exception();
                    if (AskConfirm(QStringLiteral("Ошибка почты: ") + QString::fromUtf8(e.what())
                                   + QStringLiteral("\nПовторить?")) != 1)
                        break;
                }
            }
        }
        wait.reset();
        close();
        // Removed only when no further attempt can follow, and before the error is passed on, so
        // the zip goes in both cases.
        DeletePackageZip(files);
        // Given up: the caller learns that nothing was sent.
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    // There is no retry here: if the delivery throws, the dialog stays open and the zip is kept.
    files = MakeFiles();
    DeliverToMailProcessor(files);
    close();
    DeletePackageZip(files);
}

// Deletes the packet's zip by its name in the folder of the first listed file; other files of the
// list stay. If there is no such zip, the removal simply fails without notice.
void TExportNaklForm::DeletePackageZip(const QString& Files) const
{
    const QStringList list = SplitFiles(Files);
    if (!list.isEmpty())
        QFile::remove(QFileInfo(list.first()).absolutePath() + QLatin1Char('/') + PacketZipName(FState));
}

/*
 * Two dialogs whose answers outlive them in the ini file. The options dialog loads and saves its
 * boxes when its caller asks for it, under keys that carry the caller's CurrVar. The report dialog
 * reads its settings in the constructor and writes them in the destructor, shows the counts it is
 * given, and mails a file, dialling a connection first and hanging up afterwards when the sender
 * needs one.
 */
#include "registers/BadSeriesImportDialogs.h"

#include "registers/BadSeriesImportControls.h"
#include "services/EMailSenderUnit.h"
#include "services/LogFileUnit.h"
#include "shell/CheckMailParamsUnit.h"
#include "shell/IniUnit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The ini sections in which the two dialogs keep their settings; renaming one loses what users
// have stored so far.
const char* const FilterImportSection = "TDialogFilterImportForm";
const char* const ReportSection = "TConfirmBadIMportBrakReportForm";

QCheckBox* NewImportCheck(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* c = new QCheckBox(Caption, Parent);
    c->setObjectName(QLatin1String(Name));
    return c;
}

QLabel* NewCountLabel(QWidget* Parent, const char* Name)
{
    // The question marks stay until SetCounts puts the numbers in.
    auto* l = new QLabel(QStringLiteral("???"), Parent);
    l->setObjectName(QLatin1String(Name));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// A stored box: an unreadable value leaves the box as it is.
void RestoreImportCheck(QCheckBox* Box, const QString& Key)
{
    try {
        // Read as text with an empty default rather than as a yes/no value, so that a missing key
        // can be told from a stored "no". "1" or "TRUE" checks the box, "0" or "False" clears it,
        // and an empty text or "yes" matches neither branch and leaves it alone.
        const QString text = AppIniFile().ReadString(QLatin1String(FilterImportSection), Key, QString()).trimmed();
        if (text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            Box->setChecked(true);
        else if (text == QLatin1String("0") || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            Box->setChecked(false);
    } catch (...) {
        // A failed read is logged and goes no further, so the next box is still restored.
        LogCurrentException(QStringLiteral("BadSeries"));
    }
}

} // namespace

TDialogFilterImportForm::TDialogFilterImportForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("DialogFilterImportForm"));
    setWindowTitle(QStringLiteral("Регистрация кодов"));
    setWindowFlags(windowFlags() | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Сканируются только те позиции, которые соответствуют\n"
                                                "данным параметрам фильтрации.\n\n"
                                                "Укажите дополнительные параметры сканирования"),
                                 this));
    const QString hint = QStringLiteral("Перед началом работы будут очищены все коды \nво внешнем списке.");
    CheckCLEAR_ID = NewImportCheck(this, "CheckCLEAR_ID", QStringLiteral("Сделать перепроверку \nранее согласованных кодов"));
    CheckCurrRecord = NewImportCheck(this, "CheckCurrRecord", QStringLiteral("Начать ручное сканирование с текущей строки"));
    CheckNoDialog = NewImportCheck(this, "CheckNoDialog", QStringLiteral("Без диалога согласования, \nтолько автокоды"));
    for (QCheckBox* box : {CheckCLEAR_ID, CheckCurrRecord, CheckNoDialog}) {
        box->setToolTip(hint);
        layout->addWidget(box);
    }
    layout->addWidget(NewBadSeriesDialogButtons(this));
}

// CurrVar is the tail of the keys, so the caller must set it first: with "A" the keys are
// "CheckClearIDA" and "CheckCurrRecordA". The constructor does not call this, and CurrVar is still
// empty at that time. CheckNoDialog is not stored and starts unchecked.
void TDialogFilterImportForm::RestoreParams()
{
    RestoreImportCheck(CheckCLEAR_ID, QStringLiteral("CheckClearID") + CurrVar);
    RestoreImportCheck(CheckCurrRecord, QStringLiteral("CheckCurrRecord") + CurrVar);
}

void TDialogFilterImportForm::SaveParams()
{
    // The same keys as in RestoreParams; a change of spelling must be made in both, or the box is
    // no longer remembered. The first key is spelled unlike its box's object name, CheckCLEAR_ID.
    AppIniFile().WriteBool(QLatin1String(FilterImportSection), QStringLiteral("CheckClearID") + CurrVar,
                           CheckCLEAR_ID->isChecked());
    AppIniFile().WriteBool(QLatin1String(FilterImportSection), QStringLiteral("CheckCurrRecord") + CurrVar,
                           CheckCurrRecord->isChecked());
}

TConfirmBadIMportBrakReportForm::TConfirmBadIMportBrakReportForm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ConfirmBadIMportBrakReportForm"));
    setWindowTitle(QStringLiteral("Подтверждение:"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    LabAddedCnt = NewCountLabel(this, "LabAddedCnt");
    LabDeletedCnt = NewCountLabel(this, "LabDeletedCnt");
    top->addWidget(new QLabel(QStringLiteral("Добавлено:"), this), 0, 0);
    top->addWidget(LabAddedCnt, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Удалено:"), this), 1, 0);
    top->addWidget(LabDeletedCnt, 1, 1);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("НЕ все позиции были приняты в базу данных\n\nПричины: \n"
                                                "если указан код товара, произв-ля \nили контрагента,   то он "
                                                "неправильный;\nили не указано обязательное поле \n"
                                                "(наименование, производитель, серия)"),
                                 this));
    auto* counts = new QGridLayout;
    LabBadRecC = NewCountLabel(this, "LabBadRecC");
    LabAllRecC = NewCountLabel(this, "LabAllRecC");
    counts->addWidget(new QLabel(QStringLiteral("Пропущено:"), this), 0, 0);
    counts->addWidget(LabBadRecC, 0, 1);
    counts->addWidget(new QLabel(QStringLiteral("Из:"), this), 0, 2);
    counts->addWidget(LabAllRecC, 0, 3);
    layout->addLayout(counts);
    CheckShowErrors = NewImportCheck(this, "CheckShowErrors", QStringLiteral("Показать список ошибок"));
    CheckSendMail = NewImportCheck(this, "CheckSendMail", QStringLiteral("Отправить отчет по почте"));
    layout->addWidget(CheckShowErrors);
    layout->addWidget(CheckSendMail);
    auto* address = new QHBoxLayout;
    EditAddress = new QLineEdit(this);
    EditAddress->setObjectName(QStringLiteral("EditAddress"));
    MailEditBtn = new QToolButton(this);
    MailEditBtn->setObjectName(QStringLiteral("MailEditBtn"));
    MailEditBtn->setText(QStringLiteral("..."));
    MailEditBtn->setToolTip(QStringLiteral("Параметры электронной почты"));
    connect(MailEditBtn, &QToolButton::clicked, this, &TConfirmBadIMportBrakReportForm::MailEditBtnClick);
    address->addWidget(EditAddress, 1);
    address->addWidget(MailEditBtn);
    layout->addLayout(address);
    layout->addWidget(NewBadSeriesDialogButtons(this));

    TAppIniFile& ini = AppIniFile();
    const QString section = QLatin1String(ReportSection);
    // The address is read first because the state of CheckSendMail below depends on it.
    EditAddress->setText(ini.ReadString(section, QStringLiteral("address"), QString()));
    CheckShowErrors->setChecked(ini.ReadBool(section, QStringLiteral("showerror"), true));
    // Without a stored address there is nobody to mail to.
    CheckSendMail->setChecked(!EditAddress->text().trimmed().isEmpty()
                              && ini.ReadBool(section, QStringLiteral("sendmail"), true));
}

// The child widgets are still alive here, as QWidget deletes its children after this body has run,
// so their state can still be read.
TConfirmBadIMportBrakReportForm::~TConfirmBadIMportBrakReportForm()
{
    try {
        TAppIniFile& ini = AppIniFile();
        const QString section = QLatin1String(ReportSection);
        ini.WriteBool(section, QStringLiteral("showerror"), CheckShowErrors->isChecked());
        ini.WriteBool(section, QStringLiteral("sendmail"), CheckSendMail->isChecked());
        ini.WriteString(section, QStringLiteral("address"), EditAddress->text());
    } catch (...) {
        // A destructor must not throw; the settings are lost with a log line.
        LogCurrentException(QStringLiteral("BadSeries"));
    }
}

// In the import, Added and Deleted count series while Bad and All count table rows, so the two
// pairs need not add up: one row with three new series raises Added by 3.
void TConfirmBadIMportBrakReportForm::SetCounts(int Added, int Deleted, int Bad, int All)
{
    LabAddedCnt->setText(QString::number(Added));
    LabDeletedCnt->setText(QString::number(Deleted));
    LabBadRecC->setText(QString::number(Bad));
    LabAllRecC->setText(QString::number(All));
}

void TConfirmBadIMportBrakReportForm::MailEditBtnClick()
{
    EditMailSettings(AppIniFile(), 15);
}

// Returns true or raises; there is no false result, so a caller learns of a failure by the
// exception.
bool TConfirmBadIMportBrakReportForm::SendMail(const QString& pattachfile)
{
    TEmailSender sender;
    sender.SetIni(&AppIniFile());
    // Hangs up when the function is left, be it after the mail is sent or by an exception. The
    // guard is declared after sender and so destroyed before it, which keeps its reference valid.
    struct THangUp
    {
        TEmailSender& S;
        bool Dialled = false;
        ~THangUp()
        {
            if (Dialled)
                S.RASDisconnect();
        }
    } hangUp{sender};
    if (sender.RASNeedConnect) {
        // Set before the dialling, so a connect that raises halfway is hung up too.
        hangUp.Dialled = true;
        sender.RASConnect();
    }
    sender.Body = QStringLiteral("Отчет об ошибках при приеме справочника забракованных серий \r"
                                 "Это письмо отправлено автоматически из программы OSTREL");
    sender.Subject = QStringLiteral("Ошибки при приеме забракованных серий в остреле");
    sender.AttachFile = pattachfile;
    sender.Address = EditAddress->text();
    sender.SendMail();
    return true;
}

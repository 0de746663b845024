#include "shell/CheckMailParamsUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmRAS.h"
#include "gui/Forms.h"
#include "gui/kmMessageUnit.h"
#include "services/IniFiles.h"
#include "services/kmStringCrypt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

const QString MailParamsSection = QStringLiteral("internet");

QFrame* mailPanel(QWidget* Owner, const char* Name, QFormLayout*& Form)
{
    auto* panel = new QFrame(Owner);
    panel->setObjectName(QString::fromLatin1(Name));
    panel->setFrameShape(QFrame::StyledPanel);
    Form = new QFormLayout(panel);
    return panel;
}

template <class W>
W* mailControl(QWidget* Owner, const char* Name)
{
    auto* w = new W(Owner);
    w->setObjectName(QString::fromLatin1(Name));
    return w;
}

bool mailSettingsComplete(TCustomIniFile& Ini, quint8 Flags)
{
    if ((Flags & MailParams::mpServer)
        && (Ini.ReadString(MailParamsSection, QStringLiteral("smtpserver"), QString()).isEmpty()
            || Ini.ReadInteger(MailParamsSection, QStringLiteral("SMTPPORT"), 0) == 0))
        return false;
    if ((Flags & MailParams::mpAddress)
        && Ini.ReadString(MailParamsSection, QStringLiteral("MyMailAddress"), QString()).isEmpty())
        return false;
    return true;
}

} // namespace

TCheckMailParamsForm::TCheckMailParamsForm(quint8 Flags, QWidget* Owner) : QDialog(Owner), FFlags(Flags)
{
    setObjectName(QStringLiteral("CheckMailParamsForm"));
    setWindowTitle(QStringLiteral("Укажите параметры эл.почты"));
    setWindowFlag(Qt::WindowStaysOnTopHint);

    QFormLayout* form = nullptr;
    PanelServer = mailPanel(this, "PanelServer", form);
    EditSMTPServer = mailControl<QLineEdit>(PanelServer, "EditSMTPServer");
    EditSMTPPort = mailControl<QSpinBox>(PanelServer, "EditSMTPPort");
    EditSMTPPort->setRange(0, 65535);
    EditSMTPConnectionType = mailControl<QComboBox>(PanelServer, "EditSMTPConnectionType");
    EditSMTPConnectionType->addItems({QStringLiteral("Обычное"), QStringLiteral("TLS (безопасное на спец.порт)")});
    form->addRow(QStringLiteral("Сервер исходящей почты (SMTP):"), EditSMTPServer);
    form->addRow(QStringLiteral("Порт:"), EditSMTPPort);
    form->addRow(QStringLiteral("Тип соединения:"), EditSMTPConnectionType);

    PanelAddress = mailPanel(this, "PanelAddress", form);
    EditMyMailAddress = mailControl<QLineEdit>(PanelAddress, "EditMyMailAddress");
    EditMyMailAddressName = mailControl<QLineEdit>(PanelAddress, "EditMyMailAddressName");
    form->addRow(QStringLiteral("Адрес эл.почты отправителя:"), EditMyMailAddress);
    form->addRow(QStringLiteral("Имя отправителя:"), EditMyMailAddressName);

    PanelUser = mailPanel(this, "PanelUser", form);
    EditUserName = mailControl<QLineEdit>(PanelUser, "EditUserName");
    EditPassword = mailControl<QLineEdit>(PanelUser, "EditPassword");
    EditPassword->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Имя пользователя:"), EditUserName);
    form->addRow(QStringLiteral("Пароль:"), EditPassword);

    PanelConnection = mailPanel(this, "PanelConnection", form);
    CheckSMTPCONNECTLOCAL = mailControl<QRadioButton>(PanelConnection, "CheckSMTPCONNECTLOCAL");
    CheckSMTPCONNECTLOCAL->setText(QStringLiteral("Локальная сеть"));
    CHECKSMTPCONNECTRAS = mailControl<QRadioButton>(PanelConnection, "CHECKSMTPCONNECTRAS");
    CHECKSMTPCONNECTRAS->setText(QStringLiteral("Соединение (при отсутствии какого-либо)"));
    EditSMTPCONNECTNAME = mailControl<QComboBox>(PanelConnection, "EditSMTPCONNECTNAME");
    form->addRow(CheckSMTPCONNECTLOCAL);
    form->addRow(CHECKSMTPCONNECTRAS, EditSMTPCONNECTNAME);

    ButtonOk = new QPushButton(QStringLiteral("Принять"), this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Отменить"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOk);
    buttons->addWidget(ButtonCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const std::pair<QFrame*, quint8> panels[] = {{PanelServer, MailParams::mpServer},
                                                 {PanelAddress, MailParams::mpAddress},
                                                 {PanelUser, MailParams::mpUser},
                                                 {PanelConnection, MailParams::mpConnection}};
    for (const auto& [panel, bit] : panels) {
        layout->addWidget(panel);
        panel->setVisible(FFlags & bit);
    }
    layout->addLayout(buttons);

    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CHECKSMTPCONNECTRAS, &QRadioButton::toggled, EditSMTPCONNECTNAME, &QWidget::setEnabled);
    CheckSMTPCONNECTLOCAL->setChecked(true);
    EditSMTPCONNECTNAME->setEnabled(false);
}

void TCheckMailParamsForm::ReadSettings(TCustomIniFile& Ini)
{
    const QString& s = MailParamsSection;
    if (FFlags & MailParams::mpServer) {
        EditSMTPServer->setText(Ini.ReadString(s, QStringLiteral("smtpserver"), QString()));
        EditSMTPPort->setValue(Ini.ReadInteger(s, QStringLiteral("SMTPPORT"), 0));
        const int type = Ini.ReadInteger(s, QStringLiteral("smtpconnectiontype"), 0);
        EditSMTPConnectionType->setCurrentIndex(type >= 0 && type < EditSMTPConnectionType->count() ? type : 0);
    }
    if (FFlags & MailParams::mpAddress) {
        EditMyMailAddress->setText(Ini.ReadString(s, QStringLiteral("MyMailAddress"), QString()));
        EditMyMailAddressName->setText(Ini.ReadString(s, QStringLiteral("MyMailAddressName"), QString()));
    }
    if (FFlags & MailParams::mpUser) {
        EditUserName->setText(Ini.ReadString(s, QStringLiteral("smtpusername"), QString()));
        EditPassword->setText(ReadSecret(Ini, s, QStringLiteral("smtpPassword"), QString()));
    }
    if (FFlags & MailParams::mpConnection) {
        const bool ras = Ini.ReadBool(s, QStringLiteral("SMTPConnectRAS"), false);
        CheckSMTPCONNECTLOCAL->setChecked(!ras);
        CHECKSMTPCONNECTRAS->setChecked(ras);
        TStringList phonebook;
        RASRefreshPhonebook(&phonebook);
        EditSMTPCONNECTNAME->clear();
        EditSMTPCONNECTNAME->addItems(phonebook.toStringList());
        EditSMTPCONNECTNAME->setCurrentIndex(
            EditSMTPCONNECTNAME->findText(Ini.ReadString(s, QStringLiteral("SMTPCONNECTNAME"), QString()), Qt::MatchExactly));
    }
}

void TCheckMailParamsForm::WriteSettings(TCustomIniFile& Ini)
{
    const QString& s = MailParamsSection;
    if (FFlags & MailParams::mpServer) {
        Ini.WriteString(s, QStringLiteral("smtpserver"), EditSMTPServer->text());
        Ini.WriteInteger(s, QStringLiteral("SMTPPORT"), EditSMTPPort->value());
        Ini.WriteInteger(s, QStringLiteral("smtpconnectiontype"), EditSMTPConnectionType->currentIndex());
    }
    if (FFlags & MailParams::mpAddress) {
        Ini.WriteString(s, QStringLiteral("MyMailAddress"), EditMyMailAddress->text());
        Ini.WriteString(s, QStringLiteral("MyMailAddressName"), EditMyMailAddressName->text());
    }
    if (FFlags & MailParams::mpConnection) {
        Ini.WriteBool(s, QStringLiteral("SMTPConnectRAS"), CHECKSMTPCONNECTRAS->isChecked());
        Ini.WriteString(s, QStringLiteral("SMTPCONNECTNAME"), EditSMTPCONNECTNAME->currentText());
    }
    if (FFlags & MailParams::mpUser) {
        Ini.WriteString(s, QStringLiteral("smtpusername"), EditUserName->text());
        WriteSecret(Ini, s, QStringLiteral("smtpPassword"), EditPassword->text());
    }
    Ini.UpdateFile();
}

bool EditMailSettings(TCustomIniFile& Ini, quint8 Flags)
{
    TCheckMailParamsForm form(Flags);
    form.ReadSettings(Ini);
    for (;;) {
        if (ShowModal(&form) != QDialog::Accepted)
            return false;
        try {
            form.WriteSettings(Ini);
            return true;
        } catch (const std::exception& e) {
            kmMessageWarning(ExceptionMessage(e), QStringLiteral("!"));
        }
    }
}

bool CheckMailSettings(TCustomIniFile& Ini, quint8 Flags)
{
    while (!mailSettingsComplete(Ini, Flags))
        if (!EditMailSettings(Ini, Flags))
            break;
    return mailSettingsComplete(Ini, Flags);
}

/*
 * Builds five settings pages, each entirely in its constructor. A constructor creates its controls
 * with the page helpers, ties them to named settings through PARAM_SHARED (the database's
 * settings) or PARAM_LOCAL (this workstation's), and calls LoadBindings last, once every binding
 * exists. Most values then travel through their bindings without further code here. Two things
 * leave that path: the 7-Zip folder, whose writer is wrapped to report failures, and the mail
 * buttons, which have no binding and open a dialog on one of the two stores.
 */
#include "settings_ui/ParamsFramesIntegration.h"

#include "core/Exception.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmShowHintUnit.h"
#include "shell/CheckMailParamsUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Every group of the mail settings dialog.
constexpr quint8 allMailParams =
    MailParams::mpServer | MailParams::mpAddress | MailParams::mpUser | MailParams::mpConnection;

} // namespace

// ---- ЭДО -----------------------------------------------------------------------------------------

TParamsFrameAUTOEDO::TParamsFrameAUTOEDO(QWidget* Parent) : TParamsPage(Parent)
{
    // Qt file filter format: entries are separated by ";;" and each lists its masks in
    // parentheses. Masks appear in both letter cases, which matters where file names are
    // case-sensitive. ParamsScriptFilter in the invoice pages returns the same text, so a new
    // script type has to be added in both places.
    QLineEdit* script = AddFileEdit(QStringLiteral("Скрипт для работы с ЭДО:"),
                                    QStringLiteral("Pascal Script (*.pas *.PAS);;C++, C Script (*.C *.CPP *.c *.cpp);;"
                                                   "Basic Script (*.BAS *.B *.VB *.VBB *.bas *.b *.vb *.vbb);;"
                                                   "Java Script (*.J *.JV *.JS *.j *.jv *.js);;Все файлы (*)"));
    script->setToolTip(QStringLiteral("Общий скрипт для работы с ЭДО"));
    PARAM_SHARED(script, EDOScript);
    AddStretch();
    LoadBindings();
}

// ---- Внешние базы --------------------------------------------------------------------------------

TParamsFrameAUTOExternalBases::TParamsFrameAUTOExternalBases(QWidget* Parent) : TParamsPage(Parent)
{
    // The edits of one database group, kept only while the constructor binds them. The pointers
    // have no initial value, so a TBase is usable only after group() has filled all four.
    struct TBase
    {
        QLineEdit* Server;
        QLineEdit* Port;
        QLineEdit* Alias;
        QLineEdit* Library;
    };
    // Builds one titled group with four edits and hands them back for binding. The order of the
    // calls below is the order of the groups on the page, and EndGroup has to close one group
    // before the next call opens another.
    auto group = [this](const QString& Title) {
        BeginGroup(Title);
        TBase b;
        b.Server = AddEdit(QStringLiteral("имя сервера"));
        b.Port = AddEdit(QStringLiteral("порт/сервис"));
        b.Alias = AddFileEdit(QStringLiteral("база, алиас"), QStringLiteral("Firebird database (*.fdb);;All files (*)"));
        b.Library = AddFileEdit(QStringLiteral("клиентская \nбиблиотека"),
                                QStringLiteral("Dinamic libraries (*.dll);;All files (*)"));
        EndGroup();
        return b;
    };
    const TBase farmnet = group(QStringLiteral("Параметры подключения к базе Фармнет:"));
    const TBase medZakaz = group(QStringLiteral("Параметры подключения к базе Медзаказ:"));
    // Stored only: the program does not connect to these databases itself.
    PARAM_LOCAL(farmnet.Server, FarmnetServer);
    // All eight edits have the same type, so the compiler cannot notice a swapped pair: binding
    // medZakaz.Port to FarmnetPort would build and mix up the two databases' settings.
    PARAM_LOCAL(farmnet.Port, FarmnetPort);
    PARAM_LOCAL(farmnet.Alias, FarmnetAlias);
    PARAM_LOCAL(farmnet.Library, FarmnetLibrary);
    PARAM_LOCAL(medZakaz.Server, MedZakazServer);
    PARAM_LOCAL(medZakaz.Port, MedZakazPort);
    PARAM_LOCAL(medZakaz.Alias, MedZakazAlias);
    PARAM_LOCAL(medZakaz.Library, MedZakazLibrary);
    AddStretch();
    LoadBindings();
}

// ---- Интеграция с программами --------------------------------------------------------------------

TParamsFrameAUTOIntegration::TParamsFrameAUTOIntegration(QWidget* Parent) : TParamsPage(Parent)
{
    QLineEdit* sevenZip = AddFolderEdit(
        QStringLiteral("Размещение библиотеки 7z.dll:\n(разрядность dll-ки и приложения должны совпадать)"));
    QLineEdit* rar = AddFolderEdit(QStringLiteral("Размещение приложений rar(winrar):\n(любая разрядность)"));
    QLineEdit* sevenZipExe = AddFolderEdit(QStringLiteral("Размещение модулей 7z:\n(любая разрядность архиваторов)"));
    // The 7-Zip folder is also handed to the archive routines; a failure there is shown and the
    // other folders are still written.
    TParamBinding& library = PARAM_LOCAL(sevenZip, SevenZipDLLPath);
    // The init-capture copies the original writer before the assignment replaces it. Calling
    // library.Write from inside the lambda instead would make it call itself without end. The
    // replacement is made before LoadBindings and before the next binding is added, so the
    // reference is not needed later. Only exceptions derived from std::exception are turned into a
    // hint; others still reach the caller.
    library.Write = [write = library.Write](const QVariant& V) {
        try {
            write(V);
        } catch (const std::exception& e) {
            CreateHintW(ExceptionMessage(e), QStringLiteral("Ошибка при сохранении каталога библиотеки 7z.lib"));
        }
    };
    PARAM_LOCAL(rar, RarPath);
    PARAM_LOCAL(sevenZipExe, SevenZipExePath);
    AddStretch();
    LoadBindings();
}

// ---- Каналы связи --------------------------------------------------------------------------------

TParamsFrameAUTOChannels::TParamsFrameAUTOChannels(QWidget* Parent) : TParamsPage(Parent)
{
    BeginGroup(QString());
    BeginRow();
    // Both buttons are created without a parent and placed by hand through Current(), as they need
    // no caption or binding. The object name gives each a fixed handle for findChild that does not
    // depend on its two-line caption.
    MailEditBtnLocal =
        new QPushButton(QStringLiteral("Параметры встроенного SMTP-клиента \n(локальные для пользователя  настройки)"));
    MailEditBtnLocal->setObjectName(QStringLiteral("MailEditBtnLocal"));
    MailEditBtnGlobal =
        new QPushButton(QStringLiteral("Параметры встроенного SMTP-клиента \n(глобальные для базы настройки)"));
    MailEditBtnGlobal->setObjectName(QStringLiteral("MailEditBtnGlobal"));
    // The database's settings are shared: their button's caption is underlined as shared captions are.
    MarkSharedCaption(MailEditBtnGlobal);
    Current()->addWidget(MailEditBtnLocal);
    Current()->addWidget(MailEditBtnGlobal);
    // One handler serves both buttons. The pointer is captured by value and passed on as the
    // sender, and naming the page as context ends the connection when the page is destroyed.
    for (QPushButton* button : {MailEditBtnLocal, MailEditBtnGlobal})
        connect(button, &QPushButton::clicked, this, [this, button] { MailEditBtnLocalClick(button); });
    EndRow();
    QCheckBox* mailToAdmins =
        AddCheck(QStringLiteral("Использовать канал в отправке администраторам сообщений об ошибках"));
    // The three "tell administrators" check boxes of this page have the same caption, so the
    // object name is what tells them apart when they are looked up from outside.
    mailToAdmins->setObjectName(QStringLiteral("CheckEMailSender"));
    QLineEdit* admins = AddEdit(QStringLiteral("- адреса администраторов для отправки почты"));
    EndGroup();

    BeginGroup(QStringLiteral("Программа Mailprocessor (параметры подключения):"));
    BeginRow();
    QLineEdit* user = AddEdit(QStringLiteral("имя пользователя"));
    QLineEdit* password = AddEdit(QStringLiteral("пароль"));
    // Masks only what is drawn: text() still returns the characters typed, so the binding gets the
    // real password and not the dots.
    password->setEchoMode(QLineEdit::Password);
    EndRow();
    QCheckBox* mpToAdmins = AddCheck(QStringLiteral("Использовать канал в отправке администраторам сообщений об ошибках"));
    mpToAdmins->setObjectName(QStringLiteral("CheckMP"));
    EndGroup();

    BeginGroup(QStringLiteral("Telegram:"));
    BeginRow();
    QLineEdit* from = AddEdit(QStringLiteral("- ID отправителя"));
    QLineEdit* to = AddEdit(QStringLiteral("- ID получателя"));
    EndRow();
    QCheckBox* telegramToAdmins =
        AddCheck(QStringLiteral("Использовать канал в отправке администраторам сообщений об ошибках"));
    telegramToAdmins->setObjectName(QStringLiteral("CheckTelegram"));
    EndGroup();

    PARAM_LOCAL(user, MailProcessorUsername);
    // Encrypted by the store; shown in clear only in this edit.
    PARAM_LOCAL(password, MailProcessorPassword);
    PARAM_LOCAL(from, TelegramFrom);
    PARAM_LOCAL(to, TelegramTo);
    PARAM_LOCAL(telegramToAdmins, TelegramToAdminsOnErrors);
    PARAM_LOCAL(mpToAdmins, MPToAdminsOnErrors);
    PARAM_LOCAL(mailToAdmins, EMailSenderToAdminsOnErrors);
    PARAM_LOCAL(admins, MailAdminsAddress);
    AddStretch();
    LoadBindings();
}

// Compares the sender with the global button only, so a different sender, a null one included,
// opens the workstation's settings. Both branches pass the same mask, the four MailParams flags
// joined, so the two dialogs differ only in the store they edit.
void TParamsFrameAUTOChannels::MailEditBtnLocalClick(QObject* Sender)
{
    if (Sender == MailEditBtnGlobal)
        EditMailSettings(Shared().IniFile(), allMailParams);
    else
        EditMailSettings(Local(), allMailParams);
}

// ---- Цифровые подписи ----------------------------------------------------------------------------

TParamsFrameSignData::TParamsFrameSignData(QWidget* Parent) : TParamsPage(Parent)
{
    BeginRow();
    // Made by hand and not with AddList, so that the caption can be adjusted below.
    QComboBox* engine = new QComboBox;
    engine->addItems({QStringLiteral("CryptoAPI"), QStringLiteral("Capicom COM"), QStringLiteral("Capicom OLE"),
                      QStringLiteral("CryptoPro CSPTest")});
    Current()->addWidget(engine);
    auto* caption = AddLabel(QStringLiteral("- метод подписывания данных"));
    caption->setBuddy(engine);
    // Without wrapping the caption keeps to one line beside the list; a wrapping label may be
    // squeezed into a narrow column.
    caption->setWordWrap(false);
    EndRow();
    // Stored only: the signing itself is done elsewhere.
    PARAM_LOCAL(engine, SignDataEngine);
    AddStretch();
    LoadBindings();
}

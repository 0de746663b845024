// The integration and communication pages: their tables, the mail-processor password kept
// encrypted, the two mail buttons on their two stores and the 7-Zip folder passed on.
#include "settings_ui/tests/ParamsPageTableTest.h"

#include "core/kmZIPUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "settings_ui/ParamsFramesIntegration.h"
#include "shell/CheckMailParamsUnit.h"
#include "testkit/ModalAnswers.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Adds nothing of its own: open, checkPages, dm and appFolder are inherited, and the separate name
// only groups these tests.
class ParamsFramesIntegrationTest : public ParamsPageTableTest
{
};

} // namespace

TEST_F(ParamsFramesIntegrationTest, PagesShowTheirDefaultsAndKeepWhatIsSaved)
{
    using S = TParamStore;
    // Each row holds the page's meta object, then its bindings with the value shown on an empty
    // store, then the store, section and key each binding is saved under. Binding names and keys
    // differ: MPToAdminsOnErrors lands in section ToAdminsOnErrors under key MP, so renaming a
    // control must not change the key.
    const QList<TPageTable> pages = {
        {&TParamsFrameAUTOEDO::staticMetaObject, {{"EDOScript", QString()}}, {{"EDOScript", S::Shared, "edo", "Script"}}},
        {&TParamsFrameAUTOExternalBases::staticMetaObject,
         {{"FarmnetServer", QString()}, {"FarmnetPort", QString()}, {"FarmnetAlias", QString()},
          {"FarmnetLibrary", QString()}, {"MedZakazServer", QString()}, {"MedZakazPort", QString()},
          {"MedZakazAlias", QString()}, {"MedZakazLibrary", QString()}},
         {{"FarmnetServer", S::Local, "Farmnet", "Server"}, {"FarmnetPort", S::Local, "Farmnet", "Port"},
          {"FarmnetAlias", S::Local, "Farmnet", "Alias"}, {"FarmnetLibrary", S::Local, "Farmnet", "Library"},
          {"MedZakazServer", S::Local, "MedZakaz", "Server"}, {"MedZakazPort", S::Local, "MedZakaz", "Port"},
          {"MedZakazAlias", S::Local, "MedZakaz", "Alias"}, {"MedZakazLibrary", S::Local, "MedZakaz", "Library"}}},
        {&TParamsFrameAUTOIntegration::staticMetaObject,
         {{"SevenZipDLLPath", QString()}, {"RarPath", QString()}, {"SevenZipExePath", QString()}},
         {{"SevenZipDLLPath", S::Local, "7z", "path"}, {"RarPath", S::Local, "rar", "path"},
          {"SevenZipExePath", S::Local, "7zExe", "path"}}},
        {&TParamsFrameAUTOChannels::staticMetaObject,
         {{"EMailSenderToAdminsOnErrors", false}, {"MailAdminsAddress", QString()},
          {"MailProcessorUsername", QStringLiteral("autouser")}, {"MailProcessorPassword", QStringLiteral("1")},
          {"MPToAdminsOnErrors", false}, {"TelegramFrom", QString()}, {"TelegramTo", QString()},
          {"TelegramToAdminsOnErrors", false}},
         {{"EMailSenderToAdminsOnErrors", S::Local, "ToAdminsOnErrors", "EMailSender"},
          {"MailAdminsAddress", S::Local, "ToAdminsOnErrors", "AdminsAddress"},
          {"MailProcessorUsername", S::Local, "mailprocessor", "username"},
          {"MailProcessorPassword", S::Local, "mailprocessor", "password"},
          {"MPToAdminsOnErrors", S::Local, "ToAdminsOnErrors", "MP"}, {"TelegramFrom", S::Local, "Telegram", "FROM"},
          {"TelegramTo", S::Local, "Telegram", "TO"}, {"TelegramToAdminsOnErrors", S::Local, "ToAdminsOnErrors", "Telegram"}}},
        {&TParamsFrameSignData::staticMetaObject,
         {{"SignDataEngine", 0}},
         {{"SignDataEngine", S::Local, "common", "signdataengine"}}},
    };
    // Must come before the read of rar/path: this test writes no value itself, so the folder read
    // there can only be what checkPages left in the ini.
    checkPages(pages);
    // Folders keep their closing separator.
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("rar"), QStringLiteral("path"), QString()),
              QStringLiteral("/tmp/Проба/"));
}

TEST_F(ParamsFramesIntegrationTest, MailProcessorPasswordIsStoredEncrypted)
{
    const QString section = QStringLiteral("mailprocessor");
    const QString key = QStringLiteral("password");
    struct Case
    {
        // Also decides whether the edit is touched at all: an empty text skips setText and the
        // field stays as the page opened it.
        QString typed;    // nothing typed: the store's default is saved
        QString expected; // what the page shows again
    };
    // The order matters because both cases share one ini. The untouched case needs a store without
    // a password; run second, it would open with the earlier text and save that instead of "1".
    // The second value has Cyrillic letters and a space, so the encryption must survive more than
    // ASCII.
    const Case cases[] = {{QString(), QStringLiteral("1")}, {QStringLiteral("секрет 42"), QStringLiteral("секрет 42")}};
    for (const Case& c : cases) {
        auto page = open<TParamsFrameAUTOChannels>();
        auto* edit = qobject_cast<QLineEdit*>(page->Binding(QStringLiteral("MailProcessorPassword"))->Control);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        if (!c.typed.isEmpty())
            edit->setText(c.typed);
        page->Save();
        // Reads past the page, straight from the ini. The empty default makes a key that was never
        // written fail the next check.
        const QString raw = AppIniFile().ReadString(section, key, QString());
        EXPECT_FALSE(raw.isEmpty());
        // For the first case this means the stored text is not "1", although the page shows "1"
        // again.
        EXPECT_NE(raw, c.expected);
        // A newly opened page must decrypt the value from the store, so text left in the first
        // page's edit cannot satisfy this. The temporary page lives until its control has been
        // read.
        EXPECT_EQ(ControlValue(open<TParamsFrameAUTOChannels>()->Binding(QStringLiteral("MailProcessorPassword"))->Control),
                  c.expected);
    }
}

TEST_F(ParamsFramesIntegrationTest, MailButtonsEditTheWorkstationAndTheDatabaseSettings)
{
    auto page = open<TParamsFrameAUTOChannels>();
    // A second view of the database settings, used only to read back what the global button wrote.
    TMyDBIniFile shared(nullptr, *dm->Ini());
    const QString internet = QStringLiteral("internet");
    struct Case
    {
        QPushButton* button;
        QString server;
        bool accepted;
    };
    // The cancelled case comes last and uses the same button as the accepted one before it, so
    // "smtp.db" still being there at the end shows that cancelling writes nothing.
    const Case cases[] = {{page->MailEditBtnLocal, QStringLiteral("smtp.local"), true},
                          {page->MailEditBtnGlobal, QStringLiteral("smtp.db"), true},
                          {page->MailEditBtnGlobal, QStringLiteral("smtp.cancelled"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        bool allGroups = false;
        // Has to exist before the click, since the dialog is modal and the handler must answer it
        // while click() is still running.
        TModalAnswers answers({[&](QDialog* d) {
            // Any other dialog is rejected, and allGroups stays false, so the case fails instead
            // of hanging.
            auto* form = qobject_cast<TCheckMailParamsForm*>(d);
            if (!form)
                return int(QDialog::Rejected);
            // isHidden tells whether a panel itself was hidden; isVisible would also depend on its
            // parents being on screen.
            allGroups = !form->PanelServer->isHidden() && !form->PanelAddress->isHidden()
                && !form->PanelUser->isHidden() && !form->PanelConnection->isHidden();
            // Filled in for the cancelled case too, so that there is a change to throw away.
            form->EditSMTPServer->setText(c.server);
            form->EditMyMailAddress->setText(QStringLiteral("shop@example.org"));
            return int(c.accepted ? QDialog::Accepted : QDialog::Rejected);
        }});
        c.button->click();
        EXPECT_EQ(answers.Asked, 1);
        EXPECT_TRUE(allGroups);
    }
    EXPECT_EQ(AppIniFile().ReadString(internet, QStringLiteral("smtpserver"), QString()), QStringLiteral("smtp.local"));
    EXPECT_EQ(shared.ReadString(internet, QStringLiteral("smtpserver"), QString()), QStringLiteral("smtp.db"));
    // The address is the same in all cases, so only the server name tells an accepted dialog from
    // a cancelled one.
    EXPECT_EQ(shared.ReadString(internet, QStringLiteral("MyMailAddress"), QString()), QStringLiteral("shop@example.org"));
}

TEST_F(ParamsFramesIntegrationTest, SevenZipFolderIsPassedToTheArchiveRoutines)
{
    const QString folder = appFolder.filePath(QStringLiteral("7zip"));
    // QFile::open does not create missing folders, so the folder has to be made first.
    QDir().mkpath(folder);
    QFile program(folder + QStringLiteral("/7zz"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    // The execute bit makes the script look like a runnable program to a look-up that asks for
    // one.
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    auto page = open<TParamsFrameAUTOIntegration>();
    // The edit belongs to the page and is used for both saves, so the page must stay open until
    // the end.
    QWidget* edit = page->Binding(QStringLiteral("SevenZipDLLPath"))->Control;
    SetControlValue(edit, folder);
    page->Save();
    // The folder is typed without a closing separator and comes back with one: ".../7zip" becomes
    // ".../7zip/".
    EXPECT_EQ(AppIniFile().GetSevenZipDLLPath(), folder + u'/');
    EXPECT_EQ(SevenZipProgram(), folder + QStringLiteral("/7zz"));
    EXPECT_EQ(GetHintsCount(), 0);
    // An empty folder hands the look-up back to PATH.
    SetControlValue(edit, QString());
    // Only the old path is ruled out below, because what PATH yields depends on the machine
    // running the test.
    page->Save();
    EXPECT_NE(SevenZipProgram(), folder + QStringLiteral("/7zz"));
}

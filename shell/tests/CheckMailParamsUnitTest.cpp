/*
 * Runs the mail settings dialog with no user at the screen. A MailDialogs object puts itself in as
 * the answerer of modal dialogs, and its list of steps inspects each form, fills it in and presses
 * a button. The tests then compare the panels that were shown, the warnings and the values that
 * ended up in the ini file. The panels are asked for with bits: 1 server, 2 address, 4 user, 8
 * connection. A MailDialogs object has to exist before CheckMailSettings or EditMailSettings is
 * called, since it supplies the answers.
 */
#include "shell/CheckMailParamsUnit.h"

#include "gui/Forms.h"
#include "gui/kmMessageUnit.h"
#include "services/EMailSenderUnit.h"
#include "services/IniFiles.h"
#include "services/kmStringCrypt.h"
#include "shell/tests/AppIniFixture.h"
#include "testkit/DialUpBus.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <functional>

namespace {

const QString Internet = QStringLiteral("internet");

// What the dialogs of one check saw, and the answers given through a list of steps: each step
// looks at the dialog shown and gives its result.
class MailDialogs
{
public:
    using Step = std::function<int(TCheckMailParamsForm&)>;

    explicit MailDialogs(QList<Step> Steps) : m_steps(std::move(Steps)) {}

    // Counts mail dialogs only; a warning box is answered before this is raised.
    int shown = 0;
    // Each entry is the window title and the text joined by "|", so one comparison covers both.
    QStringList warnings;
    // The panels visible in each dialog: "S" server, "A" address, "U" user, "C" connection.
    QStringList panels;

private:
    // The returned code stands for the result of the dialog. A warning box is recorded and
    // accepted without using up a step, so a test lists steps for the mail dialogs alone.
    int answer(QDialog* d)
    {
        if (auto* box = qobject_cast<TMessageForm*>(d)) {
            warnings << box->windowTitle() + u'|' + box->Labmess->text();
            return QDialog::Accepted;
        }
        auto* form = qobject_cast<TCheckMailParamsForm*>(d);
        if (!form) {
            ADD_FAILURE() << "an unexpected dialog";
            return QDialog::Rejected;
        }
        ++shown;
        QString seen;
        // isHidden() tells whether the panel itself was hidden, even when the window is not on the
        // screen; isVisible() would depend on the window too. The marks come in this fixed order,
        // so flags 2 | 4 give "AU".
        for (const auto& [panel, mark] : {std::pair{form->PanelServer, 'S'}, {form->PanelAddress, 'A'},
                                          {form->PanelUser, 'U'}, {form->PanelConnection, 'C'}})
            if (!panel->isHidden())
                seen += QLatin1Char(mark);
        panels << seen;
        // takeFirst() needs a non-empty list. Rejecting here also gives a caller that asks
        // repeatedly a cancel to stop on, so a surplus dialog ends in a failed test and not in an
        // endless loop.
        if (m_steps.isEmpty()) {
            ADD_FAILURE() << "one dialog too many";
            return QDialog::Rejected;
        }
        return m_steps.takeFirst()(*form);
    }

    QList<Step> m_steps;
    // Declared last, so it is set up after m_steps and taken down before it; the answerer cannot
    // run on a list that is already destroyed. The lambda keeps this, so the object has to stay
    // where it was built.
    const TScopedSetting<TModalAnswerer> m_answerer{SetModalAnswerer, [this](QDialog* d) { return answer(d); }};
};

// click() runs the connected slots before it returns, so result() already holds what the dialog
// decided.
int pressOk(TCheckMailParamsForm& Form)
{
    Form.ButtonOk->click();
    return Form.result();
}

int pressCancel(TCheckMailParamsForm& Form)
{
    Form.ButtonCancel->click();
    return Form.result();
}

class CheckMailParams : public AppIniTest
{
};

} // namespace

// Each case stores its server, port and address, then checks the return value and the panels of
// each dialog. Cases without steps expect no dialog at all, because MailDialogs fails the test
// when its list is empty.
TEST_F(CheckMailParams, AsksOnlyWhileARequiredPartIsMissing)
{
    struct Case
    {
        const char* name;
        QString server;
        int port;
        QString address;
        // User (4) and connection (8) do not cause a question by themselves, but they join one.
        // With 2 | 4 and an empty address the dialog shows "AU"; with 4 | 8 and nothing stored it
        // is not shown.
        quint8 flags;
        QList<MailDialogs::Step> steps;
        bool result;
        QStringList panels;
    };
    const Case cases[] = {
        {"flags 0", QString(), 0, QString(), 0, {}, true, {}},
        {"user and connection are never required", QString(), 0, QString(), 4 | 8, {}, true, {}},
        {"complete", QStringLiteral("smtp.example.ru"), 25, QStringLiteral("a@example.ru"), 3, {}, true, {}},
        {"port 0 counts as missing",
         QStringLiteral("smtp.example.ru"),
         0,
         QString(),
         1,
         {[](TCheckMailParamsForm& f) {
              // The server that is already stored has to be filled in, so that only the port is
              // left to type.
              EXPECT_EQ(f.EditSMTPServer->text(), QStringLiteral("smtp.example.ru"));
              EXPECT_EQ(f.EditSMTPPort->value(), 0);
              f.EditSMTPPort->setValue(587);
              return pressOk(f);
          }},
         true,
         {QStringLiteral("S")}},
        {"cancel on the first question", QString(), 0, QString(), 3, {pressCancel}, false, {QStringLiteral("SA")}},
        {"asked again until complete",
         QStringLiteral("smtp.example.ru"),
         25,
         QString(),
         2 | 4,
         {pressOk,
          [](TCheckMailParamsForm& f) {
              // The first OK left the address empty, which brought the dialog back; this second
              // showing supplies it, hence two "AU" entries.
              f.EditMyMailAddress->setText(QStringLiteral("shop@example.ru"));
              return pressOk(f);
          }},
         true,
         {QStringLiteral("AU"), QStringLiteral("AU")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One file for each case, named after it, keeps the settings of one case out of the next.
        TMemIniFile ini(m_dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ini")));
        ini.WriteString(Internet, QStringLiteral("smtpserver"), c.server);
        // A zero port is left out of the file, so the port case covers a missing key, which the
        // dialog shows as 0.
        if (c.port)
            ini.WriteInteger(Internet, QStringLiteral("smtpport"), c.port);
        ini.WriteString(Internet, QStringLiteral("mymailaddress"), c.address);
        ini.UpdateFile();
        MailDialogs dialogs(c.steps);
        EXPECT_EQ(CheckMailSettings(ini, c.flags), c.result);
        EXPECT_EQ(dialogs.panels, c.panels);
    }
}

// The dialog shows the stored values (the password decrypted) and writes those of its visible
// panels; the password goes in encrypted, as the workstation settings and the mail sender read it.
TEST_F(CheckMailParams, ReadsAndWritesTheWorkstationSettings)
{
    std::unique_ptr<TAppIniFile> ini = open();
    // The old password is stored encrypted, so finding it as plain text in the field proves that
    // the dialog decrypts it.
    WriteSecret(*ini, Internet, QStringLiteral("smtppassword"), QStringLiteral("старый"));
    ini->WriteString(Internet, QStringLiteral("smtpusername"), QStringLiteral("shop"));
    // Type 1 has to appear as the TLS entry of the list and come back as 1 in the mail sender
    // below.
    ini->WriteInteger(Internet, QStringLiteral("smtpconnectiontype"), 1);
    ini->WriteBool(Internet, QStringLiteral("smtpconnectras"), true);
    ini->WriteString(Internet, QStringLiteral("smtpconnectname"), QStringLiteral("Модем"));

    MailDialogs dialogs({[](TCheckMailParamsForm& f) {
        EXPECT_EQ(f.EditUserName->text(), QStringLiteral("shop"));
        EXPECT_EQ(f.EditPassword->text(), QStringLiteral("старый"));
        EXPECT_EQ(f.EditPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(f.EditSMTPConnectionType->currentText(), QStringLiteral("TLS (безопасное на спец.порт)"));
        EXPECT_TRUE(f.CHECKSMTPCONNECTRAS->isChecked());
        EXPECT_FALSE(f.CheckSMTPCONNECTLOCAL->isChecked());
        EXPECT_TRUE(f.EditSMTPCONNECTNAME->isEnabled());
        // The stored entry is not in the phone book: none is selected.
        EXPECT_EQ(f.EditSMTPCONNECTNAME->currentIndex(), -1);
        EXPECT_TRUE(f.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Укажите параметры эл.почты"));
        f.EditSMTPServer->setText(QStringLiteral("smtp.example.ru"));
        f.EditSMTPPort->setValue(465);
        f.EditMyMailAddress->setText(QStringLiteral("shop@example.ru"));
        f.EditMyMailAddressName->setText(QStringLiteral("Аптека №1"));
        f.EditPassword->setText(QStringLiteral("новый пароль"));
        // Choosing the local connection switches dial-up off: the name field is disabled at once,
        // and after OK the dial-up flag reads false and the stored entry name is empty.
        f.CheckSMTPCONNECTLOCAL->setChecked(true);
        EXPECT_FALSE(f.EditSMTPCONNECTNAME->isEnabled());
        return pressOk(f);
    }});
    // 15 = 1 + 2 + 4 + 8, all four panels, so the fields of each of them are written.
    ASSERT_TRUE(EditMailSettings(*ini, 15));

    const QString stored = ini->ReadString(Internet, QStringLiteral("smtppassword"), QString());
    // The raw value has to carry the mark of an encrypted secret and show no piece of the typed
    // text; the getter after it has to give the text back whole.
    EXPECT_TRUE(stored.startsWith(QString::fromUtf16(SecretMark))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("новый")));
    EXPECT_EQ(ini->GetSMTPPassword(), QStringLiteral("новый пароль"));
    EXPECT_EQ(ini->GetSMTPServer(), QStringLiteral("smtp.example.ru"));
    EXPECT_EQ(ini->GetSMTPPORT(), 465);
    EXPECT_FALSE(ini->GetSMTPConnectRAS());
    EXPECT_EQ(ini->GetSMTPConnectName(), QString());

    // The file on disk, read again, and the mail sender agree.
    std::unique_ptr<TAppIniFile> again = open();
    TEmailSender sender;
    sender.SetIni(again.get());
    EXPECT_EQ(sender.SMTPPassword, QStringLiteral("новый пароль"));
    EXPECT_EQ(sender.SMTPConnectionType, 1);
    EXPECT_EQ(sender.SMTPAddressName, QStringLiteral("Аптека №1"));

    // Panels that are not shown are not written; cancelling writes nothing.
    MailDialogs second({[](TCheckMailParamsForm& f) {
                            // With flags 4 the server panel is hidden but its field still exists.
                            // Text put there must not replace the stored server.
                            f.EditSMTPServer->setText(QStringLiteral("hidden.example.ru"));
                            f.EditUserName->setText(QStringLiteral("другой"));
                            return pressOk(f);
                        },
                        [](TCheckMailParamsForm& f) {
                            f.EditUserName->setText(QStringLiteral("третий"));
                            return pressCancel(f);
                        }});
    // The order matters: the first call takes the step that presses OK, the second the one that
    // cancels. "другой" is therefore stored and "третий" is not.
    EXPECT_TRUE(EditMailSettings(*again, 4));
    EXPECT_FALSE(EditMailSettings(*again, 4));
    EXPECT_EQ(again->GetSMTPServer(), QStringLiteral("smtp.example.ru"));
    EXPECT_EQ(again->GetSMTPUserName(), QStringLiteral("другой"));
    EXPECT_EQ(second.panels, QStringList({QStringLiteral("U"), QStringLiteral("U")}));
}

TEST_F(CheckMailParams, AFailedWriteWarnsAndShowsTheDialogAgain)
{
    // The settings folder is a file: the settings cannot be written until it goes.
    const QString blocker = m_dir.filePath(QStringLiteral("blocked"));
    // The temporary QFile closes at the end of the statement and leaves an empty file where
    // mail.ini would need a folder.
    QFile(blocker).open(QIODevice::WriteOnly);
    TMemIniFile ini(blocker + QStringLiteral("/mail.ini"));
    MailDialogs dialogs({[](TCheckMailParamsForm& f) {
                             f.EditSMTPServer->setText(QStringLiteral("smtp.example.ru"));
                             f.EditSMTPPort->setValue(25);
                             return pressOk(f);
                         },
                         [&](TCheckMailParamsForm& f) {
                             // What was typed before the failed write has to be still there, so
                             // the user need not enter it again.
                             EXPECT_EQ(f.EditSMTPServer->text(), QStringLiteral("smtp.example.ru"));
                             // Only the blocking file is removed. The folder is not created here,
                             // so the second write has to make it.
                             QFile::remove(blocker);
                             return pressOk(f);
                         }});
    EXPECT_TRUE(CheckMailSettings(ini, 1));
    EXPECT_EQ(dialogs.shown, 2);
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_EQ(dialogs.warnings[0], QStringLiteral("!|Не удалось записать файл настроек ") + blocker + QStringLiteral("/mail.ini"));
    // A new object reads the file, so the value comes from the disk and not from the memory of
    // ini.
    EXPECT_EQ(TMemIniFile(blocker + QStringLiteral("/mail.ini")).ReadInteger(Internet, QStringLiteral("smtpport"), 0), 25);
}

// Hidden panels take no room.
TEST_F(CheckMailParams, TheDialogSizesItselfToItsPanels)
{
    TCheckMailParamsForm one(1);
    TCheckMailParamsForm all(15);
    one.adjustSize();
    all.adjustSize();
    // One panel has to need less than half the height of four. If hidden panels kept their room,
    // both forms would be about equally high.
    EXPECT_LT(one.sizeHint().height() * 2, all.sizeHint().height());
    EXPECT_TRUE(one.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

class CheckMailParamsDialUp : public DialUpBus
{
};

// The dial-up list is the phone book; the stored entry is selected and the selection written.
TEST_F(CheckMailParamsDialUp, TheDialUpListIsThePhoneBook)
{
    StartNetworkManager();
    // A skip raised inside the helper leaves only the helper, so the test body has to return by
    // itself.
    if (IsSkipped())
        return;
    AddProfile(QStringLiteral("Beeline"), QStringLiteral("gsm"));
    AddProfile(QStringLiteral("Модем"), QStringLiteral("pppoe"));
    QTemporaryDir dir;
    TMemIniFile ini(dir.filePath(QStringLiteral("mail.ini")));
    // The keys are written here in another letter case than they are read below, so the checks
    // hold only if key names are compared without regard to case.
    ini.WriteBool(Internet, QStringLiteral("SMTPConnectRAS"), true);
    ini.WriteString(Internet, QStringLiteral("SMTPCONNECTNAME"), QStringLiteral("Модем"));
    MailDialogs dialogs({[](TCheckMailParamsForm& f) {
        QStringList items;
        for (int i = 0; i < f.EditSMTPCONNECTNAME->count(); ++i)
            items << f.EditSMTPCONNECTNAME->itemText(i);
        EXPECT_EQ(items, QStringList({QStringLiteral("Beeline"), QStringLiteral("Модем")}));
        EXPECT_EQ(f.EditSMTPCONNECTNAME->currentText(), QStringLiteral("Модем"));
        // Moves the selection from "Модем" to "Beeline", so the value read afterwards shows that
        // the choice was written and not the old entry kept.
        f.EditSMTPCONNECTNAME->setCurrentIndex(0);
        return pressOk(f);
    }});
    ASSERT_TRUE(EditMailSettings(ini, 8));
    EXPECT_EQ(ini.ReadString(Internet, QStringLiteral("smtpconnectname"), QString()), QStringLiteral("Beeline"));
    EXPECT_TRUE(ini.ReadBool(Internet, QStringLiteral("smtpconnectras"), false));
    EXPECT_EQ(dialogs.panels, QStringList{QStringLiteral("C")});
}

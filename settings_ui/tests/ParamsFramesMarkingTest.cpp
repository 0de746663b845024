// The marking and register pages: their tables, the kept secrets, the inverted box, the register's
// database variables and the buttons that reach the ESM and offline modules.
#include "settings_ui/tests/ParamsPageFixture.h"

#include "cash/CashHooks.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "gui/ShowLogUnitForms.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTUtilsUnit.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "scripting/FastScriptUnit.h"
#include "services/CurlTransfer.h"
#include "settings_ui/ParamsFramesMarking.h"
#include "testkit/TestHttpServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

// The modal boxes of a button, answered in turn: each confirmation with the next answer (no once
// they are used up), each message box closed; the texts are kept ("?" a question, "!" a message
// with its caption).
class TMarkingBoxes
{
public:
    // The answers are listed in the order in which the confirmations will appear. Message boxes do
    // not use any up.
    explicit TMarkingBoxes(QList<int> Answers) : m_answers(std::move(Answers)) {}
    QStringList Shown;

private:
    // Called for each modal box in place of the user, and returns the box's result. A confirmation
    // takes the next answer from the list; any other kind of dialog is accepted, and one that is
    // neither a confirmation nor a message leaves no entry in Shown.
    int answer(QDialog* Box)
    {
        if (auto* confirm = qobject_cast<TConfirmForm1*>(Box)) {
            Shown << u'?' + confirm->LabelText->text();
            // With the list used up the result is mrCancel, so an unexpected extra question is
            // declined, and it still shows in Shown.
            return m_answers.isEmpty() ? mrCancel : m_answers.takeFirst();
        }
        if (auto* message = qobject_cast<TMessageForm*>(Box))
            Shown << u'!' + message->windowTitle() + u':' + message->Labmess->text();
        return QDialog::Accepted;
    }
    QList<int> m_answers;
    // Installs the answerer for the lifetime of this object. It is declared last on purpose:
    // members are built in order and destroyed in reverse, so the callback is not in place before
    // the lists exist and is withdrawn before they go. The lambda holds this, so the object must
    // stay where it was created.
    const TScopedSetting<TModalAnswerer> m_answerer{SetModalAnswerer, [this](QDialog* d) { return answer(d); }};
};

// The paths asked of a stand-in module, in order.
class TMarkingRequests
{
public:
    // Runs on a thread of the HTTP server while the test reads from its own, hence the lock. The
    // three lists grow together, so one index means the same request in all of them. A request
    // without the Authorization header adds an empty string.
    void Add(const httplib::Request& Q)
    {
        const QMutexLocker l(&m_lock);
        m_paths << QString::fromStdString(Q.path);
        m_bodies << QString::fromStdString(Q.body);
        m_auth << QString::fromStdString(Q.get_header_value("Authorization"));
    }
    // Returns a copy made under the lock, so the caller can walk through it while further requests
    // arrive.
    QStringList Paths() const
    {
        const QMutexLocker l(&m_lock);
        return m_paths;
    }
    QStringList Bodies() const
    {
        const QMutexLocker l(&m_lock);
        return m_bodies;
    }
    QStringList Authorizations() const
    {
        const QMutexLocker l(&m_lock);
        return m_auth;
    }

private:
    // Mutable because the const readers have to lock it too.
    mutable QMutex m_lock;
    QStringList m_paths, m_bodies, m_auth;
};

// Answers the question for an organisation without showing a window, and counts how often it was
// asked.
class TMarkingChooseStorage : public IDMOrgChooser
{
public:
    qint64 Storage = 0;
    int Asked = 0;
    // A Storage of 0 plays the user who picks nothing: the result is then false. The count goes up
    // in either case.
    bool ChooseOrg(const TOrgChooserRequest&, qint64& ResultOrg) override
    {
        ++Asked;
        ResultOrg = Storage;
        return Storage != 0;
    }
};

// Taken as a template so that any page type can be passed. The page stays resized and visible
// afterwards, which later steps of a test may rely on.
template <class Page>
void markingLook(Page& P, const char* Name)
{
    P.resize(640, 560);
    P.show();
    saveShot(&P, Name);
}

} // namespace

class ParamsFramesMarkingTest : public ParamsPageTest
{
protected:
    // Reads the stored text with SQL, past the accessors that turn it back into its plain form, so
    // a test can see what really lies in the table. The comparison is exact, so section and key
    // are raised to upper case first: "egais" is looked up as "EGAIS".
    static QString rawShared(const char* Section, const char* Key)
    {
        return value(QStringLiteral("select fvalue from ini where fsection = ? and ident = ?"),
                     {QString::fromLatin1(Section).toUpper(), QString::fromLatin1(Key).toUpper()})
            .toString();
    }
};

// ---- МДЛП and its registrar ------------------------------------------------------------------------------

TEST_F(ParamsFramesMarkingTest, MdlpPageAndWhatTheClientUsesAfterSaving)
{
    auto page = open<TParamsFrameAUTOMarks>();
    // The timeouts are expected as text, since they are shown as typed strings, while the boxes
    // give bool and the lists a number.
    expectDefaults(*page, {{"CHZEngine", 0},
                           {"MDLPTicketTimeout", QStringLiteral("30")},
                           {"MDLPTimeout", QStringLiteral("60")},
                           {"MDLP431DefaultIn", true},
                           {"MDLPOperDTNowIn", false},
                           {"MDLPOperDTNowOut", false},
                           {"MDLPImportFromBufferOnlyIsMarking", false},
                           {"MDLPIsMarkingIfHasMarks", true},
                           {"MDLPNeedCheckMarksOutInvoices", true},
                           {"MDLPNoDivide", true},
                           {"MDLPNoDivideExcl", QString()},
                           {"MDLPLoadOutDocCashAuto", false},
                           {"MDLPCashOnlyOurMarks", false},
                           {"MDLPAutoParse601Days", QString()},
                           {"MDLPAuto416Days", QString()},
                           {"BlockInputCleanSGTIN", true},
                           {"MDLP416CheckOwner", 0}});
    // Several keys do not follow the binding's name: MDLPOperDTNowOut is kept as OperDTNow,
    // without the "Out" its counterpart's "In" would suggest. The engine and the two timeouts are
    // local; the other values are shared.
    expectPlaces(*page, {{"CHZEngine", TParamStore::Local, "marks", "chzengine"},
                         {"MDLPTicketTimeout", TParamStore::Local, "mdlp", "mdlptickettimeout3"},
                         {"MDLPTimeout", TParamStore::Local, "mdlp", "mdlptimeout3"},
                         {"MDLP431DefaultIn", TParamStore::Shared, "mdlp", "431DefaultIn"},
                         {"MDLPOperDTNowIn", TParamStore::Shared, "mdlp", "OperDTNowIn"},
                         {"MDLPOperDTNowOut", TParamStore::Shared, "mdlp", "OperDTNow"},
                         {"MDLPImportFromBufferOnlyIsMarking", TParamStore::Shared, "mdlp", "ImportFromBufferOnlyIsMarking"},
                         {"MDLPIsMarkingIfHasMarks", TParamStore::Shared, "mdlp", "IsMarkingIfHasMarks"},
                         {"MDLPNeedCheckMarksOutInvoices", TParamStore::Shared, "mdlp", "MDLPNeedCheckMarksOutInvoices"},
                         {"MDLPNoDivide", TParamStore::Shared, "mdlp", "nodivide"},
                         {"MDLPNoDivideExcl", TParamStore::Shared, "mdlp", "nodivideexcl"},
                         {"MDLPLoadOutDocCashAuto", TParamStore::Shared, "mdlp", "LoadOutDocCashAuto"},
                         {"MDLPCashOnlyOurMarks", TParamStore::Shared, "mdlp", "MDLPCashOnlyOurMarks"},
                         {"MDLPAutoParse601Days", TParamStore::Shared, "mdlp", "autoparse601days"},
                         {"MDLPAuto416Days", TParamStore::Shared, "mdlp", "MDLPAuto416Days"},
                         {"BlockInputCleanSGTIN", TParamStore::Shared, "mdlp", "BlockInputCleanSGTIN"},
                         {"MDLP416CheckOwner", TParamStore::Shared, "mdlp", "MDLP416CheckOwner"}});
    markingLook(*page, "TParamsFrameAUTOMarks.png");

    // 45 and 75 differ from the defaults 60 and 30 and from each other, so neither a lost save nor
    // swapped fields could pass the checks below.
    SetControlValue(page->Binding(QStringLiteral("MDLPTimeout"))->Control, QStringLiteral("45"));
    SetControlValue(page->Binding(QStringLiteral("MDLPTicketTimeout"))->Control, QStringLiteral("75"));
    page->Save();
    // Asked through the client's own function and not through the page, which shows that the saved
    // value reaches the code that uses it.
    EXPECT_EQ(TMDLPUtils::QueryTimeoutSeconds(0), 45);
    EXPECT_EQ(AppIniFile().GetMDLPTicketTimeout(), 75);
    page.reset();
    checkRoundTrip(&TParamsFrameAUTOMarks::staticMetaObject);
}

TEST_F(ParamsFramesMarkingTest, RegistrarPageKeepsItsPasswordMaskedAndSecret)
{
    auto page = open<TParamsFrameAUTOMDLPRR>();
    // The address and user are compared with what their accessors give on untouched settings, so a
    // change of those defaults needs no change here.
    expectDefaults(*page, {{"MDLPRRActive", false},
                           {"MDLPRRAddress", AppIniFile().GetMDLPRRAddress()},
                           {"MDLPRRUser", AppIniFile().GetMDLPRRUser()}});
    expectPlaces(*page, {{"MDLPRRActive", TParamStore::Local, "mdlp", "RRACTIVE"},
                         {"MDLPRRAddress", TParamStore::Local, "mdlp", "RRADDRESS"},
                         {"MDLPRRUser", TParamStore::Local, "mdlp", "RRUSER"}});
    // Written in the order address, user, flag.
    QStringList order;
    // Save goes through the bindings in this order. With the flag last, the address and the user
    // are already stored when it is written.
    for (const TParamBinding& b : page->Bindings())
        order << b.Key;
    EXPECT_EQ(order, QStringList({"RRADDRESS", "RRUSER", "RRACTIVE"}));
    // The user field holds login and password in a single text, as the value typed below shows, so
    // the whole field has to be masked.
    auto* user = qobject_cast<QLineEdit*>(page->Binding(QStringLiteral("MDLPRRUser"))->Control);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->echoMode(), QLineEdit::Password);
    markingLook(*page, "TParamsFrameAUTOMDLPRR.png");

    // The sample mixes Cyrillic letters with ":" and "#", so the way through the encoded form has
    // to keep more than plain Latin text.
    user->setText(QStringLiteral("kassa:Пароль#1"));
    page->Save();
    // ReadString returns the text as it is stored, while GetMDLPRRUser() returns the readable
    // value. The first must not contain the password, and the second must give it back unchanged.
    const QString raw = AppIniFile().ReadString(QStringLiteral("mdlp"), QStringLiteral("RRUSER"), QString());
    EXPECT_FALSE(raw.contains(QStringLiteral("Пароль#1"))) << raw.toStdString();
    EXPECT_EQ(AppIniFile().GetMDLPRRUser(), QStringLiteral("kassa:Пароль#1"));
    page.reset();
    checkRoundTrip(&TParamsFrameAUTOMDLPRR::staticMetaObject);
}

// ---- ГИС МТ -----------------------------------------------------------------------------------------------

TEST_F(ParamsFramesMarkingTest, GisMtPagesGoThroughTheClientsAccessors)
{
    {
        // Each page in this test lives in its own block, so it is destroyed before the round trip
        // for its class begins.
        auto page = open<TParamsFrameAUTOMarksGisMT>();
        expectDefaults(*page, {{"EngineType", 0}});
        expectPlaces(*page, {{"EngineType", TParamStore::Local, "HTTP_GISMT", "EngineType"}});
        markingLook(*page, "TParamsFrameAUTOMarksGisMT.png");
        // 2 is set because the default is 0; the client's accessor has to return it after the
        // save.
        SetControlValue(page->Binding(QStringLiteral("EngineType"))->Control, 2);
        page->Save();
        EXPECT_EQ(TGisMTUtils::GetHTTPEngineType(), 2);
    }
    checkRoundTrip(&TParamsFrameAUTOMarksGisMT::staticMetaObject);
    {
        auto page = open<TParamsFrameAUTOMarksGisMTOnline>();
        expectDefaults(*page, {{"GISMT_CHECK_METHOD", 0},
                               {"CheckMarksAfterSelect", false},
                               {"CheckMarksAfterSelectDelOnError", false},
                               {"ESMAddress", QString()},
                               {"ESMErrorsTimeout", QStringLiteral("5")},
                               {"ESMESMNotBlockOldMethods", false},
                               {"ESMBlockOn203", false}});
        // ESMAddress is the single local value among these; the others are shared.
        // GISMT_CHECK_METHOD is also the one kept in the section gismt instead of HTTPAlt.
        expectPlaces(*page, {{"GISMT_CHECK_METHOD", TParamStore::Shared, "gismt", "check_method"},
                             {"CheckMarksAfterSelect", TParamStore::Shared, "HTTPAlt", "CheckMarksAfterSelect"},
                             {"CheckMarksAfterSelectDelOnError", TParamStore::Shared, "HTTPAlt",
                              "CheckMarksAfterSelectDelOnError"},
                             {"ESMAddress", TParamStore::Local, "HTTPAlt", "ESMAddress"},
                             {"ESMErrorsTimeout", TParamStore::Shared, "HTTPAlt", "ESMErrorsTimeout"},
                             {"ESMESMNotBlockOldMethods", TParamStore::Shared, "HTTPAlt", "ESMESMNotBlockOldMethods"},
                             {"ESMBlockOn203", TParamStore::Shared, "HTTPAlt", "ESMBlockOn203"}});
        markingLook(*page, "TParamsFrameAUTOMarksGisMTOnline.png");
    }
    checkRoundTrip(&TParamsFrameAUTOMarksGisMTOnline::staticMetaObject);
    {
        auto page = open<TParamsFrameAUTOMarksGisMTESM>();
        // The three numbers are expected as text, because they are shown in the page as strings.
        expectDefaults(*page, {{"CheckHostsOnStart", false},
                               {"RefreshServersInterval2", QStringLiteral("24")},
                               {"ServerTimeout", QStringLiteral("10")},
                               {"AutobanIntervalName", QStringLiteral("60")}});
        expectPlaces(*page, {{"CheckHostsOnStart", TParamStore::Shared, "HTTPAlt", "CheckHostsOnStart"},
                             {"RefreshServersInterval2", TParamStore::Shared, "HTTPAlt", "RefreshServersInterval2"},
                             {"ServerTimeout", TParamStore::Shared, "HTTPAlt", "ServerTimeout"},
                             {"AutobanIntervalName", TParamStore::Shared, "HTTPAlt", "AutobanIntervalName"}});
        markingLook(*page, "TParamsFrameAUTOMarksGisMTESM.png");
    }
    checkRoundTrip(&TParamsFrameAUTOMarksGisMTESM::staticMetaObject);
}

TEST_F(ParamsFramesMarkingTest, OfflinePageTrimsAndKeepsTheLoginSecret)
{
    auto page = open<TParamsFrameAUTOMarksGismtOffline>();
    expectDefaults(*page, {{"OfflineAddress", QString()},
                           {"OfflineLoginAndPassword", QString()},
                           {"OfflineMaxServers", QStringLiteral("0")}});
    expectPlaces(*page, {{"OfflineAddress", TParamStore::Shared, "HTTPAlt", "OfflineAddress"},
                         {"OfflineLoginAndPassword", TParamStore::Shared, "HTTPAlt", "OfflineLoginAndPassword"},
                         {"OfflineMaxServers", TParamStore::Shared, "HTTPAlt", "OfflineMaxServers"}});
    auto* user = qobject_cast<QLineEdit*>(page->Binding(QStringLiteral("OfflineLoginAndPassword"))->Control);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->echoMode(), QLineEdit::Password);
    markingLook(*page, "TParamsFrameAUTOMarksGismtOffline.png");

    // Blanks are put around both values and one inside the password. The outer ones must go and
    // the inner one must stay: " admin:Секрет 1 " is read back as "admin:Секрет 1".
    SetControlValue(page->Binding(QStringLiteral("OfflineAddress"))->Control, QStringLiteral("  http://127.0.0.1:5995 "));
    user->setText(QStringLiteral(" admin:Секрет 1 "));
    page->Save();
    EXPECT_EQ(TGisMTCashUtils::GetOfflineAddress(), QStringLiteral("http://127.0.0.1:5995"));
    EXPECT_EQ(TGisMTCashUtils::GetOfflineLoginAndPassword(), QStringLiteral("admin:Секрет 1"));
    // The raw row is searched for the Cyrillic part of the password, because the accessor above
    // would show the readable value however it was stored.
    EXPECT_FALSE(rawShared("HTTPAlt", "OfflineLoginAndPassword").contains(QStringLiteral("Секрет")));
    page.reset();
    checkRoundTrip(&TParamsFrameAUTOMarksGismtOffline::staticMetaObject);
}

// The ESM module answers "Method Not Allowed" to the versions it lacks: the user is offered version
// 2, then version 1; the page is saved first only when the user agrees.
TEST_F(ParamsFramesMarkingTest, EsmStatusCheckFallsBackToOlderVersions)
{
    QTemporaryDir dir;
    const TestTlsFiles tls = MakeTestTls(dir.path());
    const TScopedSetting<QString> ca(SetCurlCaFile, tls.CaFile);
    TestHttpServer esm(tls.CertFile, tls.KeyFile);
    TMarkingRequests requests;
    // The handler holds this list by reference, so assigning a new one for each case changes which
    // versions the running server knows. That is done between clicks, when no request is under
    // way.
    QStringList allowed{QStringLiteral("/api/v1/info")};
    // The pattern catches any version with one digit, and the request is recorded before it is
    // judged. Refused versions therefore appear in the list of paths as well.
    esm.server().Post(R"(/api/v\d/info)", [&](const httplib::Request& q, httplib::Response& a) {
        requests.Add(q);
        if (!allowed.contains(QString::fromStdString(q.path))) {
            a.status = 405;
            a.set_content("Method Not Allowed", "text/plain");
            return;
        }
        // The answer repeats the requested path, so the message shown to the user reveals which
        // version replied.
        a.set_content(R"({"version":")" + q.path + R"("})", "application/json");
    });
    // Idle connections are dropped after a second, which keeps the server from waiting long for
    // them when it stops.
    esm.server().set_keep_alive_timeout(1);
    ASSERT_TRUE(esm.Start());
    // The port is asked for after Start(), when the server is listening.
    const QString address = QStringLiteral("127.0.0.1:%1").arg(esm.Port());

    const struct
    {
        const char* Name;
        QList<int> Answers; // save?, version 2?, version 1?
        QStringList Allowed;
        QStringList Asked;  // paths
        const char* Answer; // the part of the message after "Ответ: "
    } cases[] = {
        {"all versions", {mrOk, mrOk, mrOk}, {"/api/v1/info"}, {"/api/v3/info", "/api/v2/info", "/api/v1/info"},
         R"({"version":"/api/v1/info"})"},
        {"version 2 answers", {mrOk, mrOk}, {"/api/v2/info"}, {"/api/v3/info", "/api/v2/info"},
         R"({"version":"/api/v2/info"})"},
        {"version 2 declined", {mrOk, mrCancel, mrOk}, {"/api/v1/info"}, {"/api/v3/info", "/api/v1/info"},
         R"({"version":"/api/v1/info"})"},
        {"default version answers", {mrOk}, {"/api/v3/info"}, {"/api/v3/info"}, R"({"version":"/api/v3/info"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The stored address is emptied for every case, so finding the typed one there later
        // proves that the page was saved.
        TGisMTCashUtils::SetESMAddress(QString());
        allowed = c.Allowed;
        // The recorder is shared by all cases and keeps growing. The count taken here lets
        // mid(before) pick out the requests of this case.
        const int before = int(requests.Paths().size());
        auto page = open<TParamsFrameAUTOMarksGisMTOnline>();
        SetControlValue(page->Binding(QStringLiteral("ESMAddress"))->Control, address);
        TMarkingBoxes boxes(c.Answers);
        page->ButtonESMInfo->click();
        // In "version 2 declined" version 3 answers 405, the user refuses version 2, and the next
        // request is for version 1. A refused question thus skips one version and does not end the
        // check.
        EXPECT_EQ(requests.Paths().mid(before), c.Asked);
        EXPECT_EQ(TGisMTCashUtils::GetESMAddress(), address); // saved before the check
        // Asserted because first(), last() and the size arithmetic below need at least one entry.
        ASSERT_FALSE(boxes.Shown.isEmpty());
        EXPECT_EQ(boxes.Shown.first(), QStringLiteral("?Сохранить все настройки перед процедурой проверки?"));
        // Skips the first entry, the question about saving, and the last, the result. For "all
        // versions" four boxes leave two questions; for "default version answers" two boxes leave
        // none and the loop does not run.
        for (const QString& asked : boxes.Shown.mid(1, boxes.Shown.size() - 2)) {
            EXPECT_TRUE(asked.contains(QStringLiteral("Method Not Allowed"))) << asked.toStdString();
            EXPECT_TRUE(asked.endsWith(QStringLiteral("\n\nПроверить версией 2?"))
                        || asked.endsWith(QStringLiteral("\n\nПроверить версией 1?")))
                << asked.toStdString();
        }
        // The last box must be the result message, with its caption before the colon that follows
        // "!".
        EXPECT_EQ(boxes.Shown.last(), QStringLiteral("!Проверка ПИОТ:Ответ: ") + QString::fromUtf8(c.Answer));
    }

    // Declining to save checks the stored address, not the typed one.
    TGisMTCashUtils::SetESMAddress(address);
    allowed = {QStringLiteral("/api/v3/info")};
    const int before = int(requests.Paths().size());
    auto page = open<TParamsFrameAUTOMarksGisMTOnline>();
    // The typed address leads away from the test server, so a request arriving there can only have
    // used the stored one.
    SetControlValue(page->Binding(QStringLiteral("ESMAddress"))->Control, QStringLiteral("127.0.0.1:1"));
    // A single answer is enough: version 3 is allowed here, so no older version is offered after
    // the question about saving.
    TMarkingBoxes boxes({mrCancel});
    page->ButtonESMInfo->click();
    EXPECT_EQ(requests.Paths().mid(before), QStringList({"/api/v3/info"}));
    EXPECT_EQ(TGisMTCashUtils::GetESMAddress(), address);
}

TEST_F(ParamsFramesMarkingTest, OfflineModuleButtons)
{
    TestHttpServer module;
    TMarkingRequests requests;
    // Both handlers record the request before they answer, so the paths, bodies and login headers
    // can be compared after a click.
    module.server().Get("/api/v2/status/", [&](const httplib::Request& q, httplib::Response& a) {
        requests.Add(q);
        a.set_content(R"({"status":"READY","requiresDownload":false})", "application/json");
    });
    module.server().Post("/api/v2/init", [&](const httplib::Request& q, httplib::Response& a) {
        requests.Add(q);
        a.set_content("", "application/json");
    });
    module.server().set_keep_alive_timeout(1);
    ASSERT_TRUE(module.Start());
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(module.Port());
    // The settings are stored through the accessors before any page is opened, which gives the
    // case without saving something to work with.
    TGisMTCashUtils::SetOfflineAddress(address);
    TGisMTCashUtils::SetOfflineLoginAndPassword(QStringLiteral("stored:pass"));
    // Looks for a visible log window among the top-level widgets and returns its text, or an empty
    // string if there is none. The window is closed so that the next call cannot pick it up again,
    // and the text is copied before that, while the form is certain to exist.
    auto lastLog = [] {
        TShowLogForm* form = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TShowLogForm*>(w); f && f->isVisible())
                form = f;
        const QString text = form ? form->MemoText->toPlainText() : QString();
        if (form)
            form->close();
        return text;
    };

    // "Проверка статуса" runs with the stored settings also when the page is not saved.
    for (const int save : {mrCancel, mrOk}) {
        SCOPED_TRACE(save);
        auto page = open<TParamsFrameAUTOMarksGismtOffline>();
        SetControlValue(page->Binding(QStringLiteral("OfflineLoginAndPassword"))->Control, QStringLiteral("typed:pass"));
        TMarkingBoxes boxes({save});
        page->Button1->click();
        EXPECT_EQ(boxes.Shown, QStringList({"?Сохранить все настройки перед процедурой проверки?"}));
        // last() needs an entry, so the test stops here if no request has reached the module.
        ASSERT_FALSE(requests.Authorizations().isEmpty());
        // Basic authorisation sends login and password joined by ":" in Base64. The setting
        // already has that form, so the expected header encodes it whole: "stored:pass" after a
        // refusal, "typed:pass" after a save.
        EXPECT_EQ(requests.Authorizations().last(),
                  QStringLiteral("Basic ") + QString::fromLatin1(QByteArray(save == mrOk ? "typed:pass" : "stored:pass")
                                                                     .toBase64()));
        EXPECT_TRUE(lastLog().contains(QStringLiteral("status : \"READY\" : Сервер готов к работе.")));
    }

    // "Инициализация модуля" only when the user is sure; the module gets the chosen storage's token.
    const qint64 storage =
        FibExecSQL(QStringLiteral("insert into orgs (name, is_storage) values ('Аптека', 1) returning id"), {}, &db())
            .toLongLong();
    // The token belongs to the storage just inserted and ends one day from now, so it is still
    // valid when the button asks for it.
    exec(QStringLiteral("insert into orgs_tokens (id_orgs, token, token_type, dt_end) values (?, 'tok-42', "
                        "'GISMT_CASH', dateadd(1 day to current_timestamp))"),
         {storage});
    TMarkingChooseStorage chooser;
    chooser.Storage = storage;
    // Puts the chooser in place for the rest of the test. It is declared after the chooser and so
    // withdrawn before the chooser is destroyed.
    const TRegistration<IDMOrgChooser> chooserRegistration{&chooser};
    const struct
    {
        QList<int> Answers;
        // Stands for two counts at once: the requests sent and the times the storage was asked
        // for. Neither may happen when the user backs out.
        int Inits;
    } cases[] = {{{mrCancel, mrCancel}, 0}, {{mrOk, mrOk}, 1}};
    for (const auto& c : cases) {
        const int before = int(requests.Paths().size());
        auto page = open<TParamsFrameAUTOMarksGismtOffline>();
        TMarkingBoxes boxes(c.Answers);
        page->Button13->click();
        // Both questions appear in both cases, so declining to save does not end the procedure.
        // The second answer decides whether it runs.
        EXPECT_EQ(boxes.Shown, QStringList({"?Сохранить все настройки перед процедурой инициализации?",
                                            "?Инициализация модуля приведет к обнулению всех баз, на обновление которых "
                                            "потребуется время.\n\nВЫ уверены?"}));
        EXPECT_EQ(int(requests.Paths().size()) - before, c.Inits);
        EXPECT_EQ(chooser.Asked, c.Inits);
        // Without an initialisation the last recorded body would be that of an earlier status
        // request, so it is compared just when one was sent.
        if (c.Inits) {
            EXPECT_EQ(requests.Bodies().last(), QStringLiteral("{\"token\": \"tok-42\"}"));
        }
    }
}

// ---- ЕГАИС ------------------------------------------------------------------------------------------------

TEST_F(ParamsFramesMarkingTest, EgaisPageInvertsItsDeleteBoxAndFreesTheQrScript)
{
    auto page = open<TParamsFrameAUTOEGAIS>();
    // The box for deleting documents is clear by default, and its meaning is the reverse of the
    // stored flag, as the loop further down shows. The two times are compared as QTime, midnight
    // for both.
    expectDefaults(*page, {{"EgaisUrl", QStringLiteral("http://localhost:8080")},
                           {"EgaisQRPrintScript", QString()},
                           {"EgaisDeleteDocsFromSiteAfterRead", false},
                           {"EgaisVolumeAddToName", true},
                           {"EgaisRTL", false},
                           {"EgaisRTLLogs", false},
                           {"FilterNNEgais", QString()},
                           {"FilterNNEgaisBeer", QString()},
                           {"EgaisFilterProductCodeBeer", QStringLiteral("261,263,500,520")},
                           {"EgaisFSRAR_ID", QString()},
                           {"EgaisMinTime", QTime(0, 0)},
                           {"EgaisMaxTime", QTime(0, 0)}});
    expectPlaces(*page, {{"EgaisUrl", TParamStore::Local, "egais", "EgaisUrl"},
                         {"EgaisQRPrintScript", TParamStore::Local, "egais", "EgaisQRPrintScript"},
                         {"EgaisDeleteDocsFromSiteAfterRead", TParamStore::Shared, "egais", "DeleteDocsFromSiteAfterRead"},
                         {"EgaisVolumeAddToName", TParamStore::Shared, "egais", "EgaisVolumeAddToName"},
                         {"EgaisRTL", TParamStore::Shared, "egais", "EgaisRTL"},
                         {"EgaisRTLLogs", TParamStore::Shared, "egais", "EgaisRTLLogs"},
                         {"FilterNNEgais", TParamStore::Shared, "egais", "EgaisFilterNN"},
                         {"FilterNNEgaisBeer", TParamStore::Shared, "egais", "EgaisFilterNNBeer"},
                         {"EgaisFilterProductCodeBeer", TParamStore::Shared, "egais", "EgaisFilterProductCodeBeer"},
                         {"EgaisFSRAR_ID", TParamStore::Shared, "egais", "fsrar_id"},
                         {"EgaisMinTime", TParamStore::Shared, "egais", "egaismintime"},
                         {"EgaisMaxTime", TParamStore::Shared, "egais", "egaismaxtime"}});
    markingLook(*page, "TParamsFrameAUTOEGAIS.png");

    QWidget* keep = page->Binding(QStringLiteral("EgaisDeleteDocsFromSiteAfterRead"))->Control;
    SetControlValue(page->Binding(QStringLiteral("EgaisMaxTime"))->Control, QTime(18, 0));
    // A ticked box must read as false through the getter, and a clear one as true. Both directions
    // are tried, because one alone would also pass with a value that ignores the box.
    for (const bool checked : {true, false}) {
        SetControlValue(keep, checked);
        page->Save();
        EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetEgaisDeleteDocsFromSiteAfterRead(), !checked);
    }
    // 18:00 is 18 of 24 hours, so the stored number is 18 / 24 = 0.75. That fraction has an exact
    // binary form, which allows the comparison with EXPECT_EQ.
    EXPECT_EQ(rawShared("egais", "egaismaxtime").toDouble(), 0.75); // a fraction of the day

    // "#" drops the kept script: the next print reads the file again.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("qr.pas"));
    // Rewrites the same file each time; Truncate clears the former text so that none of it is left
    // behind the new one.
    auto writeScript = [&](const char* Text) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Text);
    };
    // Fetches the script the way printing does, runs it, and reads its variable V, which tells
    // which version of the file was loaded.
    auto run = [] {
        TMyFastScript* script = GetEgaisQRPrintScript();
        script->Execute();
        return script->GetVariable(QStringLiteral("V")).toInt();
    };
    writeScript("var V: Integer;\nbegin V := 1; end.\n");
    SetControlValue(page->Binding(QStringLiteral("EgaisQRPrintScript"))->Control, file);
    page->Save();
    EXPECT_EQ(run(), 1);
    // The file now says 2, yet the next run still gives 1, because the loaded script is kept.
    // After the click on the button it is read again and gives 2.
    writeScript("var V: Integer;\nbegin V := 2; end.\n");
    EXPECT_EQ(run(), 1);
    page->Button7->click();
    EXPECT_EQ(run(), 2);
    // The kept script outlives the page, so it is dropped here and is not carried into later
    // tests, when the temporary file is gone.
    ResetEgaisQRPrintScript();
    page.reset();
    checkRoundTrip(&TParamsFrameAUTOEGAIS::staticMetaObject);
}

// ---- Реестры цен и забраковка ----------------------------------------------------------------------------------

TEST_F(ParamsFramesMarkingTest, RegistryPageEditsTheDatabaseVariablesTheRegisterReads)
{
    auto page = open<TParamsFrameAUTORegistry>();
    expectDefaults(*page, {{"AutoScanBadSeries", false},
                           {"ConfirmBadSeriaInInvoice", false},
                           {"AutoScanBadSeriesRosn", false},
                           {"AutoShowBadSeriesRosn", false},
                           {"BS_REPEAL_NEED_CONFIRM", false},
                           {"BS_FIND_PERCENT", QStringLiteral("0")},
                           {"registrypricesalgorithm", 0},
                           {"checkreestronlyforliveneed", false},
                           {"AllowChangeReestrManually", true}});
    // The four DBVar rows name columns of the table db_vars, as the query near the end of the test
    // confirms, so they have no section. AutoShowBadSeriesRosn is the one local value.
    expectPlaces(*page, {{"AutoScanBadSeries", TParamStore::Shared, "badseries", "autoscanbadseries"},
                         {"ConfirmBadSeriaInInvoice", TParamStore::Shared, "common", "ConfirmBadSeriaInInvoice"},
                         {"AutoScanBadSeriesRosn", TParamStore::Shared, "badseries", "autoscanbadseriesrosn"},
                         {"AutoShowBadSeriesRosn", TParamStore::Local, "common", "AUTOSHOWBADSERIESROSN"},
                         {"BS_REPEAL_NEED_CONFIRM", TParamStore::DBVar, "", "BS_REPEAL_NEED_CONFIRM"},
                         {"BS_FIND_PERCENT", TParamStore::DBVar, "", "BS_FIND_PERCENT"},
                         {"registrypricesalgorithm", TParamStore::DBVar, "", "registrypricesalgorithm"},
                         {"checkreestronlyforliveneed", TParamStore::DBVar, "", "checkreestronlyforliveneed"},
                         {"AllowChangeReestrManually", TParamStore::Shared, "common", "AllowChangeReestrManually"}});
    auto* percent = qobject_cast<QLineEdit*>(page->Binding(QStringLiteral("BS_FIND_PERCENT"))->Control);
    ASSERT_NE(percent, nullptr);
    int pos = 0;
    // A variable is needed because validate() takes the text and the position by reference and may
    // change them.
    QString over = QStringLiteral("101");
    // 101 is more than a percentage can be. A validator may call such text invalid or merely
    // unfinished, so the check rules out Acceptable instead of naming one result.
    EXPECT_NE(percent->validator()->validate(over, pos), QValidator::Acceptable);
    markingLook(*page, "TParamsFrameAUTORegistry.png");

    // All four values differ from their defaults, so each of them has to be written for the query
    // to give the expected text.
    SetControlValue(page->Binding(QStringLiteral("checkreestronlyforliveneed"))->Control, true);
    SetControlValue(page->Binding(QStringLiteral("registrypricesalgorithm"))->Control, 3);
    SetControlValue(percent, QStringLiteral("65"));
    SetControlValue(page->Binding(QStringLiteral("BS_REPEAL_NEED_CONFIRM"))->Control, true);
    page->Save();
    // Joins the four columns into one string so that a single comparison covers them: box 1,
    // algorithm 3, percent 65, box 1. The cast to integer keeps decimals of the percentage out of
    // the text.
    EXPECT_EQ(value(QStringLiteral("select checkreestronlyforliveneed || '|' || registrypricesalgorithm || '|' || "
                                   "cast(bs_find_percent as integer) || '|' || bs_repeal_need_confirm from db_vars"))
                  .toString(),
              QStringLiteral("1|3|65|1"));
    // Nothing reads the shared key of the same name: the page leaves it alone.
    EXPECT_FALSE(TMyDBIniFile(nullptr, *dm->Ini()).ValueExists(QStringLiteral("common"),
                                                                QStringLiteral("CheckReestrOnlyForLiveneed")));
    page.reset();
    checkRoundTrip(&TParamsFrameAUTORegistry::staticMetaObject);
}

// Long captions of check boxes wrap to the page's width; a click on the caption ticks the box.
TEST_F(ParamsFramesMarkingTest, CheckBoxCaptionsWrap)
{
    auto page = open<TParamsFrameAUTOMarksGisMTOnline>();
    // The class is checked as well as the control: a plain QCheckBox does not wrap its caption.
    auto* box = qobject_cast<TParamsCheckBox*>(page->Binding(QStringLiteral("ESMESMNotBlockOldMethods"))->Control);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ControlCaption(box), QStringLiteral("Если при обращении к ESM возникли ошибки доступа, или ошибки типа "
                                                  "514, то включить проверку онлайн и оффлайн"));
    // At a width of 2000 the caption fits on one line, which serves as the measure. At 200 it must
    // take more than twice that height, so it has wrapped to more than two lines.
    EXPECT_GT(box->heightForWidth(200), 2 * box->heightForWidth(2000)); // one line at 2000
    page->resize(300, 700);
    // The page is shown so that the layout gives the box its real size; the checks below use that
    // and not an estimate.
    page->show();
    ASSERT_TRUE(box->width() <= 300);
    EXPECT_GT(box->height(), box->fontMetrics().height() * 2);
    const bool before = box->isChecked();
    // The point is near the lower right corner, 20 pixels from the right edge and 5 from the
    // bottom. That is far from the square at the left, so the click tests the caption's last
    // lines.
    const QPointF at(box->width() - 20, box->height() - 5);
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // A toggle needs a press and a release. The buttons held are those after the event, so the
        // left button is among them for the press and no longer for the release.
        QMouseEvent click(type, at, box->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the state can be read straight after
        // the loop.
        QApplication::sendEvent(box, &click);
    }
    EXPECT_NE(box->isChecked(), before);
}

// The grid style, HTTP, sound and notice pages: their tables, the couplings of the grid style's
// controls, and the connection test against the program's own HTTP service on the loopback.
#include "cash/CashSounds.h"
#include "datamodule/DBMainUnitHttpServer.h"
#include "grid/kmColumsEditorDialogs.h"
#include "grid/kmDBGridDraw.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "services/kmStringCrypt.h"
#include "settings_ui/ParamsFramesList.h"
#include "settings_ui/ParamsFramesMain.h"
#include "settings_ui/ParamsFramesVisual.h"
#include "settings_ui/tests/GeneralPagesFixture.h"
#include "testkit/ModalAnswers.h"

#include <QCheckBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

using ParamsFramesVisualTest = GeneralPagesTest;

namespace {

// The host of the program: the data module reads the workstation settings the pages write, and
// the HTTP client logs in as the current user.
class THttpHost : public IDMHost
{
public:
    // Hands out the same object that the pages save into, so a value saved by a page is what the
    // data module reads next. The caller gets a plain pointer to a global and does not own it.
    TCustomIniFile* AppIni() override { return &AppIniFile(); }
    // The name and password must match the db_users row that the connection test inserts; a change
    // to either has to be made in both places.
    void CurrentUserLogin(QString& User, QString& Secret) override
    {
        User = QStringLiteral("Кассир");
        Secret = QStringLiteral("пароль 1");
    }
};

// A port of the loopback that nothing listens on.
int freePort()
{
    // Called without a port, listen lets the system pick a free one. The number is read before
    // probe is destroyed, and its destructor closes the listener, which leaves the port unused for
    // the caller.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

TEST_F(ParamsFramesVisualTest, EveryGeneralPageIsRegisteredUnderItsNumberAndPath)
{
    const QList<TNumberedParamsFrame> frames = NumberedParamsFrames();
    for (const auto& [number, meta, caption] :
         {std::tuple{1, &TParamsFrameMain::staticMetaObject, "Общие"},
          std::tuple{2, &TParamsFrameMainFormats::staticMetaObject, "Общие: Форматы"},
          std::tuple{3, &TParamsFrameMainOrg::staticMetaObject, "Общие: Организация"},
          std::tuple{4, &TParamsFrameMainTax::staticMetaObject, "Общие: Налоги"},
          std::tuple{5, &TParamsFrameMainVArs::staticMetaObject, "Общие: Переменные"},
          std::tuple{6, &TParamsFrameMainVisual::staticMetaObject, "Общие: Визуальные"},
          std::tuple{71, &TParamsFrameVisualGrids::staticMetaObject, "Общие: Визуальные: Вид таблиц"},
          std::tuple{73, &TParamsFrameHTTP::staticMetaObject, "Общие: HTTP"},
          std::tuple{74, &TParamsFrameSound::staticMetaObject, "Общие: Звуки"},
          std::tuple{87, &TParamsFrameNotifications::staticMetaObject, "Общие: Уведомления"}}) {
        // The page is looked up by its number, not its position, so the order of the registered
        // list does not matter and further pages in it do no harm. The ASSERT below must come
        // before the iterator is used.
        const auto it = std::find_if(frames.begin(), frames.end(), [&](const TNumberedParamsFrame& f) { return f.Number == number; });
        ASSERT_NE(it, frames.end()) << number;
        // Each class has a single static meta-object, so comparing the pointers compares the
        // classes.
        EXPECT_EQ(it->FrameClass, meta) << number;
        EXPECT_EQ(it->Caption, QString::fromUtf8(caption)) << number;
    }
}

TEST_F(ParamsFramesVisualTest, GridStylePageTable)
{
    auto page = open<TParamsFrameVisualGrids>();
    const QList<const char*> colors{"GlobalGradientStartColor", "GlobalGradientEndColor", "GlobalGradientHighlightStartColor",
                                    "GlobalGradientHighlightEndColor", "GlobalLineColor", "GlobalFixedColor",
                                    "GlobalHighlightColor", "GlobalHighlightTextColor", "GlobalFullRowSelectionColor"};
    // For this page the property name and the key in the section are the same word, so one list
    // serves both the defaults and the places.
    QList<std::pair<const char*, QVariant>> defaults{{"IsGlobalDrawingStyle", false},
                                                     {"GlobalDrawingStyle", 0},
                                                     {"GlobalTitleHotTrack", 0},
                                                     {"GlobalAlwaysShowSelection", 0},
                                                     {"GlobalStrippedRowShadowLumi", 0},
                                                     {"GlobalStrippedRows", 0},
                                                     {"IsGlobalFullRowSelectionColor", false}};
    QList<TPlace> places;
    // This loop has to run before the colours are appended to defaults, or they would be added to
    // places twice. The two lists end up with 7 + 9 = 16 entries each.
    for (const auto& [key, value] : defaults)
        places.append({key, TParamStore::Other, "GRIDS", key});
    for (const char* key : colors) {
        // An untouched colour is clNone, "not set". That differs from clDefault, the entry a user
        // can pick, which the next test covers.
        defaults.append({key, clNone});
        places.append({key, TParamStore::Other, "GRIDS", key});
    }
    expectDefaults(*page, defaults);
    expectPlaces(*page, places);
    // The two boxes are not in the page's table; their state is worked out from the numbers beside
    // them, and both numbers start at 0.
    EXPECT_FALSE(page->CheckStrippedLumi->isChecked());
    EXPECT_FALSE(page->CheckStrippedRows->isChecked());
    page->resize(640, 820);
    page->show();
    saveShot(page.get(), "TParamsFrameVisualGrids.png");
    page.reset();
    checkRoundTrip(&TParamsFrameVisualGrids::staticMetaObject);
    // The style lives in memory; the settings window writes it to the section later.
    EXPECT_FALSE(AppIniFile().SectionExists(QStringLiteral("GRIDS")));
}

TEST_F(ParamsFramesVisualTest, TheDefaultColourEntryStandsForAConcreteColour)
{
    auto page = open<TParamsFrameVisualGrids>();
    // The expected colours are listed in the same order as the saved fields below, because the two
    // lists are compared by index. A new colour has to go into the same position in both.
    const QList<std::pair<const char*, TColor>> cases{
        {"GlobalGradientStartColor", clWhite},
        {"GlobalGradientEndColor", ColorAdjustLuma(0xF0F0F0, -25)},
        {"GlobalGradientHighlightStartColor", ColorAdjustLuma(ColorToRGB(clHighlight), 75)},
        {"GlobalGradientHighlightEndColor", ColorAdjustLuma(ColorToRGB(clHighlight), 20)},
        {"GlobalLineColor", clBtnFace},
        {"GlobalFixedColor", clBtnFace},
        {"GlobalHighlightColor", clBtnFace},
        {"GlobalHighlightTextColor", clNone}};
    for (const auto& [key, color] : cases)
        SetControlValue(page->Binding(QLatin1String(key))->Control, clDefault);
    // Choosing clDefault changes only the controls; the replacement by a colour is looked for in
    // the global options after this single Save.
    page->Save();
    const TGlobalGridOptions& g = GlobalGridOptions();
    const QList<TColor> saved{g.GlobalGradientStartColor, g.GlobalGradientEndColor, g.GlobalGradientHighlightStartColor,
                              g.GlobalGradientHighlightEndColor, g.GlobalLineColor, g.GlobalFixedColor,
                              g.GlobalHighlightColor, g.GlobalHighlightTextColor};
    for (int i = 0; i < cases.size(); ++i)
        EXPECT_EQ(saved[i], cases[i].second) << cases[i].first;
    // The full-row colour has no default entry.
    auto* fullRow = qobject_cast<TkmColorBox*>(page->Binding(QStringLiteral("GlobalFullRowSelectionColor"))->Control);
    ASSERT_NE(fullRow, nullptr);
    // findData returns -1 when no item carries the value, so this box offers no clDefault at all.
    EXPECT_EQ(fullRow->findData(int(clDefault)), -1);
}

TEST_F(ParamsFramesVisualTest, ShadingAndIntervalBoxesFollowTheirNumbers)
{
    using TPage = TParamsFrameVisualGrids;
    // One scenario: act works the controls of a new page, the next four fields are what the
    // controls then show, and the last two are what Save puts into the global options. Shown and
    // saved numbers are kept apart because they can differ: a shown interval of 5 is saved as 0
    // when its box is clear.
    struct TCase
    {
        const char* name;
        std::function<void(TPage&)> act;
        bool lumiBox;
        int lumi;
        bool rowsBox;
        int rows;
        int savedLumi;
        int savedRows;
    };
    const QList<TCase> cases{
        {"ticking the shading box asks for a degree", [](TPage& p) { p.CheckStrippedLumi->setChecked(true); }, true, 10,
         false, 0, 10, 0},
        {"clearing it drops the degree",
         [](TPage& p) {
             // Ticking sets the degree to 10 and clearing puts it back to 0, so nothing of the
             // first click is left to be saved.
             p.CheckStrippedLumi->setChecked(true);
             p.CheckStrippedLumi->setChecked(false);
         },
         false, 0, false, 0, 0, 0},
        {"the arrows tick the shading box", [](TPage& p) { p.EditStrippedLumi->stepBy(1); }, true, 10, false, 0, 10, 0},
        {"and clear it at 0",
         [](TPage& p) {
             // One step up from 0 gives 10, as the case above shows. Two steps up and two down end
             // at 0 again, and reaching 0 clears the box.
             p.EditStrippedLumi->stepBy(2);
             p.EditStrippedLumi->stepBy(-2);
         },
         false, 0, false, 0, 0, 0},
        {"a typed degree with its box clear is saved", [](TPage& p) { p.EditStrippedLumi->setValue(30); }, false, 30,
         false, 0, 30, 0},
        {"the interval's arrows keep 0 while its box is clear", [](TPage& p) { p.EditStrippedRows->stepBy(1); }, false, 0,
         false, 0, 0, 0},
        {"and at least 2 while it is ticked",
         [](TPage& p) {
             // With the box ticked, a step up from 0 lands on 2 and not on 1, since 1 is below the
             // smallest interval.
             p.CheckStrippedRows->setChecked(true);
             p.EditStrippedRows->stepBy(1);
         },
         false, 0, true, 2, 0, 2},
        {"also going down",
         [](TPage& p) {
             // Setting 2 ticks the box by itself. The step down would give 1, so the value is held
             // at 2 and the box stays ticked.
             p.EditStrippedRows->setValue(2);
             p.EditStrippedRows->stepBy(-1);
         },
         false, 0, true, 2, 0, 2},
        {"a typed interval from 2 ticks the box", [](TPage& p) { p.EditStrippedRows->setValue(5); }, false, 0, true, 5,
         0, 5},
        {"a typed 0 clears it",
         [](TPage& p) {
             p.EditStrippedRows->setValue(5);
             p.EditStrippedRows->setValue(0);
         },
         false, 0, false, 0, 0, 0},
        {"an interval with its box cleared by hand is saved as 0",
         [](TPage& p) {
             // Unlike the shading, the interval is saved by its box. The field goes on showing 5,
             // but 0 is stored, and a page opened afterwards has the box clear.
             p.EditStrippedRows->setValue(5);
             p.CheckStrippedRows->setChecked(false);
         },
         false, 0, false, 5, 0, 0},
    };
    for (const TCase& c : cases) {
        // The style is a global that outlives the page, and each case saves into it. It has to be
        // reset before open, because the page takes its first values from it.
        GlobalGridOptions() = TGlobalGridOptions();
        auto page = open<TPage>();
        c.act(*page);
        EXPECT_EQ(page->CheckStrippedLumi->isChecked(), c.lumiBox) << c.name;
        EXPECT_EQ(page->EditStrippedLumi->value(), c.lumi) << c.name;
        EXPECT_EQ(page->CheckStrippedRows->isChecked(), c.rowsBox) << c.name;
        EXPECT_EQ(page->EditStrippedRows->value(), c.rows) << c.name;
        page->Save();
        EXPECT_EQ(GlobalGridOptions().GlobalStrippedRowShadowLumi, c.savedLumi) << c.name;
        EXPECT_EQ(GlobalGridOptions().GlobalStrippedRows, c.savedRows) << c.name;
        // A new page shows the saved style, its boxes ticked by the numbers.
        auto again = open<TPage>();
        EXPECT_EQ(again->CheckStrippedLumi->isChecked(), c.savedLumi > 0) << c.name;
        EXPECT_EQ(again->CheckStrippedRows->isChecked(), c.savedRows > 0) << c.name;
    }
}

TEST_F(ParamsFramesVisualTest, HttpPageTable)
{
    auto page = open<TParamsFrameHTTP>();
    // Ports and the time-out are edited as text, so their defaults are compared as strings and not
    // as numbers.
    expectDefaults(*page, {{"HTTPServerActive", false},
                           {"HTTPServerPort", QStringLiteral("8085")},
                           {"HTTPServerAddress", QStringLiteral("127.0.0.1")},
                           {"HTTPServerHTTPS", false},
                           {"HTTPServerCertFile", QString()},
                           {"HTTPServerKeyFile", QString()},
                           {"HTTPClientFingerprint", QString()},
                           {"HTTPClientActive", false},
                           {"HTTPClientHost", QString()},
                           {"HTTPClientPort", QStringLiteral("8085")},
                           {"HTTPClientCanUseDirectAccess", true},
                           {"HTTPClientTimeout", QStringLiteral("60")}});
    // The prefix of each property picks the section, httpserver or httpclient, and the rest of the
    // name is the key: HTTPClientTimeout is Timeout in httpclient.
    expectPlaces(*page, {{"HTTPServerActive", TParamStore::Local, "httpserver", "Active"},
                         {"HTTPServerPort", TParamStore::Local, "httpserver", "Port"},
                         {"HTTPServerAddress", TParamStore::Local, "httpserver", "Address"},
                         {"HTTPServerHTTPS", TParamStore::Local, "httpserver", "HTTPS"},
                         {"HTTPServerCertFile", TParamStore::Local, "httpserver", "CertFile"},
                         {"HTTPServerKeyFile", TParamStore::Local, "httpserver", "KeyFile"},
                         {"HTTPClientFingerprint", TParamStore::Local, "httpclient", "Fingerprint"},
                         {"HTTPClientActive", TParamStore::Local, "httpclient", "Active"},
                         {"HTTPClientHost", TParamStore::Local, "httpclient", "Host"},
                         {"HTTPClientPort", TParamStore::Local, "httpclient", "Port"},
                         {"HTTPClientCanUseDirectAccess", TParamStore::Local, "httpclient", "CanUseDirectAccess"},
                         {"HTTPClientTimeout", TParamStore::Local, "httpclient", "Timeout"}});
    page->resize(640, 560);
    // The page must stay shown for the address check below, since isVisible is true only while the
    // parents of a widget are visible too.
    page->show();
    saveShot(page.get(), "TParamsFrameHTTP.png");
    // The time-out is the trimmed text as a whole number, 0 when it is none.
    QWidget* timeout = page->Binding(QStringLiteral("HTTPClientTimeout"))->Control;
    // " 15 " is trimmed to 15, while "12.5" is not a whole number and gives 0. An empty field also
    // gives 0 and does not bring back the default of 60.
    for (const auto& [typed, stored] : QList<std::pair<const char*, int>>{{"abc", 0}, {" 15 ", 15}, {"12.5", 0}, {"", 0}}) {
        SetControlValue(timeout, QString::fromUtf8(typed));
        page->Save();
        EXPECT_EQ(AppIniFile().GetHTTPClientTimeout(), stored) << typed;
    }
    // An address open to the network is warned of as it is typed.
    QWidget* address = page->Binding(QStringLiteral("HTTPServerAddress"))->Control;
    for (const auto& [typed, warned] : QList<std::pair<const char*, bool>>{{"0.0.0.0", true}, {"192.168.0.10", true},
                                                                         {"127.0.0.1", false}, {"localhost", false}}) {
        SetControlValue(address, QString::fromUtf8(typed));
        EXPECT_EQ(page->AddressWarning->isVisible(), warned) << typed;
    }
    page.reset();
    checkRoundTrip(&TParamsFrameHTTP::staticMetaObject);
}

TEST_F(ParamsFramesVisualTest, TheConnectionTestAsksTheProgramsOwnServiceOnTheLoopback)
{
    THttpHost httpHost;
    // Declared after the host it points to, so it is destroyed first and the host lives as long as
    // the registration.
    const TRegistration<IDMHost> registration(&httpHost);
    // Deleting the row first lets the insert succeed on a database that already holds this id.
    exec(QStringLiteral("delete from db_users where id = 3000000001"));
    // The password column holds the text encrypted with UserPasswordKey, so the insert has to
    // encrypt it in the same way for the login to match.
    exec(QStringLiteral("insert into db_users (id, name, pass, isdisabled) values (3000000001, 'Кассир', ?, 0)"),
         {EncryptStr(QStringLiteral("пароль 1"), UserPasswordKey())});
    const QString port = QString::number(freePort());
    auto page = open<TParamsFrameHTTP>();
    SetControlValue(page->Binding(QStringLiteral("HTTPServerActive"))->Control, true);
    SetControlValue(page->Binding(QStringLiteral("HTTPServerPort"))->Control, port);
    SetControlValue(page->Binding(QStringLiteral("HTTPClientHost"))->Control, QStringLiteral("127.0.0.1"));
    SetControlValue(page->Binding(QStringLiteral("HTTPClientPort"))->Control, port);

    QString question, caption, answer;
    {
        // The answers are used in order: first the question whether to save, then the message with
        // the result. The lambdas copy the texts out while the dialogs exist, into strings
        // declared outside the block so that they can be checked later.
        TModalAnswers answers({[&question](QDialog* d) {
                                   question = qobject_cast<TConfirmForm1*>(d)->LabelText->text();
                                   return mrOk;
                               },
                               [&caption, &answer](QDialog* d) {
                                   caption = d->windowTitle();
                                   answer = qobject_cast<TMessageForm*>(d)->Labmess->text();
                                   return int(QDialog::Accepted);
                               }});
        page->BtnTestClick();
        // Both dialogs have been answered by the time BtnTestClick returns. Exactly two were
        // asked, so no other dialog came up in between.
        EXPECT_EQ(answers.Asked, 2);
    }
    // The bare carriage returns of the text are shown as line breaks.
    EXPECT_EQ(question, QStringLiteral("Этот тест начнет работать только после того,\nкак данные параметры будут "
                                       "сохранены.\n\n Сохранить параметры и начать тест?"));
    // Saved first: the service follows the page and listens on the loopback.
    EXPECT_TRUE(AppIniFile().GetHTTPServerActive());
    EXPECT_TRUE(dm->HttpServer().Active());
    EXPECT_EQ(dm->HttpServer().ListeningPort(), port.toInt());
    EXPECT_EQ(caption, QStringLiteral("!"));
    EXPECT_EQ(answer, QStringLiteral("Подключение к HTTP-серверу работает.\nТест пройден"));
    // Success is told by the message form alone; a failure comes as a notice, as the next test
    // shows.
    EXPECT_TRUE(notices().isEmpty()) << notices().join(u'\n').toStdString();
}

TEST_F(ParamsFramesVisualTest, TheConnectionTestSavesThePageEvenWhenItFails)
{
    THttpHost httpHost;
    const TRegistration<IDMHost> registration(&httpHost);
    const QString port = QString::number(freePort());
    // The refused run has to come first: it expects the stored port to be still 8085, and the
    // confirmed run replaces it. The server is not switched on in either run, so nothing answers
    // on the port and the confirmed test must fail.
    for (const bool confirmed : {false, true}) {
        // Notices of the pass before would otherwise be counted in this one.
        CloseHints();
        auto page = open<TParamsFrameHTTP>();
        SetControlValue(page->Binding(QStringLiteral("HTTPClientHost"))->Control, QStringLiteral("127.0.0.1"));
        SetControlValue(page->Binding(QStringLiteral("HTTPClientPort"))->Control, port);
        // Only one answer is needed, because a failed test opens no message form after the
        // question.
        TModalAnswers answers({[confirmed](QDialog*) { return confirmed ? mrOk : mrCancel; }});
        page->BtnTestClick();
        EXPECT_EQ(AppIniFile().GetHTTPClientPort(), confirmed ? port : QStringLiteral("8085")) << confirmed;
        const QStringList shown = notices();
        if (!confirmed) {
            EXPECT_TRUE(shown.isEmpty());
            continue;
        }
        // An ASSERT, because the lines below read shown[0] and must not run on an empty list.
        ASSERT_EQ(shown.size(), 1);
        // Only the fixed beginning and the label of the error class are compared; the error's own
        // words in between are left open.
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Ошибка теста HTTP-клиента|Ошибка в HttpClientQueryData: ")))
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("\nКласс ошибки: "))) << shown[0].toStdString();
    }
}

TEST_F(ParamsFramesVisualTest, SoundPageTable)
{
    auto page = open<TParamsFrameSound>();
    const QList<const char*> keys{"InvoiceMarkInserted", "InvoiceMarkDoubleError", "InvoiceMarkError", "InvoiceMarkConfirm"};
    QList<std::pair<const char*, QVariant>> defaults;
    QList<TPlace> places;
    // As on the grid page, the property and the key are the same word, so both lists are built
    // from one set of names; here the values go to the workstation settings, with no sound chosen
    // at first.
    for (const char* key : keys) {
        defaults.append({key, QString()});
        places.append({key, TParamStore::Local, "sound", key});
    }
    expectDefaults(*page, defaults);
    expectPlaces(*page, places);
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameSound.png");
    // "Аудиоэффекты": the cash desk's sound editor.
    QString shown;
    {
        // The click returns only when the editor is closed, so the answer has to be ready
        // beforehand. The editor is rejected at once, and only its class name is kept.
        TModalAnswers answers({[&shown](QDialog* d) {
            shown = QString::fromLatin1(d->metaObject()->className());
            return int(QDialog::Rejected);
        }});
        page->BtnSpeak->click();
    }
    EXPECT_EQ(shown, QStringLiteral("TSpeakForm"));
    page.reset();
    checkRoundTrip(&TParamsFrameSound::staticMetaObject);
    // The round trip leaves its sample text under each key. Reading one back through GetSound
    // shows that this accessor looks in the same place as the page writes to.
    EXPECT_EQ(AppIniFile().GetSound(QStringLiteral("InvoiceMarkConfirm")), QStringLiteral("Проба"));
}

TEST_F(ParamsFramesVisualTest, NotificationsPageTable)
{
    auto page = open<TParamsFrameNotifications>();
    expectDefaults(*page, {{"ShowNotify", true}, {"ShowNotifyOnlyErrors", false}});
    // The keys are given in lower case for reading only, since expectPlaces compares sections and
    // keys without regard to case.
    expectPlaces(*page, {{"ShowNotify", TParamStore::Local, "common", "shownotify"},
                         {"ShowNotifyOnlyErrors", TParamStore::Local, "common", "shownotifyonlyerrors"}});
    page->resize(640, 560);
    page->show();
    saveShot(page.get(), "TParamsFrameNotifications.png");
    // The page is closed before the round trip, which opens two pages of its own, one to save the
    // samples and one to show them.
    page.reset();
    checkRoundTrip(&TParamsFrameNotifications::staticMetaObject);
}

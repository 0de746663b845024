// The table of a settings page: loading, saving, where values land, conversions and captions.
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

namespace {

// Holds a binding of each sort the tests compare: local, shared and database variable, over check,
// number, text, folder, list and radio controls. The controls are public so that a test can type
// into them directly.
class TSamplePage : public TParamsPage
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TSamplePage(QWidget* Parent) : TParamsPage(Parent)
    {
        Fetch = AddCheck(QStringLiteral("Автоматический добор таблицы при просмотре"));
        PARAM_LOCAL(Fetch, AutoFetch);
        Days = AddIntEdit(QStringLiteral("Чистка каталога каждые"));
        // ZeroAsEmpty makes a zero show as an empty edit. The way back is tested too: an emptied
        // edit is saved as 0.
        PARAM_LOCAL(Days, InOutDirCleanDays, ZeroAsEmpty());
        Calc = AddEdit(QStringLiteral("Калькулятор:"));
        // OnlyChanged keeps the shown default "calc.exe" out of the ini file until the user
        // changes the text.
        PARAM_LOCAL(Calc, CalcName).OnlyChanged = true;
        Folder = AddFolderEdit(QStringLiteral("Каталог обмена с другими программами:"));
        PARAM_SHARED(Folder, InOutDir);
        Round = AddList(QStringLiteral("Округление налоговой суммы"),
                        {QStringLiteral("Без округления"), QStringLiteral("Округление от суммы в строке"),
                         QStringLiteral("Округление от цены")});
        PARAM_SHARED(Round, RoundNDS);
        Kind = AddRadioGroup(QStringLiteral("Интерфейс"), {QStringLiteral("MDI"), QStringLiteral("SDI")});
        PARAM_LOCAL(Kind, InterfaceType);
        Logging = AddCheck(QStringLiteral("Встроенная файловая база: логгировать изменения в базе"));
        BindDBVar(Logging, QStringLiteral("DB_FILES_LOGGING"));
        // Loading comes after the last binding, because it fills the controls from the bindings
        // known by then.
        LoadBindings();
    }
    QCheckBox* Fetch;
    QLineEdit* Days;
    QLineEdit* Calc;
    QLineEdit* Folder;
    QComboBox* Round;
    QGroupBox* Kind;
    QCheckBox* Logging;
};

} // namespace

TEST_F(ParamsPageTest, FreshStoresShowTheDefaultsAndEveryValueRoundTrips)
{
    auto page = open<TSamplePage>();
    expectDefaults(*page, {{"AutoFetch", false},
                           {"InOutDirCleanDays", QString()},
                           {"CalcName", QStringLiteral("calc.exe")},
                           {"InOutDir", QString()},
                           {"RoundNDS", 0},
                           {"InterfaceType", 0},
                           {"DB_FILES_LOGGING", false}});
    // The stored key need not match the macro's name: InOutDirCleanDays lands in lower case,
    // InOutDir keeps its case. A database variable has no section, hence the empty one.
    expectPlaces(*page, {{"AutoFetch", TParamStore::Local, "common", "autofetch"},
                         {"InOutDirCleanDays", TParamStore::Local, "common", "inoutdircleandays"},
                         {"InOutDir", TParamStore::Shared, "common", "InOutDir"},
                         {"RoundNDS", TParamStore::Shared, "common", "roundnds"},
                         {"DB_FILES_LOGGING", TParamStore::DBVar, "", "DB_FILES_LOGGING"}});
    // The page is destroyed first, so no older copy of it is alive while the round trip works on
    // the class.
    page.reset();
    checkRoundTrip(&TSamplePage::staticMetaObject);
    // The round trip leaves its values in the stores. Reading them here without the page catches a
    // page that saves and loads consistently but in the wrong place.
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("common"), QStringLiteral("inoutdircleandays"), QString()),
              QStringLiteral("7"));
    EXPECT_EQ(TMyDBIniFile(nullptr, *dm->Ini()).GetRoundNDS(), 1);
}

TEST_F(ParamsPageTest, ConversionsAndUnchangedValues)
{
    auto page = open<TSamplePage>();
    page->Days->setText(QString());
    page->Save();
    // An empty edit of a number is 0; an unchanged value flagged so is not written.
    EXPECT_EQ(AppIniFile().ReadString(QStringLiteral("common"), QStringLiteral("inoutdircleandays"), QStringLiteral("-")),
              QStringLiteral("0"));
    EXPECT_FALSE(AppIniFile().ValueExists(QStringLiteral("common"), QStringLiteral("CalcName")));
    page->Calc->setText(QStringLiteral("kcalc"));
    page->Save();
    EXPECT_EQ(AppIniFile().GetCalcName(), QStringLiteral("kcalc"));
}

TEST_F(ParamsPageTest, SharedCaptionsAreUnderlinedLocalOnesPlain)
{
    auto page = open<TSamplePage>();
    EXPECT_FALSE(CaptionIsUnderlined(page->Fetch));
    EXPECT_FALSE(CaptionIsUnderlined(page->Days));
    EXPECT_TRUE(CaptionIsUnderlined(page->Folder));
    EXPECT_TRUE(CaptionIsUnderlined(page->Round));
    // A database variable counts as shared for the caption, although it is bound by BindDBVar and
    // not PARAM_SHARED.
    EXPECT_TRUE(CaptionIsUnderlined(page->Logging));
    EXPECT_EQ(ControlCaption(page->Folder), QStringLiteral("Каталог обмена с другими программами:"));
}

#include "ParamsPageTest.moc"

// A workstation for the settings pages: a program folder of the test's own (so the workstation
// settings start empty), a database from the schema scripts with the data module connected, and
// the checks that every page's table passes: defaults on a fresh store, each control's value
// written under its section and key and shown again by a new page, captions of shared values
// underlined.
#ifndef SETTINGS_UI_TESTS_PARAMSPAGEFIXTURE_H
#define SETTINGS_UI_TESTS_PARAMSPAGEFIXTURE_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "gui/kmShowHintUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "settings_ui/ParamsPage.h"
#include "shell/AppParamStrUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

class ParamsPageTest : public DataModuleTest
{
protected:
    void SetUp() override
    {
        // Every test starts from empty shared settings.
        exec(QStringLiteral("delete from INI"));
        connectDM();
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        DataModuleTest::TearDown();
        FreeAppIniFile();
    }

    // A new page of the class, as the settings window makes it.
    template <class T>
    std::unique_ptr<T> open()
    {
        return std::unique_ptr<T>(new T(nullptr));
    }
    static std::unique_ptr<TParamsPage> open(const QMetaObject* Class)
    {
        QObject* made = Class->newInstance(Q_ARG(QWidget*, nullptr));
        return std::unique_ptr<TParamsPage>(qobject_cast<TParamsPage*>(made));
    }

    // The text a store keeps under the binding's section and key (the variable's value for a
    // database variable); a null QVariant when there is none.
    QVariant stored(const TParamBinding& B)
    {
        switch (B.Store) {
        case TParamStore::Local:
            if (!AppIniFile().ValueExists(B.Section, B.Key))
                return {};
            return AppIniFile().ReadString(B.Section, B.Key, QString());
        case TParamStore::Shared: {
            TMyDBIniFile shared(nullptr, *dm->Ini());
            if (!shared.ValueExists(B.Section, B.Key))
                return {};
            return shared.ReadString(B.Section, B.Key, QString());
        }
        case TParamStore::DBVar: {
            const QVariant v = dm->GET_DB_VARS(B.Key);
            return v.isNull() ? QVariant() : v;
        }
        case TParamStore::Other:
            break;
        }
        return {};
    }

    // The controls of a fresh page show the defaults: property (or key) and control value.
    void expectDefaults(TParamsPage& Page, const QList<std::pair<const char*, QVariant>>& Defaults)
    {
        for (const auto& [name, expected] : Defaults) {
            const TParamBinding* b = Page.Binding(QLatin1String(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_EQ(ControlValue(b->Control), expected) << name;
        }
    }

    // Where each binding lands: property (or key), store, section and key as the page's table
    // gives them.
    struct TPlace
    {
        const char* Name;
        TParamStore Store;
        const char* Section;
        const char* Key;
    };
    void expectPlaces(TParamsPage& Page, const QList<TPlace>& Places)
    {
        for (const TPlace& p : Places) {
            const TParamBinding* b = Page.Binding(QLatin1String(p.Name));
            ASSERT_NE(b, nullptr) << p.Name;
            EXPECT_EQ(int(b->Store), int(p.Store)) << p.Name;
            EXPECT_EQ(b->Section.toUpper(), QString::fromUtf8(p.Section).toUpper()) << p.Name;
            EXPECT_EQ(b->Key.toUpper(), QString::fromUtf8(p.Key).toUpper()) << p.Name;
        }
    }

    // Every binding of the class: a sample put into its control is written by Save under its
    // section and key (for the stores a test can read) and shown by a new page; shared values
    // have underlined captions, local ones plain.
    void checkRoundTrip(const QMetaObject* Class)
    {
        std::unique_ptr<TParamsPage> page = open(Class);
        ASSERT_TRUE(page) << Class->className();
        QList<QVariant> samples;
        for (const TParamBinding& b : page->Bindings()) {
            const QString name = b.Property.isEmpty() ? b.Key : b.Property;
            const bool shared = b.Store == TParamStore::Shared || b.Store == TParamStore::DBVar;
            if (!ControlCaption(b.Control).isEmpty()) {
                EXPECT_EQ(CaptionIsUnderlined(b.Control), shared) << Class->className() << " " << name.toStdString();
            }
            SetControlValue(b.Control, b.Sample.isValid() ? b.Sample : SampleControlValue(b.Control));
            samples.append(ControlValue(b.Control));
        }
        page->Save();
        for (const TParamBinding& b : page->Bindings()) {
            if (b.Store != TParamStore::Other) {
                EXPECT_TRUE(stored(b).isValid())
                    << Class->className() << " " << (b.Property.isEmpty() ? b.Key : b.Property).toStdString();
            }
        }
        page.reset();
        std::unique_ptr<TParamsPage> again = open(Class);
        ASSERT_EQ(again->Bindings().size(), samples.size());
        for (int i = 0; i < samples.size(); ++i) {
            const TParamBinding& b = again->Bindings()[i];
            EXPECT_EQ(ControlValue(b.Control), samples[i])
                << Class->className() << " " << (b.Property.isEmpty() ? b.Key : b.Property).toStdString();
        }
    }

    QTemporaryDir appFolder;
    const TScopedSetting<QString> exeName{SetAppExeFileName, appFolder.path() + QStringLiteral("/ostprice")};
    const TScopedSetting<QString> paramIni{SetAppParamIni, QString()};
    TestUser* user = new TestUser(qApp);

public:
    ~ParamsPageTest() override { delete user; }
};

#endif // SETTINGS_UI_TESTS_PARAMSPAGEFIXTURE_H

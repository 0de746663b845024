// The checks of whole pages by their tables: for each page class its defaults on fresh stores, the
// section and key of every value, the round trip of every control, and a picture of the page.
#ifndef SETTINGS_UI_TESTS_PARAMSPAGETABLETEST_H
#define SETTINGS_UI_TESTS_PARAMSPAGETABLETEST_H

#include "settings_ui/tests/ParamsPageFixture.h"

class ParamsPageTableTest : public ParamsPageTest
{
protected:
    struct TPageTable
    {
        const QMetaObject* Class;
        QList<std::pair<const char*, QVariant>> Defaults; // every binding of the page
        QList<TPlace> Places;                             // every binding of the page
    };

    // The defaults and places of every page first (on stores no page has written), then the round
    // trips.
    void checkPages(const QList<TPageTable>& Pages)
    {
        for (const TPageTable& p : Pages) {
            SCOPED_TRACE(p.Class->className());
            std::unique_ptr<TParamsPage> page = open(p.Class);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->Bindings().size(), p.Defaults.size());
            EXPECT_EQ(page->Bindings().size(), p.Places.size());
            expectDefaults(*page, p.Defaults);
            expectPlaces(*page, p.Places);
            page->resize(640, 560);
            page->show();
            saveShot(page.get(), (QByteArray(p.Class->className()) + ".png").constData());
        }
        for (const TPageTable& p : Pages)
            checkRoundTrip(p.Class);
    }

    // The texts of the notices on the screen.
    static QStringList notices()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->MessageText();
        return texts;
    }
};

#endif // SETTINGS_UI_TESTS_PARAMSPAGETABLETEST_H

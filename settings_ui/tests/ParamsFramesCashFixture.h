// The cash desk's settings pages: the page fixture with the shared settings at hand, script files
// of the test's own and the check of a "#" button that frees a kept script.
#ifndef SETTINGS_UI_TESTS_PARAMSFRAMESCASHFIXTURE_H
#define SETTINGS_UI_TESTS_PARAMSFRAMESCASHFIXTURE_H

#include "core/Exception.h"
#include "settings_ui/tests/ParamsPageFixture.h"

#include <QFile>
#include <QToolButton>
#include <functional>

class ParamsFramesCashTest : public ParamsPageTest
{
protected:
    // A fresh view of the shared settings (no cache of an earlier read).
    TMyDBIniFile shared() { return TMyDBIniFile(nullptr, *dm->Ini()); }
    static TAppIniFile& Local() { return AppIniFile(); }

    template <class T>
    void shoot(const char* Name)
    {
        auto page = open<T>();
        page->resize(640, 560);
        page->show();
        saveShot(page.get(), Name);
    }

    // A script of the program folder that compiles, or (Broken) one that does not.
    QString scriptFile(const char* Name, bool Broken = false)
    {
        const QString path = appFolder.filePath(QString::fromLatin1(Name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Broken ? "begin x := ; end." : "begin end.");
        return path;
    }

    // The button frees the kept script of Use: with nothing kept it does nothing; a kept script
    // stays in use after its file breaks, until the button frees it and the next use loads the
    // broken file anew.
    void expectFreed(QToolButton* Button, const char* File, const std::function<void()>& Use)
    {
        ASSERT_NE(Button, nullptr);
        EXPECT_EQ(Button->text(), QStringLiteral("#"));
        Button->click();
        scriptFile(File);
        EXPECT_NO_THROW(Use()) << File;
        scriptFile(File, true);
        EXPECT_NO_THROW(Use()) << File;
        Button->click();
        EXPECT_THROW(Use(), Exception) << File;
        Button->click();
    }
};

#endif // SETTINGS_UI_TESTS_PARAMSFRAMESCASHFIXTURE_H

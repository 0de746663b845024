// A workstation in a temporary folder: the executable "<folder>/Apps/shop", its settings files
// there, and the process-wide values that loading settings changes put back after each test.
#ifndef SHELL_TESTS_APPINIFIXTURE_H
#define SHELL_TESTS_APPINIFIXTURE_H

#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmRationalUnit.h"
#include "core/kmStringUtilsCodePage.h"
#include "gui/kmWaitUnit1.h"
#include "services/kmFiles.h"
#include "shell/AppParamStrUnit.h"
#include "shell/IniUnit.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class AppIniTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_formats = FormatSettings;
        m_localTemp = LocalTempDirValue();
        m_pow10 = Pow10AsDecimal.load();
        m_onEdge = WaitIndicatorOnEdge.load();
        m_links = AppIniLinks();
        QStandardPaths::setTestModeEnabled(true);
        QDir().mkpath(appFolder());
        SetAppExeFileName(exeName());
        SetAppCommandLine({exeName()});
    }

    void TearDown() override
    {
        FreeAppIniFile();
        FormatSettings = m_formats;
        SetLocalTempDirValue(m_localTemp);
        Pow10AsDecimal = m_pow10;
        WaitIndicatorOnEdge = m_onEdge;
        AppIniLinks() = m_links;
        SetAppExeFileName(QString());
        SetAppCommandLine({});
        SetAppParamIni(QString());
    }

    QString appFolder() const { return m_dir.path() + QStringLiteral("/Apps/"); }
    QString exeName() const { return appFolder() + QStringLiteral("shop"); }
    QString iniName() const { return appFolder() + QStringLiteral("shop.ini"); }

    // The settings of shop.ini (or another file), loaded.
    std::unique_ptr<TAppIniFile> open(const QString& fileName = QString())
    {
        auto ini = std::make_unique<TAppIniFile>(fileName.isEmpty() ? iniName() : fileName, true);
        ini->Load();
        return ini;
    }

    // A settings file as a Windows program writes it: code page 1251, CR LF.
    void writeWindowsIni(const QString& text, const QString& fileName = QString())
    {
        QFile f(fileName.isEmpty() ? iniName() : fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QString crlf = text;
        crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        f.write(StringToAnsi(crlf));
    }

    QTemporaryDir m_dir;

private:
    TFormatSettings m_formats;
    QString m_localTemp;
    bool m_pow10 = true;
    bool m_onEdge = true;
    TAppIniLinks m_links;
};

#endif // SHELL_TESTS_APPINIFIXTURE_H

// A temporary program folder for tests: the executable, its flag files and the settings folder
// live in it, and the per-user folders point inside it too.
#ifndef TESTKIT_TEMPAPPFOLDER_H
#define TESTKIT_TEMPAPPFOLDER_H

#include "core/ScopedValue.h"
#include "services/kmFiles.h"
#include "testkit/Printers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class TempAppFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir().mkpath(path("bin"));
    }

    // A path inside the temporary folder.
    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }
    // The settings folder, with "/" at the end.
    QString settings() const { return path("bin/"); }

public:
    static void writeFile(const QString& name, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    static QByteArray readFile(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    const TScopedEnv m_dataHome{"XDG_DATA_HOME", QFile::encodeName(path("data"))};
    const TScopedEnv m_configHome{"XDG_CONFIG_HOME", QFile::encodeName(path("config"))};
    const TScopedEnv m_stateHome{"XDG_STATE_HOME", QFile::encodeName(path("state"))};
    const TScopedSetting<QString> m_exeName{SetAppExeFileName, path("bin/ostprice")};
    const TScopedSetting<QString> m_paramIni{SetAppParamIni, QString()};
    const TScopedSetting<QString> m_localTemp{SetLocalTempDirValue, QString()};
};

#endif // TESTKIT_TEMPAPPFOLDER_H

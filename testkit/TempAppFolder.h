// A temporary program folder for tests: the executable, its flag files and the settings folder
// live in it, and the per-user folders point inside it too.
#ifndef TESTKIT_TEMPAPPFOLDER_H
#define TESTKIT_TEMPAPPFOLDER_H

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
        m_oldData = qgetenv("XDG_DATA_HOME");
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        QDir().mkpath(path("bin"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        SetAppExeFileName(path("bin/ostprice"));
        SetAppParamIni(QString());
        SetLocalTempDirValue(QString());
    }

    void TearDown() override
    {
        SetAppExeFileName(QString());
        SetAppParamIni(QString());
        SetLocalTempDirValue(QString());
        restore("XDG_DATA_HOME", m_oldData);
        restore("XDG_CONFIG_HOME", m_oldConfig);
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
    static void restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

    QTemporaryDir m_dir;
    QByteArray m_oldData;
    QByteArray m_oldConfig;
};

#endif // TESTKIT_TEMPAPPFOLDER_H

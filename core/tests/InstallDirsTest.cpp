#include "core/InstallDirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void makeProgram(const QString& name)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

} // namespace

// A build folder keeps the helper beside the executable; an install puts it in libexec/ostprice.
TEST(InstallDirs, HelperBesideTheExecutableFirstThenInTheInstallsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString beside = bin + QStringLiteral("/helper");
    const QString installed = dir.filePath(QStringLiteral("libexec/ostprice/helper"));
    QDir().mkpath(bin);

    EXPECT_EQ(InstalledHelperFolder(bin), dir.filePath(QStringLiteral("libexec/ostprice/")));
    EXPECT_EQ(InstalledHelperFolder(bin + u'/'), dir.filePath(QStringLiteral("libexec/ostprice/")));
    EXPECT_FALSE(IsInstalledTree(bin));
    EXPECT_EQ(HelperProgramPath(bin, QStringLiteral("helper")), beside) << "neither: the name beside, for the error";

    makeProgram(installed);
    EXPECT_TRUE(IsInstalledTree(bin));
    EXPECT_EQ(HelperProgramPath(bin, QStringLiteral("helper")), installed);

    makeProgram(beside);
    EXPECT_EQ(HelperProgramPath(bin, QStringLiteral("helper")), beside);
    EXPECT_FALSE(IsInstalledTree(QString()));
}

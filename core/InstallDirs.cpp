#include "core/InstallDirs.h"

#include <QDir>
#include <QFileInfo>

// The helper folder relative to the executable's, from the install's layout, and the desktop id
// (core/CMakeLists.txt).
#if !defined(OST_BIN_TO_HELPERS) || !defined(OST_APP_ID)
#error "OST_BIN_TO_HELPERS and OST_APP_ID must be defined"
#endif

QString ProgramAppId() { return QStringLiteral(OST_APP_ID); }

QString InstalledHelperFolder(const QString& ExeFolder)
{
    return QDir::cleanPath(QDir(ExeFolder).filePath(QStringLiteral(OST_BIN_TO_HELPERS))) + u'/';
}

bool IsInstalledTree(const QString& ExeFolder)
{
    return !ExeFolder.isEmpty() && QFileInfo(InstalledHelperFolder(ExeFolder)).isDir();
}

QString HelperProgramPath(const QString& ExeFolder, const QString& Name)
{
    const QString beside = QDir(ExeFolder).filePath(Name);
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString installed = InstalledHelperFolder(ExeFolder) + Name;
    return QFileInfo(installed).isExecutable() ? installed : beside;
}

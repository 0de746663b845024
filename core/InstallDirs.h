// The layout of an installed program (CMake's GNUInstallDirs): the executable in <prefix>/bin, its
// helper programs in <prefix>/libexec/ostprice. A build folder keeps the helpers beside the
// executable and has no such folder.
#ifndef CORE_INSTALLDIRS_H
#define CORE_INSTALLDIRS_H

#include <QString>

// The install's folder of the helper programs for an executable in ExeFolder, with "/" at the end.
QString InstalledHelperFolder(const QString& ExeFolder);

// The executable in ExeFolder runs from an installed tree: the install's helper folder exists.
// Such a tree belongs to the package manager, and the program writes nothing in it.
bool IsInstalledTree(const QString& ExeFolder);

// The program's id on the desktop: the name of its desktop entry (without ".desktop"), of its
// AppStream metainfo and of its icon in the icon theme.
QString ProgramAppId();

// A helper program of ours for an executable in ExeFolder: the one beside the executable, else the
// one in the install's helper folder; the name beside the executable when neither exists (the
// caller reports it).
QString HelperProgramPath(const QString& ExeFolder, const QString& Name);

#endif // CORE_INSTALLDIRS_H

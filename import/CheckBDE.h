// The check of the local table engine that the older table drivers need (version 500 or higher).
// The engine is our own and built in (platform/tables, GetBDEVersion of dbkit/kmBDE.h); the
// installer that brought an old engine up to date has no counterpart on this platform.
#ifndef IMPORT_CHECKBDE_H
#define IMPORT_CHECKBDE_H

#include <QString>

// The engine's version is at least 500; a failing version test shows the warning notice
// "Ошибка при проверке номера версии: " with its message and counts as version 0. No dialog.
bool BDEVersionUsable();

// True when the engine is usable. Without Ask an old or missing engine gives false without any
// dialog; with Ask the user is asked to update it, and since no installer can run here the answer
// ends with the message that the installer is missing, and false.
bool CheckBDE(bool Ask, const QString& Folder = QString());

#endif // IMPORT_CHECKBDE_H

// The program speaks Russian whatever the system's locale: Qt's own texts (the file dialogs, the
// standard buttons, the calendar's names of days and months) come from Qt's Russian catalogues,
// and Russian is the default locale of every widget made afterwards.
#ifndef GUI_RUSSIANINTERFACE_H
#define GUI_RUSSIANINTERFACE_H

#include <QStringList>

// Once, after the application object is made. Returns the catalogues loaded ("qtbase_ru" ...);
// a catalogue that is not installed is left out (Qt's English texts stay).
QStringList InstallRussianInterface();

#endif // GUI_RUSSIANINTERFACE_H

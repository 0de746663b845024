// Pictures of windows for a look under a real display: saved into the folder that OST_SHOTS_DIR
// names, nothing when it is unset.
#ifndef TESTKIT_WINDOWSHOTS_H
#define TESTKIT_WINDOWSHOTS_H

#include <QDir>
#include <QString>
#include <QWidget>

inline void saveShot(QWidget* Widget, const char* Name)
{
    const QString folder = qEnvironmentVariable("OST_SHOTS_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    Widget->grab().save(folder + u'/' + QString::fromLatin1(Name));
}

#endif // TESTKIT_WINDOWSHOTS_H

#include "dbkit/kmDBFilesInterfaceUnit.h"

#include <QMutex>
#include <QPointer>

namespace {

QMutex g_modulesMutex;
QList<QPointer<QObject>>& modules()
{
    static QList<QPointer<QObject>> list;
    return list;
}

} // namespace

QList<QObject*> ScreenDataModules()
{
    QMutexLocker lock(&g_modulesMutex);
    QList<QObject*> out;
    for (const QPointer<QObject>& m : modules()) {
        if (m)
            out << m.data();
    }
    return out;
}

void AddScreenDataModule(QObject* dataModule)
{
    QMutexLocker lock(&g_modulesMutex);
    if (dataModule && !modules().contains(dataModule))
        modules().append(dataModule);
}

void RemoveScreenDataModule(QObject* dataModule)
{
    QMutexLocker lock(&g_modulesMutex);
    modules().removeIf([dataModule](const QPointer<QObject>& m) { return !m || m.data() == dataModule; });
}

IDBFilesInterface* GetDBFilesInterface(QObject* component)
{
    if (component)
        return qobject_cast<IDBFilesInterface*>(component);
    return FindScreenDataModule<IDBFilesInterface>();
}

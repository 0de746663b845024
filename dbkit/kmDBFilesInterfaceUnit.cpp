#include "dbkit/kmDBFilesInterfaceUnit.h"

#include <QCoreApplication>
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
    modules().removeAll(dataModule);
}

IDBFilesInterface* GetDBFilesInterface(QObject* component)
{
    if (component)
        return qobject_cast<IDBFilesInterface*>(component);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        for (QObject* child : app->children()) {
            if (auto* intf = qobject_cast<IDBFilesInterface*>(child))
                return intf;
        }
    }
    for (QObject* module : ScreenDataModules()) {
        if (auto* intf = qobject_cast<IDBFilesInterface*>(module))
            return intf;
    }
    return nullptr;
}

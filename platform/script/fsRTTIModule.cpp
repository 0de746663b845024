#include "platform/script/fsRTTIModule.h"

#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QMutex>

namespace {

QMutex& listMutex()
{
    static QMutex mutex;
    return mutex;
}

QList<TfsRTTIModuleEntry>& moduleList()
{
    static QList<TfsRTTIModuleEntry> list;
    return list;
}

QString notFoundText(const QString& module, const TfsClassVariable* classType, const QString& what,
                     const QString& name)
{
    return QStringLiteral("В модуле ") + module + QStringLiteral(" не найдено: ") + what + u' '
        + (classType ? classType->Name + u'.' : QString()) + name;
}

} // namespace

TfsRTTIModule::TfsRTTIModule(TfsScript* AScript)
    : m_script(AScript), m_position(AScript ? AScript->ModuleBeingMade() : -1)
{
}

TfsRTTIModule::Binding TfsRTTIModule::binding() const
{
    // Only while the script makes this very instance; a callback bound later is the instance's.
    if (m_position < 0 || m_script->ModuleBeingMade() != m_position)
        return {Binding::Own, nullptr};
    switch (m_script->DeclaringMode()) {
    case TfsScript::DeclareMode::Sharing: return {Binding::Running, m_script->LayerBeingMade()};
    case TfsScript::DeclareMode::Remaking: return {Binding::Skipped, nullptr};
    default: return {Binding::Own, nullptr};
    }
}

void fsRegisterRTTIModule(const char* className, TfsRTTIModuleFactory factory)
{
    QString name = QString::fromLatin1(className);
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    if (colons >= 0)
        name = name.mid(colons + 2);
    QMutexLocker lock(&listMutex());
    moduleList().append({name, std::move(factory)});
}

QList<TfsRTTIModuleEntry> fsRTTIModules()
{
    QMutexLocker lock(&listMutex());
    return moduleList();
}

void RaiseScriptMethodNotFound(const QString& ModuleClassName, const TfsClassVariable* ClassType,
                               const QString& MethodName)
{
    throw Exception(notFoundText(ModuleClassName, ClassType, QStringLiteral("процедура или функция"), MethodName));
}

void RaiseScriptMethodNotFound(const TfsRTTIModule* Module, const TfsClassVariable* ClassType,
                               const QString& MethodName)
{
    RaiseScriptMethodNotFound(Module ? Module->ClassName() : QString(), ClassType, MethodName);
}

void RaiseScriptPropertyNotFound(const TfsRTTIModule* Module, const TfsClassVariable* ClassType,
                                 const QString& PropName)
{
    // The first letter of the word is the Latin c, as the system has always written it.
    throw Exception(notFoundText(Module ? Module->ClassName() : QString(), ClassType,
                                 QStringLiteral("cвойство"), PropName));
}

#include "platform/script/fsException.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace fs {

QString exceptionClassName(const std::exception& e)
{
    if (auto* raised = dynamic_cast<const ScriptException*>(&e))
        return raised->className();
    if (dynamic_cast<const EAbort*>(&e))
        return QStringLiteral("EAbort");
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    QString name = status == 0 && demangled ? QString::fromLatin1(demangled) : QString();
    std::free(demangled);
    if (name.startsWith(QLatin1String("std::")) || name.contains(u'<'))
        return QStringLiteral("Exception");
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    if (colons >= 0)
        name = name.mid(colons + 2);
    if (name.isEmpty())
        return QStringLiteral("Exception");
    return name;
}

} // namespace fs

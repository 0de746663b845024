// Exceptions as scripts see them: the script class Exception (objects of TfsException), and the
// C++ exception that a script's "raise" throws. Exceptions of the program reach a script's
// "on E: <class> do" under the script class named like their C++ class (EAbort ...), or as
// Exception.
#ifndef PLATFORM_SCRIPT_FSEXCEPTION_H
#define PLATFORM_SCRIPT_FSEXCEPTION_H

#include "core/Exception.h"

#include <QObject>
#include <exception>

class TfsException : public QObject
{
    Q_OBJECT
public:
    TfsException(const QString& message, const QString& className, QObject* parent = nullptr)
        : QObject(parent), Message(message), ExceptionClass(className) {}
    QString Message;
    QString ExceptionClass;
};

namespace fs {

// Raised by a script's "raise" with an exception object of a class other than EAbort.
class ScriptException : public Exception
{
public:
    ScriptException(const QString& message, const QString& className,
                    std::source_location where = std::source_location::current())
        : Exception(message, where), m_className(className) {}
    const QString& className() const { return m_className; }

private:
    QString m_className;
};

// The script class name of any exception: the raised class, or the C++ class name.
QString exceptionClassName(const std::exception& e);

} // namespace fs

#endif // PLATFORM_SCRIPT_FSEXCEPTION_H

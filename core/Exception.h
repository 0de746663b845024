// The one error convention: exceptions of class Exception (or a descendant) carry the Russian
// message the user sees, where they were raised, and the call stack at that point.
// EAbort is the silent abort: handlers stop the operation and show nothing.
#ifndef CORE_EXCEPTION_H
#define CORE_EXCEPTION_H

#include <QByteArray>
#include <QString>
#include <exception>
#include <source_location>
#include <vector>

class Exception : public std::exception
{
public:
    explicit Exception(QString message, std::source_location where = std::source_location::current());

    const QString& message() const noexcept { return m_message; }
    void setMessage(const QString& message);
    // "file:line (function)" of the throw site.
    QString where() const;
    // Return addresses of the call stack when the exception was made (innermost first).
    const std::vector<void*>& stack() const noexcept { return m_stack; }
    // The stack as text, one frame a line, symbolised as far as the binary allows.
    QString stackText() const;

    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    std::source_location m_where;
    std::vector<void*> m_stack;
};

// Silent abort: stops an operation without an error message.
class EAbort : public Exception
{
public:
    explicit EAbort(QString message = QStringLiteral("Operation aborted"),
                    std::source_location where = std::source_location::current())
        : Exception(std::move(message), where) {}
};

// The run-time library's arithmetic errors: a checked integer operation that would overflow, and a
// value outside the range of its target type.
class EIntOverflow : public Exception
{
public:
    explicit EIntOverflow(std::source_location where = std::source_location::current())
        : Exception(QStringLiteral("Integer overflow"), where) {}
};

class ERangeError : public Exception
{
public:
    explicit ERangeError(std::source_location where = std::source_location::current())
        : Exception(QStringLiteral("Range check error"), where) {}
};

// Throws EAbort (the platform's Abort).
[[noreturn]] void Abort();

// The message of any exception: Exception::message(), or what() of a standard one as UTF-8.
QString ExceptionMessage(const std::exception& e);
// The message of the exception being handled; only inside a catch block.
QString CurrentExceptionMessage();

#endif // CORE_EXCEPTION_H

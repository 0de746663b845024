#include "core/Exception.h"

#include <execinfo.h>

Exception::Exception(QString message, std::source_location where)
    : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_where(where)
{
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    m_stack.assign(frames + (n > 1 ? 1 : 0), frames + n);
}

void Exception::setMessage(const QString& message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}

QString Exception::where() const
{
    return QStringLiteral("%1:%2 (%3)")
        .arg(QString::fromUtf8(m_where.file_name()))
        .arg(m_where.line())
        .arg(QString::fromUtf8(m_where.function_name()));
}

QString Exception::stackText() const
{
    QString out;
    if (m_stack.empty())
        return out;
    char** symbols = ::backtrace_symbols(m_stack.data(), int(m_stack.size()));
    for (size_t i = 0; i < m_stack.size(); ++i) {
        out += symbols ? QString::fromLocal8Bit(symbols[i])
                       : QStringLiteral("0x%1").arg(quintptr(m_stack[i]), 0, 16);
        out += u'\n';
    }
    ::free(symbols);
    return out;
}

void Abort() { throw EAbort(); }

QString ExceptionMessage(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

QString CurrentExceptionMessage()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return ExceptionMessage(e);
    } catch (...) {
        // Not one of ours nor a standard one: nothing to read from it.
        return QStringLiteral("Неизвестная ошибка");
    }
}

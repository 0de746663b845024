/*
 * Builds the text of one JSON object by appending name and value pairs to a single string. Add and
 * AddStrings turn their value into JSON text first and then go through AddRaw, which does the
 * appending and returns the writer so that calls can be chained.
 */
#include "mdlp/MDLPJsonWriter.h"

#include "core/kmStringUtilsWeb.h"

TMDLPJsonWriter& TMDLPJsonWriter::AddRaw(const QString& Name, const QString& Value)
{
    // The comma goes in front of a member, never after one, so the text can be closed at any
    // moment.
    if (!m_members.isEmpty())
        m_members += u',';
    m_members += Quote(Name) + u':' + Value;
    return *this;
}

TMDLPJsonWriter& TMDLPJsonWriter::Add(const QString& Name, const QString& Value)
{
    return AddRaw(Name, Quote(Value));
}

TMDLPJsonWriter& TMDLPJsonWriter::Add(const QString& Name, qint64 Value)
{
    return AddRaw(Name, QString::number(Value));
}

TMDLPJsonWriter& TMDLPJsonWriter::AddStrings(const QString& Name, const QStringList& Values)
{
    return AddRaw(Name, StringArray(Values));
}

QString TMDLPJsonWriter::Quote(const QString& Value)
{
    return JSONQuoteString(Value, false);
}

QString TMDLPJsonWriter::StringArray(const QStringList& Values)
{
    QString s = QStringLiteral("[");
    for (qsizetype i = 0; i < Values.size(); ++i) {
        if (i)
            s += u',';
        s += Quote(Values[i]);
    }
    return s + u']';
}

// JSON request bodies written member by member: the members stay in the order they are added
// (QJsonObject sorts its keys) and every string value is escaped, so a serial holding a double
// quote or a backslash reaches the peer intact. No blanks between tokens.
#ifndef MDLP_MDLPJSONWRITER_H
#define MDLP_MDLPJSONWRITER_H

#include <QString>
#include <QStringList>

class TMDLPJsonWriter
{
public:
    TMDLPJsonWriter& Add(const QString& Name, const QString& Value);
    TMDLPJsonWriter& Add(const QString& Name, qint64 Value);
    // Value is JSON text already (an object or array of this writer, a placeholder).
    TMDLPJsonWriter& AddRaw(const QString& Name, const QString& Value);
    TMDLPJsonWriter& AddStrings(const QString& Name, const QStringList& Values);

    // The members without braces; Text() with them.
    const QString& Members() const { return m_members; }
    QString Text() const { return u'{' + m_members + u'}'; }

    // The JSON string literal of Value, quotes included.
    static QString Quote(const QString& Value);
    // "[" + the quoted values joined by "," + "]".
    static QString StringArray(const QStringList& Values);

private:
    QString m_members;
};

#endif // MDLP_MDLPJSONWRITER_H

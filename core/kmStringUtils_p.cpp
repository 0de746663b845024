#include "core/kmStringUtils_p.h"

#include "core/Variants.h"

namespace kmStringUtilsPrivate {

QString TrimText(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QString UpperText(const QString& S)
{
    QString out = S;
    const qsizetype n = out.size();
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(p[i]) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t u = QChar::toUpper(QChar::surrogateToUcs4(p[i], p[i + 1]));
            if (QChar::requiresSurrogates(u)) {
                p[i] = QChar::highSurrogate(u);
                p[i + 1] = QChar::lowSurrogate(u);
            }
            ++i;
        } else {
            const char32_t u = QChar::toUpper(char32_t(p[i]));
            if (!QChar::requiresSurrogates(u))
                p[i] = char16_t(u);
        }
    }
    return out;
}

qint64 TextToInt64(const QString& S, qint64 Default)
{
    const QString t = TrimText(S);
    bool ok = false;
    qint64 v = 0;
    QStringView digits(t);
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.startsWith(u'-');
        digits = digits.sliced(1);
    }
    if (digits.startsWith(u'$'))
        v = qint64(digits.sliced(1).toULongLong(&ok, 16));
    else if (digits.startsWith(u"0x", Qt::CaseInsensitive))
        v = qint64(digits.sliced(2).toULongLong(&ok, 16));
    else if (!digits.isEmpty() && digits[0].isDigit())
        v = digits.toLongLong(&ok, 10);
    if (!ok)
        return Default;
    return negative ? -v : v;
}

QString VariantText(const QVariant& V)
{
    if (VarIsClear(V))
        return QString();
    if (V.metaType().id() == QMetaType::Bool)
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return V.toString();
}

} // namespace kmStringUtilsPrivate

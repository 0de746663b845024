#include "core/kmStringUtils_p.h"

namespace kmStringUtilsPrivate {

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

} // namespace kmStringUtilsPrivate

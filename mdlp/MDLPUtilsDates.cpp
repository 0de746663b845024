// MDLP date-time texts and the names of the journal markers.
#include "mdlp/MDLPUtilsUnit.h"

#include "core/kmStringUtilsConv.h"

#include <QTimeZone>

namespace TMDLPUtils {

// 15:00:00 in Moscow is 12:00 UTC and comes back as 17:00 on a computer at UTC+5. A text of this
// shape with an impossible date gives the zero date, 30.12.1899; texts of other shapes are parsed
// without the Moscow shift.
QDateTime FIXMSKDAteTime(const QString& Value)
{
    const QDateTime zero(QDate(1899, 12, 30), QTime());
    if (Value.size() == 19 && Value[4] == u'-' && Value[7] == u'-' && Value[10] == u' ' && Value[13] == u':'
        && Value[16] == u':') {
        // Moscow time, UTC+3 all year.
        const QDateTime moscow = QDateTime::fromString(Value, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!moscow.isValid())
            return zero;
        return QDateTime(moscow.date(), moscow.time(), QTimeZone(3 * 3600)).toLocalTime();
    }
    return StrToDateTimeProtected(Value, zero);
}

QString LastDocName(qint64 ID_ORG, const QString& DOC_TYPE)
{
    // Type "X" and organisation 7 give "MDLPXLastDoc-7"; LastDocDTName gives "MDLPXLastDocDT-7".
    return QStringLiteral("MDLP") + DOC_TYPE + QStringLiteral("LastDoc-") + QString::number(ID_ORG);
}

QString LastDocDTName(qint64 ID_ORG, const QString& DOC_TYPE)
{
    return QStringLiteral("MDLP") + DOC_TYPE + QStringLiteral("LastDocDT-") + QString::number(ID_ORG);
}

} // namespace TMDLPUtils

/*
 * Maps the body numbers 1..4 to names held in one table, which serves both the lookup and the SQL
 * CASE.
 */
#include "registers/BadSeriesOrganTypes.h"

namespace {

// The position is the number minus one: 3 gives "Региональная лаборатория".
const char* const kOrganTypeNames[] = {"Департамент КК РФ", "Представительство производителя", "Региональная лаборатория",
                                       "ФС надзора"};

} // namespace

QString OrganTypeName(int OrganType)
{
    return OrganType >= 1 && OrganType <= 4 ? QString::fromUtf8(kOrganTypeNames[OrganType - 1]) : QString();
}

QString OrganTypeCaseSQL(const QString& Column)
{
    QString r = QStringLiteral("cast(case ") + Column;
    for (int i = 1; i <= 4; ++i)
        r += QStringLiteral(" when %1 then '%2'").arg(i).arg(OrganTypeName(i));
    return r + QStringLiteral(" else null end as varchar(100))");
}

#include "refbooks/r7RefElementNotifiesUnit.h"

#include "refbooks/r7RefNotifiesUnit.h"

// The block holds "true" until a caller puts a condition into it.
QString tr7RefElementNotifies::SQLText()
{
    return QStringLiteral("select * from ") + TableName() + QStringLiteral(" where true and /*ShowErrors*/true/**/");
}

QStringList tr7RefElementNotifies::GetOrderFieldArr()
{
    return {QStringLiteral("Дата и вр. создания = regdt_create desc")};
}

TRefSelectFormClass tr7RefElementNotifies::GetSelectFormClass()
{
    return RefSelectFormClass<Tr7RefNotifiesForm>();
}

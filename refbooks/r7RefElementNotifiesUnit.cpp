/*
 * Gives the notifications book its select, its sort choice and its selection window, and sets or
 * clears the read and closed marks. The select only reads; SetMarks writes straight to the same
 * table by id, in a transaction of its own.
 */
#include "refbooks/r7RefElementNotifiesUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "refbooks/r7RefNotifiesUnit.h"

#include <QDateTime>

// The block holds "true" until a caller puts a condition into it.
QString tr7RefElementNotifies::SQLText()
{
    return QStringLiteral("select * from ") + TableName() + QStringLiteral(" where true and /*ShowErrors*/true/**/");
}

QStringList tr7RefElementNotifies::GetOrderFieldArr()
{
    // The caption stands left of the equals sign, the order expression right of it; desc puts the
    // newest first.
    return {QStringLiteral("Дата и вр. создания = regdt_create desc")};
}

TRefSelectFormClass tr7RefElementNotifies::GetSelectFormClass()
{
    return RefSelectFormClass<Tr7RefNotifiesForm>();
}

void tr7RefElementNotifies::SetMarks(const QStringList& IDs, const QString& Column, bool Set)
{
    // The name goes into the SQL text and cannot be a parameter, so only these two columns pass,
    // in either letter case.
    const QString column = Column.toUpper();
    if (column != QStringLiteral("REGDT_READ") && column != QStringLiteral("REGDT_CLOSE"))
        throw Exception(QStringLiteral("Поле ") + Column + QStringLiteral(" не является отметкой уведомления"));
    // Taken once, so all ids get the same time; Null clears the mark.
    const QVariant value = Set ? QVariant(QDateTime::currentDateTime()) : VarNull();
    IDMFibInterface* dm = FindDMFibInterface();
    if (!dm || !dm->GetFibDB())
        throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMFibInterface (kmRefElementUnit)"));
    TFbTransaction tr(dm->GetFibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    for (const QString& id : IDs)
        FibExecSQLTr(QStringLiteral("update ") + TableName() + QStringLiteral(" set ") + FibQuotedName(column)
                         + QStringLiteral(" = :value where id = :id"),
                     {value, id}, &tr);
    // One commit after the loop covers all ids; an empty list commits without any update.
    scope.commit();
}

#include "core/kmInvokeDispatch.h"

#include "core/Exception.h"

void AsDispatch(const QVariant&)
{
    throw Exception(QStringLiteral("IDispatch not found in Variant parameter (function AsDispatch)"));
}

void InvokeDispatchMethod(const QVariant& Obj, const QString&, QVariantList&, QVariant& Result, const QList<bool>&)
{
    Result = QVariant();
    AsDispatch(Obj);
}

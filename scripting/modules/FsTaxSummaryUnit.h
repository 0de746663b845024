// The script module of the price formulas and the summary by VAT rate (category "Ostrel"): the
// mark-up and registry-price functions, the VAT sums and their SQL, the enumeration TSummaryType
// and the class TSummary with its current row as properties.
#ifndef SCRIPTING_MODULES_FSTAXSUMMARYUNIT_H
#define SCRIPTING_MODULES_FSTAXSUMMARYUNIT_H

#include "platform/script/fsRTTIModule.h"

class TfsClassVariable;

class TFunctions_TaxSummary : public TfsRTTIModule
{
public:
    explicit TFunctions_TaxSummary(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant CallSummary(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                         TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);
};

#endif // SCRIPTING_MODULES_FSTAXSUMMARYUNIT_H

// The business look-ups of the data module's script module: organisations, goods and marks,
// internal barcodes, prices, discounts, registers, string distance and enumerations. The module's
// constructor declares them through DBMainScriptsDeclareLookups and its dispatcher hands each
// call to DBMainScriptsCallLookup first.
#ifndef SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H
#define SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H

#include "platform/script/fsItems.h"

#include <QString>
#include <QVariant>

class TfsScript;

// Declares the look-ups' types, constant and functions in the script, every function bound to call.
void DBMainScriptsDeclareLookups(TfsScript* s, const TfsCallMethodEvent& call);
// Runs the look-up of that upper-cased name; false for a name that is not one of them.
bool DBMainScriptsCallLookup(const QString& MethodName, TfsMethodParams& Params, QVariant& Result);

#endif // SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H

// The business look-ups of the data module's script module: organisations, goods and marks,
// internal barcodes, prices, discounts, registers, string distance and enumerations. The module's
// constructor declares them through DBMainScriptsDeclareLookups and its dispatcher hands each
// call to DBMainScriptsCallLookup first. Without a data module (DM) every look-up answers an
// empty value and does nothing.
#ifndef SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H
#define SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H

#include "platform/script/fsItems.h"

#include <QString>
#include <QVariant>

class TfsScript;

// Declares the look-ups' types, constant and functions in the script, every function bound to call.
// Among them are the register loaders and the invoice export, which the module's own dispatcher
// runs (DBMainScriptsUnit.h).
void DBMainScriptsDeclareLookups(TfsScript* s, const TfsCallMethodEvent& call);
// Runs the look-up of that upper-cased name; false for a name that is not one of them (the
// register loaders and the export included).
bool DBMainScriptsCallLookup(const QString& MethodName, TfsMethodParams& Params, QVariant& Result);

#endif // SCRIPTING_MODULES_DBMAINSCRIPTSLOOKUPS_H

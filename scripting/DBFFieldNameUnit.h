// The fixed table that pairs long column names of the family's invoice package body with the
// short names (at most ten characters) its dBASE form carries.
#ifndef SCRIPTING_DBFFIELDNAMEUNIT_H
#define SCRIPTING_DBFFIELDNAMEUNIT_H

#include "core/TStringList.h"

#include <QString>

// Clears List and adds one "LONG=SHORT" line per table entry, in table order; nothing without a
// list.
void FillDBFFieldNameMap(TStringList* List);
// The short name of the first entry whose long name equals Name without regard to case; Name
// itself when none does.
QString ShortDBFFieldName(const QString& Name);

#endif // SCRIPTING_DBFFIELDNAMEUNIT_H

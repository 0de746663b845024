// The issuing bodies of the letters of rejected series (bad_s_letters.organ_type).
#ifndef REGISTERS_BADSERIESORGANTYPES_H
#define REGISTERS_BADSERIESORGANTYPES_H

#include <QString>

// The name of an issuing body 1..4; empty for other values.
QString OrganTypeName(int OrganType);
// A CASE over the column that gives the four names as quoted literals, null otherwise (as varchar,
// not blank-padded).
QString OrganTypeCaseSQL(const QString& Column);

#endif // REGISTERS_BADSERIESORGANTYPES_H

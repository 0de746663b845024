// The code lists of the GIS MT operator (product groups, package types, authorities, code
// statuses, emission types, document types, withdrawal reasons, document statuses, turnover types)
// and the look-ups over them: a name for a code, a code for a name or an entry number, codes for a
// list of names, and an SQL expression that shows the names of stored codes. Pure functions: no
// state, no network, no database.
//
// Entries are numbered from 1 in the order of each list; an entry with an empty code and name is a
// gap that keeps the operator's numbering of product groups. Codes and names are compared ignoring
// the case of the Latin letters A to Z only; every other character, Cyrillic letters included,
// must match exactly. Several entries of a list may share a name (withdrawal reasons "Утрата",
// "Уничтожение", "Отзыв с рынка" ...): a name then leads back to the first of them only, so a
// stored code is kept as a code, never found again by its name.
#ifndef SERVICES_GISMTUTILSCODES_H
#define SERVICES_GISMTUTILSCODES_H

#include "services/CodeNameTable.h"

#include <QString>
#include <QStringList>

namespace TGisMTUtils {

using TNameREC = TCodeName;

// The operator's product groups; the entry number is the operator's number of the group.
extern const TNameREC GisMTProductGroups[48];
// Package types of a code (generalPackageType, packageType).
extern const TNameREC GisMTPackageTypes[11];
// Supervising authorities (ogvs).
extern const TNameREC GisMTAuthorities[7];
// Statuses of a code (status, statusEx).
extern const TNameREC GisMTCisStatuses[9];
// Extended statuses of a code (statusExt).
extern const TNameREC GisMTCisStatusesEx[20];
// Emission types (emissionType).
extern const TNameREC GisMTEmissionTypes[7];
// Permit document types of a code and primary document types of a withdrawal.
extern const TNameREC GisMTDocumentTypes[14];
// Withdrawal reasons and actions (withdrawReason, eliminationReason, the action of a withdrawal).
extern const TNameREC GisMTWithdrawReasons[49];
// Statuses of a document.
extern const TNameREC GisMTDocStatuses[11];
// Turnover types (turnoverType).
extern const TNameREC GisMTTurnoverTypes[2];

// The code / name of entry number Index1 (from 1). Out of range: empty when EmptyIfEmpty, else the
// number Index1 - 1 and " ?".
QString GetCode(TCodeNameTable Arr, int Index1, bool EmptyIfEmpty = false);
QString GetName(TCodeNameTable Arr, int Index1, bool EmptyIfEmpty = false);
// The code of the first entry of that name; none: empty when EmptyIfEmpty, else "?".
QString GetCode(TCodeNameTable Arr, const QString& Name, bool EmptyIfEmpty = false);
// The name of the first entry of that code; none: empty when EmptyIfEmpty, else Code and " ?".
QString GetName(TCodeNameTable Arr, const QString& Code, bool EmptyIfEmpty = false);
// Names split at every NameSeparator (an empty one splits nothing), each piece trimmed and turned
// into its code (empty when the name is not in the list); as many codes as pieces, in their order.
QStringList GetCodes(TCodeNameTable Arr, const QString& Names, const QString& NameSeparator);
// " decode(FieldName,'code','name',...,FieldName||' -?')" over the entries with a code: a stored
// code shows as its name, any other value as itself followed by " -?".
QString GetNamesSQL(TCodeNameTable Arr, const QString& FieldName);
// The traffic-light description of a code's status group number; "?" for no group.
QString GetStatusGroupDescr(int Status);

// The marking code (CIS) of a scanned text: trimmed, a leading group separator (character 29)
// dropped; a code beginning "01" cut at the first group separator; a code of 15 or more
// characters without one becomes "01" + its first 14 + "21" + the rest; else empty.
QString ExtractCIS(const QString& Code);

} // namespace TGisMTUtils

#endif // SERVICES_GISMTUTILSCODES_H

// The Russian texts of the MDLP code lists (withdrawal types and reasons, emission types,
// destruction types and reasons, SGTIN statuses, acceptance types, exchange statuses of a mark,
// withdrawal kinds of the SGTIN registry), the name functions over them and two SQL expressions
// that show such a code column as its text inside a select. Pure functions: no state, no database.
//
// The lists keep their order; codes are unique within a list (two codes may share a name, as the
// withdrawal reasons 4 and 5 do), so a stored code is always kept as the code itself.
#ifndef SERVICES_MDLPUTILSCODES_H
#define SERVICES_MDLPUTILSCODES_H

#include "services/CodeNameTable.h"

#include <QString>

namespace TMDLPUtils {

extern const TCodeName WithdrawalTypes[22];
extern const TCodeName WithdrawalReasons[16];
extern const TCodeName EmissionTypes[3];
extern const TCodeName DestructionTypes[3];
extern const TCodeName DestructionReasons[7];
extern const TCodeName SGTINStatuses[54];
// Acceptance (sent) types of a mark, codes 0 to 3.
extern const TCodeName SentTypes[4];
// Exchange statuses of a mark, codes 1 to 8.
extern const TCodeName DocIOStatuses[8];
// Withdrawal kinds of the SGTIN registry, codes 1 to 5.
extern const TCodeName ExitTypes[5];

// pType compared exactly (case and blanks count) with the codes of the list. Found: pType, ": " and
// the name when TypeAndName, else the name alone. Not found: pType and ": ?".
QString GetWithdrawalTypeName(const QString& pType, bool TypeAndName);
QString GetWithdrawalReasonName(const QString& pType, bool TypeAndName);
QString GetDESTRUCTIONTypeName(const QString& pType, bool TypeAndName);
QString GetDestructionReasonName(const QString& pType, bool TypeAndName);
// As above, but pType is read as a number after trimming (0 when it is none); the result still
// shows pType as given.
QString GetEmissionTypeName(const QString& pType, bool TypeAndName);
// The text of an SGTIN status (exact comparison), or the status itself when it is not listed.
QString GetStatusSGTINText(const QString& status);
// The text of 0 to 3, empty for -1, else the number.
QString GetSentTypeText(int SENT_TYPE);
// " decode(FieldName,0,'...',...,3,'...',FieldName)": an unlisted value shows itself.
QString GetSentTypeTextSQL(const QString& FieldName);
// The text of 1 to 8, else empty.
QString GetDOCIOStatusText(int IO_STATUS);
// " decode(FieldName,1,'...',...,8,'...',FieldName)": an unlisted value shows itself.
QString GetDocIOStatusTextSQL(const QString& FieldName);
// The text of 1 to 5, else the number.
QString GetExitTypeText(int EXIT_TYPE);

} // namespace TMDLPUtils

#endif // SERVICES_MDLPUTILSCODES_H

// Firebird routines about the server and its schema: attachments through the monitoring tables,
// tables and procedures, and context variables. Included by kmFib.h.
#ifndef DBKIT_KMFIBMETA_H
#define DBKIT_KMFIBMETA_H

#include "dbkit/FbDatabase.h"
#include "dbkit/kmDB.h"

#include <QList>
#include <QObject>
#include <QVariant>

// Name spaces of context variables: "SYSTEM", "USER_SESSION", "USER_TRANSACTION".
enum TContextSpace { csSystem, csSession, csTransaction };
using TFBContextSpace = TContextSpace;
QString ContextSpaceName(TContextSpace space);

// One parameter of a stored procedure.
struct ProcParamsREC
{
    int ID = 0;          // parameter number
    QString Name;
    QString type_name;   // the server's type name
    int Length = 0;
    int Scale = 0;
    TFieldType DataType = ftUnknown;
    QString DataTypeName;
};
using ProcParamsARR = QList<ProcParamsREC>;

// The field type and SQL type of a server type: an unknown type is text of Length 1000; an integer
// type with a scale is a floating-point number; floating-point types stay so.
void FbApplyTypeRules(const QString& typeName, int scale, int& length, TFieldType& dataType,
                      QString& dataTypeName);

// " and MON$SYSTEM_FLAG<>1" on a server whose monitoring tables have the flag (ODS 12 and
// later), else empty.
QString FibMonitoringFilter(TFbDatabase* db);
// Deletes every other attachment of the database (All: every one, this one included; the own
// connection is then closed locally as lost).
void FibFreeConnections(TFbDatabase* db, bool all);
// Deletes the listed attachments; when the own one is among them the own connection is closed
// locally as lost.
void FibFreeConnections(TFbDatabase* db, const QList<qint64>& attachmentIds);
int FibGetOtherConnectionsCount(TFbDatabase* db);
// Forgets the connection without the server: its statements and transactions end locally.
void FibCloseLostConnection(TFbDatabase* db);

// A table or view of that name (without regard to case); system tables only with WithSystem.
// A table, column or index name as SQL: trimmed, in double quotes, inner quotes doubled.
QString FibQuotedName(const QString& name);

bool FibTableExists(TFbDatabase* db, const QString& tableName, bool withSystem = false);
// Names of the tables and views, sorted; system ones only with WithSystem.
QStringList FibGetTableNames(TFbDatabase* db, bool withSystem = false);
bool FibIsProcedure(TFbDatabase* db, const QString& procName);

// Input (Input) or output parameters of a procedure, in parameter order.
ProcParamsARR FibGetProcParameters(TFbDatabase* db, const QString& procName, bool input);
// Columns of a table or view, in the server's order; empty for a name that is neither.
TableFieldARR FibGetFields(TFbDatabase* db, const QString& tableName);
TableFieldREC FibGetField(TFbDatabase* db, const QString& tableName, const QString& fieldName);
// A select list of a table's columns or a procedure's output parameters: "SRC.NAME AS NAME_DST,...",
// upper-cased. IncludeFields limits the names (ExcludeFields then drops some of those); a
// destination alias gives every column an alias of at most 31 characters; Quote quotes names.
QString FibGetFieldsSQL(TFbDatabase* db, const QString& sourceName, const QStringList& includeFields,
                        const QStringList& excludeFields, const QString& sourceAliasName,
                        const QString& destinationAliasName, bool quote);

// Context variables through any component of the layer (database, transaction, statement):
// resolved to its database and read or set in a transaction of its own.
QVariant FibGetContextParams(QObject* component, TFBContextSpace space, const QString& varName);
void FibSetContextParams(QObject* component, TFBContextSpace space, const QString& varName,
                         const QString& varValue);

// The expression of the result column named FieldName in a select text ("g.NAME" for
// "g.NAME as NAME"); empty when the select has no such column.
QString FibGetFieldExpression(const QString& sqlText, const QString& fieldName);
// A filter written with column names in square brackets turned into SQL for the select text:
// every "[name]" becomes "(" + the column's expression + ")", a bare column name taking the alias
// (or name) of the select's first table: "[ID] = 5" on "select ID from GOODS g" is "(g.ID) = 5".
QString FibExpandFieldNames(const QString& sqlText, const QString& expression);

#endif // DBKIT_KMFIBMETA_H

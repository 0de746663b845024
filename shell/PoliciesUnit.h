// Access rights: the catalogue of keys the program's units register (caption, description,
// default, check box, sort weight), the rules of the user groups kept in table DB_POLICIES, and the
// export and import of all rules as the package "policies.zip".
//
// A key is built of components joined by ":" ("OPER:IN_INVOICES:EDIT"); its parent is the key cut
// before its last ":". Keys are stored and compared only in their normalised form.
#ifndef SHELL_POLICIESUNIT_H
#define SHELL_POLICIESUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QList>
#include <QString>
#include <optional>

class QObject;
class TFbDatabase;
class TFbTransaction;

struct TAccessRight
{
    QString Name;        // normalised key
    QString MSG;         // caption
    QString HINT;        // description (the caption when none was given)
    bool DefaultValue = true;
    bool Checking = true;
    int IndexValue = 0;
};

// Upper case (Cyrillic too), no blanks around ":", no blanks at the ends.
QString NormalizeAccessKey(const QString& Key);

// Adds the key to the catalogue or overwrites its entry: the last registration holds. The keys of
// PoliciesUnitKeys.def are registered before the first registration or look-up.
void RegisterAccessRight(const QString& KEYName, const QString& MSG, const QString& Hint, bool Checking,
                         bool DefaultValue, int IndexValue);
// The catalogue in key order.
QList<TAccessRight> AccessRightsCatalogue();
// The entry of a key (normalised here); none for a key that no unit registered.
std::optional<TAccessRight> FindAccessRight(const QString& Key);

// The connection of the first data module of the screen's list that implements IDMInterface (of
// its IDMUIBInterface, else of its IDMFibInterface), which holds the rules for the callers that
// have no connection of their own (the user's rights, the script methods); nullptr without one.
// Throws the missing-module error when Required.
TFbDatabase* PoliciesDatabase(bool Required);
// DB; the missing-module error when it is nullptr.
TFbDatabase* RequirePoliciesDatabase(TFbDatabase* DB);

// Writes one rule (update or insert on key and group) in a transaction of its own on DB and drops
// the access cache. Without a connection nothing happens.
void SaveGroupPolicy(TFbDatabase* DB, const QString& Key, bool Enabled, qint64 GroupID);
// A new group starts with no right: a rule that denies it every key of the catalogue that has a
// check box, written in Tr (the transaction that makes the group); the administrator then grants
// what the group may do in the editor.
void DenyAllRights(TFbTransaction& Tr, qint64 GroupID);

// Every rule of every group into "policies.zip" in each folder of the ";"-separated list (made
// when missing, an older package overwritten); empty entries are skipped.
void ExportPolicies(TFbDatabase* DB, const QString& OutputDirs);
// Replaces every rule by those of the package, in one transaction: a package that cannot be read
// or a row that cannot be written leaves the rules as they were.
void ImportPolicies(TFbDatabase* DB, const QString& FileName);
// Imports every "policies.zip" in the ";"-separated folders and their sub-folders, deleting each
// package once it is imported.
void ImportPoliciesFromDir(TFbDatabase* DB, const QString& InputDir);

// ExportPolicies, ImportPolicies and ImportPoliciesFromDir for user scripts, on the registered data
// module's connection.
class TCallMethodPolicies : public TfsRTTIModule
{
public:
    explicit TCallMethodPolicies(TfsScript* AScript);

private:
    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SHELL_POLICIESUNIT_H

// The element of a reference book: it describes one table of reference data and holds one current
// record of it (and optionally one current record of a detail table). A book is a descendant that
// overrides the virtual operations (table name, select text ...); the base runs all SQL itself on
// the data module's connection: reads in a read-committed transaction of their own, each write in
// a transaction scope of its own, values always bound as parameters. Table and column names come
// from the book or from the metadata.
//
// Elements are made by CreateRefElement, which runs InitElement once the object is complete.
// The user-facing half (the insert, update and select dialogs and the binding of a combo edit to a
// book) is in kmRefElementUnitDialogs.cpp. Main thread only.
#ifndef REFBOOKS_KMREFELEMENTUNIT_H
#define REFBOOKS_KMREFELEMENTUNIT_H

#include "core/Currency.h"
#include "core/Exception.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <functional>

class QDialog;
class QWidget;
class TFbDatabase;
class TFbTransaction;
class TForm;
class TkmComboEdit;

// One column of the current record or of the current detail record.
struct TVarField
{
    QString Name;
    QVariant Value;
};

// One filter condition of the element or of its detail.
struct TFilterParam
{
    QString Name;
    QVariant Value;
    bool IsMacro = true;
};

// Raised by an element's OnSetValues when the user, asked about the values typed, chose to change
// them: the edit form comes back as it was, with no message.
class ERefEditAgain : public EAbort
{
public:
    using EAbort::EAbort;
};

enum class TLastOperationKind { lokUnknown, lokInsert, lokUpdate, lokDelete, lokDetailInsert, lokDetailUpdate, lokDetailDelete };

class TkmRefElement;
// The class of a book: its meta-object, whose constructor (QObject* Owner) is Q_INVOKABLE.
using TkmRefElementClass = const QMetaObject*;

// A new element of the class owned by Owner, with InitElement run.
TkmRefElement* CreateRefElement(TkmRefElementClass ElementClass, QObject* Owner);
template <class T>
T* CreateRefElement(QObject* Owner)
{
    return static_cast<T*>(CreateRefElement(&T::staticMetaObject, Owner));
}

// Books that a lower library binds by class name register their classes at start-up.
void RegisterRefElementClass(TkmRefElementClass ElementClass);
template <class T>
void RegisterRefElementClass()
{
    RegisterRefElementClass(&T::staticMetaObject);
}
// The registered class of that name (compared without case); nullptr.
TkmRefElementClass FindRefElementClass(const QString& ClassName);

// The edit form of a book: a dialog (accepted = OK) made for an owner widget (may be nullptr).
struct TRefEditFormClass
{
    const QMetaObject* MetaObject = nullptr;
    std::function<QDialog*(QWidget* Owner)> Create;
    bool IsEmpty() const { return !Create; }
};
template <class T>
TRefEditFormClass RefEditFormClass()
{
    return {&T::staticMetaObject, [](QWidget* Owner) -> QDialog* { return new T(Owner); }};
}

// The chooser of a book: a list window (a Tr7RefForm descendant, see RefSelectFormClass in
// refbooks/r7RefUnit.h) made for the element that opens it; it implements IkmRefControlInterface.
struct TRefSelectFormClass
{
    const QMetaObject* MetaObject = nullptr;
    std::function<TForm*(TkmRefElement* OwnerElement)> Create;
    bool IsEmpty() const { return !Create; }
};

using TRefNotifyEvent = std::function<void(TkmRefElement* Sender)>;

class TkmRefElement : public QObject
{
    Q_OBJECT
public:
    ~TkmRefElement() override;

    // ---- Virtual operations of the books
    virtual void SetID(const QString& Value);
    virtual void SetIDDetail(const QString& Value);
    virtual QString GetNameFieldName();
    virtual QString TableName() = 0;
    virtual QString TableNameDetail() { return QString(); }
    // The alias that SQLText gives TableName in its FROM clause, else TableName.
    virtual QString AliasName();
    virtual QString SQLText();
    virtual QString SQLTextDetail() { return QString(); }
    virtual void OnAfterUpdate() {}
    // Writes that belong with the record: run in the transaction of its insert or update, after
    // the statement (the ID value holds the record's id).
    virtual void OnAfterUpdateTr(TFbTransaction& Tr) { Q_UNUSED(Tr) }
    // The same for a new record only, before OnAfterUpdateTr.
    virtual void OnAfterInsertTr(TFbTransaction& Tr) { Q_UNUSED(Tr) }
    virtual void OnAfterUpdateDetail() {}
    // The detail table's column that links to the master: "ID_" + TableName.
    virtual QString GetMasterIDName();
    virtual QString GetNameValue();
    // Sort choices of the list window: caption = expression, one a line.
    virtual QStringList GetOrderFieldArr();
    // The book's forms: none in the base (no editing, no chooser).
    virtual TRefEditFormClass GetEditFormClass() { return {}; }
    virtual TRefEditFormClass GetEditFormClassDetail() { return {}; }
    virtual TRefSelectFormClass GetSelectFormClass() { return {}; }
    // Copy the values into the edit form's controls (OnGetValues) and back (OnSetValues).
    virtual void OnGetValues(QDialog* Form, bool IsInserting) { Q_UNUSED(Form) Q_UNUSED(IsInserting) }
    virtual void OnGetValuesDetail(QDialog* Form, bool IsInserting) { Q_UNUSED(Form) Q_UNUSED(IsInserting) }
    virtual void OnSetValues(QDialog* Form, bool IsInserting) { Q_UNUSED(Form) Q_UNUSED(IsInserting) }
    virtual void OnSetValuesDetail(QDialog* Form, bool IsInserting) { Q_UNUSED(Form) Q_UNUSED(IsInserting) }

    // ---- Dialogs (modal; each frees its form before returning)
    // Adds a record from the current values (callers usually ClearValues first).
    bool InsertDialog();
    // Saves the current record; raises "Не указан ID" without one.
    bool UpdateDialog();
    // Lets the user choose a record (and a multi-selection, a detail record) in the book's chooser.
    bool SelectDialog();
    bool InsertDialogdetail();
    bool UpdateDialogDetail();
    // Passes the ID to the elements of the controls (combo edits) and to grouping trees.
    void SynchronizeTo(QObject* Control);
    void SynchronizeTo(const QList<QObject*>& Controls);

    // ---- Current record
    QVariant GetValue(const QString& FieldName) const;
    QVariant GetValue(int Index) const;
    QString GetValueName(int Index) const;
    int GetValueCount() const { return int(FValues.size()); }
    void SetValue(const QString& FieldName, const QVariant& Value);
    void SetValue(int Index, const QVariant& Value);
    bool ValueExists(const QString& FieldName) const;
    bool FieldExists(const QString& FieldName) const { return ValueExists(FieldName); }
    void ClearValues() { FValues.clear(); }
    bool IsNull(const QString& FieldName) const;
    QString AsString(const QString& FieldName) const;
    double AsDouble(const QString& FieldName) const;
    double AsFloat(const QString& FieldName) const { return AsDouble(FieldName); }
    // AsDouble rounded half to even; outside 32 bits raises ERangeError.
    int AsInteger(const QString& FieldName) const;
    qint64 AsInt64(const QString& FieldName) const;
    qint64 AsLargeInt(const QString& FieldName) const { return AsInt64(FieldName); }
    Currency AsCurrency(const QString& FieldName) const;
    bool AsBool(const QString& FieldName) const { return AsInteger(FieldName) != 0; }
    QDateTime AsDateTime(const QString& FieldName) const;
    // Reloads the current record from the database.
    void GetFieldValues();

    // ---- Current detail record
    QVariant GetValueDetail(const QString& FieldName) const;
    QVariant GetValueDetail(int Index) const;
    void SetValueDetail(const QString& FieldName, const QVariant& Value);
    void SetValueDetail(int Index, const QVariant& Value);
    bool ValueDetailExists(const QString& FieldName) const;
    void ClearValuesDetail() { FValuesDetail.clear(); }
    bool DetailIsNull(const QString& FieldName) const;
    QString DetailAsString(const QString& FieldName) const;
    double DetailAsDouble(const QString& FieldName) const;
    int DetailAsInteger(const QString& FieldName) const;
    qint64 DetailAsInt64(const QString& FieldName) const;
    QDateTime DetailAsDateTime(const QString& FieldName) const;
    void GetFieldValuesDetail();

    // ---- Parameters and macros of the list window's select (names upper-cased)
    void SetParam(const QString& FName, const QVariant& FValue);
    QVariant GetParam(const QString& FName) const;
    // Numbers add, texts join; an unassigned parameter is set.
    void AddParamValue(const QString& FName, const QVariant& FValueAdd);
    bool ParamExists(const QString& FName) const;
    int ParamCount() const { return int(FParams.size()); }
    QStringList GetParamNames() const { return FParams.keys(); }
    void SetParamMacro(const QString& FName, const QString& FValue);
    QString GetParamMacro(const QString& FName) const;
    void AddParamMacroValue(const QString& FName, const QString& FValueAdd);
    QStringList GetParamMacroNames() const { return FParamsMacro.keys(); }

    // ---- Filter parameters (IsValidID, Count) and the filter string
    void SetFilterParam(const QString& FieldName, const QVariant& Value, bool IsMacro);
    TFilterParam GetFilterParam(const QString& FieldName) const;
    TFilterParam GetFilterParam(int Index) const;
    int GetFilterParamCount() const { return int(FFilterParams.size()); }
    void ClearFilterParams() { FFilterParams.clear(); }
    void SetFilterParamDetail(const QString& FieldName, const QVariant& Value, bool IsMacro);
    TFilterParam GetFilterParamDetail(const QString& FieldName) const;
    TFilterParam GetFilterParamDetail(int Index) const;
    int GetFilterParamCountDetail() const { return int(FFilterParamsDetail.size()); }
    void ClearFilterParamsDetail() { FFilterParamsDetail.clear(); }
    QString FilterString() const { return FFilterString; }
    void SetFilterString(const QString& Value) { FFilterString = Value; }
    // Line Index (from 1) of FilterString.
    QString GetFilterStringNum(int Index) const;
    void SetFilterStringNum(int Index, const QString& Value);
    // Names split at "," and ";", upper-cased.
    void AddDefaultSelectFilterActions(const QString& Value);
    void DelDefaultSelectFilterActions(const QString& Value);
    QStringList GetDefaultSelectFilterActions() const { return FDefaultSelectFilterActions; }
    QString CaptionDialogForm() const { return FCaptionDialogForm; }
    void SetCaptionDialogForm(const QString& Value) { FCaptionDialogForm = Value; }
    bool ExtendedSQL() const { return FExtendedSQL; }
    void SetExtendedSQL(bool Value) { FExtendedSQL = Value; }

    // ---- Current IDs, owner notification, multi-selection
    QString ID() const { return FID; }
    qint64 IDInt() const;
    void SetIDInt(qint64 Value) { SetID(QString::number(Value)); }
    QString IDDetail() const { return FIDDetail; }
    qint64 IDIntDetail() const;
    void SetIDIntDetail(qint64 Value) { SetIDDetail(QString::number(Value)); }
    // Tell the subscribers of OnSetID / OnSetIDDetail unless the events are disabled.
    void CheckSetID();
    void CheckSetIDDetail();
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    void DisableSetIDEvents() { ++FDisabledSetIDEvents; }
    void EnableSetIDEvents();
    qint64 MultiSelectIDCount() const { return FMultiSelectIDArr.size(); }
    void SetMultiSelectIDCount(qint64 Value);
    QString GetMultiSelectID(qint64 Index) const;
    void SetMultiSelectID(qint64 Index, const QString& Value);
    TLastOperationKind LastOperationKind() const { return FLastOperationKind; }

    // ---- Database operations
    bool IsValidID(const QString& ID);
    bool IsValidID() { return IsValidID(FID); }
    bool IsValidIDDetail(const QString& ID);
    bool IsValidIDDetail() { return IsValidIDDetail(FIDDetail); }
    bool FindKey(const QString& ID);
    void Insert();
    void Update();
    // The given ID, or the current one when empty.
    void Delete(const QString& ID = QString());
    void InsertDetail();
    void UpdateDetail();
    void DeleteDetail(const QString& ID = QString());
    void DeleteAllDetail();
    qint64 Count();
    qint64 CountDetail();
    // ParamNames separated by ";"; several names take a list of as many values.
    bool Locate(const QString& ParamNames, const QVariant& ParamValues);
    // Merges code ID2 into code ID1New through the database's CHANGE_ID_<TABLE>.
    void JoinIDs(const QString& ID1New, const QString& ID2);
    void JoinWithID(const QString& ID);
    // "CHANGE_ID_" + TableName (31 characters at most) when the database has it, else empty.
    QString GetJoinProcName();

    // ---- Sort choices (lines of GetOrderFieldArr); empty outside the list
    QString GetOrderField(int Index);
    QString GetOrderFieldName(int Index);
    QString GetOrderFieldExpression(int Index);

signals:
    void OnSetID(TkmRefElement* Sender);
    void OnSetIDDetail(TkmRefElement* Sender);

protected:
    explicit TkmRefElement(QObject* Owner);
    // Called once by CreateRefElement; books add their default filter actions here.
    virtual void InitElement() {}

private:
    friend TkmRefElement* CreateRefElement(TkmRefElementClass, QObject*);

    TFbDatabase* Database() const;
    // Notifies the owner that a record was written (unless controls are disabled).
    void RefreshOwner(const QString& ID, bool Locate);
    // The conditions of the filter parameters, appended to Sql with their values.
    static void AppendFilterConditions(const QList<TFilterParam>& Filters, QString& Sql, QVariantList& Values);
    static QVariant Trimmed(const QVariant& Value);

    QString FID;
    QList<TVarField> FValues;
    QList<TFilterParam> FFilterParams;
    QMap<QString, QVariant> FParams;
    QMap<QString, QString> FParamsMacro;
    QString FIDDetail;
    QList<TVarField> FValuesDetail;
    QList<TFilterParam> FFilterParamsDetail;
    int FDisableCount = 0;
    QStringList FMultiSelectIDArr;
    TLastOperationKind FLastOperationKind = TLastOperationKind::lokUnknown;
    bool FExtendedSQL = false;
    int FDisabledSetIDEvents = 0;
    QStringList FDefaultSelectFilterActions;  // sorted, unique
    QString FFilterString;
    QString FCaptionDialogForm;
};

// The first component owned by Component that is an element; nullptr, or the error
// "GetElement: искомый объект типа tkmRefElement не найден" when ExceptionIfNotFound.
TkmRefElement* GetElement(QObject* Component, bool ExceptionIfNotFound = true);
template <class T>
T* GetElement(QObject* Component)
{
    return qobject_cast<T*>(GetElement(Component, true));
}

// Binds the combo edit to a book: a new element of the class owned by the edit, its button and
// Enter (when CanUseEnter) opening the chooser filtered by the edit's text. Actions: default select
// filter actions of the chooser ("FilterIsDisabledNot;..."), may be empty.
TkmRefElement* InitComboEdit(TkmComboEdit* Edit, TkmRefElementClass ElementClass,
                             const QString& Actions = QString(), const TRefNotifyEvent& OnSetID = {},
                             const TRefNotifyEvent& OnSetIDDetail = {}, bool CanUseEnter = true);
template <class T>
T* InitComboEdit(TkmComboEdit* Edit, const QString& Actions = QString(), const TRefNotifyEvent& OnSetID = {},
                 const TRefNotifyEvent& OnSetIDDetail = {}, bool CanUseEnter = true)
{
    return static_cast<T*>(InitComboEdit(Edit, &T::staticMetaObject, Actions, OnSetID, OnSetIDDetail, CanUseEnter));
}

// Shows the edit's element's current record: its name, "( Не найдено! )", or nothing (underlined
// in the hot-light colour).
void RefreshComboEditText(TkmComboEdit* Edit);

#endif // REFBOOKS_KMREFELEMENTUNIT_H

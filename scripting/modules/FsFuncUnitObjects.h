// The objects module of the function library: the program's and the platform's object classes for
// scripts (exceptions, the wait cursor and window, settings files, string streams, client datasets, edits,
// the Active Scripting host and the console process). One method callback and one property getter
// and setter answer every class, chosen by the class the member was declared on.
#ifndef SCRIPTING_MODULES_FSFUNCUNITOBJECTS_H
#define SCRIPTING_MODULES_FSFUNCUNITOBJECTS_H

#include "platform/script/fsRTTIModule.h"
#include "shell/IniUnitScript.h"

#include <QObject>
#include <memory>

class TCustomIniFile;
class TkmColumn;
class TkmDBGrid;
class TWaitCursor;

// A settings object that a script made, and owns.
class TfsIniFile : public TScriptIniFileObject
{
    Q_OBJECT
public:
    explicit TfsIniFile(std::unique_ptr<TCustomIniFile> owned);
    ~TfsIniFile() override;

private:
    std::unique_ptr<TCustomIniFile> m_owned;
};

class TfsWaitCursor : public QObject
{
    Q_OBJECT
public:
    TfsWaitCursor();
    ~TfsWaitCursor() override;

private:
    std::unique_ptr<TWaitCursor> m_cursor;
};

// A column of a data grid as scripts see it (TColumn): one object per column, kept by the grid.
// It finds its column by id on each use, so one kept after its column went raises an error.
class TfsColumn : public QObject
{
    Q_OBJECT
public:
    TfsColumn(TkmDBGrid* grid, int id);
    // The script object of a column (nil for none).
    static TfsColumn* Of(TkmColumn* column);
    TkmColumn& Column() const;
    // Its title (TColumnTitle).
    QObject* Title() const { return m_title; }

private:
    const int m_id;
    QObject* m_title;
};

// The title of a column (TColumnTitle), kept by the column's object.
class TfsColumnTitle : public QObject
{
    Q_OBJECT
public:
    explicit TfsColumnTitle(TfsColumn* column) : QObject(column) {}
    TkmColumn& Column() const { return static_cast<TfsColumn*>(parent())->Column(); }
};

class TcallmethodclassObjects : public TfsRTTIModule
{
public:
    explicit TcallmethodclassObjects(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
    QVariant GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName);
    void SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

private:
    // FsFuncUnitObjectsData.cpp: the client dataset, the edits, the Active Scripting host and the
    // console process.
    void RegisterClientDataSet();
    void RegisterEdits();
    void RegisterActiveScript();
    void RegisterConsoleProcess();
    // The program's data grid: its layout saving, its after-loading step, its cell-painting and
    // cell-click events and the columns the click hands over.
    void RegisterGrid();
    bool CallData(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                  TfsMethodParams& Params, QVariant& Result);
    bool GetData(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, QVariant& Result);
    bool SetData(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName, const QVariant& Value);

    TfsClassVariable* FException = nullptr;
    TfsClassVariable* FWaitCursor = nullptr;
    TfsClassVariable* FMyWait = nullptr;
    TfsClassVariable* FClientDataSet = nullptr;
    TfsClassVariable* FValidateEdit = nullptr;
    TfsClassVariable* FIniFile = nullptr;
    TfsClassVariable* FActiveScript = nullptr;
    TfsClassVariable* FField = nullptr;
    TfsClassVariable* FStringStream = nullptr;
    TfsClassVariable* FCreateProcess = nullptr;
    TfsClassVariable* FGrid = nullptr;
    TfsClassVariable* FColumn = nullptr;
    TfsClassVariable* FColumnTitle = nullptr;
};

#endif // SCRIPTING_MODULES_FSFUNCUNITOBJECTS_H

// Marks rows of a data grid independently of its cursor: a row is known by the text of a key field
// (or by its record number when there is no key field); the marks are a sorted list, so that the
// grid's painting asks for each row in logarithmic time. Adds its four commands to the grid's
// pop-up menu and hands the marked keys out as arrays.
#ifndef GUI_SELECTIONROWSHELPERUNIT_H
#define GUI_SELECTIONROWSHELPERUNIT_H

#include "core/TStringList.h"

#include <QAction>
#include <QObject>
#include <QStringList>
#include <QVector>
#include <functional>

class IkmDataGrid;
class QMenu;
class TDataSet;

enum class TSelectionType { stAll, stNone, stInvert };

using TSelectionNotifyEvent = std::function<void(QObject* Sender)>;

// The generated menu items, told apart by their classes.
class TNSelectionRowsHelper : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
};
class TNSelectionDelimiterMenuItem : public TNSelectionRowsHelper
{
    Q_OBJECT
public:
    using TNSelectionRowsHelper::TNSelectionRowsHelper;
};
class TNSelectMenuItem : public TNSelectionRowsHelper
{
    Q_OBJECT
public:
    using TNSelectionRowsHelper::TNSelectionRowsHelper;
};
class TNInvertSelectionMenuItem : public TNSelectionRowsHelper
{
    Q_OBJECT
public:
    using TNSelectionRowsHelper::TNSelectionRowsHelper;
};
class TNSelectAllMenuItem : public TNSelectionRowsHelper
{
    Q_OBJECT
public:
    using TNSelectionRowsHelper::TNSelectionRowsHelper;
};
class TNDeSelectAllMenuItem : public TNSelectionRowsHelper
{
    Q_OBJECT
public:
    using TNSelectionRowsHelper::TNSelectionRowsHelper;
};

class TSelectionRowsHelper : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a data grid (IkmDataGrid), else "Owner должен быть элементом класса
    // TCustomDBGrid" is thrown.
    TSelectionRowsHelper(QObject* AOwner, const QString& pKeyFieldName, bool pGenMenu);

    // An empty ID is the current row.
    bool GetIsSelected(const QString& ID);
    void SetIsSelected(const QString& ID, bool Value);
    bool IsSelected(const QString& ID) { return GetIsSelected(ID); }
    void InvertSelection(const QString& ID);
    // Marks, unmarks or toggles every row (pKeyFieldName empty: KeyFieldName); repaints once.
    void SetSelectionAll(TSelectionType SelType, const QString& pKeyFieldName = QString());
    void Clear();
    int SelectionCount() const { return FDS.Count(); }
    bool HasSelected() const { return FDS.Count() > 0; }
    QStringList GetSelectionIDArray() const;
    QVector<qint64> GetSelectionIDInt64Arr() const;
    void RefreshDataset();
    void GenPopupMenu(TSelectionNotifyEvent MethodSelect = {}, TSelectionNotifyEvent MethodSelectAll = {},
                      TSelectionNotifyEvent MethodDeSelect = {}, TSelectionNotifyEvent MethodInvertSelection = {});

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value) { FEnabled = Value; }
    // The marked keys, sorted.
    const TStringList& Keys() const { return FDS; }

private:
    IkmDataGrid* Grid() const;
    // The grid's dataset when it exists and is open; else a warning notice and nullptr.
    TDataSet* CheckTable() const;
    // The current row's key.
    QString CurrentKey(TDataSet* DS, const QString& KeyField) const;

    TStringList FDS;
    bool FEnabled = true;
    QString FKeyFieldname;
};

// The selection helper owned by Control (the grid); nullptr when none, or the exception
// "GetSelectionRowsHelper: искомый объект типа TSelectionRowsHelper не найден" with RaiseIfMissing.
TSelectionRowsHelper* GetSelectionRowsHelper(QObject* Control, bool RaiseIfMissing = false);

#endif // GUI_SELECTIONROWSHELPERUNIT_H

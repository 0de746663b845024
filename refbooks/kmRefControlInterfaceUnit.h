// What a list window of a book offers the element that it owns: an element whose owner implements
// these and names the element's class tells the window when its current record changes.
#ifndef REFBOOKS_KMREFCONTROLINTERFACEUNIT_H
#define REFBOOKS_KMREFCONTROLINTERFACEUNIT_H

// The interface id is the one the list search asks for (SupportsRefControl).
#include "grid/SearchInListUnit.h"

#include <QObject>
#include <QString>

class IkmRefControlInterface
{
public:
    virtual ~IkmRefControlInterface() = default;

    // The window element's current ID (empty: none).
    virtual QString GetID() = 0;
    virtual void SetID(const QString& Value) = 0;
    virtual qint64 GetIDInt() = 0;
    virtual void SetIDInt(qint64 Value) = 0;
    // Fills the list again.
    virtual void Open() = 0;
    // The class name of the window's element.
    virtual QString GetElementClassName() = 0;
    // The IDs chosen in a multi-selection.
    virtual qint64 GetMultiSelectIDCount() = 0;
    virtual QString GetMultiSelectID(qint64 Index) = 0;
    // The search text of the list.
    virtual QString GetFilterString() = 0;
    virtual void SetFilterString(const QString& Value) = 0;
    // Moves the list to the record; false when it is not in the list.
    virtual bool FindRec(const QString& ID) = 0;
    // Tells the window's own listeners that the current record changed.
    virtual void CheckSetIDEvent() = 0;
    // Reads one record again into the list (an empty ID: the current row).
    virtual void RefreshRecord(const QString& ID) = 0;
};

Q_DECLARE_INTERFACE(IkmRefControlInterface, IkmRefControlInterface_iid)

// The same for the detail rows of a window whose book has a detail table.
class IkmRefControlInterfaceDetail
{
public:
    virtual ~IkmRefControlInterfaceDetail() = default;

    virtual QString GetIDdetail() = 0;
    virtual void SetIDdetail(const QString& Value) = 0;
    virtual qint64 GetIDIntDetail() = 0;
    virtual void SetIDIntDetail(qint64 Value) = 0;
    virtual QString GetElementClassName() = 0;
    virtual bool FindRecDetail(const QString& ID) = 0;
    virtual void CheckSetIDEventDetail() = 0;
    // Fills the detail rows again and moves to the record (an empty ID: stays on the current one).
    virtual void OpenDetail(const QString& ID) = 0;
};

#define IkmRefControlInterfaceDetail_iid "{9E3C1B72-48A5-4F0D-B6E2-7A1C5D9F3E68}"
Q_DECLARE_INTERFACE(IkmRefControlInterfaceDetail, IkmRefControlInterfaceDetail_iid)

#endif // REFBOOKS_KMREFCONTROLINTERFACEUNIT_H

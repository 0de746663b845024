// What the settings window asks of its pages: each page writes its controls back on Save; one may
// ask for a restart after a save, one may act when the window closes.
#ifndef SETTINGS_UI_INTERFACEPARAMSSAVEUNIT_H
#define SETTINGS_UI_INTERFACEPARAMSSAVEUNIT_H

#include <QObject>

class IInterfaceParamsSave
{
public:
    virtual ~IInterfaceParamsSave() = default;
    // Writes every control back to its store.
    virtual void Save() = 0;
};
#define IInterfaceParamsSave_iid "{B802F031-2EC3-4A44-B0EB-D80C8D2127B8}"
Q_DECLARE_INTERFACE(IInterfaceParamsSave, IInterfaceParamsSave_iid)

class IInterfaceParamsSaveNeedReopen
{
public:
    virtual ~IInterfaceParamsSaveNeedReopen() = default;
    // The last Save changed a value that takes effect only after a restart.
    virtual bool NeedReopen() = 0;
};
#define IInterfaceParamsSaveNeedReopen_iid "{FC0F8288-DB5D-49F2-B7A2-F8FF66B9C679}"
Q_DECLARE_INTERFACE(IInterfaceParamsSaveNeedReopen, IInterfaceParamsSaveNeedReopen_iid)

class IInterfaceParamsBeforeClose
{
public:
    virtual ~IInterfaceParamsBeforeClose() = default;
    // The window closes, saved or not.
    virtual void DoBeforeClose() = 0;
};
#define IInterfaceParamsBeforeClose_iid "{07676793-7218-49F1-8306-35BEC0ECA881}"
Q_DECLARE_INTERFACE(IInterfaceParamsBeforeClose, IInterfaceParamsBeforeClose_iid)

#endif // SETTINGS_UI_INTERFACEPARAMSSAVEUNIT_H

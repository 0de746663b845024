// The current user's interface, implemented by the shell's user object, and how library code
// finds it.
#ifndef SERVICES_USERPROGRAMINTERFACE_H
#define SERVICES_USERPROGRAMINTERFACE_H

#include <QObject>
#include <QString>

class IInterfaceUserProgram
{
public:
    virtual ~IInterfaceUserProgram() = default;
    virtual qint64 GetID() = 0;
    virtual QString GetUserName() = 0;
    virtual bool IsAdmin() = 0;
    virtual qint64 GetUserGroup() = 0;
    virtual int GetUserLevel() = 0;
    virtual bool GetAccessInt(int Key) = 0;
    virtual bool GetAccess(const QString& Key) = 0;
    virtual bool CreateAccess(const QString& KEYName, const QString& MSG, const QString& Hint, bool Checking,
                              bool DefaultValue, int IndexValue) = 0;
};

#define IInterfaceUserProgram_iid "{9C09C18F-F3B3-4667-A8E2-AF603BA2CBB1}"
Q_DECLARE_INTERFACE(IInterfaceUserProgram, IInterfaceUserProgram_iid)

// The interface of Component when one is given; else of the first component owned by the
// application that implements it. False (and nullptr) when there is none.
bool FindUserProgramInterface(QObject* Component, IInterfaceUserProgram*& Intf);

#endif // SERVICES_USERPROGRAMINTERFACE_H

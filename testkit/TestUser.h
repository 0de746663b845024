// The logged-in user as the shell offers it to the lower layers, which find it among the
// application's children (FindUserProgramInterface). Each test sets what it needs.
#ifndef TESTKIT_TESTUSER_H
#define TESTKIT_TESTUSER_H

#include "services/UserProgramInterface.h"

#include <QStringList>

class TestUser : public QObject, public IInterfaceUserProgram
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceUserProgram)
public:
    using QObject::QObject;

    qint64 ID = 1;
    QString Name = QStringLiteral("Тест");
    bool Admin = false;
    qint64 Group = 2;
    int Level = 2;
    // Every right is granted when GrantsAll is on, but for the keys in Refused; none when it is off.
    bool GrantsAll = true;
    QStringList Refused;

    qint64 GetID() override { return ID; }
    QString GetUserName() override { return Name; }
    bool IsAdmin() override { return Admin; }
    qint64 GetUserGroup() override { return Group; }
    int GetUserLevel() override { return Level; }
    bool GetAccessInt(int) override { return GrantsAll; }
    bool GetAccess(const QString& Key) override { return GrantsAll && !Refused.contains(Key); }
    bool CreateAccess(const QString&, const QString&, const QString&, bool, bool, int) override { return true; }
};

#endif // TESTKIT_TESTUSER_H

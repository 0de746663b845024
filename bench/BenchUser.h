// The user of the benchmarks: an administrator with every right.
#ifndef BENCH_BENCHUSER_H
#define BENCH_BENCHUSER_H

#include "services/UserProgramInterface.h"

#include <QObject>

// Answers each call with a constant and keeps no state of its own, so calls may come in any order
// and no answer depends on an earlier one.
class TBenchUser : public QObject, public IInterfaceUserProgram
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceUserProgram)
public:
    using QObject::QObject;
    qint64 GetID() override { return 1; }
    QString GetUserName() override { return QStringLiteral("bench"); }
    bool IsAdmin() override { return true; }
    qint64 GetUserGroup() override { return 1; }
    int GetUserLevel() override { return 0; }
    bool GetAccessInt(int) override { return true; }
    bool GetAccess(const QString&) override { return true; }
    // Registers nothing, yet reports success; GetAccess grants a name whether or not it was passed
    // here first.
    bool CreateAccess(const QString&, const QString&, const QString&, bool, bool, int) override { return true; }
};

#endif // BENCH_BENCHUSER_H

// The data module of a test: a host with the workstation settings in memory and a module connected
// to the suite's temporary database.
// Header only: it serves the tests of datamodule/ and of the libraries above it, which link the
// data module themselves.
#ifndef TESTKIT_DATAMODULETEST_H
#define TESTKIT_DATAMODULETEST_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "services/IniFiles.h"
#include "testkit/DatabaseSqlTest.h"

#include <QCoreApplication>
#include <memory>

// The workstation settings in memory. A test that needs more of the host derives from it.
class TestDMHost : public IDMHost
{
public:
    TMemIniFile Ini{QString()};
    TCustomIniFile* AppIni() override { return &Ini; }
};

// A new data module owned by the application, both of its connections connected to the database
// file Path.
inline std::unique_ptr<TDM> ConnectedDM(const QString& Path)
{
    auto dm = std::make_unique<TDM>(QCoreApplication::instance());
    dm->UIBDB()->setDatabaseName(Path);
    dm->FibDB()->setDatabaseName(Path);
    dm->Connect(false);
    return dm;
}

// A suite on one temporary database whose tests each have a host registered and a data module
// that they connect once their rows are in place (connectDM). The module goes at the end of each
// test, before the host is unregistered.
template <class Host = TestDMHost>
class DataModuleTestWith : public DatabaseSqlTest
{
protected:
    void TearDown() override { dm.reset(); }

    void connectDM() { dm = ConnectedDM(database().path()); }

    Host host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
};

using DataModuleTest = DataModuleTestWith<>;

#endif // TESTKIT_DATAMODULETEST_H

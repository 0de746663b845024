// The central data module for tests that also need the workstation settings (whose key header
// cannot share a unit with the data module's).
#ifndef SHELL_TESTS_DATAMODULEHELPER_H
#define SHELL_TESTS_DATAMODULEHELPER_H

#include "shell/DataModuleHostUnit.h"

class QObject;
class TFbDatabase;

// A data module owned by the application, connected with the current user's parameters. For the
// object's life the shell's host is registered; the module is in the screen's list of data modules,
// where the finders and the rules look.
class TConnectedDataModule
{
public:
    TConnectedDataModule();
    ~TConnectedDataModule();

    QObject* Module() const { return FModule; }
    // The module's UIB connection.
    TFbDatabase* Database() const;

private:
    TShellDMHost FHost;
    const TRegistration<IDMHost> FHostRegistration{&FHost};
    QObject* FModule = nullptr;
};

#endif // SHELL_TESTS_DATAMODULEHELPER_H

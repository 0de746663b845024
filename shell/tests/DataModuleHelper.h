// The central data module for tests that also need the workstation settings (whose key header
// cannot share a unit with the data module's).
#ifndef SHELL_TESTS_DATAMODULEHELPER_H
#define SHELL_TESTS_DATAMODULEHELPER_H

class QObject;

// A data module owned by the application, connected with the current user's parameters.
QObject* NewConnectedDataModule();
// Frees it and forgets what the layers above handed to the data module.
void FreeDataModule(QObject* DataModule);

#endif // SHELL_TESTS_DATAMODULEHELPER_H

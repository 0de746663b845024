/*
 * Creates, connects and deletes the data module here, where its type is known; the header passes
 * it on as a QObject.
 */
#include "shell/tests/DataModuleHelper.h"

#include "datamodule/DBMainUnit.h"

#include <QCoreApplication>

TConnectedDataModule::TConnectedDataModule()
{
    auto* dm = new TDM(QCoreApplication::instance());
    FModule = dm;
    dm->Connect(false);
}

TConnectedDataModule::~TConnectedDataModule()
{
    delete FModule;
}

TFbDatabase* TConnectedDataModule::Database() const { return static_cast<TDM*>(FModule)->UIBDB(); }

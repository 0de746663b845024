#include "shell/tests/DataModuleHelper.h"

#include "datamodule/DBMainUnit.h"

#include <QCoreApplication>

QObject* NewConnectedDataModule()
{
    auto* dm = new TDM(QCoreApplication::instance());
    dm->Connect(false);
    return dm;
}

void FreeDataModule(QObject* DataModule)
{
    delete DataModule;
    DMLinks() = TDMLinks();
}

/*
 * Creates the data module, connects it and reports its connection state, passing it as a plain
 * QObject so that callers need not know TDM.
 */
#include "shell/StartExitUnit_p.h"

#include "datamodule/DBMainUnit.h"
#include "services/GlobalExceptUnit.h"

#include <QCoreApplication>

QObject* CreateStartDataModule(const TStartSettingsLinks& Links)
{
    // The links are filled before the constructor runs, so they are already in place for it.
    TDMLinks& links = DMLinks();
    links.AppIni = Links.AppIni;
    links.ReconnectInterval = Links.ReconnectInterval;
    links.AutoPackageInterval = Links.AutoPackageInterval;
    links.ShowNotify = Links.ShowNotify;
    return new TDM(QCoreApplication::instance());
}

void ConnectStartDataModule(QObject* DataModule)
{
    auto* dm = qobject_cast<TDM*>(DataModule);
    dm->Connect(false);
    SetGlobalExceptHook([dm](QObject* Sender, const std::exception& E) { dm->SaveExceptionData(Sender, E); });
}

bool StartDataModuleConnected(QObject* DataModule)
{
    auto* dm = qobject_cast<TDM*>(DataModule);
    // A null pointer or an object of another class gives false, because the cast then yields null.
    return dm && dm->FibDB() && dm->FibDB()->connected();
}

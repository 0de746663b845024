#include "reports/ScriptReportRunner.h"

#include "reports/RepoManagerUnit.h"

#include <QCoreApplication>
#include <memory>

void TScriptReportRunner::RunReport(const QString& GroupName, const QString& CurrentReportName,
                                    const QList<QPair<QString, QVariant>>& Variables, int Mode, bool KeepAlive)
{
    // Kept alive, the manager belongs to the application: a preview it opened may outlive the call.
    auto manager = std::make_unique<TRepoManager>();
    manager->GroupName = GroupName;
    manager->CurrentReportName = CurrentReportName;
    for (const auto& [name, value] : Variables)
        manager->SetVariable(name, value);
    TRepoManager* run = manager.get();
    if (KeepAlive)
        manager.release()->setParent(QCoreApplication::instance());
    run->Execute(Mode);
}

// Reports started from command lines (scripts, user menus, the scheduler): a report manager made
// for the run, with the key, variant, variables and mode of the command.
#ifndef REPORTS_SCRIPTREPORTRUNNER_H
#define REPORTS_SCRIPTREPORTRUNNER_H

#include "scripting/FastScriptUnitRunner.h"

class TScriptReportRunner : public IScriptReportRunner
{
public:
    void RunReport(const QString& GroupName, const QString& CurrentReportName,
                   const QList<QPair<QString, QVariant>>& Variables, int Mode, bool KeepAlive) override;
};

#endif // REPORTS_SCRIPTREPORTRUNNER_H

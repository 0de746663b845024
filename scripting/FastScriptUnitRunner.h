// The file runner: a command line names a file, optionally followed by "?" and parameters joined
// by "&" ("name=value" pairs and bare positional items); the runner decides whether the file is a
// report, a script, an Active Scripting file or anything else, passes the parameters, runs it and
// returns a text result. Exceptions of the run reach the caller. Main thread.
//
// Command kinds (CommandType): 0 and -1 choose by the file's extension; 1 shell (the whole line
// is the file), 2 Active Scripting (".js"), 3 script, 4 report.
#ifndef SCRIPTING_FASTSCRIPTUNITRUNNER_H
#define SCRIPTING_FASTSCRIPTUNITRUNNER_H

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace CommandKind {
constexpr int ckAuto = 0;
constexpr int ckAutoAlt = -1;
constexpr int ckShell = 1;
constexpr int ckActiveScript = 2;
constexpr int ckScript = 3;
constexpr int ckReport = 4;
} // namespace CommandKind

// Buttons of a report run, chosen by the first positional item.
namespace ReportMode {
constexpr int rmChoose = 0;
constexpr int rmPrint = 1;
constexpr int rmPreview = 2;
constexpr int rmDesign = 3;
constexpr int rmExport = 5;
} // namespace ReportMode

// A command line taken apart.
struct TCommandLineParts
{
    QString FilePart;
    // The "?" part's "name=value" pieces, both trimmed; a name may carry ":type".
    QList<QPair<QString, QString>> Named;
    // The pieces without "=", untrimmed, in order.
    QStringList Positional;
    // The kind to run: the given CommandType, or for 0 and -1 the one the extension chooses (an
    // empty command stays 0 or -1 and is handed to the shell).
    int Kind = CommandKind::ckAuto;
    // For reports: the report key (the file part, in automatic mode without its extension), the
    // variant named in "[...]" and the mode of the first positional item.
    QString ReportKey;
    QString ReportVariant;
    int ReportMode = ReportMode::rmChoose;
};

TCommandLineParts ParseCommandLine(const QString& CommandLine, int CommandType);
// "name : type" -> "name" and "type", both trimmed; without a colon the type is "Variant".
void SplitTypedName(const QString& TypedName, QString& Name, QString& TypeName);

QString DoCommandLine(const QString& CommandLine, int CommandType = CommandKind::ckAuto, bool FreeOnTerminate = true);
// Names may carry ":type" (default "Variant"); pairs are taken up to the shorter of the arrays.
// With FreeOnTerminate false the script, host or report manager made for the run stays alive
// until the application ends.
QString DoCommandLineWithParams(const QString& CommandLine, int CommandType, const QStringList& ParamNames,
                                const QVariantList& ParamValues, bool FreeOnTerminate = true);

// The report runner, registered by the reports library at start-up (TRegistration<...>). Until one
// is registered a report command raises "Отчёты в этой сборке программы недоступны: " + the key.
class IScriptReportRunner
{
public:
    virtual ~IScriptReportRunner() = default;
    // Runs the report GroupName (its variant CurrentReportName, empty for the default one) with
    // the variables, in Mode (ReportMode). KeepAlive: the report manager outlives the call (a
    // non-modal preview may stay open).
    virtual void RunReport(const QString& GroupName, const QString& CurrentReportName,
                           const QList<QPair<QString, QVariant>>& Variables, int Mode, bool KeepAlive) = 0;
};

#endif // SCRIPTING_FASTSCRIPTUNITRUNNER_H

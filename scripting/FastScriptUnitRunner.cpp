/*
 * Takes a command line apart and runs what it names as a report, a script, an Active Scripting
 * file or a shell command. ParseCommandLine does the splitting and settles the kind without
 * running anything; DoCommandLineWithParams then branches on that kind. The script branches
 * receive one list of typed pairs, built from the caller's arrays and the "name=value" pieces.
 * Objects made for a script run hang under a temporary owner, which is destroyed at the end or
 * handed to the application object. Script errors, which the script objects store as text, are
 * turned into exceptions here.
 */
#include "scripting/FastScriptUnitRunner.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmShellUnit.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmStringUtilsWords.h"
#include "scripting/FastScriptUnit.h"
#include "services/ActiveScriptUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

QString upperExt(const QString& filePart) { return ExtractFileExt(QDir::fromNativeSeparators(filePart)).toUpper(); }

int kindByExtension(const QString& filePart, const QStringList& positional, int commandType)
{
    // The extension is compared in upper case with its dot, so "sales.fr3" matches ".FR3".
    const QString ext = upperExt(filePart);
    if (ext == u".FR3" || ext == u".FRF" || ext == u".QRSA" || ext == u".XLS")
        return CommandKind::ckReport;
    // No file but positional items means expressions to evaluate: "?1+2" runs as a script with the
    // single item "1+2". With nothing at all the automatic kind is returned as it came.
    if (filePart.isEmpty())
        return positional.isEmpty() ? commandType : CommandKind::ckScript;
    if (ext == u".PAS" || ext == u".VB" || ext == u".CPP" || ext == u".JV")
        return CommandKind::ckScript;
    if (ext == u".JS")
        return CommandKind::ckActiveScript;
    return CommandKind::ckShell;
}

int reportModeOf(const QStringList& positional)
{
    if (positional.isEmpty())
        return ReportMode::rmChoose;
    const QString item = positional.first().toUpper();
    if (item == u"PRINT")
        return ReportMode::rmPrint;
    if (item == u"PREVIEW")
        return ReportMode::rmPreview;
    if (item == u"DESIGN" || item == u"EDIT")
        return ReportMode::rmDesign;
    if (item == u"EXPORT")
        return ReportMode::rmExport;
    bool ok = false;
    // Any other text is tried as a number, which passes through without a range check: "2" gives
    // 2, while "abc" falls back to rmChoose.
    const int mode = item.trimmed().toInt(&ok);
    return ok ? mode : ReportMode::rmChoose;
}

// The objects a run makes: freed at the end, or kept until the application ends.
void release(std::unique_ptr<QObject>& obj, bool FreeOnTerminate)
{
    // Doing nothing here leaves the object with its unique_ptr, which destroys it when the caller
    // returns. The same happens when no application object exists to adopt it.
    if (FreeOnTerminate || !obj)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        obj.release()->setParent(app);
}

struct TTypedPair
{
    QString Name;
    QString Type;
    QVariant Value;
};

// Array parameters come first and command-line pairs after them. The pairs are applied in list
// order, so for a name given in both places the command line's value is set last.
QList<TTypedPair> typedPairs(const TCommandLineParts& parts, const QStringList& ParamNames,
                             const QVariantList& ParamValues)
{
    QList<TTypedPair> pairs;
    const qsizetype n = std::min(ParamNames.size(), ParamValues.size());
    for (qsizetype i = 0; i < n; ++i) {
        TTypedPair p;
        SplitTypedName(ParamNames[i], p.Name, p.Type);
        p.Value = ParamValues[i];
        pairs << p;
    }
    for (const auto& [typedName, value] : parts.Named) {
        TTypedPair p;
        SplitTypedName(typedName, p.Name, p.Type);
        p.Value = value;
        pairs << p;
    }
    return pairs;
}

QString runScript(const TCommandLineParts& parts, const QList<TTypedPair>& pairs, bool FreeOnTerminate)
{
    auto owner = std::make_unique<QObject>();
    auto* script = new TMyFastScript(owner.get());
    // Declared after owner, so it is destroyed before it and can still move the object out. Being
    // a destructor, it also runs when an exception leaves the function, so a failed script is kept
    // or freed by the same rule.
    struct TRelease
    {
        std::unique_ptr<QObject>& obj;
        bool free;
        ~TRelease() { release(obj, free); }
    } releaseAtEnd{owner, FreeOnTerminate};
    // Without a file there is nothing to load or compile, and the pairs are not applied; the
    // positional expressions below are still evaluated.
    if (!parts.FilePart.isEmpty()) {
        script->LoadFromFile(parts.FilePart);
        if (!script->Compile())
            throw Exception(script->GetErrorString());
        // Variables are set after compiling, when the script's own declarations exist, and before
        // Execute, so the main body sees the passed values.
        for (const TTypedPair& p : pairs)
            script->SetVariable(p.Name, p.Type, p.Value);
    }
    script->Execute();
    if (!script->ErrorMsg.isEmpty())
        throw Exception(script->ErrorMsg);
    QString result;
    // The expressions are evaluated after the main body has run, so they can read what it
    // computed. For "calc.pas?a&b" with a = 1 and b = 2 the result is "1, 2".
    for (const QString& expression : parts.Positional)
        IncStr(result, script->Evaluate(expression).toString(), QStringLiteral(", "));
    return result;
}

void runActiveScript(const TCommandLineParts& parts, const QList<TTypedPair>& pairs, bool FreeOnTerminate)
{
    auto owner = std::make_unique<QObject>();
    auto* host = new TActiveScript(owner.get());
    struct TRelease
    {
        std::unique_ptr<QObject>& obj;
        bool free;
        ~TRelease() { release(obj, free); }
    } releaseAtEnd{owner, FreeOnTerminate};
    // Errors are read from ErrorMsg after the run and raised below with their position.
    host->SetUseGlobalException(false);
    // The declared types are not used here; the host gets names and values.
    for (const TTypedPair& p : pairs)
        host->SetVariable(p.Name, p.Value);
    host->ExecScript(UnquoteString(parts.FilePart));
    if (!host->ErrorMsg().isEmpty())
        throw Exception(host->ErrorMsg() + QStringLiteral(" в позиции ") + host->ErrorPos());
}

void runReport(const TCommandLineParts& parts, const QStringList& ParamNames, const QVariantList& ParamValues,
               bool FreeOnTerminate)
{
    IScriptReportRunner* runner = Registered<IScriptReportRunner>();
    if (!runner)
        throw Exception(QStringLiteral("Отчёты в этой сборке программы недоступны: ") + parts.ReportKey);
    QList<QPair<QString, QVariant>> variables;
    const qsizetype n = std::min(ParamNames.size(), ParamValues.size());
    for (qsizetype i = 0; i < n; ++i) {
        QString name, type;
        SplitTypedName(ParamNames[i], name, type);
        variables.append({name, ParamValues[i]});
    }
    // KeepAlive is the opposite of FreeOnTerminate, so the flag is inverted on the way.
    runner->RunReport(parts.ReportKey, parts.ReportVariant, variables, parts.ReportMode, !FreeOnTerminate);
}

QString runShell(const TCommandLineParts& parts)
{
    const QString file = QDir::fromNativeSeparators(parts.FilePart);
    // The first positional item becomes the parameter string; further items are not passed on.
    const QString params = parts.Positional.isEmpty() ? QString() : parts.Positional.first();
    const qsizetype slash = file.lastIndexOf(u'/');
    // The folder keeps its trailing slash: "C:/docs/a.txt" gives "C:/docs/". A bare file name
    // gives an empty folder.
    const QString folder = slash < 0 ? QString() : file.left(slash + 1);
    return QString::number(ShellExecuteFile(file, params, folder, esNormal));
}

} // namespace

void SplitTypedName(const QString& TypedName, QString& Name, QString& TypeName)
{
    // The first colon splits, so later ones stay in the type. A name ending in a colon gets an
    // empty type, not "Variant".
    const qsizetype colon = TypedName.indexOf(u':');
    if (colon < 0) {
        Name = TypedName.trimmed();
        TypeName = QStringLiteral("Variant");
        return;
    }
    Name = TypedName.left(colon).trimmed();
    TypeName = TypedName.mid(colon + 1).trimmed();
}

TCommandLineParts ParseCommandLine(const QString& CommandLine, int CommandType)
{
    TCommandLineParts parts;
    const QString line = UnquoteString(CommandLine);
    // For the shell and Active Scripting kinds "?" is not a separator and stays part of the file
    // name.
    const bool withParams = CommandType == CommandKind::ckAuto || CommandType == CommandKind::ckAutoAlt
        || CommandType == CommandKind::ckScript || CommandType == CommandKind::ckReport;
    const qsizetype question = withParams ? line.indexOf(u'?') : -1;
    parts.FilePart = question < 0 ? line : line.left(question);
    if (question >= 0) {
        // "a.pas?x:Integer=5&x+1" gives the file "a.pas", the named pair "x:Integer" with "5", and
        // the positional item "x+1". A piece splits at its first "=", so "f=a=b" has the value
        // "a=b".
        for (const QString& piece : line.mid(question + 1).split(u'&')) {
            const qsizetype equals = piece.indexOf(u'=');
            if (equals < 0)
                parts.Positional << piece;
            else
                parts.Named.append({piece.left(equals).trimmed(), piece.mid(equals + 1).trimmed()});
        }
    }
    const bool automatic = CommandType == CommandKind::ckAuto || CommandType == CommandKind::ckAutoAlt;
    parts.Kind = automatic ? kindByExtension(parts.FilePart, parts.Positional, CommandType) : CommandType;
    if (parts.Kind == CommandKind::ckReport) {
        QString key = parts.FilePart;
        // With an explicit report kind the text is already a key, so a dot in it is kept. In
        // automatic mode "Sales[Brief].fr3?print" first loses ".fr3", then yields the key "Sales",
        // the variant "Brief" and rmPrint.
        if (automatic) {
            const QString ext = ExtractFileExt(QDir::fromNativeSeparators(key));
            if (!ext.isEmpty() && ext != u".")
                key.chop(ext.size());
        }
        const qsizetype bracket = key.indexOf(u'[');
        if (bracket >= 0) {
            // A missing "]" is tolerated: the rest of the key, up to 1000 characters, becomes the
            // variant.
            QString variant = key.mid(bracket + 1, 1000);
            const qsizetype close = variant.indexOf(u']');
            if (close >= 0)
                variant.truncate(close);
            parts.ReportVariant = variant;
            key.truncate(bracket);
        }
        parts.ReportKey = key;
        parts.ReportMode = reportModeOf(parts.Positional);
    }
    return parts;
}

QString DoCommandLine(const QString& CommandLine, int CommandType, bool FreeOnTerminate)
{
    return DoCommandLineWithParams(CommandLine, CommandType, QStringList(), QVariantList(), FreeOnTerminate);
}

QString DoCommandLineWithParams(const QString& CommandLine, int CommandType, const QStringList& ParamNames,
                                const QVariantList& ParamValues, bool FreeOnTerminate)
{
    const TCommandLineParts parts = ParseCommandLine(CommandLine, CommandType);
    switch (parts.Kind) {
    case CommandKind::ckReport:
        runReport(parts, ParamNames, ParamValues, FreeOnTerminate);
        return QString();
    case CommandKind::ckScript:
        return runScript(parts, typedPairs(parts, ParamNames, ParamValues), FreeOnTerminate);
    case CommandKind::ckActiveScript:
        runActiveScript(parts, typedPairs(parts, ParamNames, ParamValues), FreeOnTerminate);
        return QString();
    // Also reached by an empty automatic command, whose kind is still 0 or -1, and by any unlisted
    // kind.
    default:
        return runShell(parts);
    }
}

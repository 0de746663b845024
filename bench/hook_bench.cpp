// A window's hook run as the program runs it, 1 000 times: a new TMyFastScript with every
// registered module, the script loaded from its file, two input variables set, compiled, run and
// "Result" read. Against it, python3 reading, compiling and running the same hook (in Python) in
// a fresh namespace 1 000 times. Processor time of the running thread on both sides, measured in
// the same run; prints both and the ratio ours/Python (goal: below 2.0).
#include "scripting/FastScriptUnit.h"
#include "scripting/editor/ScriptingEditorRegistration.h"
#include "scripting/modules/ScriptingModulesRegistration.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>

namespace {

constexpr int Runs = 1000;

const char* const PascalHook =
    "var Price: Currency;\n"
    "begin\n"
    "  Price := GetRoundingMoney(Cena * (1 + Nacenka / 100), 2, True);\n"
    "  if Price > 100 then\n"
    "    Result := kmRoundTo(Price, 0, rpUp)\n"
    "  else\n"
    "    Result := Price;\n"
    "  Result := Result + Length(StrCenter(FloatToStr(Result), 12, '*')) * 0;\n"
    "end.\n";

const char* const PythonHook =
    "import math\n"
    "price = math.ceil(round(Cena * (1 + Nacenka / 100), 4) * 10 - 1e-9) / 10\n"
    "if price > 100:\n"
    "    Result = float(math.floor(price + 0.5))\n"
    "else:\n"
    "    Result = price\n"
    "Result = Result + len(str(Result).center(12, '*')) * 0\n";

double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double runOurs(const QString& file, QString& result)
{
    const double start = threadSeconds();
    for (int k = 0; k < Runs; ++k) {
        TMyFastScript script;
        script.LoadFromFile(file);
        // The input variables are declared before the compile, as the windows do.
        script.SetVariable(QStringLiteral("Cena"), QStringLiteral("Currency"), 87.0 + k % 7);
        script.SetVariable(QStringLiteral("Nacenka"), QStringLiteral("Double"), 25.0);
        script.SetVariable(QStringLiteral("Result"), QStringLiteral("Currency"), 0.0);
        if (!script.Compile()) {
            std::fprintf(stderr, "compile error: %s\n", qPrintable(script.GetErrorString()));
            return -1;
        }
        script.Execute();
        result = script.GetVariable(QStringLiteral("Result")).toString();
    }
    return threadSeconds() - start;
}

double runPython(const QString& python, const QString& file, QString& result)
{
    const QString code = QStringLiteral(
        "import time\n"
        "t = time.thread_time()\n"
        "for k in range(%1):\n"
        "    with open(%2, encoding='utf-8') as f:\n"
        "        src = f.read()\n"
        "    code = compile(src, 'hook.py', 'exec')\n"
        "    ns = {'Cena': 87.0 + k % 7, 'Nacenka': 25.0, 'Result': 0.0}\n"
        "    exec(code, ns)\n"
        "    r = ns['Result']\n"
        "print(time.thread_time() - t)\n"
        "print(r)\n").arg(Runs).arg(QLatin1Char('\'') + file + QLatin1Char('\''));
    QProcess proc;
    proc.start(python, {QStringLiteral("-c"), code});
    if (!proc.waitForFinished(600000) || proc.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", proc.readAllStandardError().constData());
        return -1;
    }
    const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    result = lines.value(1);
    return lines.value(0).toDouble();
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);   // figures go out as they are measured
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The script modules, windows and commands of the libraries linked, as the program registers them.
    RegisterScriptingModules();
    RegisterScriptingEditor();
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        std::fprintf(stderr, "python3 not found\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString pascalFile = dir.filePath(QStringLiteral("hook.pas"));
    const QString pythonFile = dir.filePath(QStringLiteral("hook.py"));
    for (const auto& [name, text] : {std::pair{pascalFile, PascalHook}, std::pair{pythonFile, PythonHook}}) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(text);
    }
    {
        TMyFastScript probe;
        std::printf("modules per script: %zu, declarations: %d\n", probe.Modules().size(), probe.Count());
        // The part of a run that only makes the script object with its modules.
        const double start = threadSeconds();
        for (int k = 0; k < Runs; ++k)
            TMyFastScript empty;
        std::printf("making the script object alone: %.3f ms each", (threadSeconds() - start) * 1000 / Runs);
        const double bare = threadSeconds();
        for (int k = 0; k < Runs; ++k) {
            // A plain script declares the library for itself when first used.
            TfsScript engineOnly;
            engineOnly.Count();
        }
        std::printf(", a plain script declaring the engine's own library %.3f ms\n", (threadSeconds() - bare) * 1000 / Runs);
    }
    QString ours, theirs;
    const double a = runOurs(pascalFile, ours);
    const double b = runPython(python, pythonFile, theirs);
    if (a < 0 || b <= 0)
        return 1;
    std::printf("%d hook runs: ours %.3f s (%.3f ms each), python3 %.3f s (%.3f ms each), ratio %.2f (goal below 2.0)\n", Runs, a,
                a * 1000 / Runs, b, b * 1000 / Runs, a / b);
    std::printf("last Result: ours %s, python3 %s\n", qPrintable(ours), qPrintable(theirs));
    return 0;
}

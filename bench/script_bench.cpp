// Runs the same small programs in PascalScript on our engine and in the machine's python3 and
// prints the time of each and the ratio ours/Python: processor time of the running thread, best
// of seven runs on both sides (steady on a busy machine), the compile of the script and the start
// of Python left out.
#include "platform/script/fsConvert.h"
#include "platform/script/fsRTTIModule.h"
#include "platform/script/fsScript.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <ctime>

namespace {

// Runs each sample program in the script engine and in python3, compares the returned texts and
// prints the ratio of the times. This module gives the scripts one native function, so that the
// cost of calling out of a script can be measured. It is registered globally, and runOurs brings
// it in through AddRegisteredModules before compiling. Both runners return the best time in
// seconds and hand the program's result back by reference; a negative time means failure.
class TfsBenchModule : public TfsRTTIModule
{
public:
    explicit TfsBenchModule(TfsScript* script) : TfsRTTIModule(script)
    {
        // The handler below compares the name in upper case, so renaming the function means
        // changing both places.
        script->AddMethod(QStringLiteral("function BenchAdd(A, B: Integer): Integer"),
                          Method(&TfsBenchModule::CallMethod), QStringLiteral("Bench"));
    }
    QVariant CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName, TfsMethodParams& Params)
    {
        // An empty ClassType marks a plain function and not a method of a class. Any other call
        // ends in the not-found error.
        if (!ClassType && MethodName == u"BENCHADD")
            return Params[0].toInt() + Params[1].toInt();
        RaiseScriptMethodNotFound(this, ClassType, MethodName);
    }
};

// Both texts must compute the same value and format it alike, because main compares the results as
// strings. The Pascal side leaves its text in the variable Result.
struct Program
{
    const char* name;
    const char* pascal;
    const char* python;  // defines run() and returns a value to print
};

// The modulus keeps the integer sums small: in the first program s + i * 3 stays at or below
// 1000002 + 8999997 = 9999999, within 32 bits. The float sum there reaches 2249999250000, so its
// truncated value needs a 64-bit integer. The string program ends with 1688890 digits and 300000
// commas, a length of 1988890.
const Program programs[] = {
    {"arithmetic (3 000 000 iterations of integer and float operations)",
     "var i, s: Integer; f: Double;\n"
     "begin\n"
     "  s := 0; f := 0;\n"
     "  for i := 0 to 2999999 do\n"
     "  begin\n"
     "    s := (s + i * 3) mod 1000003;\n"
     "    f := f + i * 0.5;\n"
     "  end;\n"
     "  Result := IntToStr(s) + ' ' + IntToStr(Trunc(f));\n"
     "end.",
     "def run():\n"
     "    s = 0; f = 0.0\n"
     "    for i in range(3000000):\n"
     "        s = (s + i * 3) % 1000003\n"
     "        f = f + i * 0.5\n"
     "    return str(s) + ' ' + str(int(f))\n"},
    {"long string (300 000 appends of a number and a comma)",
     "var i: Integer; s: string;\n"
     "begin\n"
     "  s := '';\n"
     "  for i := 0 to 299999 do\n"
     "    s := s + IntToStr(i) + ',';\n"
     "  Result := IntToStr(Length(s));\n"
     "end.",
     "def run():\n"
     "    s = ''\n"
     "    for i in range(300000):\n"
     "        s += str(i) + ','\n"
     "    return str(len(s))\n"},
    {"recursive calls (fib(27), 630 000 calls)",
     "function Fib(n: Integer): Integer;\n"
     "begin\n"
     "  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);\n"
     "end;\n"
     "begin\n"
     "  Result := IntToStr(Fib(27));\n"
     "end.",
     "def fib(n):\n"
     "    if n < 2: return n\n"
     "    return fib(n - 1) + fib(n - 2)\n"
     "def run():\n"
     "    return str(fib(27))\n"},
    {"1 000 000 calls of a registered function",
     "var i, s: Integer;\n"
     "begin\n"
     "  s := 0;\n"
     "  for i := 0 to 999999 do\n"
     "    s := (s + BenchAdd(i, 1)) mod 1000003;\n"
     "  Result := IntToStr(s);\n"
     "end.",
     "import operator\n"
     "def run():\n"
     "    add = operator.add\n"
     "    s = 0\n"
     "    for i in range(1000000):\n"
     "        s = (s + add(i, 1)) % 1000003\n"
     "    return str(s)\n"},
};

// Shared by both sides: runOurs loops on it and runPython writes it into the generated code.
constexpr int Runs = 7;

// Counts only the processor time of the calling thread, so waiting is left out, and so is work
// done on other threads. Python's time.thread_time measures the same on its side.
double threadSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double runOurs(const Program& p, QString& result)
{
    TfsScript script;
    script.AddRegisteredModules();
    // Result has to exist before compiling, since the programs assign to it without declaring it.
    script.AddVariable(QStringLiteral("Result"), QStringLiteral("String"), QString());
    script.Lines = QString::fromLatin1(p.pascal).split(u'\n');
    if (!script.Compile()) {
        std::fprintf(stderr, "compile error: %s (%s)\n", qPrintable(script.ErrorMsg), qPrintable(script.ErrorPos));
        return -1;
    }
    double best = 1e9;
    // The script is compiled once and executed repeatedly. Each program sets its own start values,
    // so no run builds on the one before, and the result read afterwards is that of the last run.
    for (int k = 0; k < Runs; ++k) {
        const double start = threadSeconds();
        script.Execute();
        best = std::min(best, threadSeconds() - start);
    }
    result = script.GetVariable(QStringLiteral("Result")).toString();
    return best;
}

double runPython(const QString& python, const Program& p, QString& result)
{
    // The timing loop follows the definition of run() at top level. The arg call applies only to
    // this second literal, so percent signs in the sample program are left alone.
    const QString code = QString::fromLatin1(p.python)
        + QStringLiteral("import time\n"
                         "best = 1e9\n"
                         "for k in range(%1):\n"
                         "    t = time.thread_time()\n"
                         "    r = run()\n"
                         "    best = min(best, time.thread_time() - t)\n"
                         "print(best)\n"
                         "print(r)\n").arg(Runs);
    QProcess proc;
    proc.start(python, {QStringLiteral("-c"), code});
    // Waits up to ten minutes. A process that cannot be started also ends here, as waitForFinished
    // then returns false.
    if (!proc.waitForFinished(600000) || proc.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", proc.readAllStandardError().constData());
        return -1;
    }
    const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // The first line printed is the best time and the second the result. A missing line gives an
    // empty string or 0, and main treats a time of 0 as failure.
    result = lines.value(1);
    return lines.value(0).toDouble();
}

} // namespace

FS_REGISTER_RTTI_MODULE(TfsBenchModule)

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);   // figures go out as they are measured
    QCoreApplication app(argc, argv);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        std::fprintf(stderr, "python3 not found\n");
        return 1;
    }
    std::printf("%-62s %10s %10s %7s\n", "program", "ours, s", "python, s", "ratio");
    bool allWithin = true;
    for (const Program& p : programs) {
        QString ours, theirs;
        const double a = runOurs(p, ours);
        const double b = runPython(python, p, theirs);
        // Besides catching failures, this keeps the division below from meeting a zero.
        if (a < 0 || b <= 0)
            return 1;
        const double ratio = a / b;
        // One program at 0.7 or above makes the closing line negative: 0.21 s against 0.35 s is
        // 0.6 and passes, 0.28 s is 0.8 and does not.
        allWithin = allWithin && ratio < 0.7;
        std::printf("%-62s %10.4f %10.4f %7.2f%s\n", p.name, a, b, ratio,
                    ours == theirs ? "" : "  (results differ!)");
        if (ours != theirs)
            std::printf("    ours: %s\n    python: %s\n", qPrintable(ours), qPrintable(theirs));
    }
    std::printf(allWithin ? "every ratio is below 0.7\n" : "some ratio is 0.7 or above\n");
    // Ratios and differing results do not affect the exit code; 1 is returned only when python3 is
    // not found or a program could not be timed.
    return 0;
}

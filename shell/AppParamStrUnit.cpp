#include "shell/AppParamStrUnit.h"

#include "shell/AppParamStrUnitScript.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsWords.h"
#include "gui/kmShowHintUnit.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>

namespace {

struct CommandLine
{
    QMutex lock;
    QStringList args;
};

CommandLine& commandLine()
{
    static CommandLine c;
    return c;
}

// Short names of the separate-value form.
QString longName(const QString& key)
{
    if (key == u"SRV" || key == u"S")
        return QStringLiteral("SERVER");
    if (key == u"U" || key == u"USERNAME")
        return QStringLiteral("USER");
    if (key == u"PASS" || key == u"P")
        return QStringLiteral("PASSWORD");
    if (key == u"DB" || key == u"D")
        return QStringLiteral("DATABASE");
    if (key == u"SC")
        return QStringLiteral("SCRIPT");
    if (key == u"UF")
        return QStringLiteral("USERFILE");
    return key;
}

bool startsWithNumberName(const QString& name, const QString& prefix)
{
    if (!name.startsWith(prefix))
        return false;
    const QString rest = name.mid(prefix.size()).trimmed();
    int number = 0;
    return rest.isEmpty() || TryStrToInt(rest, number);
}

// "-KEY", "/KEY", "/KEY=value". An argument that begins with "/" and has a further "/" before any
// "=" is an absolute path, a value, not a key.
bool isKey(const QString& arg)
{
    if (arg.startsWith(u'-'))
        return true;
    if (!arg.startsWith(u'/'))
        return false;
    const qsizetype eq = arg.indexOf(u'=');
    return !arg.mid(1, eq < 0 ? -1 : eq - 1).contains(u'/');
}

} // namespace

QStringList AppCommandLine()
{
    {
        QMutexLocker locker(&commandLine().lock);
        if (!commandLine().args.isEmpty())
            return commandLine().args;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
    return {AppExeFileName()};
}

QStringList SetAppCommandLine(const QStringList& Args)
{
    QMutexLocker locker(&commandLine().lock);
    return std::exchange(commandLine().args, Args);
}

bool IsMainScriptName(const QString& Name)
{
    return startsWithNumberName(Name, QStringLiteral("SCRIPT")) || startsWithNumberName(Name, QStringLiteral("SC"));
}

TAppParamStr::TAppParamStr() : TAppParamStr(AppCommandLine()) {}

TAppParamStr::TAppParamStr(const QStringList& Args) : FArgs(Args)
{
    FList.SetCaseSensitive(false);
    try {
        Check();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при парсинге параметров командной строки приложения"));
    }
}

void TAppParamStr::Check() { checkArgs(); }

void TAppParamStr::checkArgs()
{
    QString pending;
    for (qsizetype i = 1; i < FArgs.size(); ++i) {
        const QString arg = FArgs.at(i);
        if (arg.isEmpty())
            continue;
        if (isKey(arg)) {
            QString text = arg.mid(1);
            if (text.isEmpty())
                continue;
            const qsizetype eq = text.indexOf(u'=');
            if (eq >= 0) {
                // Only the name is upper-cased: values such as paths keep their letters.
                pending.clear();
                FList.Add(longName(text.left(eq).toUpper()) + text.mid(eq));
            } else {
                pending = longName(text.toUpper());
                FList.SetValues(pending, QStringLiteral(" "));
            }
            continue;
        }
        if (pending.isEmpty())
            continue;
        FList.SetValues(pending, UnquoteString(arg));
        pending.clear();
    }
}

QString MaskedCommandLine(const QStringList& Args)
{
    static const QString mask = QStringLiteral("*****");
    QStringList out;
    bool maskNext = false;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        QString arg = Args.at(i);
        if (i > 0 && !arg.isEmpty() && isKey(arg)) {
            const QString text = arg.mid(1);
            const qsizetype eq = text.indexOf(u'=');
            if (eq >= 0) {
                maskNext = false;
                if (longName(text.left(eq).toUpper()) == u"PASSWORD")
                    arg = arg.left(eq + 2) + mask;
            } else {
                maskNext = !text.isEmpty() && longName(text.toUpper()) == u"PASSWORD";
            }
        } else if (i > 0 && !arg.isEmpty() && maskNext) {
            arg = mask;
            maskNext = false;
        }
        out << (arg.contains(u' ') ? u'"' + arg + u'"' : arg);
    }
    return out.join(u' ');
}

bool TAppParamStr::Find(const QString& ParamName) const { return FList.IndexOfName(ParamName) >= 0; }

QString TAppParamStr::GetValues(const QString& Index) const { return FList.Values(Index).trimmed(); }

QString TAppParamStr::MainScript(int Index) const
{
    int counter = 0;
    for (int i = 0; i < FList.Count(); ++i) {
        if (!IsMainScriptName(FList.Names(i)))
            continue;
        if (counter == Index)
            return FList.ValueFromIndex(i).trimmed();
        ++counter;
    }
    return QString();
}

QString TAppParamStr::MainScriptByNUMBER(int Num) const
{
    if (Num != 0)
        return GetValues(QStringLiteral("SCRIPT") + QString::number(Num));
    return CoalesceStr(GetValues(QStringLiteral("SCRIPT")), GetValues(QStringLiteral("SCRIPT0")));
}

QString TAppParamStr::GetAllParams() const { return FList.Text(); }

QString TAppParamStr::userFileLine(int LineNo) const
{
    try {
        return ReadFileLine(GetValues(QStringLiteral("USERFILE")), LineNo).trimmed();
    } catch (const std::exception&) {
        return QString();
    }
}

QString TAppParamStr::UserName() const
{
    if (Find(QStringLiteral("USER")))
        return GetValues(QStringLiteral("USER"));
    if (Find(QStringLiteral("USERFILE")))
        return userFileLine(1);
    return QString();
}

QString TAppParamStr::Password() const
{
    if (Find(QStringLiteral("PASSWORD")))
        return GetValues(QStringLiteral("PASSWORD"));
    if (Find(QStringLiteral("USERFILE")))
        return userFileLine(2);
    return QString();
}

bool TAppParamStr::HasExit() const { return Find(QStringLiteral("TERMINATE")) || Find(QStringLiteral("EXIT")); }

QString TAppParamStr::AppPath() const
{
    if (FArgs.isEmpty())
        return AppExeFolder();
    QString folder = QFileInfo(FArgs.first()).absolutePath();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

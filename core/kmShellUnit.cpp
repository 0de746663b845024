#include "core/kmShellUnit.h"

#include "core/Application.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QThread>

#include <cerrno>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The program a file name names: a path (relative to StartDir, then to the current folder) or a
// name found on PATH; empty when none.
QString resolveFile(const QString& fileName, const QString& startDir)
{
    if (fileName.contains(u'/')) {
        QFileInfo fi(fileName);
        if (fi.isRelative() && !startDir.isEmpty()) {
            QFileInfo inDir(QDir(startDir), fileName);
            if (inDir.exists())
                return inDir.absoluteFilePath();
        }
        return fi.exists() ? fi.absoluteFilePath() : QString();
    }
    const QString onPath = QStandardPaths::findExecutable(fileName);
    if (!onPath.isEmpty())
        return onPath;
    for (const QString& dir : {startDir, QDir::currentPath()}) {
        if (dir.isEmpty())
            continue;
        QFileInfo fi(QDir(dir), fileName);
        if (fi.exists())
            return fi.absoluteFilePath();
    }
    return QString();
}

bool looksLikeAddress(const QString& name)
{
    return name.contains(QStringLiteral("://")) || name.startsWith(QStringLiteral("mailto:"), Qt::CaseInsensitive);
}

bool isProgram(const QString& path)
{
    const QFileInfo fi(path);
    return fi.isFile() && fi.isExecutable();
}

// What to start: program and arguments; an error code instead when there is nothing to start.
struct Start
{
    QString program;
    QStringList args;
    quint32 error = 0;
};

Start whatToStart(const QString& fileName, const QString& params, const QString& startDir)
{
    Start s;
    const QString resolved = resolveFile(fileName, startDir);
    if (!resolved.isEmpty() && isProgram(resolved)) {
        s.program = resolved;
        s.args = SplitCommandParams(params);
        return s;
    }
    if (resolved.isEmpty() && !looksLikeAddress(fileName)) {
        s.error = SE_ERR_FNF;
        return s;
    }
    if (!resolved.isEmpty() && QFileInfo(resolved).isFile() && !QFileInfo(resolved).isReadable()) {
        s.error = SE_ERR_ACCESSDENIED;
        return s;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        s.error = SE_ERR_NOASSOC;
        return s;
    }
    s.program = opener;
    s.args = QStringList{resolved.isEmpty() ? fileName : resolved};
    return s;
}

QString workingDir(const QString& startDir)
{
    return !startDir.isEmpty() && QFileInfo(startDir).isDir() ? startDir : QString();
}

quint32 errnoToCode(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR: return SE_ERR_FNF;
    case EACCES:
    case EPERM: return SE_ERR_ACCESSDENIED;
    default: return err > 0 ? quint32(err) : 1;
    }
}

} // namespace

QStringList SplitCommandParams(const QString& Params)
{
    QStringList out;
    QString cur;
    bool inArg = false;
    QChar quote;
    for (qsizetype i = 0; i < Params.size(); ++i) {
        const QChar c = Params.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                cur += c;
            continue;
        }
        if (c == u'\\' && i + 1 < Params.size()
            && (Params.at(i + 1) == u'"' || Params.at(i + 1) == u'\'' || Params.at(i + 1).isSpace())) {
            cur += Params.at(++i);
            inArg = true;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inArg = true;
        } else if (c.isSpace()) {
            if (inArg)
                out.append(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg)
        out.append(cur);
    return out;
}

quint32 ShellExecuteFile(const QString& FileName, const QString& Params, const QString& StartDir, TExecState State)
{
    Q_UNUSED(State);
    const Start s = whatToStart(FileName, Params, StartDir);
    if (s.error)
        return s.error;
    qint64 pid = 0;
    if (!QProcess::startDetached(s.program, s.args, workingDir(StartDir), &pid))
        return isProgram(s.program) ? SE_ERR_ACCESSDENIED : SE_ERR_FNF;
    return SE_STARTED;
}

void SplitCommandLine(const QString& CommandLine, CommandLineREC& Rec)
{
    Rec.FileName = Trim(CommandLine);
    Rec.Params.clear();
    if (Rec.FileName.isEmpty())
        return;
    const QChar first = Rec.FileName.at(0);
    const QChar delimiter = (first == u'"' || first == u'\'') ? first : QChar(u' ');
    const qsizetype i = Rec.FileName.indexOf(delimiter, 1);
    if (i < 0)
        return;
    Rec.Params = Trim(Rec.FileName.mid(i + 1));
    Rec.FileName = Rec.FileName.left(i);
    if (Rec.FileName.startsWith(delimiter))
        Rec.FileName.remove(0, 1);
}

quint32 FileExecute(const QString& CommandLine, TExecState InitialState)
{
    CommandLineREC rec;
    SplitCommandLine(CommandLine, rec);
    if (rec.FileName.isEmpty())
        return SE_ERR_FNF;
    const QString dir = rec.FileName.contains(u'/') ? QFileInfo(rec.FileName).path() + u'/' : QString();
    return ShellExecuteFile(rec.FileName, rec.Params, dir, InitialState);
}

quint32 ShellExecuteFileWait(const QString& FileName, const QString& Params, const QString& StartDir,
                             TExecState State, bool* Started)
{
    Q_UNUSED(State);
    if (Started)
        *Started = false;
    const Start s = whatToStart(FileName, Params, StartDir);
    if (s.error)
        return s.error;

    QList<QByteArray> argBytes{QFile::encodeName(s.program)};
    for (const QString& a : s.args)
        argBytes.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QString dir = workingDir(StartDir);
    QByteArray dirBytes = QFile::encodeName(dir);
    if (!dir.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, dirBytes.constData());
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return errnoToCode(err);
    if (Started)
        *Started = true;

    for (;;) {
        QThread::msleep(50);
        ApplicationProcessMessages();
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            if (WIFEXITED(status))
                return quint32(WEXITSTATUS(status));
            if (WIFSIGNALED(status))
                return quint32(128 + WTERMSIG(status));
            continue;
        }
        if (r < 0 && errno != EINTR)
            return errnoToCode(errno);
        if (IsApplicationTerminating())
            return STILL_ACTIVE;
    }
}

quint32 FileExecuteWait(const QString& CommandLine, TExecState InitialState)
{
    CommandLineREC rec;
    SplitCommandLine(CommandLine, rec);
    if (rec.FileName.isEmpty())
        return SE_ERR_FNF;
    const QString dir = rec.FileName.contains(u'/') ? QFileInfo(rec.FileName).path() + u'/' : QString();
    return ShellExecuteFileWait(rec.FileName, rec.Params, dir, InitialState);
}

void GetLocalUserList(TStringList& List)
{
    uid_t uidMin = 1000, uidMax = 60000;
    QFile defs(QStringLiteral("/etc/login.defs"));
    if (defs.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&defs);
        while (!in.atEnd()) {
            const QStringList parts = in.readLine().simplified().split(u' ');
            if (parts.size() < 2)
                continue;
            bool ok = false;
            const uint v = parts.at(1).toUInt(&ok);
            if (ok && parts.at(0) == QStringLiteral("UID_MIN"))
                uidMin = v;
            else if (ok && parts.at(0) == QStringLiteral("UID_MAX"))
                uidMax = v;
        }
    }
    ::setpwent();
    while (passwd* pw = ::getpwent())
        if (pw->pw_uid >= uidMin && pw->pw_uid <= uidMax)
            List.Add(QString::fromLocal8Bit(pw->pw_name));
    ::endpwent();
}

bool IsApplicationTerminating() { return ApplicationTerminated(); }

// The ostprice executable: the application object and the window layer, the one place where the
// subsystems above the shell are registered with it (TAppLinks), and the start-up of the shell.
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnitHttpClient.h"
#include "grid/GridSettingsLinks.h"
#include "grid/kmDBGrid.h"
#include "grid/kmdbGridSaver.h"
#include "gui/GlobalExceptUnit.h"
#include "gui/WindowLayer.h"
#include "gui/kmMessageUnit.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "scripting/FastScriptDMUnit.h"
#include "scripting/FastScriptUnit.h"
#include "services/kmFiles.h"
#include "shell/CheckDBVersionUnit.h"
#include "shell/DataModuleHostUnit.h"
#include "shell/IniUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/MyDBIniUnit.h"
#include "shell/StartExitUnit.h"
#include "shell/UpdateWorkFilesUnit.h"
#include "shell/r7UserProgramUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

namespace {

// A main script of the command line: a script file (".pas" or no extension: PascalScript; ".js":
// JScript), a relative name looked for in the folder "scripts" beside the executable, then beside
// the executable; parameters after "?" ("name=value" joined by "&") become the script's string
// variables. Other kinds of files are not run from the command line yet.
QString runMainScript(const QString& CommandLine)
{
    const qsizetype question = CommandLine.indexOf(u'?');
    const QString fileName = (question < 0 ? CommandLine : CommandLine.left(question)).trimmed();
    const QString ext = QFileInfo(fileName).suffix().toLower();
    QString syntax;
    if (ext.isEmpty() || ext == u"pas")
        syntax = QStringLiteral("PascalScript");
    else if (ext == u"js")
        syntax = QStringLiteral("JScript");
    else
        return QStringLiteral("файлы вида \".%1\" из командной строки пока не запускаются, только скрипты "
                              "(.pas, .js)").arg(ext);

    QString path = fileName;
    if (QFileInfo(fileName).isRelative()) {
        for (const QString& folder : {AppExeFolder() + QStringLiteral("scripts/"), AppExeFolder(), QDir::currentPath() + u'/'}) {
            if (QFileInfo::exists(folder + fileName)) {
                path = folder + fileName;
                break;
            }
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("не найден файл скрипта ") + fileName;

    TMyFastScript script;
    script.FileName = path;
    script.ScriptName = fileName;
    script.SyntaxType = syntax;
    script.Lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (question >= 0) {
        const QUrlQuery query(CommandLine.mid(question + 1));
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded))
            script.SetVariable(name, QStringLiteral("String"), value);
    }
    if (!script.Compile())
        return script.GetErrorString();
    try {
        script.Execute();
    } catch (const std::exception&) {
        return script.GetErrorString();
    }
    return QString();
}

// What the shell takes from the subsystems above it. A step no subsystem takes yet does nothing.
// The settings' links are the grid's (TGridSettingsLinks).
class TAppLinks final : public IStartupLinks, public IMainOstPriceLinks, public IUserProgramLinks
{
public:
    // ---- Start-up
    QString RunMainScript(const QString& CommandLine) override { return runMainScript(CommandLine); }

    // ---- Main window
    void CheckDatabaseVersion(QObject* Sender) override { ClassHelper::CheckDatabaseVersion(Sender); }
    std::optional<bool> ExecuteColorDialog(TColor&) override { return std::nullopt; }
    void LoadUserMenus(TMainOstPriceForm*) override {}

    // ---- Current user
    void ApplyUserID(const QString& UserID) override { SetGridSaverUserID(UserID); }
};

} // namespace

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstPrice"));
    const TWindowLayer windowLayer;

    // What the data module takes from the layers above it.
    TShellDMHost dmHost;
    const TRegistration<IDMHost> dmHostRegistration(&dmHost);
    TDMFastScripts dmScripts;
    const TRegistration<IDMScripts> dmScriptsRegistration(&dmScripts);
    THttpMarkStatusService markStatusService;
    const TRegistration<IMarkStatusService> markStatusRegistration(&markStatusService);

    // The subsystems above the shell.
    TGridSettingsLinks gridLinks;
    const TRegistration<IAppIniLinks> appIniLinks(&gridLinks);
    const TRegistration<IMyDBIniLinks> myDBIniLinks(&gridLinks);
    TAppLinks links;
    const TRegistration<IStartupLinks> startupLinks(&links);
    const TRegistration<IMainOstPriceLinks> mainOstPriceLinks(&links);
    const TRegistration<IUserProgramLinks> userProgramLinks(&links);
    TUserGroupChooser userGroupChooser;
    const TRegistration<IUserGroupChooser> userGroupChooserRegistration(&userGroupChooser);
    TOrgChooser orgChooser;
    const TRegistration<IDMOrgChooser> orgChooserRegistration(&orgChooser);

    int code = 1;
    try {
        code = OstPriceMain();
    } catch (const std::exception& e) {
        kmMessageError(ExceptionMessage(e));
        WriteStartExitLog(QStringLiteral("Выход"));
    }
    return code;
}

/*
 * Offers desktop notices, message boxes, the confirmation, folder selection and the input dialogs
 * to scripts, and runs them. The constructor registers each declaration with one shared handler,
 * CallMethod. On a call, CallMethod finds the branch by the upper-case name, reads the arguments
 * by position through the small converters at the top and opens the window. Values that a dialog
 * can change travel in a circle: from Params into a local variable, by reference through the
 * dialog, and back into the same position of Params. So a declaration's parameter order and the
 * indexes in its branch have to agree.
 */
#include "scripting/modules/FsFuncUnitDialogs.h"

#include "core/Variants.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsValue.h"
#include "scripting/dialogs/QueryDialogsUnit.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <memory>

namespace {

const QString DialogsCategory = QStringLiteral("Dialogs /Kimbra");

// The converters go through the script engine's own value type first, so an argument is turned
// into text, number or date by the engine's rules and not by those of QVariant. Positions count
// from 0 in the order of the declaration.
QString textArg(const TfsMethodParams& p, int i) { return fs::toStr(fs::fsVariantToValue(p.Value(i))); }
int intArg(const TfsMethodParams& p, int i) { return int(fs::toInt64(fs::fsVariantToValue(p.Value(i)))); }
bool boolArg(const TfsMethodParams& p, int i) { return fs::toBool(fs::fsVariantToValue(p.Value(i))); }
double floatArg(const TfsMethodParams& p, int i) { return fs::toDouble(fs::fsVariantToValue(p.Value(i))); }
// A script date is first read as the engine's date value and then turned into a QDateTime, the
// type that the date dialogs take by reference.
QDateTime dateArg(const TfsMethodParams& p, int i) { return fs::dateTimeToQt(fs::toDate(fs::fsVariantToValue(p.Value(i)))); }

// A notice window as the script sees it: an integer naming the object, 0 for none.
QVariant alertId(TDesktopAlert* alert) { return QVariant(qlonglong(quintptr(alert))); }

// Reads the notice type that a script passes as a number. The script may pass a number outside the
// enumeration, and casting that would give a TMsgDlgType that has no name; such numbers become
// mtCustom.
TMsgDlgType hintType(const TfsMethodParams& p, int i)
{
    // The test relies on mtWarning being the lowest and mtCustom the highest enumerator, so a type
    // added to the enumeration has to lie between them to get through.
    const int kind = intArg(p, i);
    return kind >= mtWarning && kind <= mtCustom ? TMsgDlgType(kind) : mtCustom;
}

} // namespace

// Builds the dialog without showing it and without a parent, so no other object deletes it: the
// caller owns the pointer. SelectDirectory1 puts it into a unique_ptr for that reason.
QFileDialog* NewSelectDirectory1Dialog(const QString& Directory, bool AllowCreate)
{
    auto* dialog = new QFileDialog(nullptr, QString(), Directory);
    // Set before the other properties, because Qt chooses between its own and the system's dialog
    // by this option, and the later settings should apply to the dialog that is really used.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // In this mode selectedFiles gives folders, which is what SelectDirectory1 reads after the
    // dialog is accepted.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // Read-only mode takes away more than the making of folders: renaming and deleting inside the
    // dialog are switched off with it.
    dialog->setOption(QFileDialog::ReadOnly, !AllowCreate);
    return dialog;
}

// Registers the functions in two groups: the notices, whose parameter lists are put together from
// two shared texts, and the others, which carry their full declarations. A function needs an entry
// here and a branch in CallMethod under its upper-case name.
TcallmethodclassMyDialogs::TcallmethodclassMyDialogs(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The notice declarations below use this type for HintType and take mtCustom as its default,
    // so it is added before them. The lookup keeps it from being added twice when the script
    // already knows the name.
    if (!AScript->Find(QStringLiteral("TMsgDlgType")))
        AScript->AddEnum(QStringLiteral("TMsgDlgType"), QStringLiteral("mtWarning, mtError, mtInformation, mtConfirmation, mtCustom"));
    const TfsCallMethodEvent call = Method(&TcallmethodclassMyDialogs::CallMethod);
    // Here the type sits at position 3 and the command line at position 4. In the shorter list
    // below, which has no type, the command line moves up to position 3.
    const QString fiveArgs = QStringLiteral(
        "(Const Msg: String; Const Header: String = ' '; Const Sec: Integer = -1; HintType: TMsgDlgType = mtCustom; "
        "CommandLine :string ='' ) :variant");
    const QString fourArgs =
        QStringLiteral("(Const Msg: String; Const Header: String = ' '; Const Sec: Integer = -1; CommandLine :string ='' ) :variant");
    const struct { const char* decl; const char* description; } items[] = {
        {"function PrepareHint", "Подготовить сообщение"},
        {"function RefreshHint", "Обновить сообщение"},
        {"function CreateHint", "Показать сообщение"},
        {"function PrepareHintW", "Подготовить сообщение-предупреждение"},
        {"function CreateHintW", "Показать сообщение-предупреждение"},
        {"function PrepareHintE", "Подготовить сообщение-ошибку"},
        {"function CreateHintE", "Показать сообщение-ошибку"},
        {"function PrepareHintI", "Подготовить сообщение-информацию"},
        {"function CreateHintI", "Показать сообщение-информацию"},
        {"function PrepareHintC", "Подготовить сообщение-простое"},
        {"function CreateHintC", "Показать сообщение-простое"},
    };
    for (const auto& item : items) {
        const QString name = QString::fromLatin1(item.decl);
        const bool typed = !name.endsWith(u'W') && !name.endsWith(u'E') && !name.endsWith(u'I') && !name.endsWith(u'C');
        AScript->AddMethod(name + (typed ? fiveArgs : fourArgs), call, DialogsCategory, QString::fromUtf8(item.description));
    }
    // The parameters marked var here are the ones for which CallMethod stores a value back into
    // Params; marking another one takes a matching assignment there.
    const struct { const char* decl; const char* description; } others[] = {
        {"procedure kmMessageError(Mess: string)", "Сообщение об ошибке"},
        {"procedure kmMessage(Mess: string; CapString: string = '!')", "Сообщение"},
        {"procedure kmMessageWarning(Mess: string; CapString: string = '!')", "Предупреждение"},
        {"function GetConfirm(Text: string; VarIgnoreText: string = ''; VarOkText: string = ''; VarCancelText: string =  ''; "
         "VarCaption: string = ''): integer",
         "Запрос"},
        {"function SelectDirectory(const Caption: string; const Root: String; var Directory: string): Boolean;",
         "Предоставляет пользователю выбор каталога"},
        {"function SelectDirectory1(var Directory: string; AllowCreate :boolean; PerformCreate :boolean; Prompt :boolean) "
         ":boolean",
         "Предоставляет пользователю выбор каталога"},
        {"function GetPasswordDialog :string", "Получить пароль от пользователя с помощью диалога"},
        {"function QueryDate(var pDate: TDateTime; pCaption: string = '?'; pLabCap: string = '?'): boolean",
         "Вызвать диалоговое окно с запросом даты"},
        {"function QueryDateTime(var pDateTime: TDateTime; pCaption: string = '?'; pLabCap: string = '?'): boolean",
         "Вызвать диалоговое окно с запросом даты и времени"},
        {"function QueryDateInterval(var MinDate, MaxDate: TDateTime; pCaption: string = '?'; pLabCap: string = '?'): "
         "boolean",
         "Вызвать диалоговое окно с запросом интервала дат"},
        {"function QueryString(var pValue :string; const pCaption :string = ''; pCheckNotEmptyValue :boolean = false; "
         "pDefaultEnter: boolean = True) :boolean;",
         "Вызвать диалоговое окно с запросом строки"},
        {"function QueryFloat(var pValue :Double; const pCaption :string = ''; pCheckNotEmptyValue :boolean = false) "
         ":boolean;",
         "Вызвать диалоговое окно с запросом числа"},
    };
    for (const auto& item : others)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, DialogsCategory, QString::fromUtf8(item.description));
}

// Runs one script call. Names are compared with upper-case literals, so the name has to arrive in
// upper case; one that fits no branch falls through to the end with the Null set at the start.
QVariant TcallmethodclassMyDialogs::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                               TfsMethodParams& Params)
{
    QVariant result = VarNull();
    // A class type means that a method of some object is being called, and this module has none to
    // offer.
    if (ClassType)
        return result;
    // A read-only view of the same arguments: the branches read through P and write var results
    // through Params.
    const TfsMethodParams& P = Params;
    // The plain notice names take their type from the script. In the lettered variants the branch
    // itself settles the type, either by the function it calls or by the constant it hands to
    // PrepareHint.
    if (MethodName == u"CREATEHINT")
        result = alertId(CreateHint(textArg(P, 0), textArg(P, 1), intArg(P, 2), hintType(P, 3), textArg(P, 4)));
    else if (MethodName == u"PREPAREHINT")
        result = alertId(PrepareHint(textArg(P, 0), textArg(P, 1), intArg(P, 2), hintType(P, 3), textArg(P, 4)));
    else if (MethodName == u"CREATEHINTW")
        result = alertId(CreateHintW(textArg(P, 0), textArg(P, 1), intArg(P, 2), textArg(P, 3)));
    else if (MethodName == u"PREPAREHINTW")
        result = alertId(PrepareHint(textArg(P, 0), textArg(P, 1), intArg(P, 2), mtWarning, textArg(P, 3)));
    else if (MethodName == u"CREATEHINTC")
        result = alertId(CreateHintC(textArg(P, 0), textArg(P, 1), intArg(P, 2), textArg(P, 3)));
    else if (MethodName == u"PREPAREHINTC")
        result = alertId(PrepareHint(textArg(P, 0), textArg(P, 1), intArg(P, 2), mtConfirmation, textArg(P, 3)));
    else if (MethodName == u"CREATEHINTI")
        result = alertId(CreateHintI(textArg(P, 0), textArg(P, 1), intArg(P, 2), textArg(P, 3)));
    else if (MethodName == u"PREPAREHINTI")
        result = alertId(PrepareHint(textArg(P, 0), textArg(P, 1), intArg(P, 2), mtInformation, textArg(P, 3)));
    else if (MethodName == u"CREATEHINTE")
        result = alertId(CreateHintE(textArg(P, 0), textArg(P, 1), intArg(P, 2), textArg(P, 3)));
    else if (MethodName == u"PREPAREHINTE")
        result = alertId(PrepareHint(textArg(P, 0), textArg(P, 1), intArg(P, 2), mtError, textArg(P, 3)));
    else if (MethodName == u"KMMESSAGEERROR")
        kmMessageError(textArg(P, 0));
    else if (MethodName == u"KMMESSAGE")
        kmMessage(textArg(P, 0), textArg(P, 1));
    else if (MethodName == u"KMMESSAGEWARNING")
        kmMessageWarning(textArg(P, 0), textArg(P, 1));
    else if (MethodName == u"GETCONFIRM")
        result = GetConfirm(textArg(P, 0), textArg(P, 1), textArg(P, 2), textArg(P, 3), textArg(P, 4));
    else if (MethodName == u"SELECTDIRECTORY") {
        // The var parameter is both the starting folder and the place for the answer. Root counts
        // just when it is empty: with Directory "" and Root "/data" the window opens in /data,
        // with Directory "/home" it opens in /home.
        const QString directory = textArg(P, 2);
        const QString chosen = QFileDialog::getExistingDirectory(
            nullptr, textArg(P, 0), directory.isEmpty() ? textArg(P, 1) : directory,
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        // The window returns an empty text when it is cancelled. The incoming folder is then put
        // back unchanged and the result is False; a chosen folder is stored with the platform's
        // separators.
        Params[2] = chosen.isEmpty() ? directory : QDir::toNativeSeparators(chosen);
        result = !chosen.isEmpty();
    } else if (MethodName == u"SELECTDIRECTORY1") {
        const QString directory = textArg(P, 0);
        const bool allowCreate = boolArg(P, 1);
        const bool performCreate = boolArg(P, 2);
        const bool prompt = boolArg(P, 3);
        // The dialog has no parent, so the pointer deletes it at the end of this branch.
        std::unique_ptr<QFileDialog> dialog(NewSelectDirectory1Dialog(directory, allowCreate));
        // The list is tested for being empty before its first entry is read below, since taking
        // the first element of an empty list is not allowed.
        bool ok = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
        QString chosen = directory;
        if (ok) {
            chosen = dialog->selectedFiles().first();
            // The chosen name may stand for a folder that is not there yet, and the three flags
            // then decide what happens.
            if (!QDir(chosen).exists()) {
                // Without AllowCreate a missing folder turns the acceptance into a refusal. With
                // it, PerformCreate makes the folder, after a question if Prompt is set. Neither
                // PerformCreate = False nor the answer No changes ok, so the script then gets the
                // chosen name and True without the folder having been made.
                if (!allowCreate)
                    ok = false;
                else if (performCreate
                         && (!prompt
                             || QMessageBox::question(nullptr, QString(),
                                                      QStringLiteral("Папка ") + chosen
                                                          + QStringLiteral(" не существует. Создать?"))
                                 == QMessageBox::Yes))
                    QDir().mkpath(chosen);
            }
        }
        // After a refusal the script gets back the folder it passed in, even though chosen already
        // holds the other name.
        Params[0] = ok ? chosen : directory;
        result = ok;
    } else if (MethodName == u"GETPASSWORDDIALOG")
        result = GetPasswordDialog();
    else if (MethodName == u"QUERYDATE") {
        // The dialog takes the date by reference, so it works on a local copy that is stored back
        // afterwards.
        QDateTime date = dateArg(P, 0);
        result = QueryDate(date, textArg(P, 1), textArg(P, 2));
        Params[0] = date;
    } else if (MethodName == u"QUERYDATETIME") {
        QDateTime date = dateArg(P, 0);
        result = QueryDateTime(date, textArg(P, 1), textArg(P, 2));
        Params[0] = date;
    } else if (MethodName == u"QUERYDATEINTERVAL") {
        // Two var dates come first here, so the caption and the label move to positions 2 and 3.
        QDateTime from = dateArg(P, 0);
        QDateTime to = dateArg(P, 1);
        result = QueryDateInterval(from, to, textArg(P, 2), textArg(P, 3));
        Params[0] = from;
        Params[1] = to;
    } else if (MethodName == u"QUERYSTRING") {
        QString value = textArg(P, 0);
        result = QueryString(value, textArg(P, 1), boolArg(P, 2), boolArg(P, 3));
        Params[0] = value;
    } else if (MethodName == u"QUERYFLOAT") {
        double value = floatArg(P, 0);
        result = QueryFloat(value, textArg(P, 1), boolArg(P, 2), 0);
        Params[0] = value;
    }
    return result;
}

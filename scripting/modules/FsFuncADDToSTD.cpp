/*
 * Adds members to the script classes for the application, screen, datasets, fields, string lists,
 * tables, buttons, reports and icons, and carries them out on the Qt objects behind them. The
 * constructor looks the classes up in the script, so the modules that declare them have to run
 * first; TScreen and TIcon are created when absent. Script access then arrives in CallMethod,
 * GetProp and SetProp, which branch on the upper-case class name and then on the member name.
 * Screen properties go through screenGet and screenSet. Separately, a process-wide flag that
 * scripts can set is read when the application ends and decides whether the computer is asked to
 * power off.
 */
#include "scripting/modules/FsFuncADDToSTD.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "gui/Forms.h"
#include "platform/report/FrxReport.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsStringList.h"
#include "platform/tables/FileTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFontDatabase>
#include <QScreen>
#include <QWidget>
#include <atomic>
#include <mutex>

namespace {

// One flag for the whole process, not for each script: whatever was set last counts when
// ShutDownOnExit reads it.
std::atomic<bool> g_exitWinOnTerminate{false};
bool g_updateFormatSettings = true;

const QString AddToSTDCategory = QStringLiteral("Format /Kimbra");

// Stores the pointer as QObject*. Sources such as focusWidget() may give null, which reaches the
// script as a null object and not as an empty variant.
QVariant objectValue(QObject* o) { return QVariant::fromValue(o); }

// Forms of the process as the screen lists them: the visible top-level windows.
QList<QWidget*> screenForms()
{
    // Popups, tool tips and other window types are left out by the test on windowType. The list is
    // built anew on each call, so an index a script holds stays right only until a window is
    // created or destroyed.
    QList<QWidget*> forms;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
            forms << w;
    return forms;
}

// Null when the system has no screen; screenGet allows for that.
QScreen* primary() { return QGuiApplication::primaryScreen(); }

// Scripts pass a character as a string. Of a longer one the first character counts, so ";," gives
// ";", and an empty string gives the character with code 0.
QChar firstChar(const QVariant& v)
{
    const QString s = AsString(v);
    return s.isEmpty() ? QChar(0) : s.at(0);
}

// The encoding is read off the end of the method name: SAVETOFILEUTF8 gives UTF8 and
// LOADFROMFILEUNICODE gives Unicode. A name with none of the three endings is taken as ASCII, so a
// new encoding needs its own test here.
TEncoding encodingOf(const QString& name)
{
    if (name.endsWith(u"UTF8"))
        return TEncoding::UTF8;
    if (name.endsWith(u"UTF7"))
        return TEncoding::UTF7;
    if (name.endsWith(u"UNICODE"))
        return TEncoding::Unicode;
    return TEncoding::ASCII;
}

QVariant screenGet(const QString& name)
{
    QScreen* s = primary();
    // Without a screen the three rectangles are empty, so the sizes and positions below come out
    // as 0 instead of failing.
    const QRect geometry = s ? s->geometry() : QRect();
    // The virtual geometry spans the monitors that form one desktop with the primary one, so left
    // and top are negative when a monitor stands to the left of it or above it. The work area
    // leaves out panels and docks.
    const QRect desktop = s ? s->virtualGeometry() : QRect();
    const QRect work = s ? s->availableGeometry() : QRect();
    if (name == u"WIDTH")
        return geometry.width();
    if (name == u"HEIGHT")
        return geometry.height();
    if (name == u"ACTIVECONTROL")
        return objectValue(QApplication::focusWidget());
    // The three names share one answer, the active window, which is null while no window of the
    // program is active.
    if (name == u"ACTIVECUSTOMFORM" || name == u"ACTIVEFORM" || name == u"FOCUSEDFORM")
        return objectValue(QApplication::activeWindow());
    if (name == u"CUSTOMFORMCOUNT" || name == u"FORMCOUNT")
        return int(screenForms().size());
    // Agrees with CallMethod, where any index into DataModules is out of range.
    if (name == u"DATAMODULECOUNT")
        return 0;
    if (name == u"MONITORCOUNT")
        return int(QGuiApplication::screens().size());
    // The logical resolution can be a fraction and is rounded: 95.6 gives 96. Without a screen 96
    // is assumed.
    if (name == u"PIXELSPERINCH")
        return s ? qRound(s->logicalDotsPerInch()) : 96;
    if (name == u"DESKTOPHEIGHT")
        return desktop.height();
    if (name == u"DESKTOPLEFT")
        return desktop.left();
    if (name == u"DESKTOPTOP")
        return desktop.top();
    if (name == u"DESKTOPWIDTH")
        return desktop.width();
    if (name == u"WORKAREAHEIGHT")
        return work.height();
    if (name == u"WORKAREALEFT")
        return work.left();
    if (name == u"WORKAREATOP")
        return work.top();
    if (name == u"WORKAREAWIDTH")
        return work.width();
    if (name == u"CURSOR") {
        const QCursor* c = QGuiApplication::overrideCursor();
        // No override cursor reads as 0, the wait cursor as -11 and any other override as -2.
        return !c ? 0 : c->shape() == Qt::WaitCursor ? -11 : -2;
    }
    // Found by type among the screen's children; TfsScreen::Instance creates this list. A second
    // TfsList child would make the result ambiguous.
    if (name == u"SAVEFOCUSEDLIST")
        return objectValue(TfsScreen::Instance()->findChild<TfsList*>());
    if (name == u"FONTS" || name == u"IMES") {
        // Lists that the screen owns, filled again on each read.
        const QString key = name.toLower();
        // The lower-case property name serves as the object name, which keeps the two lists apart.
        // Later reads return the same object, so a reference the script kept from an earlier read
        // shows the new content too.
        auto* list = TfsScreen::Instance()->findChild<TfsStringList*>(key);
        if (!list) {
            list = new TfsStringList(TfsScreen::Instance());
            list->setObjectName(key);
        }
        // Cleared first, since otherwise the font families would be added again on each read. The
        // list for Imes stays empty.
        list->List.Clear();
        if (name == u"FONTS")
            for (const QString& family : QFontDatabase::families())
                list->List.Add(family);
        return objectValue(list);
    }
    if (name == u"DEFAULTIME")
        return QString();
    return QVariant();
}

void screenSet(const QString& name, const QVariant& v)
{
    if (name == u"CURSOR") {
        // Qt keeps override cursors on a stack. Taking them all off first makes an assignment
        // replace the cursor, and makes 0 return to the windows' own cursors; overrides set
        // elsewhere in the program go as well.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        const int cursor = AsInteger(v);
        // -11 sets the wait cursor and any other number except 0 the arrow. A script that assigns
        // 5 therefore reads back -2.
        if (cursor == -11)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else if (cursor != 0)
            QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    } else if (name == u"FOCUSEDFORM") {
        // A value that gives no widget is ignored.
        if (auto* w = fs::valueAs<QWidget>(v))
            w->activateWindow();
    }
}

} // namespace

// The initializer of the static runs once, on the first call, and gives the screen its TfsList
// child before anyone can ask for it. This function hands out the same object each time and does
// not delete it, so scripts can hold it in a variable.
TfsScreen* TfsScreen::Instance()
{
    static TfsScreen* screen = [] {
        auto* s = new TfsScreen;
        new TfsList(s);
        return s;
    }();
    return screen;
}

bool ExitWinOnTerminate() { return g_exitWinOnTerminate; }

void SetExitWinOnTerminate(bool Value) { g_exitWinOnTerminate = Value; }

// Registered as a Qt post routine, which Qt runs while the application object is being destroyed.
// It asks the login service over the system bus to power off, if a script has set the flag.
void ShutDownOnExit()
{
    static std::atomic<bool> done{false};
    // The exchange marks the work as done before the flag is looked at. The first call decides: if
    // the flag is off then, a later call does nothing even with the flag on.
    if (done.exchange(true) || !g_exitWinOnTerminate)
        return;
    try {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
        // The argument tells the login service not to ask the user for authorization; without the
        // needed rights the call is answered with an error.
        call << false;
        const QDBusConnection bus = QDBusConnection::systemBus();
        // Without a system bus nothing is sent. The call blocks because the process is about to
        // end and has no event loop left to wait in; the wait is limited to 10000 ms so that a
        // silent service cannot hold the program up.
        if (bus.isConnected())
            bus.call(call, QDBus::Block, 10000);
    } catch (...) {
        // The program ends whatever happens here; a refused power-off is not reported.
    }
}

TCallMethodAddToSTD::TCallMethodAddToSTD(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // A module object is built for each script, but the post routine must be registered once per
    // process; call_once also covers scripts created in several threads.
    static std::once_flag scheduled;
    std::call_once(scheduled, [] { qAddPostRoutine(ShutDownOnExit); });

    const TfsCallMethodEvent call = Method(&TCallMethodAddToSTD::CallMethod);
    const TfsGetValueEvent get = Getter(&TCallMethodAddToSTD::GetProp);
    const TfsSetValueEvent set = Setter(&TCallMethodAddToSTD::SetProp);
    // Adds a method unless the class has a member of that name. The name is taken from the parsed
    // declaration and turned to upper case, the form used for the search. With always set, the
    // test is skipped and the declaration is added in any case.
    auto method = [&](TfsClassVariable* cls, const char* decl, bool always = false) {
        const QString d = QString::fromLatin1(decl);
        if (always || !cls->FindMember(TfsDeclaration::Parse(d)->Name.toUpper()))
            cls->AddMethod(d, call);
    };
    // Works as the lambda above does. A property that is not writable gets an empty setter.
    auto property = [&](TfsClassVariable* cls, const char* name, const char* typ, bool writable, bool always = false) {
        if (always || !cls->FindMember(QString::fromLatin1(name).toUpper()))
            cls->AddProperty(QString::fromLatin1(name), QString::fromLatin1(typ), get,
                             writable ? set : TfsSetValueEvent());
    };
    // Reads of an indexed property come through CallMethod, with ".GET" after the name: Forms[2]
    // arrives as FORMS.GET with 2 as the first parameter.
    auto index = [&](TfsClassVariable* cls, const char* name, const char* typ) {
        if (!cls->FindMember(QString::fromLatin1(name).toUpper()))
            cls->AddIndexProperty(QString::fromLatin1(name), QStringLiteral("Index: Integer"),
                                  QString::fromLatin1(typ), call, true);
    };

    // A class the script does not know is passed over, here and in the similar blocks below, and
    // its members are then simply not there.
    if (TfsClassVariable* object = AScript->FindClass(QStringLiteral("TObject"))) {
        method(object, "function ToString: string");
        method(object, "function GetSelf: TObject");
    }
    if (TfsClassVariable* app = AScript->FindClass(QStringLiteral("TApplication"))) {
        property(app, "ExitWinOnTerminate", "boolean", true, true);
        method(app, "procedure Terminate");
        property(app, "Terminated", "boolean", false);
        property(app, "MainForm", "TForm", false);
        property(app, "MainFormHandle", "integer", false);
        property(app, "Handle", "integer", false);
        property(app, "ExeName", "string", false);
        method(app, "procedure ProcessMessages");
        property(app, "UpdateFormatSettings", "boolean", true);
    }

    TfsClassVariable* screen = AScript->FindClass(QStringLiteral("TScreen"));
    // The class is made here if no other module has brought it, so the Screen variable added
    // further down has a type to refer to.
    if (!screen)
        screen = AScript->AddClass(QStringLiteral("TScreen"), QStringLiteral("TComponent"), &TfsScreen::staticMetaObject);
    property(screen, "Width", "integer", false);
    property(screen, "Height", "integer", false);
    for (const char* decl : {"procedure DisableAlign", "procedure EnableAlign", "procedure Realign", "procedure ResetFonts"})
        method(screen, decl);
    property(screen, "ActiveControl", "TWinControl", false);
    property(screen, "ActiveCustomForm", "TCustomForm", false);
    property(screen, "ActiveForm", "TForm", false);
    for (const char* name : {"CustomFormCount", "DataModuleCount", "FormCount", "MonitorCount", "PixelsPerInch",
                             "DesktopHeight", "DesktopLeft", "DesktopTop", "DesktopWidth", "WorkAreaHeight",
                             "WorkAreaLeft", "WorkAreaTop", "WorkAreaWidth"})
        property(screen, name, "Integer", false);
    index(screen, "CustomForms", "TCustomForm");
    index(screen, "Forms", "TForm");
    index(screen, "DataModules", "TDataModule");
    index(screen, "Cursors", "Integer");
    property(screen, "Cursor", "Integer", true);
    property(screen, "FocusedForm", "TCustomForm", true);
    property(screen, "SaveFocusedList", "TList", false);
    property(screen, "Fonts", "TStrings", false);
    property(screen, "Imes", "TStrings", false);
    property(screen, "DefaultIme", "string", false);

    // GetProp returns State as a number, so the order of these names has to agree with the numbers
    // of the dataset states.
    if (!AScript->Find(QStringLiteral("TDatasetState")))
        AScript->AddEnum(QStringLiteral("TDataSetState"),
                         QStringLiteral("dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey,dsCalcFields, dsFilter, "
                                        "dsNewValue, dsOldValue, dsCurValue, dsBlockRead,dsInternalCalc, dsOpening"));
    if (TfsClassVariable* ds = AScript->FindClass(QStringLiteral("TDataSet"))) {
        property(ds, "State", "TDatasetState", false);
        property(ds, "RecordCount", "Integer", false);
        property(ds, "Recno", "Integer", true);
        method(ds, "function FindField(const FieldName :string) :TField");
    }
    if (TfsClassVariable* field = AScript->FindClass(QStringLiteral("TField"))) {
        property(field, "AsLargeInt", "Int64", true);
        // Has no members of its own; AsLargeInt comes to it from TField, where it was added just
        // above.
        if (!AScript->Find(QStringLiteral("TLargeIntField")))
            AScript->AddClass(QStringLiteral("TLargeIntField"), QStringLiteral("TField"));
    }
    if (TfsClassVariable* strings = AScript->FindClass(QStringLiteral("TStrings"))) {
        property(strings, "Delimiter", "char", true);
        property(strings, "NameValueSeparator", "char", true);
        property(strings, "QuoteChar", "char", true);
        property(strings, "DelimitedText", "string", true);
        index(strings, "ValueFromIndex", "string");
        // Added with always set, so these methods are declared here even if the class already has
        // members with these names. The ending of each name chooses the encoding in encodingOf.
        for (const char* decl : {"procedure SaveToFileUTF8(const Filename :string)",
                                 "procedure SaveToFileUTF7(const Filename :string)",
                                 "procedure SaveToFileUNICODE(const Filename :string)",
                                 "procedure SaveToFileASCII(const Filename :string)",
                                 "procedure LoadFromFileUTF8(const Filename :string)",
                                 "procedure LoadFromFileUTF7(const Filename :string)",
                                 "procedure LoadFromFileUNICODE(const Filename :string)",
                                 "procedure LoadFromFileASCII(const Filename :string)"})
            method(strings, decl, true);
    }
    if (TfsClassVariable* table = AScript->FindClass(QStringLiteral("TTable"))) {
        property(table, "TableLevel", "integer", true);
        for (const char* decl : {"procedure SetRangeEnd", "procedure SetRangeStart", "procedure ApplyRange",
                                 "procedure CancelRange", "procedure Refresh"})
            method(table, decl);
    }
    if (TfsClassVariable* button = AScript->FindClass(QStringLiteral("TButton")))
        method(button, "procedure Click");
    if (TfsClassVariable* report = AScript->FindClass(QStringLiteral("TfrxReport")))
        for (const char* decl : {"function FindDataset(Name :string):tfrxdataset",
                                 "function FindEnabledDataset(Name :string):tfrxdataset",
                                 "procedure AddDataset(Dataset :TfrxDataset)",
                                 "procedure AddEnabledDataset(Dataset :TfrxDataset)", "procedure CloseReport"})
            method(report, decl, true);

    TfsClassVariable* icon = AScript->FindClass(QStringLiteral("TIcon"));
    if (!icon) {
        // TIcon names TGraphic as its ancestor, so TGraphic has to exist first.
        if (!AScript->FindClass(QStringLiteral("TGraphic")))
            AScript->AddClass(QStringLiteral("TGraphic"), QStringLiteral("TPersistent"), &TfsGraphic::staticMetaObject);
        icon = AScript->AddClass(QStringLiteral("TIcon"), QStringLiteral("TGraphic"), &TfsIcon::staticMetaObject);
        // Calls to the constructor arrive in CallMethod as CREATE, where the icon object is made.
        icon->AddConstructor(QStringLiteral("constructor Create"), call);
    }
    for (const char* decl : {"function HandleAllocated: Boolean", "procedure LoadFromStream(Stream: TStream)",
                             "procedure SaveToStream(Stream: TStream)", "procedure SetSize(AWidth, AHeight: Integer)",
                             "procedure LoadFromResourceName(Instance: Integer; const ResName: String)",
                             "procedure LoadFromResourceID(Instance: Integer; ResID: Integer)"})
        method(icon, decl);

    // A variable the script already has keeps its value; the same goes for the format variables
    // below.
    if (!AScript->Find(QStringLiteral("Screen")))
        AScript->AddVariable(QStringLiteral("Screen"), QStringLiteral("TScreen"), objectValue(TfsScreen::Instance()));
    // These are copies taken while the module is built. A later change of FormatSettings does not
    // reach them from here, whereas GetCurrencyString reads the setting at the time of the call.
    const struct { const char* name; QChar value; } chars[] = {
        {"DecimalSeparator", FormatSettings.DecimalSeparator}, {"DateSeparator", FormatSettings.DateSeparator},
        {"TimeSeparator", FormatSettings.TimeSeparator}, {"ThousandSeparator", FormatSettings.ThousandSeparator}};
    for (const auto& c : chars)
        if (!AScript->Find(QString::fromLatin1(c.name)))
            AScript->AddVariable(QString::fromLatin1(c.name), QStringLiteral("char"), QString(c.value));
    if (!AScript->Find(QStringLiteral("CurrencyString")))
        AScript->AddVariable(QStringLiteral("CurrencyString"), QStringLiteral("string"), FormatSettings.CurrencyString);
    AScript->AddMethod(QStringLiteral("function GetCurrencyString :string"), call, AddToSTDCategory,
                       QStringLiteral("Вернет, как в форматах показывается денежная единица"));
}

QVariant TCallMethodAddToSTD::CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                                         TfsMethodParams& Params)
{
    if (!ClassType)
        return MethodName == u"GETCURRENCYSTRING" ? QVariant(FormatSettings.CurrencyString) : QVariant();
    // The branch is chosen by name and not by a stored class variable, so it does not matter which
    // module declared the class.
    const QString& cls = ClassType->UpperName;
    if (cls == u"TOBJECT") {
        if (!Instance)
            return {};
        if (MethodName == u"TOSTRING") {
            // Gives the name of the script class for the object, or the C++ class name when the
            // script has no class for it.
            const TfsClassVariable* known = Script()->ClassOfObject(Instance);
            return known ? known->Name : QString::fromLatin1(Instance->metaObject()->className());
        }
        if (MethodName == u"GETSELF")
            return objectValue(Instance);
    } else if (cls == u"TAPPLICATION") {
        if (MethodName == u"TERMINATE")
            ApplicationTerminate();
        else if (MethodName == u"PROCESSMESSAGES")
            ApplicationProcessMessages();
    } else if (cls == u"TSCREEN") {
        const QList<QWidget*> forms = screenForms();
        const int k = AsInteger(Params.Value(0));
        if (MethodName == u"CUSTOMFORMS.GET" || MethodName == u"FORMS.GET") {
            // Valid indexes run from 0 to the count less one: with three forms, 2 is the last and
            // 3 raises the exception, as -1 does.
            if (k < 0 || k >= forms.size())
                throw Exception(QStringLiteral("Индекс списка вне диапазона (%1)").arg(k));
            return objectValue(forms[k]);
        }
        if (MethodName == u"DATAMODULES.GET")
            throw Exception(QStringLiteral("Индекс списка вне диапазона (%1)").arg(k));
        // The index itself serves as the cursor's value, so Cursors[-11] gives -11.
        if (MethodName == u"CURSORS.GET")
            return k;
        // DisableAlign, EnableAlign, Realign and ResetFonts: the windows lay themselves out here.
    } else if (cls == u"TDATASET") {
        if (auto* ds = qobject_cast<TDataSet*>(Instance); ds && MethodName == u"FINDFIELD")
            return objectValue(fsFieldObject(ds->FindField(AsString(Params.Value(0)))));
    } else if (cls == u"TSTRINGS") {
        // An object of another type leaves the cast null, and the call then does nothing.
        if (auto* list = qobject_cast<TfsStringList*>(Instance)) {
            if (MethodName == u"VALUEFROMINDEX.GET")
                return list->List.ValueFromIndex(AsInteger(Params.Value(0)));
            // The common start of the names lets one branch serve four methods; the rest of the
            // name picks the encoding.
            if (MethodName.startsWith(u"SAVETOFILE"))
                list->List.SaveToFile(AsString(Params.Value(0)), encodingOf(MethodName));
            else if (MethodName.startsWith(u"LOADFROMFILE"))
                list->List.LoadFromFile(AsString(Params.Value(0)), encodingOf(MethodName));
        }
    } else if (cls == u"TTABLE") {
        auto* table = qobject_cast<TDataSet*>(Instance);
        if (!table)
            return {};
        // The buffer holds the key values for both ends of a range. It is used below without a
        // test for null, whereas GetProp passes false and has to test. A script calls
        // SetRangeStart, gives the key values, calls SetRangeEnd, gives those values and then
        // calls ApplyRange.
        TfsKeyBuffer* keys = fsKeyBuffer(table, true);
        if (MethodName == u"SETRANGESTART" || MethodName == u"SETRANGEEND") {
            table->CheckBrowseMode();
            // Entering is set before Current() is asked, so that the row cleared is the one for
            // the chosen end. Clearing it keeps values of an earlier range out of the new one.
            // While Entering is set, State reads as dsSetKey.
            keys->Entering = MethodName == u"SETRANGESTART" ? TfsKeyBuffer::kmRangeStart : TfsKeyBuffer::kmRangeEnd;
            keys->Current()->clear();
        } else if (MethodName == u"APPLYRANGE") {
            // Ends the entry of keys first, so State shows the dataset's own state again even if
            // SetRange throws. Both rows are then turned into value lists for the table.
            keys->Entering = TfsKeyBuffer::kmNone;
            table->SetRange(keys->Values(keys->RangeStart, *table), keys->Values(keys->RangeEnd, *table));
        } else if (MethodName == u"CANCELRANGE") {
            // Also breaks off an entry of keys that was begun and not applied. The key rows are
            // not cleared by this branch.
            keys->Entering = TfsKeyBuffer::kmNone;
            table->CancelRange();
        } else if (MethodName == u"REFRESH") {
            table->Refresh();
        }
    } else if (cls == u"TICON") {
        // Has to come before the cast of Instance, since no icon exists yet when the constructor
        // is called. The new icon has no parent here, so nothing in this function will delete it.
        if (MethodName == u"CREATE")
            return objectValue(new TfsIcon);
        auto* icon = qobject_cast<TfsIcon*>(Instance);
        if (!icon)
            return {};
        if (MethodName == u"HANDLEALLOCATED")
            return !icon->Image.isNull();
        if (MethodName == u"SETSIZE") {
            icon->Size = QSize(AsInteger(Params.Value(0)), AsInteger(Params.Value(1)));
            // The old picture is dropped, not scaled. A new QImage has undefined pixels, which is
            // why it is filled at once. A width or height of 0 gives a null image, and
            // HandleAllocated then reads False.
            icon->Image = QImage(icon->Size, QImage::Format_ARGB32);
            icon->Image.fill(Qt::transparent);
        } else if (MethodName == u"LOADFROMSTREAM") {
            // Takes the bytes from the stream's present position to its end.
            icon->LoadFromData(fs::paramAs<TfsStream>(Params, 0)->Device().readAll());
        } else if (MethodName == u"SAVETOSTREAM") {
            fs::paramAs<TfsStream>(Params, 0)->WriteBytes(icon->SaveToData());
        } else if (MethodName == u"LOADFROMRESOURCENAME" || MethodName == u"LOADFROMRESOURCEID") {
            // The program's resources are Qt resources; module handles do not exist here.
            const QString name = AsString(Params.Value(1));
            // For LoadFromResourceID the number is used as a name: 101 looks for ":/101".
            QImage image(QStringLiteral(":/") + name);
            // Tested before anything is assigned, so a missing resource leaves the icon with its
            // former picture and size.
            if (image.isNull())
                throw Exception(QStringLiteral("Ресурс не найден: %1").arg(name));
            icon->Image = image;
            icon->Size = image.size();
        }
    } else if (cls == u"TBUTTON") {
        // click() acts like a press by the user, with the button's signals; Qt ignores it for a
        // disabled button.
        if (auto* button = qobject_cast<QAbstractButton*>(Instance); button && MethodName == u"CLICK")
            button->click();
    } else if (cls == u"TFRXREPORT") {
        auto* report = qobject_cast<TfrxReport*>(Instance);
        if (!report)
            return {};
        if (MethodName == u"FINDDATASET" || MethodName == u"FINDENABLEDDATASET") {
            const QString name = AsString(Params.Value(0));
            TfrxDataset* found = MethodName == u"FINDDATASET" ? report->FindDataset(name)
                                                             : report->FindEnabledDataset(name);
            // A dataset that is not found gives an empty variant here, not a variant holding a
            // null object.
            return found ? objectValue(found) : QVariant();
        }
        if (MethodName == u"ADDDATASET" || MethodName == u"ADDENABLEDDATASET") {
            auto* ds = fs::paramOptional<TfrxDataset>(Params, 0);
            if (MethodName == u"ADDDATASET")
                report->AddDataset(ds);
            else
                report->AddEnabledDataset(ds);
        } else if (MethodName == u"CLOSEREPORT") {
            report->CloseReport();
        }
    }
    return {};
}

QVariant TCallMethodAddToSTD::GetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName)
{
    // Without an object or a class there is nothing to read, and the result is an empty variant,
    // as it is for a name with no branch.
    if (!Instance || !ClassType)
        return {};
    const QString& cls = ClassType->UpperName;
    if (cls == u"TAPPLICATION") {
        if (PropName == u"EXITWINONTERMINATE")
            return ExitWinOnTerminate();
        if (PropName == u"TERMINATED")
            return ApplicationTerminated();
        if (PropName == u"MAINFORM")
            return objectValue(ApplicationMainForm());
        // Both names give the handle of the main window, as a 64-bit number.
        if (PropName == u"MAINFORMHANDLE" || PropName == u"HANDLE")
            return qlonglong(ApplicationMainFormHandle());
        if (PropName == u"EXENAME")
            return QCoreApplication::applicationFilePath();
        if (PropName == u"UPDATEFORMATSETTINGS")
            return g_updateFormatSettings;
    } else if (cls == u"TSCREEN") {
        return screenGet(PropName);
    } else if (cls == u"TDATASET") {
        if (auto* ds = qobject_cast<TDataSet*>(Instance)) {
            if (PropName == u"STATE") {
                const TfsKeyBuffer* keys = fsKeyBuffer(ds, false);
                // The dataset knows nothing of a key entry begun by a script, so the key buffer is
                // asked first. With no buffer, or with none being entered, the dataset's own state
                // is given.
                return keys && keys->Entering != TfsKeyBuffer::kmNone ? int(dsSetKey) : int(ds->State());
            }
            if (PropName == u"RECORDCOUNT")
                return ds->RecordCount();
            if (PropName == u"RECNO")
                return ds->RecNo();
        }
    } else if (cls == u"TFIELD") {
        if (PropName == u"ASLARGEINT")
            return fsFieldOf(Instance).AsLargeInt();
    } else if (cls == u"TSTRINGS") {
        if (auto* list = qobject_cast<TfsStringList*>(Instance)) {
            // The three characters are returned as strings of one character, the form in which
            // firstChar takes them back in SetProp.
            if (PropName == u"DELIMITER")
                return QString(list->List.Delimiter());
            if (PropName == u"NAMEVALUESEPARATOR")
                return QString(list->List.NameValueSeparator());
            if (PropName == u"QUOTECHAR")
                return QString(list->List.QuoteChar());
            if (PropName == u"DELIMITEDTEXT")
                return list->List.DelimitedText();
        }
    } else if (cls == u"TTABLE") {
        // The level belongs to file tables, so the cast here is to TFileTable; the range methods
        // in CallMethod need no more than a TDataSet.
        if (auto* table = qobject_cast<TFileTable*>(Instance); table && PropName == u"TABLELEVEL")
            return table->TableLevel();
    }
    return {};
}

void TCallMethodAddToSTD::SetProp(QObject* Instance, TfsClassVariable* ClassType, const QString& PropName,
                                  const QVariant& Value)
{
    if (!Instance || !ClassType)
        return;
    const QString& cls = ClassType->UpperName;
    if (cls == u"TAPPLICATION") {
        // Changes the flag for the whole process. It has no effect until the program ends, and a
        // script can still take it back before then.
        if (PropName == u"EXITWINONTERMINATE")
            SetExitWinOnTerminate(AsBoolean(Value));
        else if (PropName == u"UPDATEFORMATSETTINGS")
            g_updateFormatSettings = AsBoolean(Value);
    } else if (cls == u"TSCREEN") {
        screenSet(PropName, Value);
    } else if (cls == u"TDATASET") {
        if (auto* ds = qobject_cast<TDataSet*>(Instance); ds && PropName == u"RECNO")
            ds->SetRecNo(AsInteger(Value));
    } else if (cls == u"TFIELD") {
        // The value is converted to 64 bits and not to Integer, so numbers above 2147483647 can be
        // stored.
        if (PropName == u"ASLARGEINT")
            fsFieldOf(Instance).SetAsLargeInt(AsInt64(Value));
    } else if (cls == u"TSTRINGS") {
        if (auto* list = qobject_cast<TfsStringList*>(Instance)) {
            // These three use the first character of the value: ";" and "; " set the same
            // delimiter.
            if (PropName == u"DELIMITER")
                list->List.SetDelimiter(firstChar(Value));
            else if (PropName == u"NAMEVALUESEPARATOR")
                list->List.SetNameValueSeparator(firstChar(Value));
            else if (PropName == u"QUOTECHAR")
                list->List.SetQuoteChar(firstChar(Value));
            else if (PropName == u"DELIMITEDTEXT")
                list->List.SetDelimitedText(AsString(Value));
        }
    } else if (cls == u"TTABLE") {
        // For a table that is not a TFileTable the assignment is ignored, just as the read gives
        // an empty variant.
        if (auto* table = qobject_cast<TFileTable*>(Instance); table && PropName == u"TABLELEVEL")
            table->SetTableLevel(AsInteger(Value));
    }
}

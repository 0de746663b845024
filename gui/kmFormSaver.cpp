/*
 * Carries window placements between the windows and one shared ini file. The constructor of
 * TkmFormSaver puts its hooks into the form's OnShow and OnDestroy: showing leads to Restore until
 * one has run through, destruction leads to Save, and the handlers found there are called
 * afterwards. Both work on the section named by GetSectionName in the file that FormsIniFile opens
 * once and keeps. SaveFormPosition and RestoreFormPosition do the same at once with a short-lived
 * saver, while the dialog functions use the file directly.
 */
#include "gui/kmFormSaver.h"

#include "core/Exception.h"
#include "gui/SDIChildMaximizeHelperUnit.h"
#include "gui/kmControls.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <memory>

namespace {

std::unique_ptr<TMemIniFile>& formsIni()
{
    // Null before the first use and again after CloseFormsIniFile.
    static std::unique_ptr<TMemIniFile> ini;
    return ini;
}

bool onSomeScreen(const QPoint& p)
{
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().contains(p))
            return true;
    return false;
}

// A point of the form's placement in screen coordinates.
QPoint toScreen(TForm* form, const QPoint& p)
{
    // An MDI child's bounds count from the viewport of its area, while the screens are compared in
    // global coordinates.
    if (QMdiSubWindow* sub = form->SubWindow())
        if (QMdiArea* area = sub->mdiArea())
            return area->viewport()->mapToGlobal(p);
    return p;
}

// Under these rules Restore ignores the stored Left and Top and keeps its computed default.
bool isCentringRule(TPosition p)
{
    return p == poScreenCenter || p == poDesktopCenter || p == poMainFormCenter || p == poOwnerFormCenter;
}

int stateNumber(TWindowState s) { return s == wsMinimized ? 1 : s == wsMaximized ? 2 : 0; }

// The reverse of stateNumber; an unknown number reads as normal.
TWindowState stateOf(int n) { return n == 1 ? wsMinimized : n == 2 ? wsMaximized : wsNormal; }

// A maximise helper for forms of a single-window program.
void attachMaximizeHelper(TForm* form)
{
    TForm* main = ApplicationMainForm();
    // The look for an existing helper keeps them from piling up, since the helper belongs to the
    // form and outlives a short-lived saver.
    if (main && main->FormStyle() == fsNormal
        && !main->findChild<TSDIChildMaximizeHelper*>(QString(), Qt::FindDirectChildrenOnly)
        && !form->findChild<TSDIChildMaximizeHelper*>(QString(), Qt::FindDirectChildrenOnly))
        new TSDIChildMaximizeHelper(form);
}

} // namespace

// --- the shared file ------------------------------------------------------------------------------

QString FormsIniFileName()
{
    return GetAppLocalDataFolder() + ExtractFileNameWithoutExt(AppExeFileName()) + QStringLiteral(".Forms.ini");
}

TMemIniFile& FormsIniFile()
{
    std::unique_ptr<TMemIniFile>& ini = formsIni();
    if (ini)
        return *ini;
    const QString name = FormsIniFileName();
    // An existing file is taken as it is; the older folder is merged only when the file is new.
    if (QFileInfo::exists(name)) {
        ini = std::make_unique<TMemIniFile>(name);
        return *ini;
    }
    QDir().mkpath(QFileInfo(name).absolutePath());
    ini = std::make_unique<TMemIniFile>(name);
    // The older form: one file per window in the folder "Forms", the placement in section "common".
    const QDir old(GetAppLocalDataFolder() + QStringLiteral("Forms"));
    if (old.exists()) {
        for (const QFileInfo& fi : old.entryInfoList(QDir::Files, QDir::Name)) {
            // Takes names ending in ini and names without a dot: "Main.ini" and "Main" both fill
            // section "Main", "Main.bak" is skipped.
            if (fi.suffix().compare(QStringLiteral("ini"), Qt::CaseInsensitive) != 0 && fi.fileName().contains(u'.'))
                continue;
            TMemIniFile one(fi.absoluteFilePath());
            const QString section = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
            // A key the old file lacks is written as 0. Where Restore reads such a width, it
            // leaves the form's placement alone.
            for (const char* key : {"Top", "Left", "Width", "Height", "WindowState"})
                ini->WriteInteger(section, QString::fromLatin1(key),
                                  one.ReadInteger(QStringLiteral("common"), QString::fromLatin1(key), 0));
        }
        // Written at once, so that the next run finds the file and does not merge again.
        ini->UpdateFile();
    }
    return *ini;
}

void CloseFormsIniFile()
{
    std::unique_ptr<TMemIniFile>& ini = formsIni();
    if (!ini)
        return;
    // A failed write is logged and the object is dropped all the same, so closing does not raise.
    // References obtained from FormsIniFile end with the reset.
    try {
        ini->UpdateFile();
    } catch (...) {
        LogCurrentException(QStringLiteral("CloseFormsIniFile"));
    }
    ini.reset();
}

// --- TkmFormSaver -------------------------------------------------------------------------------

struct TkmFormSaver::ShowHook
{
    // A named type instead of a lambda lets unhook recognise the handler by its type and compare
    // the saver.
    TkmFormSaver* saver;
    void operator()(QObject* Sender) const { saver->OnShowForm(Sender); }
};

struct TkmFormSaver::DestroyHook
{
    TkmFormSaver* saver;
    void operator()(QObject* Sender) const { saver->OnDestroyForm(Sender); }
};

TkmFormSaver::TkmFormSaver(QObject* AOwner) : QObject(AOwner)
{
    m_form = qobject_cast<TForm*>(AOwner);
    if (!m_form)
        throw Exception(QStringLiteral("Родителем для ") + QString::fromLatin1(metaObject()->className())
                        + QStringLiteral(" должен быть объект класса TForm"));
    attachMaximizeHelper(m_form);
    // Kept before the hooks replace them: the hooks call these handlers and unhook puts them back.
    FOldOnFormShow = m_form->OnShow;
    FOldOnFormDestroy = m_form->OnDestroy;
    m_form->OnShow = ShowHook{this};
    m_form->OnDestroy = DestroyHook{this};
    m_hooked = true;
}

TkmFormSaver::~TkmFormSaver() { unhook(); }

// Runs once, guarded by m_hooked, although both OnDestroyForm and the destructor call it. A
// handler goes back only where the form still holds this saver's own hook; one installed later
// stays.
void TkmFormSaver::unhook()
{
    if (!m_hooked)
        return;
    m_hooked = false;
    TForm* form = m_form;
    // The saver may be destroyed as a child while the form itself is going, so the form's handlers
    // are touched only while it is still listed.
    if (!form || !AllForms().contains(form))
        return;
    if (const ShowHook* h = form->OnShow.target<ShowHook>(); h && h->saver == this)
        form->OnShow = FOldOnFormShow;
    if (const DestroyHook* h = form->OnDestroy.target<DestroyHook>(); h && h->saver == this)
        form->OnDestroy = FOldOnFormDestroy;
}

void TkmFormSaver::SetCheckMDI(bool Value)
{
    FCheckMDI = Value;
    DoCheckMDI();
}

// Passes over the main form and forms that already are MDI children, so repeated calls change
// nothing.
void TkmFormSaver::DoCheckMDI()
{
    TForm* form = m_form;
    TForm* main = ApplicationMainForm();
    if (FCheckMDI && form && main && IsMDIApplication() && form != main && form->FormStyle() != fsMDIChild)
        form->SetFormStyle(fsMDIChild);
}

// Form "Orders" with AdvName "Small" gives "Orders_Small". The name is built at each call, so a
// change of either part between Restore and Save leads to another section.
QString TkmFormSaver::GetSectionName() const
{
    const QString name = m_form ? m_form->objectName() : QString();
    return FAdvName.isEmpty() ? name : name + u'_' + FAdvName;
}

void TkmFormSaver::OnShowForm(QObject* Sender)
{
    // Restoring comes before the former handler, which thus sees the final placement. Later shows
    // skip it and leave the window where the user moved it.
    if (!FIsRestored)
        Restore();
    if (FOldOnFormShow)
        FOldOnFormShow(Sender);
}

void TkmFormSaver::OnDestroyForm(QObject* Sender)
{
    if (FEnabled) {
        // A failed save is reported here and goes no further, so the former handler still runs.
        try {
            Save();
        } catch (const std::exception& e) {
            ApplicationHandleException(this, e);
        }
    }
    FEnabled = false;
    // The local copy stays callable even if the former handler deletes this saver; no member is
    // used after the call.
    const TNotifyProc old = FOldOnFormDestroy;
    unhook();
    if (old)
        old(Sender);
}

// Starts from the form's own bounds, replaces them by the defaults, lays the stored values over
// these and applies the result if it lies on a screen. FIsRestored is also set when nothing was
// stored, but not while the saver is disabled.
void TkmFormSaver::Restore()
{
    TForm* form = m_form;
    if (!FEnabled || !form)
        return;
    TMemIniFile& ini = FormsIniFile();
    const QString section = GetSectionName();
    TForm* main = ApplicationMainForm();
    const bool mdiChild = form->FormStyle() == fsMDIChild && form->SubWindow();

    // 2. Below the main window of a single-window program.
    int defaultTop = 0;
    // Matters only with FDefaultCenter off, as centring replaces the top.
    if (main && !IsMDIApplication() && form != main) {
        const QRect f = main->frameGeometry();
        defaultTop = f.y() + f.height();
    }

    // 3.
    QRect placement = form->NormalBounds();
    // The bounds as they were before anything is restored, for FirstLeft and its companions.
    FFirstLeft = placement.x();
    FFirstTop = placement.y();
    FFirstWidth = placement.width();
    FFirstHeight = placement.height();

    // 4. Size.
    int width = placement.width();
    int height = placement.height();
    // Dialogs, and forms that restore the position only, keep their own size.
    if (!FRestorePosOnly && form->BorderStyle() != bsDialog) {
        int defaultWidth = width, defaultHeight = height;
        if (!FDefaultSize && FCheckMDI) {
            const int cw = GetMDIClientWidth(), ch = GetMDIClientHeight();
            // Three quarters of the client area, but at least 640 by 480. A width of 853 gives
            // 2559 and so 640; 1920 gives 1440. For the height the limit is 640: 1080 gives 810.
            defaultWidth = 3 * cw > 2559 ? 3 * cw / 4 : 640;
            defaultHeight = 3 * ch > 1919 ? 3 * ch / 4 : 480;
        }
        width = ini.ReadInteger(section, QStringLiteral("Width"), defaultWidth);
        height = ini.ReadInteger(section, QStringLiteral("Height"), defaultHeight);
    }

    // 5. Default position: centred in the frame's client area (the MDI area, or the work area).
    int left = 0, top = defaultTop;
    if (FDefaultCenter) {
        // Stays 0,0 for an MDI child, which counts from its area; other forms count from the
        // primary screen's work area. With a client width of 1920, a form 1440 wide gets left 240
        // from there.
        QPoint origin;
        if (!mdiChild)
            if (QScreen* s = QGuiApplication::primaryScreen())
                origin = s->availableGeometry().topLeft();
        // Never above or left of the frame's client area: the window's caption stays in reach.
        left = origin.x() + qMax(0, (GetMDIClientWidth() - width) / 2);
        top = origin.y() + qMax(0, (GetMDIClientHeight() - height) / 2);
    }

    // 6. Stored position.
    if (ini.SectionExists(section) && !isCentringRule(form->Position())) {
        // A negative stored value becomes 0; a missing key keeps the default.
        left = qMax(0, ini.ReadInteger(section, QStringLiteral("Left"), left));
        top = qMax(0, ini.ReadInteger(section, QStringLiteral("Top"), top));
    }

    // 7. Only a placement that lies on a screen.
    const QRect rect(left, top, width, height);
    // Both corners must lie on a screen, though not on the same one. Left 240 and width 1440 put
    // the right corner at 1679, as QRect counts the last pixel inside. Otherwise the form keeps
    // its bounds and its position rule.
    if (width > 0 && onSomeScreen(toScreen(form, rect.topLeft())) && onSomeScreen(toScreen(form, rect.bottomRight()))) {
        if (FRestorePosOnly) {
            if (form->Position() == poDefault)
                form->SetPosition(poDefaultSizeOnly);
            else if (form->Position() != poDesigned)
                form->SetPosition(poDesigned);
        } else {
            form->SetPosition(poDesigned);
        }
        form->SetNormalBounds(rect);
    }

    // 8. Window state.
    const bool crowdedMdi = mdiChild && form->SubWindow()->mdiArea()
        && form->SubWindow()->mdiArea()->subWindowList().size() > 1;
    // The list counts this form's own subwindow, so more than one means that other children are
    // open; the form then keeps its state.
    if (FRestoreWindowState && !FRestorePosOnly && !crowdedMdi) {
        TWindowState defaultState = form->WindowState();
        // Without a main form yet, this form is treated like the main one.
        if (form == main || !main) {
            if (form->FormStyle() == fsMDIForm || (form->FormStyle() == fsNormal && form->Position() == poDefault))
                defaultState = wsMaximized;
        }
        TWindowState state = stateOf(ini.ReadInteger(section, QStringLiteral("WindowState"), stateNumber(defaultState)));
        // A window closed while minimised opens in its normal size, not as an icon.
        if (state == wsMinimized)
            state = wsNormal;
        form->SetWindowState(state);
    }

    // 9.
    form->updateGeometry();
    form->update();
    FIsRestored = true;
}

void TkmFormSaver::Save()
{
    TForm* form = m_form;
    if (!FEnabled || !form)
        return;
    TMemIniFile& ini = FormsIniFile();
    const QString section = GetSectionName();
    const bool mdiChild = form->FormStyle() == fsMDIChild;
    // Stores the normal bounds, the same rectangle Restore hands to SetNormalBounds. Only an MDI
    // child without a main form stores its frame, and only in the normal state; otherwise the
    // earlier numbers stay and just WindowState is renewed.
    if (!mdiChild || ApplicationMainForm()) {
        const QRect r = form->NormalBounds();
        ini.WriteInteger(section, QStringLiteral("Top"), r.y());
        ini.WriteInteger(section, QStringLiteral("Left"), r.x());
        ini.WriteInteger(section, QStringLiteral("Width"), r.width());
        ini.WriteInteger(section, QStringLiteral("Height"), r.height());
    } else if (form->WindowState() == wsNormal) {
        const QWidget* frame = form->Frame();
        ini.WriteInteger(section, QStringLiteral("Top"), frame->y());
        ini.WriteInteger(section, QStringLiteral("Left"), frame->x());
        ini.WriteInteger(section, QStringLiteral("Width"), frame->width());
        ini.WriteInteger(section, QStringLiteral("Height"), frame->height());
    }
    ini.WriteInteger(section, QStringLiteral("WindowState"), stateNumber(form->WindowState()));
    // Written at each save, so the placement does not wait for CloseFormsIniFile.
    ini.UpdateFile();
}

void SaveDialogPlacement(const QWidget* Dialog, const QString& Section)
{
    TMemIniFile& ini = FormsIniFile();
    // QWidget::geometry leaves out the window frame, as setGeometry does in
    // RestoreDialogPlacement, so the two agree.
    const QRect r = Dialog->geometry();
    ini.WriteInteger(Section, QStringLiteral("Top"), r.y());
    ini.WriteInteger(Section, QStringLiteral("Left"), r.x());
    ini.WriteInteger(Section, QStringLiteral("Width"), r.width());
    ini.WriteInteger(Section, QStringLiteral("Height"), r.height());
    ini.UpdateFile();
}

void RestoreDialogPlacement(QWidget* Dialog, const QString& Section)
{
    TMemIniFile& ini = FormsIniFile();
    if (!ini.SectionExists(Section))
        return;
    const QRect now = Dialog->geometry();
    // A missing key falls back to the dialog's present value.
    const QRect r(ini.ReadInteger(Section, QStringLiteral("Left"), now.x()),
                  ini.ReadInteger(Section, QStringLiteral("Top"), now.y()),
                  ini.ReadInteger(Section, QStringLiteral("Width"), now.width()),
                  ini.ReadInteger(Section, QStringLiteral("Height"), now.height()));
    if (r.width() > 0 && r.height() > 0 && onSomeScreen(r.topLeft()) && onSomeScreen(r.bottomRight()))
        Dialog->setGeometry(r);
}

void SaveFormPosition(TForm* Form, const QString& AdvName)
{
    // Hooks the form only until the function returns, when the destructor gives the handlers back.
    // A null Form makes the constructor throw.
    TkmFormSaver saver(Form);
    saver.SetAdvName(AdvName);
    saver.Save();
}

void RestoreFormPosition(TForm* Form, bool RestorePosOnly, bool RestoreWindowState, const QString& AdvName,
                         bool DefaultCenter, bool DefaultSize)
{
    TkmFormSaver saver(Form);
    saver.SetRestorePosOnly(RestorePosOnly);
    saver.SetRestoreWindowState(RestoreWindowState);
    saver.SetAdvName(AdvName);
    saver.SetDefaultCenter(DefaultCenter);
    saver.SetDefaultSize(DefaultSize);
    // The options are read only here, so they must be set before. The restored mark goes with this
    // saver; another saver on the form still restores at its first show.
    saver.Restore();
}

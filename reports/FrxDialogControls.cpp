/*
 * Shows the dialog pages of a report template as modal windows and lets the report's script handle
 * their events. ShowFrxDialogPages builds a window per page through the class registry, writes the
 * template's texts into the controls' Qt properties, declares the control classes and objects to
 * the script, and then shows the windows in turn. A control wraps a QWidget, and a widget signal
 * goes through DoEvent to the script procedure named in the control's event property. The registry
 * is shared by the whole process, and controls must be added to the script before InitScript runs.
 */
#include "reports/FrxDialogControls.h"

#include "core/Exception.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "platform/report/FrxReport.h"
#include "platform/script/fsScript.h"

#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <memory>
#include <vector>

TfrxDialogControl::TfrxDialogControl(QObject* AOwner) : QObject(AOwner) {}

TfrxDialogControl::~TfrxDialogControl()
{
    // FControl is a QPointer, so it is already null if the dialog destroyed the widget first;
    // otherwise the widget is deleted here and leaves its parent. Either order deletes it once.
    delete FControl.data();
}

void TfrxDialogControl::SetControl(QWidget* Control)
{
    FControl = Control;
}

// Without a widget the getters give 0, false or an empty string, and the setters do nothing.
int TfrxDialogControl::Left() const { return FControl ? FControl->x() : 0; }
void TfrxDialogControl::SetLeft(int V) { if (FControl) FControl->move(V, FControl->y()); }
int TfrxDialogControl::Top() const { return FControl ? FControl->y() : 0; }
void TfrxDialogControl::SetTop(int V) { if (FControl) FControl->move(FControl->x(), V); }
int TfrxDialogControl::Width() const { return FControl ? FControl->width() : 0; }
void TfrxDialogControl::SetWidth(int V) { if (FControl) FControl->resize(qMax(0, V), FControl->height()); }
int TfrxDialogControl::Height() const { return FControl ? FControl->height() : 0; }
void TfrxDialogControl::SetHeight(int V) { if (FControl) FControl->resize(FControl->width(), qMax(0, V)); }
bool TfrxDialogControl::Enabled() const { return FControl && FControl->isEnabled(); }
void TfrxDialogControl::SetEnabled(bool V) { if (FControl) FControl->setEnabled(V); }
// isVisible would be false for a control until its dialog is on screen, whatever Visible was set
// to; isHidden looks at the control's own state.
bool TfrxDialogControl::Visible() const { return FControl && !FControl->isHidden(); }
void TfrxDialogControl::SetVisible(bool V) { if (FControl) FControl->setVisible(V); }
QString TfrxDialogControl::Hint() const { return FControl ? FControl->toolTip() : QString(); }
void TfrxDialogControl::SetHint(const QString& V) { if (FControl) FControl->setToolTip(V); }

void TfrxDialogControl::DoEvent(const QString& Procedure)
{
    if (!Report || Procedure.trimmed().isEmpty())
        return;
    // Called from the window's events: a failing procedure is shown, never thrown into the event loop.
    try {
        Report->RunScriptProcedure(Procedure, this);
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка в скрипте отчета"));
    }
}

TfrxCustomEditControl::TfrxCustomEditControl(QObject* AOwner) : TfrxDialogControl(AOwner) {}

void TfrxCustomEditControl::SetEdit(QLineEdit* Edit)
{
    FEdit = Edit;
    // textEdited comes from the user's typing, not from setText, so a script that assigns Text
    // does not trigger OnChange. The lambda reads OnChange when the signal arrives, so the
    // property may be set after construction. SetControl is not called here; the derived
    // constructor must call both.
    QObject::connect(Edit, &QLineEdit::textEdited, this, [this] { DoEvent(OnChange); });
}

QString TfrxCustomEditControl::Text() const { return FEdit ? FEdit->text() : QString(); }
void TfrxCustomEditControl::SetText(const QString& V) { if (FEdit) FEdit->setText(V); }
int TfrxCustomEditControl::MaxLength() const { return FEdit ? FEdit->maxLength() : 0; }
// 32767 is QLineEdit's own default limit, so 0 or a negative value lifts the limit and reads back
// as 32767.
void TfrxCustomEditControl::SetMaxLength(int V) { if (FEdit) FEdit->setMaxLength(V > 0 ? V : 32767); }
QString TfrxCustomEditControl::PasswordChar() const
{
    return FEdit && FEdit->echoMode() == QLineEdit::Password ? QStringLiteral("*") : QString();
}
void TfrxCustomEditControl::SetPasswordChar(const QString& V)
{
    // An empty string and "#0" turn masking off; other text turns it on. The character itself is
    // not kept: after "x", PasswordChar reads back "*".
    if (FEdit)
        FEdit->setEchoMode(V.isEmpty() || V == u"#0" ? QLineEdit::Normal : QLineEdit::Password);
}
bool TfrxCustomEditControl::ReadOnly() const { return FEdit && FEdit->isReadOnly(); }
void TfrxCustomEditControl::SetReadOnly(bool V) { if (FEdit) FEdit->setReadOnly(V); }
bool TfrxCustomEditControl::TabStop() const { return FEdit && FEdit->focusPolicy() != Qt::NoFocus; }
// False still lets a mouse click focus the edit; Tab skips it.
void TfrxCustomEditControl::SetTabStop(bool V) { if (FEdit) FEdit->setFocusPolicy(V ? Qt::StrongFocus : Qt::ClickFocus); }

TfrxEditControl::TfrxEditControl(QObject* AOwner) : TfrxCustomEditControl(AOwner)
{
    auto* edit = new QLineEdit;
    SetControl(edit);
    SetEdit(edit);
}

TfrxLabelControl::TfrxLabelControl(QObject* AOwner) : TfrxDialogControl(AOwner)
{
    SetControl(new QLabel);
}

QString TfrxLabelControl::Caption() const
{
    auto* l = qobject_cast<QLabel*>(Control());
    return l ? l->text() : QString();
}

void TfrxLabelControl::SetCaption(const QString& V)
{
    if (auto* l = qobject_cast<QLabel*>(Control()))
        l->setText(V);
}

TfrxButtonControl::TfrxButtonControl(QObject* AOwner) : TfrxDialogControl(AOwner)
{
    auto* b = new QPushButton;
    // Enter in an edit of a QDialog can press an auto-default button, which here could close the
    // page.
    b->setAutoDefault(false);
    SetControl(b);
    QObject::connect(b, &QPushButton::clicked, this, [this] {
        // The procedure runs before ModalResult is read, so a script can set it to 0 to keep the
        // page open or choose another result.
        DoEvent(OnClick);
        if (ModalResult != 0)
            if (auto* d = qobject_cast<QDialog*>(Control() ? Control()->window() : nullptr))
                d->done(ModalResult);
    });
}

QString TfrxButtonControl::Caption() const
{
    auto* b = qobject_cast<QPushButton*>(Control());
    return b ? b->text() : QString();
}

void TfrxButtonControl::SetCaption(const QString& V)
{
    if (auto* b = qobject_cast<QPushButton*>(Control()))
        b->setText(V);
}

// ---- registry ----------------------------------------------------------------------------------

namespace frxDialogControls {
namespace {

QHash<QString, frxObjects::Factory>& registry()
{
    // Built on the first call, so RegisterObject also works from static initialisers of other
    // units. Keys are upper case, and the lookups convert the name the same way.
    static QHash<QString, frxObjects::Factory> registry{
        {QStringLiteral("TFRXEDITCONTROL"), [](QObject* o) { return new TfrxEditControl(o); }},
        {QStringLiteral("TFRXLABELCONTROL"), [](QObject* o) { return new TfrxLabelControl(o); }},
        {QStringLiteral("TFRXBUTTONCONTROL"), [](QObject* o) { return new TfrxButtonControl(o); }},
    };
    return registry;
}

// A template's text as a value of the property's type.
void setProperty(QObject& Control, const QString& Name, const QString& Text)
{
    const QMetaObject* meta = Control.metaObject();
    // Qt matches property names by exact case. A text for a property the class does not have is
    // dropped without an error.
    const int index = meta->indexOfProperty(Name.toLatin1().constData());
    if (index < 0)
        return;
    const QMetaProperty prop = meta->property(index);
    QVariant value;
    switch (prop.userType()) {
    case QMetaType::Bool: {
        const QString t = Text.trimmed().toLower();
        value = t == u"1" || t == u"true";
        break;
    }
    case QMetaType::Int:
    case QMetaType::UInt:
        value = Text.trimmed().toInt();
        break;
    case QMetaType::Double:
        // A decimal comma is accepted: " 1,5 " gives 1.5. Text that is not a number gives 0.
        value = Text.trimmed().replace(u',', u'.').toDouble();
        break;
    case QMetaType::QVariant:
    case QMetaType::QString:
    default:
        value = Text;
        break;
    }
    prop.write(&Control, value);
}

// The control's class and its ancestors down from TfrxDialogControl, known to the script.
void declareClass(TfsScript& Script, const QMetaObject* Meta)
{
    if (!Meta || Meta == &QObject::staticMetaObject)
        return;
    const QString name = QString::fromLatin1(Meta->className());
    if (Script.FindClass(name))
        return;
    // Ancestors go first, because AddClass names the ancestor. For TfrxEditControl the order is
    // TfrxDialogControl under TComponent, then TfrxCustomEditControl, then TfrxEditControl.
    declareClass(Script, Meta->superClass());
    const QMetaObject* super = Meta->superClass();
    const QString ancestor = super && super != &QObject::staticMetaObject ? QString::fromLatin1(super->className())
                                                                          : QStringLiteral("TComponent");
    if (TfsClassVariable* cls = Script.AddClass(name, ancestor, Meta))
        cls->AddPublishedProperties();
}

// The windows of a report's dialog pages, kept while the report runs.
class TfrxDialogWindows : public QObject
{
public:
    TfrxDialogWindows(TfrxReport& Report, TfsScript* Script) : QObject(&Report), m_script(Script)
    {
        // ShowFrxDialogPages finds the former set of windows by this name and deletes it.
        setObjectName(QStringLiteral("frxDialogWindows"));
    }
    ~TfrxDialogWindows() override
    {
        // The controls leave the script before the Windows member destroys them, so the script
        // keeps no pointer to a deleted control. The script may be gone first, hence the QPointer.
        for (auto& d : Windows)
            for (TfrxDialogControl* c : d->findChildren<TfrxDialogControl*>())
                if (m_script)
                    m_script->Remove(c);
    }
    std::vector<std::unique_ptr<QDialog>> Windows;

private:
    QPointer<TfsScript> m_script;
};

// The dialog owns its controls and a unique_ptr owns the dialog, so the throw on an unknown class
// frees what was built so far.
std::unique_ptr<QDialog> buildDialog(TfrxReport& Report, const TfrxObjectDef& Page)
{
    auto dialog = std::make_unique<QDialog>();
    dialog->setObjectName(Page.Prop(QStringLiteral("Name")));
    dialog->setWindowTitle(Page.Prop(QStringLiteral("Caption")));
    // A Width of 20 becomes 50 and one of 5000 becomes 4000; the height is held between 30 and
    // 4000.
    dialog->resize(qBound(50, Page.IntProp(QStringLiteral("Width"), 320), 4000),
                   qBound(30, Page.IntProp(QStringLiteral("Height"), 200), 4000));
    for (const TfrxObjectDef& def : Page.Children) {
        TfrxDialogControl* control = frxObjects::Create(def.ClassName, dialog.get());
        if (!control)
            throw Exception(QStringLiteral("Неизвестный элемент диалога отчета: ") + def.ClassName);
        control->setObjectName(def.Prop(QStringLiteral("Name")));
        control->Report = &Report;
        if (QWidget* w = control->Control()) {
            // As a child of the dialog the widget is shown with it, and Left and Top count from
            // the dialog's corner.
            w->setParent(dialog.get());
            w->setObjectName(control->objectName());
        }
        for (const auto& p : def.Props)
            if (p.first.compare(QStringLiteral("Name"), Qt::CaseInsensitive) != 0)
                setProperty(*control, p.first, p.second);
    }
    return dialog;
}

} // namespace
} // namespace frxDialogControls

namespace frxObjects {

void RegisterObject(const QString& ClassName, Factory Create)
{
    frxDialogControls::registry().insert(ClassName.toUpper(), std::move(Create));
}

void UnregisterObject(const QString& ClassName)
{
    frxDialogControls::registry().remove(ClassName.toUpper());
}

bool Contains(const QString& ClassName)
{
    return frxDialogControls::registry().contains(ClassName.toUpper());
}

TfrxDialogControl* Create(const QString& ClassName, QObject* Owner)
{
    const auto it = frxDialogControls::registry().constFind(ClassName.toUpper());
    return it == frxDialogControls::registry().constEnd() ? nullptr : (*it)(Owner);
}

QStringList Names()
{
    return frxDialogControls::registry().keys();
}

} // namespace frxObjects

bool ShowFrxDialogPages(TfrxReport& Report)
{
    // The old windows go first: their destructor takes the old controls out of the script before
    // new ones, often with the same names, are added.
    delete Report.findChild<QObject*>(QStringLiteral("frxDialogWindows"), Qt::FindDirectChildrenOnly);
    const QList<const TfrxObjectDef*> pages = Report.DialogPages();
    if (pages.isEmpty())
        return true;
    // Every control is known to the script before it compiles, as the script may name any of them.
    TfsScript* script = Report.Script();
    // Compiled anew: the script names the controls made now.
    Report.SetScript(script);
    // The report owns the windows. If a page throws, those already built stay until the next call
    // or the end of the report.
    auto* windows = new frxDialogControls::TfrxDialogWindows(Report, script);
    for (const TfrxObjectDef* page : pages) {
        windows->Windows.push_back(frxDialogControls::buildDialog(Report, *page));
        for (TfrxDialogControl* c : windows->Windows.back()->findChildren<TfrxDialogControl*>()) {
            frxDialogControls::declareClass(*script, c->metaObject());
            if (!c->objectName().isEmpty())
                script->AddObject(c->objectName(), c);
        }
    }
    Report.InitScript();
    // Showing starts after the pages are built and the script is initialised, so a procedure of
    // the first page can use controls of the last. A result other than 1 skips the remaining
    // pages.
    for (auto& d : windows->Windows)
        if (ShowModal(d.get()) != QDialog::Accepted)
            return false;
    return true;
}

// Dialog pages of FR3 templates: the controls (objects of the report that wrap a widget and name
// script procedures for their events), the registry of control classes by class name, and the
// window that shows a dialog page before the report runs.
#ifndef REPORTS_FRXDIALOGCONTROLS_H
#define REPORTS_FRXDIALOGCONTROLS_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QWidget;
class TfrxReport;
struct TfrxObjectDef;

// A control of a dialog page. Its published properties are Qt properties named with a capital
// letter; the properties named "On..." hold the names of script procedures.
class TfrxDialogControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString OnClick MEMBER OnClick)
    Q_PROPERTY(QString OnDblClick MEMBER OnDblClick)
    Q_PROPERTY(QString OnEnter MEMBER OnEnter)
    Q_PROPERTY(QString OnExit MEMBER OnExit)
public:
    explicit TfrxDialogControl(QObject* AOwner = nullptr);
    ~TfrxDialogControl() override;

    // The report whose script runs the events (none: events do nothing).
    QPointer<TfrxReport> Report;
    QWidget* Control() const { return FControl; }
    virtual QString GetDescription() const { return QString(); }

    QString OnClick, OnDblClick, OnEnter, OnExit;

    int Left() const;
    void SetLeft(int V);
    int Top() const;
    void SetTop(int V);
    int Width() const;
    void SetWidth(int V);
    int Height() const;
    void SetHeight(int V);
    bool Enabled() const;
    void SetEnabled(bool V);
    bool Visible() const;
    void SetVisible(bool V);
    QString Hint() const;
    void SetHint(const QString& V);

    // Runs the script procedure an event property names, with this control as sender; an error is
    // shown as an error notice.
    void DoEvent(const QString& Procedure);

protected:
    // Takes the widget (owned by the control until a dialog window takes it as a child).
    void SetControl(QWidget* Control);

private:
    QPointer<QWidget> FControl;
};

// The engine's edit base: the wrapped edit's common properties and events.
class TfrxCustomEditControl : public TfrxDialogControl
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(int MaxLength READ MaxLength WRITE SetMaxLength)
    Q_PROPERTY(QString PasswordChar READ PasswordChar WRITE SetPasswordChar)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool TabStop READ TabStop WRITE SetTabStop)
    Q_PROPERTY(QString Color MEMBER Color)
    Q_PROPERTY(QString OnChange MEMBER OnChange)
    Q_PROPERTY(QString OnKeyDown MEMBER OnKeyDown)
    Q_PROPERTY(QString OnKeyPress MEMBER OnKeyPress)
    Q_PROPERTY(QString OnKeyUp MEMBER OnKeyUp)
    Q_PROPERTY(QString OnMouseDown MEMBER OnMouseDown)
    Q_PROPERTY(QString OnMouseMove MEMBER OnMouseMove)
    Q_PROPERTY(QString OnMouseUp MEMBER OnMouseUp)
public:
    explicit TfrxCustomEditControl(QObject* AOwner = nullptr);

    QString Color;
    QString OnChange, OnKeyDown, OnKeyPress, OnKeyUp, OnMouseDown, OnMouseMove, OnMouseUp;

    QString Text() const;
    void SetText(const QString& V);
    int MaxLength() const;
    void SetMaxLength(int V);
    QString PasswordChar() const;
    void SetPasswordChar(const QString& V);
    bool ReadOnly() const;
    void SetReadOnly(bool V);
    bool TabStop() const;
    void SetTabStop(bool V);

protected:
    // The wrapped edit, made the control's widget.
    void SetEdit(QLineEdit* Edit);
    QLineEdit* Edit() const { return FEdit; }

private:
    QPointer<QLineEdit> FEdit;
};

class TfrxEditControl : public TfrxCustomEditControl
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit TfrxEditControl(QObject* AOwner = nullptr);
};

class TfrxLabelControl : public TfrxDialogControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
public:
    Q_INVOKABLE explicit TfrxLabelControl(QObject* AOwner = nullptr);
    QString Caption() const;
    void SetCaption(const QString& V);
};

// A button; a ModalResult other than 0 closes the dialog with that result.
class TfrxButtonControl : public TfrxDialogControl
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int ModalResult MEMBER ModalResult)
public:
    Q_INVOKABLE explicit TfrxButtonControl(QObject* AOwner = nullptr);
    int ModalResult = 0;
    QString Caption() const;
    void SetCaption(const QString& V);
};

// Control classes by class name (any case).
namespace frxObjects {
using Factory = std::function<TfrxDialogControl*(QObject* Owner)>;
void RegisterObject(const QString& ClassName, Factory Create);
void UnregisterObject(const QString& ClassName);
bool Contains(const QString& ClassName);
TfrxDialogControl* Create(const QString& ClassName, QObject* Owner = nullptr);
QStringList Names();
} // namespace frxObjects

// Shows the report's dialog pages modally in turn; false as soon as one is cancelled (a button whose
// ModalResult is 1 confirms). Before, every control is made known to the report's script under its
// name and the script is compiled; the windows stay, children of the report, until the next call.
// An unknown control class throws.
bool ShowFrxDialogPages(TfrxReport& Report);

#endif // REPORTS_FRXDIALOGCONTROLS_H

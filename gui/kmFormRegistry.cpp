/*
 * Keeps one list of window classes for the program and creates windows from it by name.
 * FindFormClass does the look-up for CreateRegisteredForm, and WaitOpen then lets a caller wait
 * for the document of such a window.
 */
#include "gui/kmFormRegistry.h"

#include "core/Exception.h"
#include "gui/kmShowHintUnit.h"

#include <QList>
#include <QThread>

namespace {

QList<TFormClass>& registry()
{
    static QList<TFormClass> list;
    return list;
}

QString asciiUpper(QString s)
{
    // Shifts a to z by 32 ('b', 98, becomes 'B', 66) and leaves other letters alone, whatever the
    // locale.
    for (QChar& c : s)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return s;
}

} // namespace

void RegisterFormClass(const TFormClass& AClass)
{
    // An incomplete entry is dropped silently; FindFormClass uses MetaObject without a test.
    if (AClass.MetaObject && AClass.Create)
        registry().append(AClass);
}

const TFormClass* FindFormClass(const QString& ClassName)
{
    const QString wanted = asciiUpper(ClassName);
    for (const TFormClass& c : registry())
        if (asciiUpper(QString::fromLatin1(c.MetaObject->className())) == wanted)
            return &c;
    return nullptr;
}

TForm* CreateRegisteredForm(const QString& ClassName, QWidget* Owner, bool ShowMessage, bool Minimized)
{
    const TFormClass* cls = FindFormClass(ClassName);
    if (!cls) {
        if (ShowMessage)
            CreateHintW(QStringLiteral("Функция недоступна в данном проекте."), QStringLiteral(" "));
        return nullptr;
    }
    TForm* form = cls->Create(Owner);
    if (Minimized)
        form->SetWindowState(wsMinimized);
    UpdateVisibleForms();
    return form;
}

void ClearFormClasses() { registry().clear(); }

QList<TFormClass> FormClasses() { return registry(); }

void SetFormClasses(const QList<TFormClass>& Classes) { registry() = Classes; }

bool GetInterfaceID(QObject* Form, IInterfaceID*& Intf)
{
    Intf = qobject_cast<IInterfaceID*>(Form);
    return Intf != nullptr;
}

bool GetInterfaceOpen(QObject* Form, IInterfaceOpen*& Intf)
{
    Intf = qobject_cast<IInterfaceOpen*>(Form);
    return Intf != nullptr;
}

bool WaitOpen(QObject* Form)
{
    IInterfaceOpen* intf = nullptr;
    if (!GetInterfaceOpen(Form, intf))
        throw Exception(QStringLiteral("Интерфейс InterfaceOpen не найден в функции WaitOpen"));
    // Looks every 50 ms and processes events in between, so that loading can go on. The form has
    // to stay alive throughout, as intf is used after each round.
    while (!ApplicationTerminated() && intf->IsOpening()) {
        QThread::msleep(50);
        ApplicationProcessMessages();
    }
    return intf->IsOpened();
}

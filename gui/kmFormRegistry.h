// Windows of units that other windows must not link to (the invoice windows, the card file, the
// cash desk ...) register their classes by name at start-up; a caller creates such a window by
// class name and talks to it only through small interfaces (IInterfaceID, IInterfaceOpen).
// Main thread only.
#ifndef GUI_KMFORMREGISTRY_H
#define GUI_KMFORMREGISTRY_H

#include "gui/kmControls.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

// A window that shows one record by id.
class IInterfaceID
{
public:
    virtual ~IInterfaceID() = default;
    // Closes what is shown and shows that id.
    virtual void SetActiveID(qint64 ID) = 0;
    virtual qint64 GetActiveID() = 0;
};
#define IInterfaceID_iid "{C41D2AB4-A6DD-4E82-8040-7AE425C68B04}"
Q_DECLARE_INTERFACE(IInterfaceID, IInterfaceID_iid)

// A document window that can be told to open a document (for the invoice windows and the card
// file: the document id and a row or batch id).
class IInterfaceOpen
{
public:
    virtual ~IInterfaceOpen() = default;
    virtual void Open(qint64 ID1, qint64 ID2) = 0;
    // A document is open.
    virtual bool IsOpened() = 0;
    // The window is still loading it.
    virtual bool IsOpening() = 0;
};
#define IInterfaceOpen_iid "{1E2E80AF-7D08-472B-8157-0A38DC199800}"
Q_DECLARE_INTERFACE(IInterfaceOpen, IInterfaceOpen_iid)

// A registered window class: its meta-object (the class name) and how to make one.
struct TFormClass
{
    const QMetaObject* MetaObject = nullptr;
    TFormFactory Create;
};

// Appends the class (duplicates are kept; a name resolves to the first).
void RegisterFormClass(const TFormClass& AClass);
template <class T>
void RegisterFormClass()
{
    RegisterFormClass(TFormClass{&T::staticMetaObject, [](QWidget* Owner) -> TForm* { return new T(Owner); }});
}
// The first registered class of that name (letters compared in ASCII upper case); nullptr.
const TFormClass* FindFormClass(const QString& ClassName);
// A new window of the registered class with Owner (the application when nullptr), minimised when
// asked; nullptr when the class is not registered, with the warning notice "Функция недоступна в
// данном проекте." when ShowMessage.
TForm* CreateRegisteredForm(const QString& ClassName, QWidget* Owner = nullptr, bool ShowMessage = true,
                            bool Minimized = false);
// Empties the registry (the program's end; tests).
void ClearFormClasses();
// The registered classes, and putting them back (tests that replace the registry restore it).
QList<TFormClass> FormClasses();
void SetFormClasses(const QList<TFormClass>& Classes);

bool GetInterfaceID(QObject* Form, IInterfaceID*& Intf);
bool GetInterfaceOpen(QObject* Form, IInterfaceOpen*& Intf);
// Waits, processing events, while the form is still opening its document (not when the
// application ends); returns whether a document is open. Raises when the form has no
// IInterfaceOpen.
bool WaitOpen(QObject* Form);

#endif // GUI_KMFORMREGISTRY_H

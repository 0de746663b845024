// The engine's basic classes: TObject, TPersistent, TComponent (a QObject with its owner as the
// Qt parent), the exceptions Exception and EAbort, and TApplication with the object Application.
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsException.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsScript.h"

#include <QCoreApplication>

using namespace fs;

// Registers each parent before the classes that name it. The callbacks get the instance, the
// script class the call was made on and the arguments; the constructors use that class to decide
// what to build or how to name it.
void fsAddClassesLibrary(TfsScript* s)
{
    TfsClassVariable* object = s->AddClass(QStringLiteral("TObject"), QString());
    // The object has no Qt parent, so no owner will delete it.
    object->AddConstructor(QStringLiteral("constructor Create"),
                           [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams&) {
                               return QVariant::fromValue<QObject*>(new QObject);
                           });
    object->AddMethod(QStringLiteral("procedure Free"),
                      [](QObject* instance, TfsClassVariable*, const QString&, TfsMethodParams&) {
                          // Free on nil does nothing, so a script may call it on a variable that
                          // was never filled.
                          if (instance) {
                              // Deleting a script from within its own run would pull the
                              // interpreter away from under the call being executed.
                              if (auto* running = qobject_cast<TfsScript*>(instance); running && running->IsRunning())
                                  throw Exception(QStringLiteral("Нельзя освободить выполняющийся скрипт"));
                              // The current script is told before the delete, while the pointer
                              // still leads to a live object.
                              if (TfsScript* current = TfsScript::Current())
                                  current->ForgetObject(instance);
                              delete instance;
                          }
                          return QVariant();
                      });
    object->AddMethod(QStringLiteral("function ClassName: String"),
                      [](QObject* instance, TfsClassVariable*, const QString&, TfsMethodParams&) {
                          // The script's class name comes first; the Qt class name serves when no
                          // script is current or the script knows no class for the object.
                          TfsScript* current = TfsScript::Current();
                          TfsClassVariable* cls = current ? current->ClassOfObject(instance) : nullptr;
                          return QVariant(cls ? cls->Name : QString::fromLatin1(instance->metaObject()->className()));
                      });

    s->AddClass(QStringLiteral("TPersistent"), QStringLiteral("TObject"));

    // Bound to QObject's own meta-object, and the members below use nothing beyond QObject, so
    // they work on whatever Qt object is behind the instance.
    TfsClassVariable* component = s->AddClass(QStringLiteral("TComponent"), QStringLiteral("TPersistent"),
                                              &QObject::staticMetaObject);
    // An object of the class the script named: the nearest C++ class of its line that has an
    // invokable constructor taking the owner.
    component->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"),
                              [](QObject*, TfsClassVariable* cls, const QString&, TfsMethodParams& p) {
                                  // A nil owner is allowed and gives an object without a parent.
                                  QObject* owner = paramObject(p, 0);
                                  // newInstance returns null when no constructor of the class
                                  // matches a single QObject pointer; the climb then goes on to
                                  // the parent class instead of failing.
                                  for (const TfsClassVariable* c = cls; c; c = c->Parent())
                                      if (c->MetaObject && c->MetaObject->constructorCount() > 0)
                                          if (QObject* made = c->MetaObject->newInstance(Q_ARG(QObject*, owner)))
                                              return QVariant::fromValue(made);
                                  // Reached when no class of the line could be built: the script
                                  // still gets a plain object with the right owner.
                                  return QVariant::fromValue<QObject*>(new QObject(owner));
                              });
    component->AddProperty(
        QStringLiteral("Name"), QStringLiteral("String"),
        [](QObject* i, TfsClassVariable*, const QString&) { return QVariant(i->objectName()); },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) { i->setObjectName(v.toString()); });
    // Tag lives in a Qt property, which becomes a dynamic one where the C++ class declares none.
    // Before the first write such a property is an invalid variant, and toInt makes it 0.
    component->AddProperty(
        QStringLiteral("Tag"), QStringLiteral("Integer"),
        [](QObject* i, TfsClassVariable*, const QString&) { return QVariant(i->property("Tag").toInt()); },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            // The value passes through the script's integer rules first, so a fraction is rounded
            // half to even and text that is no number throws.
            i->setProperty("Tag", int(toInt64(fsVariantToValue(v))));
        });
    // There is no setter: a script can read the owner but cannot move an object to another one.
    component->AddProperty(QStringLiteral("Owner"), QStringLiteral("TComponent"),
                           [](QObject* i, TfsClassVariable*, const QString&) {
                               return QVariant::fromValue<QObject*>(i->parent());
                           });
    // Counts direct children only; the children of a child are not included.
    component->AddProperty(QStringLiteral("ComponentCount"), QStringLiteral("Integer"),
                           [](QObject* i, TfsClassVariable*, const QString&) {
                               return QVariant(int(i->children().size()));
                           });
    component->AddIndexProperty(
        QStringLiteral("Components"), QStringLiteral("Index: Integer"), QStringLiteral("TComponent"),
        [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams& p) {
            const QObjectList& children = i->children();
            const qint64 k = toInt64(fsVariantToValue(p.Value(0)));
            // The index runs from 0 to ComponentCount - 1. With three children, 2 is the last one
            // and 3 throws. The check must come before the access, because the list itself does
            // not report a bad index as an exception the script could handle.
            if (k < 0 || k >= children.size())
                throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(k));
            return QVariant::fromValue<QObject*>(children[qsizetype(k)]);
        },
        true);

    // Script exceptions share one C++ type, TfsException, and are told apart by the class name
    // stored in each object.
    TfsClassVariable* exception = s->AddClass(QStringLiteral("Exception"), QStringLiteral("TObject"),
                                              &TfsException::staticMetaObject);
    exception->AddConstructor(QStringLiteral("constructor Create(Msg: String)"),
                              [](QObject*, TfsClassVariable* cls, const QString&, TfsMethodParams& p) {
                                  // cls is the class the script named, not necessarily Exception,
                                  // so a descendant's object carries the descendant's name.
                                  return QVariant::fromValue<QObject*>(
                                      new TfsException(toStr(fsVariantToValue(p.Value(0))), cls->Name));
                              });
    exception->AddConstructor(QStringLiteral("constructor CreateFmt(Msg: String; Args: array of const)"),
                              [](QObject*, TfsClassVariable* cls, const QString&, TfsMethodParams& p) {
                                  // An argument that is no array leaves args empty. A message with
                                  // a specifier such as %d then raises formatText's own error, and
                                  // the exception asked for is not made.
                                  std::vector<Value> args;
                                  const Value a = fsVariantToValue(p.Value(1));
                                  if (a.tag == Tag::Array)
                                      args = a.a->items;
                                  return QVariant::fromValue<QObject*>(new TfsException(
                                      formatText(toStr(fsVariantToValue(p.Value(0))), args), cls->Name));
                              });
    // The cast guards both directions: an instance that is no TfsException reads as an empty
    // message, and a write to it is dropped.
    exception->AddProperty(
        QStringLiteral("Message"), QStringLiteral("String"),
        [](QObject* i, TfsClassVariable*, const QString&) {
            auto* e = qobject_cast<TfsException*>(i);
            return QVariant(e ? e->Message : QString());
        },
        [](QObject* i, TfsClassVariable*, const QString&, const QVariant& v) {
            if (auto* e = qobject_cast<TfsException*>(i))
                e->Message = v.toString();
        });
    // Adds a name and no members of its own.
    s->AddClass(QStringLiteral("EAbort"), QStringLiteral("Exception"));

    // The application object; its members come from the modules.
    s->AddClass(QStringLiteral("TApplication"), QStringLiteral("TComponent"), &QCoreApplication::staticMetaObject);
}


/*
 * Saves the value of a dialog control to the settings store and loads it back, choosing the typed
 * ini call by the kind of widget. Both directions take the section from ComponentSection and the
 * key from the object name, so renaming a form class or a control cuts it off from its saved
 * value. The two chains of casts must cover the same kinds with matching ini types, and a widget
 * of another kind raises an exception.
 */
#include "gui/kmIniUnitComponents.h"

#include "core/Exception.h"
#include "core/kmVariants.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

template <class T>
T* as(QWidget* w)
{
    return qobject_cast<T*>(w);
}

QString unknownKind(const QWidget* comp, const char* function)
{
    return QStringLiteral("Данный тип компонента (") + QString::fromLatin1(comp->metaObject()->className())
        + QStringLiteral(") не описан в функции TkmIniFile.") + QString::fromLatin1(function);
}

} // namespace

QString ComponentSection(const QWidget* Comp)
{
    const QWidget* parent = Comp ? Comp->parentWidget() : nullptr;
    if (!parent)
        return QStringLiteral("common_components");
    // The nearest form or frame of ours (their classes keep the system's names); a control on a
    // plain Qt window files under that window's class.
    for (const QWidget* w = parent; w; w = w->parentWidget()) {
        // The search starts at the parent, so the control's own class never names the section.
        // Classes whose name begins with Q are passed over as Qt's own, which means a form class
        // of ours must not begin with that letter.
        const char* name = w->metaObject()->className();
        if (name[0] != 'Q')
            return QString::fromLatin1(name);
    }
    return QString::fromLatin1(Comp->window()->metaObject()->className());
}

// A combo box is stored by index, so reordering its items changes what a saved value selects. Comp
// must not be null.
void TIniComponents::WriteComponent(TkmIniFile& Ini, QWidget* Comp)
{
    const QString section = ComponentSection(Comp);
    const QString key = Comp->objectName();
    if (auto* c = as<QCheckBox>(Comp))
        Ini.WriteBool(section, key, c->isChecked());
    else if (auto* r = as<QRadioButton>(Comp))
        Ini.WriteBool(section, key, r->isChecked());
    else if (auto* d = as<QDateEdit>(Comp))
        Ini.WriteDate(section, key, d->date());
    else if (auto* cb = as<QComboBox>(Comp))
        Ini.WriteInteger(section, key, cb->currentIndex());
    else if (auto* e = as<QLineEdit>(Comp))
        Ini.WriteString(section, key, e->text());
    else if (auto* f = as<QDoubleSpinBox>(Comp))
        Ini.WriteFloat(section, key, f->value());
    else if (auto* i = as<QSpinBox>(Comp))
        Ini.WriteFloat(section, key, i->value());
    else
        throw Exception(unknownKind(Comp, "WriteComponent"));
}

void TIniComponents::ReadComponent(TkmIniFile& Ini, QWidget* Comp, const QVariant& DefaultValue)
{
    const QString section = ComponentSection(Comp);
    const QString key = Comp->objectName();
    // With a null default the control's present value is the fallback, so a missing key leaves the
    // control as it was.
    const bool own = VarIsNull(DefaultValue);
    if (auto* c = as<QCheckBox>(Comp))
        c->setChecked(Ini.ReadBool(section, key, own ? c->isChecked() : AsBoolean(DefaultValue)));
    else if (auto* r = as<QRadioButton>(Comp))
        r->setChecked(Ini.ReadBool(section, key, own ? r->isChecked() : AsBoolean(DefaultValue)));
    else if (auto* d = as<QDateEdit>(Comp)) {
        const QDate date = Ini.ReadDate(section, key, own ? d->date() : AsDateTime(DefaultValue).date());
        // An invalid date would not be a usable value for the edit, so the current one stays.
        if (date.isValid())
            d->setDate(date);
    } else if (auto* cb = as<QComboBox>(Comp))
        cb->setCurrentIndex(Ini.ReadInteger(section, key, own ? cb->currentIndex() : AsInteger(DefaultValue)));
    else if (auto* e = as<QLineEdit>(Comp))
        e->setText(Ini.ReadString(section, key, own ? e->text() : AsString(DefaultValue)));
    else if (auto* f = as<QDoubleSpinBox>(Comp))
        f->setValue(Ini.ReadFloat(section, key, own ? f->value() : AsFloat(DefaultValue)));
    else if (auto* i = as<QSpinBox>(Comp))
        i->setValue(qRound(Ini.ReadFloat(section, key, own ? i->value() : AsFloat(DefaultValue))));
    else
        throw Exception(unknownKind(Comp, "ReadComponent"));
}

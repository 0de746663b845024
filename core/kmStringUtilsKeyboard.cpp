#include "core/kmStringUtilsKeyboard.h"

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

struct Language
{
    const char* xkbLayout;
    LCID langId;
    const char* iso639;
    const char* name; // in Russian, as the system names it
};

const Language Languages[] = {
    {"ru", 0x0419, "ru", "Русский (Россия)"},
    {"us", 0x0409, "en", "Английский (США)"},
    {"gb", 0x0809, "en", "Английский (Великобритания)"},
    {"ua", 0x0422, "uk", "Украинский (Украина)"},
    {"by", 0x0423, "be", "Белорусский (Беларусь)"},
    {"kz", 0x043F, "kk", "Казахский (Казахстан)"},
    {"kg", 0x0440, "ky", "Киргизский (Киргизия)"},
    {"uz", 0x0443, "uz", "Узбекский (Узбекистан)"},
    {"tj", 0x0428, "tg", "Таджикский (Таджикистан)"},
    {"am", 0x042B, "hy", "Армянский (Армения)"},
    {"ge", 0x0437, "ka", "Грузинский (Грузия)"},
    {"az", 0x042C, "az", "Азербайджанский (Азербайджан)"},
    {"de", 0x0407, "de", "Немецкий (Германия)"},
    {"fr", 0x040C, "fr", "Французский (Франция)"},
    {"lt", 0x0427, "lt", "Литовский (Литва)"},
    {"lv", 0x0426, "lv", "Латышский (Латвия)"},
    {"ee", 0x0425, "et", "Эстонский (Эстония)"},
};

const Language* languageOfLayout(const QString& layout)
{
    for (const Language& l : Languages)
        if (layout == QLatin1String(l.xkbLayout))
            return &l;
    return nullptr;
}

const Language* languageOfId(LCID id)
{
    for (const Language& l : Languages)
        if (l.langId == (id & 0xFFFF))
            return &l;
    return nullptr;
}

// The layouts of the keyboard groups in the symbols name of the keymap
// ("pc+us+ru:2+inet(evdev)+group(alt_shift_toggle)" -> us, ru).
QStringList groupLayouts(const QString& symbols)
{
    static const QStringList notLayouts = {
        QStringLiteral("pc"), QStringLiteral("inet"), QStringLiteral("group"), QStringLiteral("level3"),
        QStringLiteral("level5"), QStringLiteral("lv3"), QStringLiteral("ctrl"), QStringLiteral("compose"),
        QStringLiteral("terminate"), QStringLiteral("capslock"), QStringLiteral("caps"), QStringLiteral("altwin"),
        QStringLiteral("srvr_ctrl"), QStringLiteral("eurosign"), QStringLiteral("keypad"), QStringLiteral("kpdl"),
        QStringLiteral("nbsp"), QStringLiteral("japan"), QStringLiteral("shift"), QStringLiteral("evdev"),
        QStringLiteral("mac"), QStringLiteral("apple"), QStringLiteral("empty"), QStringLiteral("grab"),
    };
    QStringList layouts;
    for (const QString& part : symbols.split(u'+', Qt::SkipEmptyParts)) {
        QString name = part;
        int group = 1;
        if (const qsizetype colon = name.indexOf(u':'); colon >= 0) {
            group = name.mid(colon + 1).toInt();
            name.truncate(colon);
        }
        if (const qsizetype paren = name.indexOf(u'('); paren >= 0)
            name.truncate(paren);
        if (name.isEmpty() || notLayouts.contains(name) || group < 1 || group > 4)
            continue;
        if (layouts.size() < group)
            layouts.resize(group);
        if (layouts[group - 1].isEmpty())
            layouts[group - 1] = name;
    }
    return layouts;
}

// One connection to the X server of $DISPLAY, opened on first use and again when $DISPLAY
// changes; every use holds the lock.
class XKeyboard
{
public:
    static XKeyboard& instance()
    {
        static XKeyboard k;
        return k;
    }

    struct State
    {
        QString layout;
        bool capsLock = false;
    };

    State read()
    {
        QMutexLocker lock(&m_mutex);
        State st;
        Display* dpy = display();
        if (!dpy)
            return st;
        XkbStateRec xkb{};
        if (XkbGetState(dpy, XkbUseCoreKbd, &xkb) != Success)
            return st;
        st.capsLock = (xkb.locked_mods & LockMask) != 0;
        if (XkbDescPtr desc = XkbAllocKeyboard()) {
            if (XkbGetNames(dpy, XkbSymbolsNameMask, desc) == Success && desc->names && desc->names->symbols) {
                if (char* name = XGetAtomName(dpy, desc->names->symbols)) {
                    const QStringList layouts = groupLayouts(QString::fromLatin1(name));
                    if (xkb.group < layouts.size())
                        st.layout = layouts.at(xkb.group);
                    XFree(name);
                }
            }
            XkbFreeKeyboard(desc, 0, True);
        }
        return st;
    }

    // The layouts of the keyboard groups and the current group.
    QStringList layouts(int* current = nullptr)
    {
        QMutexLocker lock(&m_mutex);
        QStringList out;
        Display* dpy = display();
        if (!dpy)
            return out;
        XkbStateRec xkb{};
        if (current && XkbGetState(dpy, XkbUseCoreKbd, &xkb) == Success)
            *current = xkb.group;
        if (XkbDescPtr desc = XkbAllocKeyboard()) {
            if (XkbGetNames(dpy, XkbSymbolsNameMask, desc) == Success && desc->names && desc->names->symbols) {
                if (char* name = XGetAtomName(dpy, desc->names->symbols)) {
                    out = groupLayouts(QString::fromLatin1(name));
                    XFree(name);
                }
            }
            XkbFreeKeyboard(desc, 0, True);
        }
        return out;
    }

    bool lockGroup(int group)
    {
        QMutexLocker lock(&m_mutex);
        Display* dpy = display();
        if (!dpy || !XkbLockGroup(dpy, XkbUseCoreKbd, unsigned(group)))
            return false;
        XSync(dpy, False);
        return true;
    }

private:
    Display* display()
    {
        const QByteArray name = qgetenv("DISPLAY");
        if (name != m_name || !m_tried) {
            if (m_display)
                XCloseDisplay(m_display);
            m_display = name.isEmpty() ? nullptr : XOpenDisplay(name.constData());
            m_name = name;
            m_tried = true;
        }
        return m_display;
    }

    QMutex m_mutex;
    QByteArray m_name;
    bool m_tried = false;
    Display* m_display = nullptr;
};

} // namespace

HKL GetKeyboardLayoutHandle()
{
    const XKeyboard::State st = XKeyboard::instance().read();
    const Language* l = languageOfLayout(st.layout);
    return l ? HKL(l->langId) << 16 | l->langId : 0;
}

quintptr KeyboardLayoutToLCID(HKL Layout) { return Layout; }

QString GetLocaleInfoStr(LCID Locale, int LCType)
{
    const Language* l = languageOfId(Locale);
    if (!l)
        return QString();
    switch (LCType) {
    case LOCALE_SISO639LANGNAME: return QString::fromLatin1(l->iso639);
    case LOCALE_SLANGUAGE: return QString::fromUtf8(l->name);
    default: return QString();
    }
}

QString GetKeyboardLocaleInfo(int LCType)
{
    return GetLocaleInfoStr(LCID(KeyboardLayoutToLCID(GetKeyboardLayoutHandle()) & 0xFFFF), LCType);
}

QString GetKeyboardLangISO() { return GetKeyboardLocaleInfo(LOCALE_SISO639LANGNAME); }

QString GetKeyboardLangName() { return GetKeyboardLocaleInfo(LOCALE_SLANGUAGE); }

QString GetLocaleLangName(LCID Locale) { return GetLocaleInfoStr(Locale, LOCALE_SLANGUAGE); }

bool IsCapsLockOn() { return XKeyboard::instance().read().capsLock; }

namespace {

HKL layoutHandle(const QString& layout)
{
    const Language* l = languageOfLayout(layout);
    return l ? HKL(l->langId) << 16 | l->langId : 0;
}

} // namespace

QList<HKL> GetKeyboardLayoutList()
{
    QList<HKL> out;
    for (const QString& layout : XKeyboard::instance().layouts())
        if (const HKL h = layoutHandle(layout); h != 0 && !out.contains(h))
            out.append(h);
    return out;
}

bool ActivateKeyboardLayout(HKL Layout)
{
    const QStringList layouts = XKeyboard::instance().layouts();
    for (qsizetype i = 0; i < layouts.size(); ++i)
        if (layoutHandle(layouts.at(i)) == Layout && Layout != 0)
            return XKeyboard::instance().lockGroup(int(i));
    return false;
}

bool ActivateNextKeyboardLayout()
{
    int current = 0;
    const QStringList layouts = XKeyboard::instance().layouts(&current);
    if (layouts.isEmpty())
        return false;
    return XKeyboard::instance().lockGroup(int((current + 1) % layouts.size()));
}

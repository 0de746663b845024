// The language of the current keyboard layout and the Caps Lock state, read from the X server.
// Without an X server (or with a layout we do not know) the layout is 0, its texts are empty and
// Caps Lock is off.
#ifndef CORE_KMSTRINGUTILSKEYBOARD_H
#define CORE_KMSTRINGUTILSKEYBOARD_H

#include <QList>
#include <QString>
#include <QtGlobal>

// A keyboard layout handle: the language id in both halves of the low 32 bits (0x04190419 for
// Russian), as the system's layout handles carry it; callers take the low 16 bits.
using HKL = quintptr;
// A locale id: the language id (0x0419 Russian, 0x0409 English (US)).
using LCID = quint32;

// Locale items of GetLocaleInfoStr.
constexpr int LOCALE_SLANGUAGE = 0x0002;       // the language's full name, in Russian
constexpr int LOCALE_SISO639LANGNAME = 0x0059; // "ru", "en"

// The current keyboard layout (its group of the X keyboard); 0 when unknown.
HKL GetKeyboardLayoutHandle();
// The layout handle unchanged.
quintptr KeyboardLayoutToLCID(HKL Layout);
// The locale item for the locale id; empty when it cannot be read.
QString GetLocaleInfoStr(LCID Locale, int LCType);
// GetLocaleInfoStr for the language of the current keyboard layout.
QString GetKeyboardLocaleInfo(int LCType);
QString GetKeyboardLangISO();
QString GetKeyboardLangName();
QString GetLocaleLangName(LCID Locale);
// True when Caps Lock is locked on.
bool IsCapsLockOn();

// The installed layouts (the keyboard groups of the X server, in its order; layouts we do not
// know are left out); empty without an X server.
QList<HKL> GetKeyboardLayoutList();
// Makes the layout current; False when it is not installed.
bool ActivateKeyboardLayout(HKL Layout);
// Switches to the next keyboard group (after the last, the first); False without an X server.
bool ActivateNextKeyboardLayout();

#endif // CORE_KMSTRINGUTILSKEYBOARD_H

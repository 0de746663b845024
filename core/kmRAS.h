// Dial-up connections. A modem, a mobile-broadband stick or a PPPoE link is a NetworkManager
// connection profile of type gsm, cdma or pppoe; those profiles are the phone book, and an active
// connection of such a profile is a dial-up connection. NetworkManager is reached over the system
// D-Bus (DBUS_SYSTEM_BUS_ADDRESS when set); without the bus or the service no connection is
// active and the phone book is empty. A PIN or password that a connection needs is asked by the
// desktop's secret agent while the connection comes up.
//
// Every operation holds one process-wide re-entrant lock, a dial with its wait included, and
// remembers under it the entry that RASConnect dialled.
#ifndef CORE_KMRAS_H
#define CORE_KMRAS_H

#include "core/Exception.h"
#include "core/WinMessages.h"

class TStringList;

class EConnect : public Exception
{
public:
    using Exception::Exception;
};

// The unit's number for an active connection; 0 for none.
using HRASCONN = quint32;

// True when at least one dial-up connection is coming up or up.
bool RASCONNECTED();
// The active dial-up connection whose entry name equals ConStr exactly, with case; 0 when none.
HRASCONN RasGetConnection(const QString& ConStr);
// Clears Phonebook and fills it with the names of the first 50 dial-up profiles. Throws
// Exception "Phonebook не назначен" for no list.
void RASRefreshPhonebook(TStringList* Phonebook);
// Takes the connection down; true when it is down or going.
bool HangUp(HRASCONN Connection);
// Brings up the profile named EntryName (the exact name first, else one that differs in case;
// the first profile for an empty name) and waits until it is up (true) or has failed; on the main
// thread the windows are repainted meanwhile, without taking input. The desktop's agent asks for
// secrets, so hwndOwner owns nothing here.
bool ShellRasDial(const QString& EntryName, HWND hwndOwner);
// Dials unless a dial-up connection is active; remembers EntryName when the phone book holds it
// in any case. Throws Exception when the phone book is empty, EConnect when the dial fails.
void RASConnect(const QString& EntryName, HWND hwndOwner);
// Hangs up the connection of the remembered entry; one that somebody else dialled stays up.
void RASDisconnect();

#endif // CORE_KMRAS_H

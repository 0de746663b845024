// The kinds of message dialogs and desktop notices, and the hook through which code of the core
// library raises a desktop notice: the notice unit of the window layer installs itself here
// (InstallHints); until then a notice goes to the Qt message log.
#ifndef CORE_COREHINTS_H
#define CORE_COREHINTS_H

#include <QString>
#include <functional>

enum TMsgDlgType { mtWarning = 0, mtError = 1, mtInformation = 2, mtConfirmation = 3, mtCustom = 4 };

// Msg, Header (one blank: the kind's default header), Sec (-1: the kind's default), kind.
using TCoreHintFunc = std::function<void(const QString& Msg, const QString& Header, int Sec, TMsgDlgType HintType)>;

// Empty: back to the message log. Returns the function before.
TCoreHintFunc SetCoreHintFunc(TCoreHintFunc Func);
void CoreCreateHint(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                    TMsgDlgType HintType = mtCustom);

#endif // CORE_COREHINTS_H

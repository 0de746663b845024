// Non-fatal errors of the services are reported as desktop notices. The notice unit installs the
// function that shows them; until one is installed they go to the Qt message log.
#ifndef SERVICES_NOTICEHOOK_H
#define SERVICES_NOTICEHOOK_H

#include <QString>
#include <functional>

// Kinds as the message boxes number them: 0 warning, 1 error, 2 information, 3 question, 4 plain.
enum NoticeKind { nkWarning = 0, nkError = 1, nkInformation = 2, nkConfirmation = 3, nkCustom = 4 };

// msg, header (one blank: the kind's default), seconds (-1: the kind's default), kind.
using NoticeFunc = std::function<void(const QString&, const QString&, int, int)>;

// Installs the shower; an empty function restores the default. Returns the one before.
NoticeFunc SetNoticeFunc(NoticeFunc func);
void ShowNotice(const QString& msg, const QString& header = QStringLiteral(" "), int sec = -1,
                int kind = nkCustom);

#endif // SERVICES_NOTICEHOOK_H

// Desktop notices: short messages in small windows at a corner of the screen that stack, fade in,
// stay a number of seconds and fade out without taking the focus. The usual way to report a
// non-fatal error (CreateHintE) or a result. Any thread may raise one: the work is done on the
// main thread, the calling thread waits for it.
//
// InstallHints makes the notices of the core library (CoreCreateHint) and of the services
// (ShowNotice) desktop notices; the program calls it at start-up.
#ifndef GUI_KMSHOWHINTUNIT_H
#define GUI_KMSHOWHINTUNIT_H

#include "core/CoreHints.h"
#include "gui/kmShowHintAlert.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// Builds and shows a notice; returns it (it frees itself once closed: use it at once or not at
// all). Header one blank: the kind's default header; Sec: seconds, -1 the kind's default, 0 until
// closed. A command line makes the message clickable: a click closes the notice and runs it.
TDesktopAlert* CreateHint(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                          TMsgDlgType HintType = mtCustom, const QString& CommandLine = QString());
// Alert, a notice still on show that the user has not pinned, shows Msg in its place from now on,
// its display time begun again; false (nothing done) when it is gone, pinned or leaving. Main
// thread.
bool RenewHint(TDesktopAlert* Alert, const QString& Msg);
// The same, not shown: the caller executes it.
TDesktopAlert* PrepareHint(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                           TMsgDlgType HintType = mtCustom, const QString& CommandLine = QString());
TDesktopAlert* CreateHintW(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                           const QString& CommandLine = QString());
TDesktopAlert* CreateHintE(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                           const QString& CommandLine = QString());
TDesktopAlert* CreateHintI(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                           const QString& CommandLine = QString());
TDesktopAlert* CreateHintC(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                           const QString& CommandLine = QString());
TDesktopAlert* PrepareHintW(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                            const QString& CommandLine = QString());
TDesktopAlert* PrepareHintE(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                            const QString& CommandLine = QString());
TDesktopAlert* PrepareHintI(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                            const QString& CommandLine = QString());
TDesktopAlert* PrepareHintC(const QString& Msg, const QString& Header = QStringLiteral(" "), int Sec = -1,
                            const QString& CommandLine = QString());
// Closes every notice, the last one first. Main thread.
void CloseHints();
int GetHintsCount();

// The notice builder itself (main thread).
TDesktopAlert* BuildDesktopAlert(const QString& Msg, const QString& Header, int Sec, TMsgDlgType HintType,
                                 const QString& CommandLine);

// The stack of the notices: the corner and the order come from the workstation settings
// ("common"/"HintsBottom", "common"/"HintsDisplace"). Closing a notice lets the others close up
// 310 ms later.
class TmyDesktopAlertStack : public TDesktopAlertStack
{
    Q_OBJECT
public:
    explicit TmyDesktopAlertStack(QObject* parent = nullptr);
    bool Displace() const { return FDisplace; }
    void SetDisplace(bool Value);

    void Remove(TDesktopAlert* Alert) override;
    void UpdatePositions() override;
    // A notice left less than 310 ms ago: the others wait before closing up.
    bool Removing() const { return FRemove; }

private:
    bool FRemove = false;
    bool FDisplace = false;
    QTimer* FTimer = nullptr;
};
TmyDesktopAlertStack* HintStack();
// HintsBottom: bottom right instead of top right; HintsDisplace: newest first.
void CheckHintsPosition(bool HintsBottom, bool HintsDisplace);

// What a notice keeps: its command line, and its event handlers.
class TDesktopAlertHelper : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a desktop alert.
    explicit TDesktopAlertHelper(QObject* AOwner);
    QString CommandLine;

    void DesktopAlertDoMessageClick(TDesktopAlert* Sender);
    void DesktopalertDoMouseLeave(TDesktopAlert* Sender);
    void DesktopAlertDoPinButtonClick(TDesktopAlert* Alert, QToolButton* Button);
};

// A command line on its way into a deferred call.
class TCommandData : public QObject
{
    Q_OBJECT
public:
    explicit TCommandData(const QString& CommandLine);
    QString CommandLine;
};

// Runs a command line, script, report or program named by the text; raises when the run fails.
// The scripting library installs it; until then a notice's command raises "not available".
using TDoCommandLineFunc = std::function<QString(const QString& CommandLine, int CommandType, bool FreeOnTerminate)>;
TDoCommandLineFunc SetDoCommandLineFunc(TDoCommandLineFunc Func);
// The deferred call of a clicked notice: DoCommandLine, an error becomes an error notice.
void DesktopAlertDoCommandLine(QObject* Sender);

// The pictures of the notice buttons: 0 the pin, 1 the pinned pin.
QList<QIcon> ShowHintImgList();

void InstallHints();

#endif // GUI_KMSHOWHINTUNIT_H

// Notifications of NOTIFY_LOGS as desktop alerts: the unread rows pop up one after another in a
// column at a corner of the screen; closing an alert marks its row read (for every workstation)
// and, 100 ms later, the next unread row takes its place. Main thread only.
#ifndef SHELL_NOTIFYMANAGERUNIT_H
#define SHELL_NOTIFYMANAGERUNIT_H

#include "gui/kmShowHintAlert.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QMenu;
class QTimer;
class TFbDatabase;

// The header of a notification's alert: the sender's name (the text after a leading double
// quote up to the next one; none without double quotes) as "От: name", else the subject as
// "Тема:subject", then " <created>", and the subject on a second line when both are present.
QString NotifyAlertHeader(const QString& Sender, const QString& Subject, const QDateTime& Created);

// The alerts in one column from a corner of the screen's work area inward, the first nearest the
// corner.
class TNotifyDesktopAlertStack : public TDesktopAlertStack
{
    Q_OBJECT
public:
    enum TCorner { TopLeft, TopRight, BottomLeft, BottomRight };
    explicit TNotifyDesktopAlertStack(QObject* parent = nullptr);

    void SetCorner(TCorner Value);
    void UpdatePositions() override;
    void Remove(TDesktopAlert* Alert) override;
    // The row ID of an alert (its TNotifyHintData); 0 for none.
    static qint64 MsgId(const TDesktopAlert* Alert);
    // An alert of the stack left it (closed), with its row ID.
    std::function<void(qint64 MsgId)> OnAlertClosed;

private:
    TCorner FCorner = BottomRight;
};

// One unread row as the manager read it.
struct TNotifyRow
{
    qint64 ID = 0;
    QString Msg;
    QString Sender;
    QString Subject;
    QDateTime Created;
    int Type = 0;
};

class TNotifyManager : public QObject
{
    Q_OBJECT
public:
    // Db: the connection to read and write; nullptr for the data module's FIBPlus connection,
    // looked up at each use.
    explicit TNotifyManager(TFbDatabase* Db = nullptr, QObject* parent = nullptr);
    ~TNotifyManager() override;

    // Shows unread notifications until that many alerts are on screen.
    void ShowLastNotify(int NumberOfNotifies);
    // Sets REGDT_READ of the row to now when the rows last read hold it.
    void MarkNotifyAsRead(qint64 ID);
    // "Закрыть все": every unread row of the table becomes read, every alert closes.
    void CloseAll();

    TNotifyDesktopAlertStack* AlertStack() const { return FAlertStack; }
    QMenu* DropDownMenu() const { return FDropDownMenu; }
    QTimer* AlertAfterCloseTimer() const { return FAlertAfterCloseTimer; }
    // The rows of the last read, newest first.
    const QList<TNotifyRow>& Rows() const { return FRows; }

private:
    TFbDatabase* Database() const;
    // Reads the unread rows (only errors and alerts with the workstation setting).
    void OpenRows();
    TDesktopAlert* CreateAlert(const TNotifyRow& Row);
    void AlertClosed(qint64 ID);
    void LineUp();

    QPointer<TFbDatabase> FDb;
    QList<TNotifyRow> FRows;
    bool FOpen = false;
    QMenu* FDropDownMenu = nullptr;
    TNotifyDesktopAlertStack* FAlertStack = nullptr;
    QTimer* FAlertAfterCloseTimer = nullptr;
    bool FClosingAll = false;
};

// The process's manager, made on first use and freed with the application object.
TNotifyManager* NotifyManager();

#endif // SHELL_NOTIFYMANAGERUNIT_H

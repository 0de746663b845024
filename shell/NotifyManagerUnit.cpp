#include "shell/NotifyManagerUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "datamodule/DBMainUnitVars.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/DMSharedUnit.h"
#include "gui/kmGraphics.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <climits>

namespace {

const char* const NotifySelect = "select id, msg, sender, subject, regdt_create, regdt_close, regdt_read,notify_log_type\n"
                                 "from notify_logs\n"
                                 "where regdt_read is null\n";
const char* const NotifyOnlyErrors = "and notify_log_type in (1,2)";

QRect notifyWorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QIcon notifyDropDownIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x40, 0x40, 0x40));
    p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)}));
    return QIcon(pm);
}

// The text's size in the font: its widest line by all its lines, tabs expanded.
QSize notifyTextSize(const QFont& Font, const QString& Text)
{
    const QFontMetrics fm(Font);
    const QStringList lines = QString(Text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    int width = 0;
    for (const QString& line : lines)
        width = qMax(width, fm.horizontalAdvance(QString(line).replace(u'\t', QStringLiteral("        "))));
    return QSize(width, int(lines.size()) * fm.height());
}

} // namespace

QString NotifyAlertHeader(const QString& Sender, const QString& Subject, const QDateTime& Created)
{
    QString name = Sender;
    if (name.startsWith(u'"'))
        name.remove(0, 1);
    // Cut before the next double quote; a sender without one has no name.
    name = name.left(qMax(0, int(name.indexOf(u'"'))));
    QString header;
    if (!name.isEmpty())
        header = QStringLiteral("От: ") + name;
    if (name.isEmpty() && !Subject.isEmpty())
        header += QStringLiteral("Тема:") + Subject;
    header += QStringLiteral(" <") + DateTimeToStr(Created) + u'>';
    if (!name.isEmpty() && !Subject.isEmpty())
        header += QStringLiteral("\nТема:") + Subject;
    return header;
}

// --- the stack -----------------------------------------------------------------------------------

TNotifyDesktopAlertStack::TNotifyDesktopAlertStack(QObject* parent) : TDesktopAlertStack(parent)
{
    m_position = dapBottomRight;
}

void TNotifyDesktopAlertStack::SetCorner(TCorner Value)
{
    FCorner = Value;
    m_position = Value == TopRight ? dapTopRight : Value == BottomRight ? dapBottomRight : dapCustom;
    UpdatePositions();
}

qint64 TNotifyDesktopAlertStack::MsgId(const TDesktopAlert* Alert) { return Alert->Data.toLongLong(); }

void TNotifyDesktopAlertStack::Remove(TDesktopAlert* Alert)
{
    const bool held = m_items.contains(Alert);
    TDesktopAlertStack::Remove(Alert);
    if (held && OnAlertClosed)
        OnAlertClosed(MsgId(Alert));
}

void TNotifyDesktopAlertStack::UpdatePositions()
{
    const QRect area = notifyWorkArea();
    const bool bottom = FCorner == BottomLeft || FCorner == BottomRight;
    const bool right = FCorner == TopRight || FCorner == BottomRight;
    int edge = bottom ? area.y() + area.height() : area.y();
    for (TDesktopAlert* a : m_items) {
        if (a->LocationPosition == dapCustom && a->Showing())
            continue;
        const int x = right ? area.x() + area.width() - a->width() : area.x();
        int y = edge;
        if (bottom) {
            y = edge - a->height();
            edge = y;
        } else {
            edge += a->height();
        }
        a->move(x, y);
    }
}

// --- the manager ---------------------------------------------------------------------------------

TNotifyManager::TNotifyManager(TFbDatabase* Db, QObject* parent) : QObject(parent), FDb(Db)
{
    FDropDownMenu = new QMenu();
    FDropDownMenu->setObjectName(QStringLiteral("NotifyDropDownMenu"));
    connect(FDropDownMenu->addAction(QStringLiteral("Закрыть все")), &QAction::triggered, this, [this] { CloseAll(); });
    FAlertStack = new TNotifyDesktopAlertStack(this);
    FAlertStack->OnAlertClosed = [this](qint64 ID) { AlertClosed(ID); };
    FAlertAfterCloseTimer = new QTimer(this);
    FAlertAfterCloseTimer->setInterval(100);
    FAlertAfterCloseTimer->setSingleShot(true);
    connect(FAlertAfterCloseTimer, &QTimer::timeout, this, [this] { ShowLastNotify(1); });
}

TNotifyManager::~TNotifyManager()
{
    FAlertStack->OnAlertClosed = nullptr;
    delete FAlertStack;
    delete FDropDownMenu;
}

TFbDatabase* TNotifyManager::Database() const
{
    if (FDb)
        return FDb;
    IDMFibInterface* dm = FindDMFibInterface();
    if (!dm || !dm->GetFibDB())
        throw Exception(QStringLiteral("Не найден модуль с интерфейсом IDMFibInterface (NotifyManager)"));
    return dm->GetFibDB();
}

void TNotifyManager::OpenRows()
{
    FOpen = false;
    FRows.clear();
    QString sql = QString::fromLatin1(NotifySelect);
    if (AppIniFile().GetShowNotifyOnlyErrors())
        sql += QString::fromLatin1(NotifyOnlyErrors) + u' ';
    sql += QStringLiteral("order by regdt_create desc");
    TFbTransaction tr(Database());
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(sql);
    q.execute();
    for (; !q.eof(); q.next()) {
        TNotifyRow row;
        row.ID = q.value(0).toLongLong();
        row.Msg = q.value(1).toString();
        row.Sender = q.value(2).toString();
        row.Subject = q.value(3).toString();
        row.Created = q.value(4).toDateTime();
        row.Type = q.value(7).toInt();
        FRows << row;
    }
    q.close();
    scope.commit();
    FOpen = true;
}

void TNotifyManager::ShowLastNotify(int NumberOfNotifies)
{
    bool added = false;
    while (FAlertStack->Count() < NumberOfNotifies) {
        OpenRows();
        const TNotifyRow* next = nullptr;
        for (const TNotifyRow& row : std::as_const(FRows)) {
            bool shown = false;
            for (TDesktopAlert* a : FAlertStack->Alerts())
                shown = shown || TNotifyDesktopAlertStack::MsgId(a) == row.ID;
            if (!shown) {
                next = &row;
                break;
            }
        }
        if (!next)
            break;
        CreateAlert(*next)->Execute();
        added = true;
    }
    if (added)
        LineUp();
}

TDesktopAlert* TNotifyManager::CreateAlert(const TNotifyRow& Row)
{
    auto* alert = new TDesktopAlert(FAlertStack);
    alert->setObjectName(QStringLiteral("NotifyAlert"));
    alert->Data = Row.ID;  // the row's TNotifyHintData
    alert->CanClick = false;
    alert->CanMove = true;
    alert->CanClose = true;
    alert->SetDisplayDuration(0);
    alert->SetPopupMenu(FDropDownMenu);
    QToolButton* dropDown = alert->AddButton(notifyDropDownIcon(), [this](QToolButton* b) {
        FDropDownMenu->popup(b->mapToGlobal(QPoint(0, b->height())));
    });
    dropDown->setObjectName(QStringLiteral("DropDownButton"));

    QStyle* style = QApplication::style();
    const QPalette pal = QApplication::palette();
    switch (Row.Type) {
    case atError:
        alert->SetColors(QColor(253, 213, 213), QColor(226, 137, 137), QColor(253, 213, 213), QColor(226, 137, 137),
                         QColor(255, 0, 0));
        alert->SetImage(style->standardIcon(QStyle::SP_MessageBoxCritical));
        break;
    case atALERT:
        alert->SetColors(QColor(244, 241, 199), QColor(210, 202, 61), QColor(244, 241, 199), QColor(210, 202, 61),
                         alert->FrameColor());
        alert->SetImage(style->standardIcon(QStyle::SP_MessageBoxWarning));
        break;
    case atAnnouncement:
        alert->SetColors(pal.color(QPalette::Light), pal.color(QPalette::Button), pal.color(QPalette::Light),
                         pal.color(QPalette::Button), alert->FrameColor());
        break;
    default: {
        const TDMShared* shared = DMShared();
        const QIcon info = shared && shared->ImageList20.size() > 9 ? shared->ImageList20.at(9)
                                                                      : style->standardIcon(QStyle::SP_MessageBoxInformation);
        alert->SetImage(info);
        break;
    }
    }

    const QString header = NotifyAlertHeader(Row.Sender, Row.Subject, Row.Created);
    alert->SetHeaderText(header);
    alert->HeaderLabel()->setFixedHeight(int(header.count(u'\n') + 1) * QFontMetrics(alert->HeaderLabel()->font()).height());
    alert->SetMessageText(Row.Msg);

    const QRect desktop = notifyWorkArea();
    const QSize text = notifyTextSize(alert->MessageLabel()->font(), Row.Msg);
    const int needWidth = alert->width() + alert->MessageLeft() + text.width() - alert->TitleButtonsLeft();
    if (needWidth >= 330)
        alert->resize(qMin(needWidth, desktop.width() / 2), alert->height());
    // Lines wider than the alert at its widest wrap: their height counts.
    QRect wrapped;
    CalcTextRect(alert->MessageLabel()->font(), QString(Row.Msg).replace(u'\t', QStringLiteral("        ")),
                 alert->MessageWidth(), wrapped);
    const int top = alert->HeaderLabel()->height() + TDesktopAlert::IconTop;
    const int needHeight = top + qMax(text.height(), wrapped.height());
    if (needHeight > 76)
        alert->resize(alert->width(), qMin(needHeight + 4, desktop.height() / 4));
    alert->MessageLabel()->resize(alert->MessageWidth(), qMax(1, alert->height() - top - 2));

    return alert;
}

void TNotifyManager::LineUp()
{
    int width = 0;
    int left = INT_MAX;
    for (TDesktopAlert* a : FAlertStack->Alerts()) {
        width = qMax(width, a->width());
        left = qMin(left, a->x());
    }
    for (TDesktopAlert* a : FAlertStack->Alerts()) {
        a->resize(width, a->height());
        a->move(left, a->y());
    }
}

void TNotifyManager::MarkNotifyAsRead(qint64 ID)
{
    if (!FOpen)
        return;
    bool held = false;
    for (const TNotifyRow& row : std::as_const(FRows))
        held = held || row.ID == ID;
    if (!held)
        return;
    TFbTransaction tr(Database());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update notify_logs set regdt_read = current_timestamp where id = :id"));
    q.setParam(0, ID);
    q.execute();
    scope.commit();
}

void TNotifyManager::AlertClosed(qint64 ID)
{
    if (!FClosingAll)
        MarkNotifyAsRead(ID);
    FAlertAfterCloseTimer->start();
}

void TNotifyManager::CloseAll()
{
    // Only the unread rows: the read time of a row read before stays.
    FibExecSQL(QStringLiteral("update notify_logs set regdt_read = current_timestamp where regdt_read is null"),
               QVariantList(), Database());
    FClosingAll = true;
    while (FAlertStack->Count() > 0)
        FAlertStack->Items(FAlertStack->Count() - 1)->Close();
    FClosingAll = false;
}

TNotifyManager* NotifyManager()
{
    static QPointer<TNotifyManager> manager;
    if (!manager) {
        manager = new TNotifyManager(nullptr, QCoreApplication::instance());
        // The alerts go before the window system does.
        qAddPostRoutine([] { delete manager.data(); });
    }
    return manager;
}

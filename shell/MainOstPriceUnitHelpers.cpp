// Colour and window helpers of the main window.
#include "shell/MainOstPriceUnit_p.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace MainOstPrice {

namespace {
constexpr TColor clAppWorkSpace = clSystemColor | 12;
}

QColor WorkspaceColor()
{
    return QGuiApplication::palette().color(QPalette::Dark);
}

bool IsWorkspaceColor(qint32 Color)
{
    return Color == clAppWorkSpace;
}

qint32 WorkspaceColorValue()
{
    return clAppWorkSpace;
}

QColor MainColorToQColor(qint32 Color)
{
    return IsWorkspaceColor(Color) ? WorkspaceColor() : TColorToQColor(Color);
}

qint32 QColorToMainColor(const QColor& Color)
{
    return QColorToTColor(Color);
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pic(size, size);
        pic.fill(Qt::transparent);
        QPainter p(&pic);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1f, 0x5f, 0xa8));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        p.setBrush(Qt::white);
        const qreal bar = size * 0.22;
        const qreal len = size * 0.68;
        p.drawRect(QRectF((size - bar) / 2, (size - len) / 2, bar, len));
        p.drawRect(QRectF((size - len) / 2, (size - bar) / 2, len, bar));
        p.end();
        icon.addPixmap(pic);
    }
    return icon;
}

bool CheckIndexStatisticsOfDM()
{
    TDM* dm = FindScreenDataModule<TDM>();
    if (!dm)
        return false;
    dm->CheckIndexStatistics();
    return true;
}

} // namespace MainOstPrice

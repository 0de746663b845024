// Helpers of the main window kept apart from the settings' unit, whose names clash with these
// headers'.
#include "shell/MainOstPriceUnit_p.h"

#include "core/Forms.h"
#include "core/kmGraphicsDraw.h"
#include "datamodule/DBMainUnit.h"

#include <QCoreApplication>
#include <QGuiApplication>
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

bool CheckIndexStatisticsOfDM()
{
    for (QObject* c : OwnedComponents(QCoreApplication::instance()))
        if (auto* dm = qobject_cast<TDM*>(c)) {
            dm->CheckIndexStatistics();
            return true;
        }
    return false;
}

} // namespace MainOstPrice

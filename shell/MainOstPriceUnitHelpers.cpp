// Colour and window helpers of the main window.
#include "shell/MainOstPriceUnit_p.h"

#include "datamodule/DBMainUnit.h"
#include "gui/Forms.h"
#include "gui/kmGraphicsDraw.h"

#include <QGuiApplication>
#include <QPalette>

namespace MainOstPrice {

namespace {
// A system colour marker, not red, green and blue values: the number stays fixed while the colour
// shown follows the palette.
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
    // The marker is tested first, so the workspace colour is taken from the palette afresh at each
    // call.
    return IsWorkspaceColor(Color) ? WorkspaceColor() : TColorToQColor(Color);
}

qint32 QColorToMainColor(const QColor& Color)
{
    // A QColor carries no marker. To store the workspace colour itself, take
    // WorkspaceColorValue().
    return QColorToTColor(Color);
}

bool CheckIndexStatisticsOfDM()
{
    if (!DM)
        return false;
    DM->CheckIndexStatistics();
    return true;
}

} // namespace MainOstPrice

#include "gui/DisabledByDesign.h"

#include <QAction>
#include <QWidget>

namespace {

const char* const disabledByDesignProperty = "ostDisabledByDesign";

} // namespace

void SetDisabledByDesign(QAction* Action, const QString& Reason)
{
    Action->setEnabled(false);
    Action->setToolTip(Reason);
    Action->setStatusTip(Reason);
    Action->setProperty(disabledByDesignProperty, Reason);
}

void SetDisabledByDesign(QWidget* Control, const QString& Reason)
{
    Control->setEnabled(false);
    Control->setToolTip(Reason);
    Control->setStatusTip(Reason);
    Control->setProperty(disabledByDesignProperty, Reason);
}

QString DisabledByDesignReason(const QObject* Control)
{
    return Control ? Control->property(disabledByDesignProperty).toString() : QString();
}

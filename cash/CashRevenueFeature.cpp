// The cash window's "Выручка" (F5): the revenue summary of today in a window of its own.
#include "cash/CashRevenueForm.h"

#include "cash/CashFeatureOrder.h"
#include "cash/CashRegistration_p.h"
#include "cash/CashUnit.h"

#include <QAction>
#include <QToolBar>

namespace cashRevenueFeature {
namespace {

// Ties the revenue window to a cash form through one action: RegisterCashRevenueFeature hands over
// create, which reuses the action found by its object name or makes a new one.
QObject* create(TCashForm& Form)
{
    auto* action = Form.findChild<QAction*>(QStringLiteral("ActionCashSummary"));
    if (!action) {
        action = new QAction(QStringLiteral("Выручка"), &Form);
        action->setObjectName(QStringLiteral("ActionCashSummary"));
        action->setShortcut(QKeySequence(Qt::Key_F5));
        action->setShortcutContext(Qt::WindowShortcut);
        Form.addAction(action);
        if (Form.ToolBarButtons)
            Form.ToolBarButtons->addAction(action);
    }
    // Form is the context object, so the connection ends with the form or the action; the window
    // gets a null owner.
    QObject::connect(action, &QAction::triggered, &Form, [] { TShowRosnSummaryForm::ShowToday(nullptr); });
    return nullptr;
}

} // namespace
} // namespace cashRevenueFeature

void RegisterCashRevenueFeature()
{
    RegisterCashFormFeature(CashFeatureOrder::Revenue, cashRevenueFeature::create);
}

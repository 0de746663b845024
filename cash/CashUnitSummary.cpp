// The totals the cash window shows and the sizes of its totals panel and upper bars.
#include "cash/CashUnit.h"

#include "cash/CashTotals.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/kmRefElementUnit.h"
#include "grid/kmDBGrid.h"
#include "shell/MyDBIniUnit.h"

#include <QAction>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace cashUnitSummary {
namespace {

double advPercent(TDM* Dm)
{
    // A result of 0 makes the callers hide the second total and its label, so a missing database
    // hides them too.
    if (!Dm || !Dm->FibDB())
        return 0;
    // Read at every shown total: through the data module's cached store.
    return TMyDBIniFile(nullptr, *Dm->Ini()).GetRosnAdvSumPerc();
}

// Widens a label to its text plus 10 pixels when the text does not fit.
void fit(QLabel* Label)
{
    // The minimum width only grows: a label 100 wide with a text of 95 needs 105 and gets it, but
    // a shorter text later does not narrow it.
    const int need = Label->fontMetrics().horizontalAdvance(Label->text()) + 10;
    if (need > Label->width())
        Label->setMinimumWidth(need);
}

void growFont(QWidget* w, int d)
{
    QFont f = w->font();
    // The size stops at 6 points: 8 with a change of -3 gives 6, not 5.
    f.setPointSize(qMax(6, f.pointSize() + d));
    w->setFont(f);
}

} // namespace
} // namespace cashUnitSummary

Currency TCashForm::ShowSumma(bool OnlyCalc, const QString& OnlyGroup)
{
    Currency discount;
    return ShowSummaWithNalog(discount, OnlyCalc, OnlyGroup);
}

Currency TCashForm::ShowSummaWithNalog(Currency& thNacenSumma, bool OnlyCalc, const QString& OnlyGroup)
{
    // An error is shown as a hint and the sums returned with it are still used. FShowSumma is
    // replaced on each call, even with OnlyCalc or for a single group; OnlyCalc spares only the
    // labels and the signal.
    const TCashSums sums = CashSumsOf(MainDS(), OnlyGroup);
    if (!sums.Error.isEmpty())
        CreateHint(sums.Error, QStringLiteral("Не могу рассчитать суммы!"), 10, mtError);
    thNacenSumma = sums.Discount;
    FShowSumma = sums.Total;
    if (!OnlyCalc) {
        LabSumma->setText(CashTotalText(sums.Total));
        cashUnitSummary::fit(LabSumma);
        const double adv = cashUnitSummary::advPercent(Dm());
        LabSumAdv->setVisible(adv != 0);
        LabSummaAdv->setVisible(adv != 0);
        if (adv != 0) {
            LabSummaAdv->setText(CashAdvTotalText(sums.Total, adv));
            cashUnitSummary::fit(LabSummaAdv);
        }
        LabSummaNacen->setText(CashMarkupText(FCheck->ActiveNakladNacenka, FCheck->ActiveNakladNacenkaIsLiveneed,
                                              FCheck->ActiveNakladNacenkaWithSummary, sums.Discount));
        // Without a chosen client the element is null, and an empty ID goes into the summary text.
        TkmRefElement* client = GetElement(EditAgent, false);
        LabCashSummary->setText(CashClientSummaryText(FCheck->AgentCashSummary, client ? client->ID() : QString()));
        LabItogNal->setText(CashChangeText(PaidSum(), sums.Total));
        cashUnitSummary::fit(LabItogNal);
        emit summaShown(sums.Total);
    }
    return sums.Total;
}

Currency TCashForm::PaidSum() const
{
    return FCheck->Inputs.Paid;
}

void TCashForm::SetPaidSum(Currency Value)
{
    // Sets the edit, while PaidSum reads the check's inputs, so the two agree once the inputs have
    // been updated.
    CurrencySum->setValue(Value.toDouble());
}

void TCashForm::SetPaidSumEnabled(bool Value)
{
    CurrencySum->setEnabled(Value);
}

void TCashForm::TogglePaidSumFocus()
{
    // RefreshStatus disables the grid while no check is open; the focus then stays in the paid
    // sum.
    if (CurrencySum->hasFocus()) {
        if (Grid->isEnabled())
            Grid->setFocus();
    } else if (CurrencySum->isEnabled()) {
        CurrencySum->setFocus();
    }
}

void TCashForm::AddColorMenus()
{
    // Call once for a window: a second call would connect the handlers again and open the menu
    // twice.
    for (QWidget* panel : {static_cast<QWidget*>(CurrencySum), static_cast<QWidget*>(LabItogNal),
                           static_cast<QWidget*>(LabSumma), static_cast<QWidget*>(LabSummaAdv)}) {
        panel->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(panel, &QWidget::customContextMenuRequested, this, [this, panel](const QPoint& At) {
            QMenu menu(panel);
            QAction* color = menu.addAction(QStringLiteral("Цвет шрифта"));
            if (menu.exec(panel->mapToGlobal(At)) == color)
                N14Click(panel);
        });
    }
}

void TCashForm::N14Click(QWidget* Panel)
{
    const QColor chosen = QColorDialog::getColor(Panel->palette().color(QPalette::WindowText), this);
    // A cancelled dialog gives an invalid colour, and the old one stays.
    if (!chosen.isValid())
        return;
    QPalette p = Panel->palette();
    p.setColor(QPalette::WindowText, chosen);
    p.setColor(QPalette::Text, chosen);
    Panel->setPalette(p);
}

void TCashForm::SetIncPanelSummarySizes(int Value)
{
    // Fonts and widths change by the difference from the last value, so the same value twice
    // changes nothing. From 2 to 4 the labels gain 2 points and 14 pixels of minimum width, the
    // paid-sum edit 8 pixels.
    const int d = Value - FIncPanelSummarySizes;
    FIncPanelSummarySizes = Value;
    // The panel's height follows the fonts through its layout.
    CurrencySum->setMinimumWidth(qMax(80, CurrencySum->minimumWidth() + 4 * d));
    for (QLabel* l : {LabItogNal, LabSumma, LabSummaAdv}) {
        cashUnitSummary::growFont(l, d);
        l->setMinimumWidth(qMax(40, l->minimumWidth() + 7 * d));
    }
    // The paid-sum edit follows the labels' font.
    QFont f = CurrencySum->font();
    f.setPointSize(LabItogNal->font().pointSize());
    CurrencySum->setFont(f);
    const double adv = cashUnitSummary::advPercent(Dm());
    LabSumAdv->setVisible(adv != 0);
    LabSummaAdv->setVisible(adv != 0);
    // A negative number brings its own sign, so only a positive one gets a plus: 5 shows as +5.
    LabSumAdv->setText(QStringLiteral("cумма ") + (adv > 0 ? QStringLiteral("+") : QString()) + QString::number(adv)
                       + QStringLiteral("%:"));
}

int TCashForm::ToolBtnFontSize() const
{
    return ToolBarTypes->font().pointSize();
}

void TCashForm::SetToolBtnSize(int Value)
{
    // A value of 0 or less keeps the present size, which makes the difference 0.
    if (Value <= 0)
        Value = ToolBtnFontSize();
    // Must be worked out before the loop, which changes the very font ToolBtnFontSize reads;
    // afterwards it would be 0. From 9 to 11 points EditAgent's font grows by 2 and the four
    // edits' minimum widths by 14 pixels.
    const int d = Value - ToolBtnFontSize();
    for (QWidget* w : {static_cast<QWidget*>(ToolBarTypes), static_cast<QWidget*>(PanelNacenka), PanelRecept}) {
        QFont f = w->font();
        f.setPointSize(Value);
        w->setFont(f);
    }
    cashUnitSummary::growFont(EditAgent, d);
    for (QLineEdit* e : {static_cast<QLineEdit*>(EditAgent), EditAddInfo, EditEMail, EditInfoPreq})
        e->setMinimumWidth(qMax(40, e->minimumWidth() + 7 * d));
}

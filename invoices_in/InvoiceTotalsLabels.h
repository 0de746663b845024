// The labels and buttons that the totals panels of the incoming and outgoing invoice windows share.
#ifndef INVOICES_IN_INVOICETOTALSLABELS_H
#define INVOICES_IN_INVOICETOTALSLABELS_H

#include <QString>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace invoicetotals {

// A bold value label of the panel Parent.
QLabel* AddValueLabel(QWidget* Parent, const char* Name, const QString& Hint = {});
// The automatic recount's button "Σ", on.
QToolButton* AddAutoSumButton(QWidget* Parent);

// The button "Итого" of the tax summary.
QToolButton* AddTaxTotalButton(QWidget* Parent);
// A caption and two value labels after it in Layout of Parent.
struct TLabelPair
{
    QLabel *First = nullptr, *Second = nullptr;
};
TLabelPair AddLabelPair(QWidget* Parent, QHBoxLayout* Layout, const QString& Caption, const char* First,
                        const QString& FirstHint, const char* Second, const QString& SecondHint);

// The labels that end both panels: units and places, markup, the part to split off, marking and
// acceptance.
struct TTotalsTail
{
    QLabel *Kol = nullptr, *Upa = nullptr, *Nacen = nullptr, *NacenPerc = nullptr;
    QWidget* PanelDiv = nullptr;
    QLabel *SumDiv = nullptr, *CntMarking = nullptr, *CntMarks = nullptr, *CntMarkingRows = nullptr, *SentType = nullptr;
};
// Adds them with their captions to Layout of Parent, then the stretch.
TTotalsTail AddTotalsTail(QWidget* Parent, QHBoxLayout* Layout);

} // namespace invoicetotals

#endif // INVOICES_IN_INVOICETOTALSLABELS_H

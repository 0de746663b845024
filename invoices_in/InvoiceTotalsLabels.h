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
// A caption and two value labels after it in Layout of Parent, set in First and Second.
void AddLabelPair(QWidget* Parent, QHBoxLayout* Layout, const QString& Caption, QLabel*& First, const char* FirstName,
                  const QString& FirstHint, QLabel*& Second, const char* SecondName, const QString& SecondHint);

// The labels that end both panels, set by AddTotalsTail: units and places, markup, the part to
// split off, marking and acceptance.
struct TTotalsTail
{
    QLabel *&Kol, *&Upa, *&Nacen, *&NacenPerc;
    QWidget*& PanelDiv;
    QLabel *&SumDiv, *&CntMarking, *&CntMarks, *&CntMarkingRows, *&SentType;
};
// Adds them with their captions to Layout of Parent, then the stretch.
void AddTotalsTail(QWidget* Parent, QHBoxLayout* Layout, const TTotalsTail& Tail);

} // namespace invoicetotals

#endif // INVOICES_IN_INVOICETOTALSLABELS_H

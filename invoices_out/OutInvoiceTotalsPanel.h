// The bottom panel of the outgoing invoice window: the automatic-recalculation toggle, "Итого"
// and the total labels of the open document (sale and purchase sums, VAT, quantity, places,
// mark-up, split-off sum, marking counters, acceptance types).
#ifndef INVOICES_OUT_OUTINVOICETOTALSPANEL_H
#define INVOICES_OUT_OUTINVOICETOTALSPANEL_H

#include <QHash>
#include <QWidget>

class QLabel;
class QToolButton;
class TOutInvoiceData;
class TSummary;

class TOutInvoiceTotalsPanel : public QWidget
{
    Q_OBJECT
public:
    TOutInvoiceTotalsPanel(TOutInvoiceData* Data, QWidget* Parent);

    TSummary* ThSummary = nullptr;
    // The percent of the standard pricing dialog shown before the computed one (0: none); read
    // from PercentSource when one is given (the window's ActiveInvoicePercent).
    double ActiveInvoicePercent = 0;
    const double* PercentSource = nullptr;
    // Recomputes and shows every total; clears them with no document open.
    void ShowSummary();
    void SetAutoShowSumma(bool Value);
    bool AutoShowSumma() const;
    // Goods marked by the EGAIS filters or the GIS MT group; asked once per goods.
    bool MarkedGoods(qint64 Goods);

    QLabel *LabSumma = nullptr, *LabSummaTov = nullptr, *LabSummaIn = nullptr, *LabSummaTovIn = nullptr,
           *LabSummaNDS = nullptr, *LabSummaKol = nullptr, *LabSummaUpa = nullptr, *LabSummaNacen = nullptr,
           *LabSummaNacenPerc = nullptr, *LabSumDivInvoice = nullptr, *LabCntMarking = nullptr, *LabCntMarks = nullptr,
           *LabCNTMarkingRows = nullptr, *LabSentTypeInvoice = nullptr;
    QWidget* PanelDivInvoice = nullptr;
    QToolButton* BtnAutoPeresOstat = nullptr;
    QToolButton* SpButtonNalog = nullptr;

private:
    TOutInvoiceData* FData;
    QHash<qint64, bool> FMarkedGoods;
};

#endif // INVOICES_OUT_OUTINVOICETOTALSPANEL_H

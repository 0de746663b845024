// The quality commands of the incoming invoice window: the menu "Забраковки" (the search in the
// book of rejected series, a window of a higher library made by class name; the scan of the whole
// document; the filter by rejection type; the rows into the report of rejected series found), the
// certificate copy, the certifying bodies, the series
// repeats and the quarantine block. The work is TInInvoiceBadSeries'.
#ifndef INVOICES_IN_ININVOICEBADSERIESCOMMANDS_H
#define INVOICES_IN_ININVOICEBADSERIESCOMMANDS_H

#include "invoices_in/InvoiceBadSeriesReport.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QToolButton;
class TInInvoiceForm;

class TInInvoiceBadSeriesCommands : public QObject
{
    Q_OBJECT
public:
    // The window's controls that the commands wire.
    struct TControls
    {
        QToolButton* BtnBadSeries = nullptr;
        QMenu* PopupMenuNaklForm = nullptr;
        QToolButton* SpButtonSetSertifName = nullptr;
        QMenu* MenuCloneCards = nullptr;
        QAction* ActionInInvoicesRowsBlock = nullptr;
    };
    TInInvoiceBadSeriesCommands(TInInvoiceForm* Form, const TControls& Controls);

    QMenu* MenuBadSEries = nullptr;
    QAction* ActionBadSEriesToNN = nullptr;
    QAction* ActionGetBadSeriesToSeria = nullptr;
    QAction* ActionBadSeriesAll = nullptr;
    QAction* NFilterAll = nullptr;
    // The items of the rejection types, in type order.
    QList<QAction*> TypeItems;
    QAction* NCheckSertif = nullptr;
    // "Разместить в отчете по выявленным забракованным сериям (ручной набор)".
    QAction* N32 = nullptr;
    TInvoiceBadSeriesReport Report;

    void ShowSearch(bool BySeria);
    void ActionBadSeriesAllExecute();
    void NFilterAllClick();
    void NFilterPartialBadSeries3Click(QAction* Item);
    void ApplyBadSeriesFilter();
    void NCheckSertifClick();
    void SpButtonSetSertifNameClick();
    // "Искать серию в других приходах" with or without the producer; the number found.
    int SearchSeries(bool WithProducer);
    void CopySeriesAttributes();
    void ActionInInvoicesRowsBlockExecute();
    void N32Click();

private:
    TInInvoiceForm* FForm;
};

#endif // INVOICES_IN_ININVOICEBADSERIESCOMMANDS_H

// The "Итого" window of a summary by VAT rate: one row per sale rate (the catch-all rate only when
// it holds a value) and the total row, with the fifteen sums and the same by the second rate. The
// application registers TTaxSummaryWindows as the summaries' window.
#ifndef INVOICES_IN_TAXSUMMARYFORMUNIT_H
#define INVOICES_IN_TAXSUMMARYFORMUNIT_H

#include "datamodule/TaxSummaryUnit.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QTableWidget;
class TClientDataSet;

class TTaxSummaryForm : public QWidget
{
    Q_OBJECT
public:
    explicit TTaxSummaryForm(QWidget* Parent = nullptr);
    // Fills the dataset and the table from the summary.
    void Fill(const TSummary& Summary);
    // The report manager's group "ИтоговыеСуммы" over the dataset (the print button).
    void Print();
    QTableWidget* Grid = nullptr;
    // "name" and the sums of the rows shown.
    TClientDataSet* DataSet = nullptr;
    // The summary's owner: its report manager names the report's variant.
    QPointer<QObject> SummaryOwner;

    // The column names in their order ("name", the fifteen sums, then the same per rate).
    static QStringList ColumnNames(const TSummary& Summary);
};

class TTaxSummaryWindows final : public ITaxSummaryWindow
{
public:
    void ShowSummary(TSummary* Summary) override;
    void CloseSummary(TSummary* Summary) override;
    bool SummaryShown(const TSummary* Summary) override;
    TTaxSummaryForm* Form(const TSummary* Summary) const { return FForms.value(Summary); }

private:
    QHash<const TSummary*, QPointer<TTaxSummaryForm>> FForms;
};

#endif // INVOICES_IN_TAXSUMMARYFORMUNIT_H

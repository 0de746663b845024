/*
 * Shows a tax summary as a table and keeps the same figures in a dataset for printing. Fill
 * rebuilds both from the summary: column names and titles come first, then one row per rate and
 * the total, each passing through sums() for its figures. Print hands the dataset to a report
 * manager set up after the one found at the summary's owner. TTaxSummaryWindows keeps at most one
 * window per summary and finds it by the summary's pointer.
 */
#include "invoices_in/TaxSummaryFormUnit.h"

#include "platform/dataset/ClientDataSet.h"
#include "reports/RepoManagerUnit.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <iterator>

namespace {

// The order is shared by position with SumTitles and with the list sums() returns. A new sum must
// be added at the same place in all three, or figures land under the wrong heading.
const char* const SumNames[] = {"SummaryOut", "SummaryOut1", "SummaryOutDiff", "SummaryNDSOut", "SummaryNDSOut1",
                                "SummaryWoNDSOut", "SummaryWoNDSOut1", "SummarySup", "SummaryNDSSup", "SummaryWoNDSSup",
                                "SummaryMargin", "SummaryNDSMargin", "SummaryIn", "SummaryNDSIn", "SummaryWoNDSIn"};

// The captions the grid shows for them; the dataset keeps the names, which the reports use.
const char* const SumTitles[] = {"Продажа", "Продажа (2-я цена)", "Разница цен продажи", "НДС продажи", "НДС (2-я цена)",
                                 "Продажа без НДС", "2-я цена без НДС", "Закупка", "НДС закупки", "Закупка без НДС",
                                 "Наценка", "НДС наценки", "Приход", "НДС прихода", "Приход без НДС"};
// Compares only the lengths; the order, and the list in sums(), have to be kept by hand.
static_assert(std::size(SumTitles) == std::size(SumNames));

// The fifteen sums of (R, V); Suffixed: the columns of a second rate, where the four sums without
// VAT or of the VAT margin stay empty on the rate rows.
QList<QVariant> sums(const TSummary& s, int R, int V, bool Suffixed)
{
    // A rate of -1 takes all rates together. So sums(s, 20, 10, true) leaves four places empty,
    // while sums(s, -1, 10, true) fills all fifteen. The empty ones stay in the list as invalid
    // values, because later columns are found by position.
    const bool partial = Suffixed && R != -1;
    auto m = [](Currency c) { return QVariant(c.toDouble()); };
    return {m(s.GetSummaryOut(R, V)),
            m(s.GetSummaryOut1(R, V)),
            m(s.GetSummaryOut(R, V) - s.GetSummaryOut1(R, V)),
            m(s.GetSummaryNDSOUT(R, V)),
            m(s.GetSummaryNDSOUT1(R, V)),
            partial ? QVariant() : m(s.GetSummaryWoNDSOut(R, V)),
            partial ? QVariant() : m(s.GetSummaryWoNDSOut1(R, V)),
            m(s.GetSummarySup(R, V)),
            m(s.GetSummaryNDSSup(R, V)),
            partial ? QVariant() : m(s.GetSummaryWoNDSSup(R, V)),
            m(s.GetSummaryMargin(R, V)),
            partial ? QVariant() : m(s.GetSummaryNDSOUT(R, V) - s.GetSummaryNDSSup(R, V)),
            m(s.GetSummaryIn(R, V)),
            m(s.GetSummaryNDSIn(R, V)),
            m(s.GetSummaryWoNDSIN(R, V))};
}

} // namespace

TTaxSummaryForm::TTaxSummaryForm(QWidget* Parent) : QWidget(Parent, Qt::Window)
{
    // Closing destroys the form, which clears the QPointer held in TTaxSummaryWindows; the next
    // ShowSummary then builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Итого:"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    QAction* print = bar->addAction(QStringLiteral("Печать"));
    print->setToolTip(QStringLiteral("Печать"));
    connect(print, &QAction::triggered, this, &TTaxSummaryForm::Print);
    layout->addWidget(bar);
    DataSet = new TClientDataSet(this);
    Grid = new QTableWidget(this);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(Grid);
    resize(900, 240);
}

// Gives 1 + 15 * (1 + n) names for n rates, so two rates make 46. The rate follows an underscore:
// rate 10 gives SummaryOut_10.
QStringList TTaxSummaryForm::ColumnNames(const TSummary& Summary)
{
    QStringList names{QStringLiteral("name")};
    for (const char* n : SumNames)
        names << QLatin1String(n);
    for (int i = 0; i < Summary.GetIndexCount(); ++i)
        for (const char* n : SumNames)
            names << QLatin1String(n) + u'_' + QString::number(Summary.GetValue(i));
    return names;
}

void TTaxSummaryForm::Fill(const TSummary& s)
{
    const QStringList columns = ColumnNames(s);
    // The number of columns depends on the summary's rates, so a refill drops the old fields and
    // defines them anew instead of reusing them.
    DataSet->Close();
    DataSet->ClearFields();
    DataSet->AddField(QStringLiteral("name"), ftString, 150);
    for (int c = 1; c < columns.size(); ++c)
        DataSet->AddField(columns[c], ftCurrency);
    DataSet->CreateDataSet();
    DataSet->SetLogChanges(false);
    Grid->clear();
    Grid->setColumnCount(int(columns.size()));
    QStringList titles{QStringLiteral("Ставка НДС")};
    for (const char* t : SumTitles)
        titles << QString::fromUtf8(t);
    // The same walk over the rates as in ColumnNames, so the titles line up with the dataset's
    // fields.
    for (int i = 0; i < s.GetIndexCount(); ++i) {
        const int rate = s.GetValue(i);
        const QString suffix = rate == TaxSummary::OtherRate ? QStringLiteral(" (другие ставки)")
                                                             : QStringLiteral(" (%1%)").arg(rate);
        for (const char* t : SumTitles)
            titles << QString::fromUtf8(t) + suffix;
    }
    Grid->setHorizontalHeaderLabels(titles);
    // clear() empties the cells but keeps the row count, so the rows of an earlier fill are
    // removed here.
    Grid->setRowCount(0);
    // Writes one grid row and one dataset record side by side. Value c goes to column c + 1,
    // because column 0 holds the name. Invalid values are skipped in both, leaving an empty cell
    // and an unset field rather than a zero.
    auto addRow = [&](const QString& name, const QList<QVariant>& values) {
        const int row = Grid->rowCount();
        Grid->insertRow(row);
        auto* nameItem = new QTableWidgetItem(name);
        if (name.toUpper().contains(QStringLiteral("ИТОГО"))) {
            QFont f = nameItem->font();
            f.setBold(true);
            nameItem->setFont(f);
        }
        Grid->setItem(row, 0, nameItem);
        DataSet->Append();
        DataSet->Fields(0)->SetValue(name);
        for (int c = 0; c < values.size(); ++c)
            if (values[c].isValid()) {
                Grid->setItem(row, c + 1, new QTableWidgetItem(QString::number(values[c].toDouble(), 'f', 2)));
                DataSet->Fields(c + 1)->SetValue(values[c]);
            }
        DataSet->Post();
    };
    // First the sums over all second rates, then one set per second rate, in the order of
    // ColumnNames.
    auto rowValues = [&](int R) {
        QList<QVariant> values = sums(s, R, -1, false);
        for (int i = 0; i < s.GetIndexCount(); ++i)
            values << sums(s, R, s.GetValue(i), true);
        return values;
    };
    for (int i = 0; i < s.GetIndexCount(); ++i) {
        const int rate = s.GetValue(i);
        const QList<QVariant> values = rowValues(rate);
        // The catch-all row is left out when no sum in it differs from zero; ordinary rates get
        // their row even when all are zero.
        if (rate == TaxSummary::OtherRate) {
            bool any = false;
            for (const QVariant& v : values)
                any = any || (v.isValid() && qAbs(v.toDouble()) > 1e-16);
            if (!any)
                continue;
        }
        addRow(QStringLiteral("НДС : ") + (rate == TaxSummary::OtherRate ? QStringLiteral("ДРУГИЕ") : QString::number(rate) + u'%'),
               values);
    }
    // Both rates at -1 give the grand total, followed by the totals per second rate. The layout
    // has to equal that of rowValues, since addRow places values by position.
    QList<QVariant> total = sums(s, -1, -1, false);
    for (int i = 0; i < s.GetIndexCount(); ++i)
        total << sums(s, -1, s.GetValue(i), true);
    addRow(QStringLiteral("ИТОГО:"), total);
    Grid->resizeColumnsToContents();
}

void TTaxSummaryForm::Print()
{
    auto* manager = new TRepoManager(this);
    TRepoManager* source = nullptr;
    // SummaryOwner is a QPointer, so it reads as null once the owner is destroyed, and printing
    // goes on without the owner's settings.
    if (SummaryOwner) {
        // The owner may itself be a report manager or have one among its children. Its group name
        // becomes the variant here; without a manager the owner's class name serves instead.
        source = qobject_cast<TRepoManager*>(SummaryOwner.data());
        if (!source)
            source = SummaryOwner->findChild<TRepoManager*>();
        if (source) {
            manager->AdvancedName = source->GroupName;
            // The owner's data handler is taken over only when the new manager has none of its
            // own.
            if (!manager->OnNeedData && source->OnNeedData)
                manager->OnNeedData = source->OnNeedData;
        } else {
            manager->AdvancedName = QString::fromLatin1(SummaryOwner->metaObject()->className());
        }
    }
    manager->GroupName = QStringLiteral("ИтоговыеСуммы");
    manager->SetDataSet(DataSet);
    manager->SetVariable(QStringLiteral("VARCaption"), windowTitle());
    manager->Execute(0);
}

void TTaxSummaryWindows::ShowSummary(TSummary* Summary)
{
    // Creates an empty entry for a new summary. This is a reference into the hash, so nothing may
    // be added to FForms while it is in use.
    QPointer<TTaxSummaryForm>& form = FForms[Summary];
    // Null both for a new summary and after the user closed the window. Otherwise the open window
    // is refilled in place.
    if (!form)
        form = new TTaxSummaryForm(qobject_cast<QWidget*>(Summary->parent()));
    form->SummaryOwner = Summary->parent();
    form->setWindowTitle(QStringLiteral("Итого: ") + Summary->Caption());
    form->Fill(*Summary);
    if (!form->isVisible())
        form->show();
}

void TTaxSummaryWindows::CloseSummary(TSummary* Summary)
{
    // take() also drops the entry, so no key is left behind for a summary that is going away; an
    // unknown summary gives null and nothing happens.
    if (QPointer<TTaxSummaryForm> form = FForms.take(Summary))
        form->close();
}

bool TTaxSummaryWindows::SummaryShown(const TSummary* Summary)
{
    // A summary never shown and one whose form has been destroyed both give a null pointer, hence
    // false.
    return !FForms.value(Summary).isNull();
}

/*
 * Builds the strip of total labels and refills it on request. ShowSummary does the work: it posts
 * a pending row edit, reads two shared settings, passes rows and marks to
 * OutInvoiceTotals::Compute, formats the result and writes it to the labels. MarkedGoods answers
 * Compute's question about a goods item and remembers the answer in FMarkedGoods. ShowSummary does
 * not look at the automatic toggle, so a caller that wants to respect it has to ask AutoShowSumma
 * first.
 */
#include "invoices_out/OutInvoiceTotalsPanel.h"

#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceTotals.h"

#include "invoices_in/InvoiceTotalsLabels.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

TOutInvoiceTotalsPanel::TOutInvoiceTotalsPanel(TOutInvoiceData* Data, QWidget* Parent) : QWidget(Parent), FData(Data)
{
    setObjectName(QStringLiteral("PanelSumm"));
    ThSummary = new TSummary(Parent, QString(), FData->Dm());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto label = [&](const char* Name, const QString& Hint = {}) { return invoicetotals::AddValueLabel(this, Name, Hint); };
    auto caption = [&](const QString& Text) { layout->addWidget(new QLabel(Text, this)); };
    BtnAutoPeresOstat = invoicetotals::AddAutoSumButton(this);
    // Switching on recomputes at once, since the labels may be behind the rows by then; switching
    // off leaves them as they stand.
    connect(BtnAutoPeresOstat, &QToolButton::toggled, this, [this](bool On) {
        if (On)
            ShowSummary();
    });
    layout->addWidget(BtnAutoPeresOstat);
    SpButtonNalog = invoicetotals::AddTaxTotalButton(this);
    // The recomputation comes first because Compute is given *ThSummary, the object that is shown
    // next.
    connect(SpButtonNalog, &QToolButton::clicked, this, [this] {
        ShowSummary();
        ThSummary->ShowSummary(true);
    });
    layout->addWidget(SpButtonNalog);
    invoicetotals::AddLabelPair(this, layout, QStringLiteral("Сумма / За товар:"), LabSumma, "LabSumma",
                                QStringLiteral("Сумма по накладной итоговая"), LabSummaTov, "LabSummaTov",
                                QStringLiteral("Сумма за товар (без налогов)"));
    invoicetotals::AddLabelPair(this, layout, QStringLiteral("Сумма закуп. / За товар:"), LabSummaIn, "LabSummaIn",
                                QStringLiteral("Итоговая сумма по накладной закупочная"), LabSummaTovIn, "LabSummaTovIn",
                                QStringLiteral("Сумма за товар (без налогов) - закупочная"));
    caption(QStringLiteral("В т.ч.НДС:"));
    LabSummaNDS = label("LabSummaNDS", QStringLiteral("Сумма НДС в стоимости продажи"));
    layout->addWidget(LabSummaNDS);
    invoicetotals::AddTotalsTail(this, layout,
                                 {LabSummaKol, LabSummaUpa, LabSummaNacen, LabSummaNacenPerc, PanelDivInvoice, LabSumDivInvoice,
                                  LabCntMarking, LabCntMarks, LabCNTMarkingRows, LabSentTypeInvoice});
}

void TOutInvoiceTotalsPanel::SetAutoShowSumma(bool Value)
{
    // setChecked emits toggled only on a change, so passing true when the toggle is already on
    // does not recompute.
    BtnAutoPeresOstat->setChecked(Value);
}

bool TOutInvoiceTotalsPanel::AutoShowSumma() const
{
    return BtnAutoPeresOstat->isChecked();
}

bool TOutInvoiceTotalsPanel::MarkedGoods(qint64 Goods)
{
    const auto it = FMarkedGoods.constFind(Goods);
    if (it != FMarkedGoods.constEnd())
        return *it;
    // Both answers, yes and no, are stored, so several rows with the same goods cost one check.
    // They hold until ShowSummary runs with the rows' dataset closed.
    const bool marked = InInvoiceTotals::GoodsMarkedByFilters(FData->Dm(), Goods);
    FMarkedGoods.insert(Goods, marked);
    return marked;
}

void TOutInvoiceTotalsPanel::ShowSummary()
{
    TClientDataSet* ds = FData->TaThis();
    // With no document open the sums go blank, the marking counters show 0 and the goods answers
    // are dropped, so the next document asks afresh.
    if (!ds->Active()) {
        for (QLabel* l : {LabSumma, LabSummaTov, LabSummaIn, LabSummaTovIn, LabSummaNDS, LabSummaKol, LabSummaUpa,
                          LabSummaNacen, LabSummaNacenPerc, LabSumDivInvoice})
            l->clear();
        for (QLabel* l : {LabCntMarking, LabCntMarks, LabCNTMarkingRows})
            l->setText(QStringLiteral("0"));
        LabSentTypeInvoice->setText(QStringLiteral("-"));
        PanelDivInvoice->setVisible(false);
        FMarkedGoods.clear();
        return;
    }
    // Values typed into the current row belong to the stored row only after Post, so an unfinished
    // edit or insert is posted before the rows are summed.
    const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
    if (editing)
        ds->Post();
    // These values stand when there is no data module or no settings object to read from.
    bool ifHasMarks = true, fourDecimals = false;
    if (FData->Dm() && FData->Dm()->Ini()) {
        TMyDBIniFile shared(nullptr, *FData->Dm()->Ini());
        ifHasMarks = shared.GetMDLPIsMarkingIfHasMarks();
        fourDecimals = shared.GetSummaNaklad4Decimals();
    }
    const TInInvoiceTotals totals = OutInvoiceTotals::Compute(ds, FData->CDSMarks(), *ThSummary, ifHasMarks,
                                                              [this](qint64 g) { return MarkedGoods(g); });
    // An error is shown as a hint, and the labels are still filled from the totals returned with
    // it.
    if (!totals.Error.isEmpty())
        CreateHintE(totals.Error, QStringLiteral("Не могу рассчитать суммы!"));
    // PercentSource, when given, wins over the panel's own ActiveInvoicePercent. The currency has
    // 2 decimals here; Format raises that to 3 when fourDecimals is on.
    const TOutInvoiceTotalsTexts x = OutInvoiceTotals::Format(totals, PercentSource ? *PercentSource : ActiveInvoicePercent, fourDecimals, 2);
    LabSumma->setText(x.Summa);
    LabSummaTov->setText(x.SummaTov);
    LabSummaIn->setText(x.SummaIn);
    LabSummaTovIn->setText(x.SummaTovIn);
    LabSummaNDS->setText(x.SummaNDS);
    LabCntMarking->setText(x.CntMarking);
    LabCntMarks->setText(x.CntMarks);
    LabCNTMarkingRows->setText(x.CntMarkingRows);
    LabSentTypeInvoice->setText(x.SentType);
    LabSummaNacen->setText(x.SummaNacen);
    LabSummaNacenPerc->setText(x.SummaNacenPerc);
    LabSummaKol->setText(x.SummaKol);
    LabSummaUpa->setText(x.SummaUpa);
    LabSumDivInvoice->setText(x.SumDivInvoice);
    PanelDivInvoice->setVisible(x.DivInvoiceVisible);
    // The user gets the row back in edit state, after an insert too, because Post has already
    // stored the new row.
    if (editing)
        ds->Edit();
}

#include "invoices_in/InvoiceTotalsLabels.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace invoicetotals {

QLabel* AddValueLabel(QWidget* Parent, const char* Name, const QString& Hint)
{
    auto* l = new QLabel(Parent);
    l->setObjectName(QLatin1String(Name));
    l->setToolTip(Hint);
    l->setMinimumWidth(60);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QToolButton* AddAutoSumButton(QWidget* Parent)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("BtnAutoPeresOstat"));
    b->setText(QStringLiteral("Σ"));
    b->setCheckable(true);
    b->setChecked(true);
    b->setToolTip(QStringLiteral("Включить/выключить автоматический \r\nпересчет сумм в накладной. \r\nЭто дает "
                                 "возможность избежать замедления при работе с \r\nбольшими документами."));
    return b;
}

QToolButton* AddTaxTotalButton(QWidget* Parent)
{
    auto* b = new QToolButton(Parent);
    b->setObjectName(QStringLiteral("SpButtonNalog"));
    b->setText(QStringLiteral("Итого"));
    return b;
}

TLabelPair AddLabelPair(QWidget* Parent, QHBoxLayout* Layout, const QString& Caption, const char* First,
                        const QString& FirstHint, const char* Second, const QString& SecondHint)
{
    Layout->addWidget(new QLabel(Caption, Parent));
    TLabelPair p{AddValueLabel(Parent, First, FirstHint), AddValueLabel(Parent, Second, SecondHint)};
    Layout->addWidget(p.First);
    Layout->addWidget(p.Second);
    return p;
}

TTotalsTail AddTotalsTail(QWidget* Parent, QHBoxLayout* Layout)
{
    auto caption = [&](const QString& Text) { Layout->addWidget(new QLabel(Text, Parent)); };
    auto label = [&](const char* Name, const QString& Hint = {}) { return AddValueLabel(Parent, Name, Hint); };
    TTotalsTail t;
    const TLabelPair units = AddLabelPair(Parent, Layout, QStringLiteral("Ед. / Мест:"), "LabSummaKol", {}, "LabSummaUpa", {});
    t.Kol = units.First;
    t.Upa = units.Second;
    const TLabelPair markup = AddLabelPair(Parent, Layout, QStringLiteral("Наценка:"), "LabSummaNacen", {}, "LabSummaNacenPerc", {});
    t.Nacen = markup.First;
    t.NacenPerc = markup.Second;
    t.PanelDiv = new QWidget(Parent);
    auto* div = new QHBoxLayout(t.PanelDiv);
    div->setContentsMargins(0, 0, 0, 0);
    div->addWidget(new QLabel(QStringLiteral("Отделить:"), t.PanelDiv));
    t.SumDiv = label("LabSumDivInvoice");
    div->addWidget(t.SumDiv);
    Layout->addWidget(t.PanelDiv);
    caption(QStringLiteral(" Маркировка: "));
    t.CntMarking = label("LabCntMarking");
    t.CntMarks = label("LabCntMarks");
    t.CntMarkingRows = label("LabCNTMarkingRows");
    Layout->addWidget(t.CntMarking);
    Layout->addWidget(t.CntMarks);
    Layout->addWidget(t.CntMarkingRows);
    caption(QStringLiteral(" Акцепт:"));
    t.SentType = label("LabSentTypeInvoice", QStringLiteral("Тип акцепта в МДЛП,\r\nуказанный в марках накладной"));
    Layout->addWidget(t.SentType);
    Layout->addStretch();
    return t;
}

} // namespace invoicetotals

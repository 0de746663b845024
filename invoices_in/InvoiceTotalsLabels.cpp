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

TTotalsTail AddTotalsTail(QWidget* Parent, QHBoxLayout* Layout)
{
    auto caption = [&](const QString& Text) { Layout->addWidget(new QLabel(Text, Parent)); };
    auto label = [&](const char* Name, const QString& Hint = {}) { return AddValueLabel(Parent, Name, Hint); };
    TTotalsTail t;
    caption(QStringLiteral("Ед. / Мест:"));
    t.Kol = label("LabSummaKol");
    t.Upa = label("LabSummaUpa");
    Layout->addWidget(t.Kol);
    Layout->addWidget(t.Upa);
    caption(QStringLiteral("Наценка:"));
    t.Nacen = label("LabSummaNacen");
    t.NacenPerc = label("LabSummaNacenPerc");
    Layout->addWidget(t.Nacen);
    Layout->addWidget(t.NacenPerc);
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

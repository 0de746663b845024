/*
 * Creates the widgets of a totals panel: bold value labels, two buttons and the run of labels that
 * closes the panel. AddTotalsTail builds on AddLabelPair and AddValueLabel and hands the labels
 * back through references, so the caller's pointers are usable only after the call. Qt parents own
 * the widgets, so the caller must not keep the pointers longer than the panel lives.
 */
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
    // The label starts without text; the minimum width keeps its place in the row until a value is
    // set.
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
    // Switched on before the caller can connect to the button, so this first change of state
    // reaches no handler of the caller.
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

void AddLabelPair(QWidget* Parent, QHBoxLayout* Layout, const QString& Caption, QLabel*& First, const char* FirstName,
                  const QString& FirstHint, QLabel*& Second, const char* SecondName, const QString& SecondHint)
{
    Layout->addWidget(new QLabel(Caption, Parent));
    First = AddValueLabel(Parent, FirstName, FirstHint);
    Second = AddValueLabel(Parent, SecondName, SecondHint);
    Layout->addWidget(First);
    Layout->addWidget(Second);
}

// The struct is const but its members are references, so the assignments below write to the
// caller's own pointers.
void AddTotalsTail(QWidget* Parent, QHBoxLayout* Layout, const TTotalsTail& t)
{
    auto caption = [&](const QString& Text) { Layout->addWidget(new QLabel(Text, Parent)); };
    auto label = [&](const char* Name, const QString& Hint = {}) { return AddValueLabel(Parent, Name, Hint); };
    AddLabelPair(Parent, Layout, QStringLiteral("Ед. / Мест:"), t.Kol, "LabSummaKol", {}, t.Upa, "LabSummaUpa", {});
    AddLabelPair(Parent, Layout, QStringLiteral("Наценка:"), t.Nacen, "LabSummaNacen", {}, t.NacenPerc, "LabSummaNacenPerc", {});
    // Caption and value sit in a widget of their own, so hiding PanelDiv hides both at once.
    t.PanelDiv = new QWidget(Parent);
    auto* div = new QHBoxLayout(t.PanelDiv);
    div->setContentsMargins(0, 0, 0, 0);
    div->addWidget(new QLabel(QStringLiteral("Отделить:"), t.PanelDiv));
    // Created under Parent; adding it to the inner layout moves it under PanelDiv.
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
    // Takes up the spare width, so the labels stay together at the start of the row.
    Layout->addStretch();
}

} // namespace invoicetotals

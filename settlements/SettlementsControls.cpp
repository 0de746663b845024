/*
 * Converts between the controls of the payment windows and the values behind them. The date
 * functions share one sentinel day, so SettlementDate reads back as invalid what SetSettlementDate
 * stored for no date. The id functions go through the element that GetElement finds for the combo
 * box. Money is parsed and printed in whole raw units, without floating point.
 */
#include "settlements/SettlementsControls.h"

#include "gui/KMCurrencyLabel.h"
#include "gui/kmComboEdit.h"
#include "gui/kmDateEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>

namespace {
const QDate noSettlementDate(1899, 12, 30);
}

QDateEdit* CreateSettlementDateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new TkmDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    // Qt shows the special value text only while the date equals the minimum, so the sentinel has
    // to be the minimum too.
    e->setMinimumDate(noSettlementDate);
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(noSettlementDate);
    return e;
}

QDate SettlementDate(const QDateEdit* Edit)
{
    const QDate d = Edit->date();
    return d == noSettlementDate ? QDate() : d;
}

void SetSettlementDate(QDateEdit* Edit, const QDate& Date) { Edit->setDate(Date.isValid() ? Date : noSettlementDate); }

qint64 SettlementComboID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

void SetSettlementComboID(TkmComboEdit* Edit, qint64 ID)
{
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(ID == 0 ? QString() : QString::number(ID));
}

std::optional<Currency> ParseMoneyText(const QString& Text)
{
    QString t = Text;
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    t.replace(u',', u'.');
    if (t.isEmpty())
        return Currency();
    // Fourteen whole digits times the scale still fit in qint64; a fifth decimal fails the match
    // instead of being rounded.
    static const QRegularExpression number(QStringLiteral("^(-?)(\\d{1,14})(?:\\.(\\d{0,4}))?$"));
    const QRegularExpressionMatch m = number.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    // Padding the decimals on the right turns "12,5" into 12 and 5000, raw 125000.
    const qint64 raw = m.captured(2).toLongLong() * Currency::Scale + m.captured(3).leftJustified(4, u'0').toLongLong();
    return Currency::fromRaw(m.captured(1).isEmpty() ? raw : -raw);
}

QString MoneyEditText(Currency Value)
{
    const qint64 raw = Value.raw();
    const qint64 abs = raw < 0 ? -raw : raw;
    QString frac = QStringLiteral("%1").arg(abs % Currency::Scale, 4, 10, QLatin1Char('0'));
    // Raw 12345000 leaves "5000", trimmed to give 1234.50; 1.2345 keeps all four decimals.
    while (frac.size() > 2 && frac.endsWith(u'0'))
        frac.chop(1);
    return (raw < 0 ? QStringLiteral("-") : QString()) + QString::number(abs / Currency::Scale) + u'.' + frac;
}

TKMCurrencyLabel* AddMoneyLabel(QWidget* Parent, QHBoxLayout* Row, const QString& Caption, const char* Name)
{
    Row->addWidget(new QLabel(Caption, Parent));
    auto* l = new TKMCurrencyLabel(Parent);
    l->setObjectName(QString::fromLatin1(Name));
    l->SetDisplayFormat(kSettlementMoneyFormat);
    l->setMinimumWidth(100);
    Row->addWidget(l);
    return l;
}

// The rows of a supplier's price list that the workbook benchmarks write: 12 columns (code, name,
// maker, country, barcode, two prices, VAT, quantity, a date, a series, a multiple), the same
// pseudo-random rows on every run.
#ifndef BENCH_PRICEBOOKROWS_H
#define BENCH_PRICEBOOKROWS_H

#include <QDate>
#include <QString>
#include <QStringList>

// One generated row. Prices are whole cents, so 1999 stands for 19.99, and Nds keeps its default
// of 10 because Next never sets it.
struct TPriceBookRow
{
    QString Code, Name, Maker, Country, Barcode;
    qint64 PriceCents = 0, PriceRegCents = 0;
    int Nds = 10, Qty = 0;
    QDate BestBefore;
    QString Series;
    double Mult = 0;
};

// Each object starts from the same seed, so the nth row of one equals the nth row of another. Rows
// come one at a time from Next, and none are kept.
class TPriceBookRows
{
public:
    // The titles follow the field order of TPriceBookRow; keep the two in step.
    static QStringList Header()
    {
        return {"CODE", "NAME", "MAKER", "COUNTRY", "BARCODE", "PRICE", "PRICE_REG", "NDS", "QTY", "BEST_BEFORE",
                "SERIES", "MULT"};
    }

    // The order of the draws is part of the data: adding, dropping or moving one next() call
    // changes the values drawn after it.
    TPriceBookRow Next()
    {
        static const char16_t* stems[] = {u"Парацетамол", u"Аспирин", u"Анальгин", u"Ибупрофен", u"Цитрамон",
                                          u"Но-шпа", u"Амоксициллин", u"Лоратадин", u"Омепразол", u"Валидол"};
        static const char16_t* makers[] = {u"Фармстандарт", u"Озон", u"Вертекс", u"Татхимфарм", u"Renewal"};
        TPriceBookRow r;
        r.Code = QStringLiteral("%1").arg(next() % 1000000, 6, 10, QLatin1Char('0'));
        const QString stem = QString::fromUtf16(stems[next() % 10]);
        // Drawn in its own statement, so the dose comes before the pack count whatever the order
        // of evaluation in the next line.
        const quint64 dose = next() % 1000;
        r.Name = stem + QStringLiteral(" %1 мг табл. №%2").arg(dose).arg(next() % 100);
        r.Maker = QString::fromUtf16(makers[next() % 5]);
        r.Country = QStringLiteral("Россия");
        r.Barcode = QStringLiteral("46%1").arg(next() % 100000000000ULL, 11, 10, QLatin1Char('0'));
        r.PriceCents = qint64(next() % 10000000);
        r.PriceRegCents = qint64(next() % 10000000);
        r.Qty = int(next() % 1000);
        r.BestBefore = QDate(2025, 1, 1).addDays(qint64(next() % 1500));
        r.Series = QStringLiteral("С%1").arg(next() % 1000000);
        // Quarters from 0 to 24.75, which a double holds exactly.
        r.Mult = double(next() % 100) / 4;
        return r;
    }

private:
    // A xorshift step. A state of zero would stay zero for good, so the seed must not be zero.
    quint64 next()
    {
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 7;
        m_seed ^= m_seed << 17;
        return m_seed;
    }
    quint64 m_seed = 0x9E3779B97F4A7C15ULL;
};

#endif // BENCH_PRICEBOOKROWS_H

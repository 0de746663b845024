// Russian text: amounts in words, plural forms, month names, transliteration and the Russian
// keyboard layout.
#ifndef CORE_KMSTRINGUTILSRUS_H
#define CORE_KMSTRINGUTILSRUS_H

#include <QDate>
#include <QString>

// Gender of a counted noun: 1 masculine (один, два), 2 feminine (одна, две), 3 neuter (одно, два).
// Any other value writes no word for the units 1 and 2.
enum { GenderMasculine = 1, GenderFeminine = 2, GenderNeuter = 3 };

// The amount in Russian words with roubles and kopecks, rounded first to kopecks by the default
// rounding mode: "Одна тысяча двести тридцать четыре рубля 56 копеек." OkPunct appends the point,
// OkDigits writes the kopecks in two digits, OkNullKop writes zero kopecks, OkCurrText writes the
// nouns, Pol is the gender of the rouble units, Separator follows the rouble part directly.
// A zero amount is "Ноль рублей."; a negative one begins with "Минус"; a count of trillions above
// 999 is written like any other ("Одна тысяча триллионов"). Not a number, an infinity or an amount
// from 9.2e18 on gives an empty text.
QString MoneyText(double Value, bool OkPunct = true, bool OkDigits = true, bool OkNullKop = false,
                  bool OkCurrText = true, int Pol = GenderMasculine, const QString& Separator = QString());

// The words of N (0..999), each preceded by a blank; empty for 0.
QString TriadToWords(int Gender, int N);

// The digit that selects a plural form: 1 one, 2..4 few, anything else many.
int PluralDigit(qint64 N);
// FormOne, FormFew or FormMany as Russian counts N of something.
QString PluralForm(qint64 N, const QString& FormMany, const QString& FormOne, const QString& FormFew);
// "1 день", "3 дня", "11 дней".
QString DaysToText(qint64 N);

// Form 1: the genitive ("Января"), any other: the nominative ("Январь"); all upper-cased when
// AllUpper, else lower-cased; then the first letter upper-cased when FirstUpper. Empty for a
// month outside 1..12.
QString RusMonthName(int Month, int Form, bool FirstUpper, bool AllUpper);
QString MonthNameOfDate(const QDate& Date, int Form, bool FirstUpper, bool AllUpper);

// Cyrillic letters written with Latin ones ("Щука" -> "SCHuka"); every other character is
// upper-cased.
QString TransToLatChars(const QString& Value, bool toUpper);
// Latin letters replaced by Cyrillic letters of like shape ("OAO" -> "ОАО").
QString TransToRusChars(const QString& Value, bool toUpper);
// The same in place, in a zero-terminated buffer.
void TransToRusCharsBuf(QChar* Buffer, bool toUpper);
// Text typed in the Russian keyboard layout as the same keys give it in the Latin layout.
QString RusLayoutToLat(const QString& S);
// True when S holds one of the 33 Cyrillic letters, in either case.
bool HasCyrillicChars(const QString& S);

#endif // CORE_KMSTRINGUTILSRUS_H

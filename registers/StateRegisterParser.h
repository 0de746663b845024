// Reading the pages of the state register of medicines: the search address, a page of search
// results (the error span, the count span, the result rows) and the detail page of one
// registration (dosage forms with their packages, producers). The pages come from outside: every
// marker is looked for, and a missing one ends the parse with what was read so far.
#ifndef REGISTERS_STATEREGISTERPARSER_H
#define REGISTERS_STATEREGISTERPARSER_H

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace StateRegister {

// The search address for the seven boxes (registration number, INN, trade name, dosage form,
// holder, producer, country), each trimmed and URL-encoded; ":P_NUM" stays when PageNum <= 0.
// Empty when every box is blank.
QString SearchUrl(const QString& Host, const QStringList& Boxes, int PageNum);
QString DetailUrl(const QString& Host, const QString& ID);

struct TGrlsRow
{
    QString ID, NAME, MNN, FORM, NAME_OWNER, NAME_COUNTRY, REG_NUMBER;
    QDate DATE_REGISTRY, DATE_END, DATE_NEW;
};

// What one search page said.
struct TGrlsPage
{
    QString InfoResult, InfoResultHeader, WarningResult;
    bool UnknownResult = false;
    bool End = false;   // the search ends with this page (an answer, an unknown page)
    int Total = -1;     // the count span's number, read on the first page
    int RowsRead = 0;   // result rows read on this page, stored or not
};

// Parses one page. FirstPage: the count span is read. OnlyEnabled: rows whose end date lies before
// Today are read but not stored.
TGrlsPage ParseSearchPage(const QString& Html, bool FirstPage, bool OnlyEnabled, const QDate& Today,
                          QList<TGrlsRow>& Rows);

struct TGrlsPackage
{
    QString LekForm, Doze, Upak;
};
struct TGrlsProducer
{
    QString ProducerType, Name, Address, Country;
};
// Parses a detail page; 0 when it was understood, else the number of the missing place (1..23);
// what was read before a miss stays in the lists.
int ParseDetailPage(const QString& Html, QList<TGrlsPackage>& Packages, QList<TGrlsProducer>& Producers);

} // namespace StateRegister

#endif // REGISTERS_STATEREGISTERPARSER_H

// A family defectura file for the tests: an XML data packet with nn, name, kol (rows given as
// {nn, name, kol}), the other numbers of the format, cena 12.5, and abc "A" when asked.
#ifndef PRICES_TESTS_FAMILYDEFECTURAFILE_H
#define PRICES_TESTS_FAMILYDEFECTURAFILE_H

#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QString>
#include <QVariantList>

inline QString WriteFamilyDefecturaFile(const QString& Path, const QList<QVariantList>& Rows, bool WithAbc = true)
{
    TClientDataSet ds;
    ds.FieldDefs().Add(QStringLiteral("nn"), ftString, 20);
    ds.FieldDefs().Add(QStringLiteral("name"), ftString, 100);
    ds.FieldDefs().Add(QStringLiteral("kol"), ftFloat);
    for (const char* f : {"producer", "ostat", "speed", "cena", "minkol", "NDS", "ostatdays", "prodkol", "potrebdays"})
        ds.FieldDefs().Add(QString::fromLatin1(f), ftFloat);
    if (WithAbc)
        ds.FieldDefs().Add(QStringLiteral("abc"), ftString, 5);
    ds.CreateDataSet();
    for (const QVariantList& r : Rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("nn"))->SetAsVariant(r[0]);
        ds.FieldByName(QStringLiteral("name"))->SetAsVariant(r[1]);
        ds.FieldByName(QStringLiteral("kol"))->SetAsVariant(r[2]);
        ds.FieldByName(QStringLiteral("cena"))->SetAsFloat(12.5);
        if (WithAbc)
            ds.FieldByName(QStringLiteral("abc"))->SetAsString(QStringLiteral("A"));
        ds.Post();
    }
    ds.SaveToFile(Path, dfXML);
    return Path;
}

#endif // PRICES_TESTS_FAMILYDEFECTURAFILE_H

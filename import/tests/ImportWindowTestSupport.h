// Tests of the import window and its books on the shared database with a data module: the books
// emptied, a few goods, producers, countries and bodies, and the notices shown.
#ifndef IMPORT_TESTS_IMPORTWINDOWTESTSUPPORT_H
#define IMPORT_TESTS_IMPORTWINDOWTESTSUPPORT_H

#include "core/ScopedValue.h"
#include "core/SysUtils.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "refbooks/tests/RefDMTest.h"
#include "shell/IniUnit.h"

#include <QStringList>

class ImportWindowTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"IMPORT_INVOICES_MARKS", "IMPORT_INVOICES_ROWS", "IMPORT_INVOICES", "PRODUCERS_BARCODES",
                   "IN_INVOICES_ROWS", "IN_INVOICES", "CARDS", "GOODS_GLOSSARY", "PRODUCERS_GLOSSARY",
                   "CERTIFIERS_GLOSSARY", "GOODS_REGISTRIES", "GOODS", "PRODUCERS", "COUNTRIES", "CERTIFIERS"});
        exec(QStringLiteral("insert into countries (id, name) values (5, 'Германия')"));
        exec(QStringLiteral("insert into producers (id, name, id_countries) values (10, 'Байер', 5)"));
        exec(QStringLiteral("insert into producers (id, name, id_countries) values (11, 'Тева', 5)"));
        exec(QStringLiteral("insert into goods (id, name, id_producers, barcode, article) "
                            "values (100, 'Аспирин', 10, '4600000000017', 'ART-1')"));
        exec(QStringLiteral("insert into goods (id, name, id_producers) values (101, 'Анальгин', 11)"));
        exec(QStringLiteral("insert into certifiers (id, name) values (20, 'Росстандарт')"));
        CloseHints();
    }
    void TearDown() override
    {
        CloseHints();
        RefDMTest::TearDown();
        FreeAppIniFile();
    }
    // Loading the program's ini file sets the process's date and money formats.
    const TScopedValue<TFormatSettings> formats{FormatSettings};
    // "Header|Message" of every notice shown, the notices closed.
    static QStringList hints()
    {
        QStringList texts;
        for (TDesktopAlert* a : HintStack()->Alerts())
            texts << a->HeaderText().trimmed() + u'|' + a->MessageText();
        CloseHints();
        return texts;
    }
    static qint64 count(const QString& Table, const QString& Where = QString())
    {
        return value(QStringLiteral("select count(*) from ") + Table + (Where.isEmpty() ? QString() : QStringLiteral(" where ") + Where))
            .toLongLong();
    }
};

#endif // IMPORT_TESTS_IMPORTWINDOWTESTSUPPORT_H

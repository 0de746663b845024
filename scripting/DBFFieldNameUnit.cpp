#include "scripting/DBFFieldNameUnit.h"

namespace {

struct FieldName
{
    const char* longName;
    const char* shortName;
};

// Entries 7 and 8 repeat entry 5, as the table always had them.
constexpr FieldName Table[] = {
    {"PRODUCERNAME", "PRODUCERNM"},
    {"ANALIZENAME", "ANALIZENM"},
    {"DATEANALIZE", "DATEANALIZ"},
    {"PRODUCERCOUNTRYNAME", "PRODUCERCN"},
    {"PRODUCERCOUNTRY", "PRODUCERC"},
    {"DATEPASSPORT", "DATEPASSP"},
    {"PRODUCERCOUNTRY", "PRODUCERC"},
    {"PRODUCERCOUNTRY", "PRODUCERC"},
};

} // namespace

void FillDBFFieldNameMap(TStringList* List)
{
    if (!List)
        return;
    List->Clear();
    for (const FieldName& f : Table)
        List->Add(QString::fromLatin1(f.longName) + u'=' + QString::fromLatin1(f.shortName));
}

QString ShortDBFFieldName(const QString& Name)
{
    for (const FieldName& f : Table)
        if (Name.compare(QLatin1String(f.longName), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(f.shortName);
    return Name;
}

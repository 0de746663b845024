// The preliminary table of read series and the producer split shared by the sources.
#include "registers/BadSeriesSources.h"

#include "platform/dataset/ClientDataSet.h"

// Rebuilds the in-memory table that takes read series, and cuts a producer text in two. The table
// is closed and unfiltered before its old fields and definitions go, and CreateDataSet then opens
// it empty, so rows held before the call are lost.
void InitBadSeriesReadTable(TClientDataSet* Table)
{
    Table->Close();
    Table->SetFiltered(false);
    Table->ClearFields();
    TFieldDefs& defs = Table->FieldDefs();
    defs.Clear();
    struct TDef
    {
        const char* Name;
        TFieldType Type;
        int Size;
    };
    // Size counts only for the string fields; dates, integers and the autoincrement key pass 0.
    static const TDef fields[] = {
        {"IDPRIMARY", ftAutoInc, 0},       {"CODE", ftString, 50},          {"NAME", ftString, 250},
        {"NAMETHIS", ftString, 250},       {"PRODUCERNAME", ftString, 100}, {"PRODUCERNAMETHIS", ftString, 100},
        {"AGENTNAME", ftString, 100},      {"COUNTRYNAME", ftString, 100},  {"COUNTRYNAMETHIS", ftString, 100},
        {"SERIA", ftString, 100},          {"SERIA_ORIGINAL", ftString, 100}, {"MESS", ftString, 200},
        {"BREAKDATE", ftDate, 0},          {"DATELETTER", ftDate, 0},       {"PARAMNAME", ftString, 100},
        {"NOTOK", ftSmallint, 0},          {"FORM", ftString, 100},         {"ID_GROUP_BS", ftInteger, 0},
        {"REDIR", ftSmallint, 0},          {"POSTNAME", ftString, 100},     {"EXCEPTMESSAGE", ftString, 300},
        {"DUBLICATE", ftSmallint, 0},      {"BARCODE", ftString, 100},
    };
    for (const TDef& f : fields)
        defs.Add(QLatin1String(f.Name), f.Type, f.Size);
    Table->CreateDataSet();
}

// Cuts at the first slash only and trims nothing: "Plant / Land / X" gives "Plant " and " Land /
// X". Without a slash the whole text is the first part.
TBadSeriesProducer SplitBadSeriesProducer(const QString& Text)
{
    const qsizetype slash = Text.indexOf(QLatin1Char('/'));
    if (slash < 0)
        return {Text, QString()};
    return {Text.left(slash), Text.mid(slash + 1, 1000)};
}

// One worksheet of an Excel template filled (XLSTemplate.h).
#ifndef REPORTS_XLSTEMPLATESHEET_P_H
#define REPORTS_XLSTEMPLATESHEET_P_H

#include "reports/XLSTemplate.h"
#include "reports/XLSTemplateRefs_p.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

// The sheet's XML is not well formed.
struct TXlsSheetError
{
    QString Message;
};

struct TXlsFillContext
{
    explicit TXlsFillContext(const TXLSTemplateData& Data);

    const TXLSTemplateData& Data;
    QHash<QString, QVariant> Values; // by upper-case name
    std::vector<QString> Strings;    // the shared-string table
    bool Date1904 = false;
};

struct TXlsFilledSheet
{
    QByteArray Xml; // null when the sheet holds no tags
    TXRowMap Map;   // where its rows went
};

// A text of the workbook with its "_xHHHH_" escapes decoded.
QString DecodeXlsText(const QString& Text);

// The sheet named SheetName filled.
TXlsFilledSheet FillXlsSheet(const QByteArray& Xml, const QString& SheetName, const TXlsFillContext& Context);

#endif // REPORTS_XLSTEMPLATESHEET_P_H

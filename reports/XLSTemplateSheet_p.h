// One worksheet of an Excel template filled (XLSTemplate.h).
#ifndef REPORTS_XLSTEMPLATESHEET_P_H
#define REPORTS_XLSTEMPLATESHEET_P_H

#include "reports/XLSTemplate.h"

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

// The sheet's XML filled; a null array when the sheet holds no tags.
QByteArray FillXlsSheet(const QByteArray& Xml, const TXlsFillContext& Context);

#endif // REPORTS_XLSTEMPLATESHEET_P_H

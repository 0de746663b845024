// Excel report templates: the input filled as a template with report values and a master and a
// detail dataset; a filled workbook is read back by the workbook reader. Besides the sanitizers:
// the output folder holds the report after a fill and nothing after a refusal. Templates of the
// Excel 97-2003 format are left out: LibreOffice reads them.
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/excel/ExcelWorkbook.h"
#include "reports/XLSTemplate.h"

#include <QDate>

namespace {

std::unique_ptr<TClientDataSet> makeTable(int Rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("DAY"), ftDate);
    ds->CreateDataSet();
    for (int i = 0; i < Rows; ++i)
        ds->AppendRecord({QStringLiteral("Товар <%1> & \"x\"\x01").arg(i), i, i * 1.5, QDate(2026, 1, 1 + i)});
    return ds;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Excel 97-2003 templates go to LibreOffice, which is no part of the program to fuzz.
    if (QByteArrayView(data, qsizetype(size)).startsWith(QByteArrayView("\xD0\xCF\x11\xE0")))
        return 0;
    static const auto master = makeTable(1);
    static const auto detail = makeTable(3);
    const QString file = fuzz::WriteFile(QStringLiteral("template.XLS"), QByteArrayView(data, qsizetype(size)));
    const QString folder = fuzz::FreshFolder(QStringLiteral("out"));
    const QString output = folder + QStringLiteral("/report.xls");
    bool filled = false;
    fuzz::Guarded([&] {
        TXLSTemplateData values;
        values.Values = {{QStringLiteral("Number"), 17}, {QStringLiteral("Printed"), QDate(2026, 12, 14)},
                         {QStringLiteral("Text"), QStringLiteral("a&b<c>_x0041_")}};
        values.Master = master.get();
        values.Detail = detail.get();
        FillXLSTemplate(file, output, values);
        filled = true;
        TExcelWorkbook book;
        book.Open(output);
        for (int i = 0; i < book.SheetCount(); ++i) {
            const TExcelSheet& sheet = book.Sheet(i);
            for (int r = 0; r < sheet.RowCount(); ++r)
                for (const TExcelSheet::TCell* c = sheet.RowBegin(r); c != sheet.RowEnd(r); ++c)
                    fuzz::Keep(sheet.ValueText(c).size());
        }
    });
    fuzz::ExpectEntries(folder, filled ? QStringList{QStringLiteral("report.xls")} : QStringList{});
    return 0;
}

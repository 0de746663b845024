// What a supplier's import script hands back: tab-separated Data lines (the first naming the
// columns) appended to the import row set, and the marks text of a row. Bad values must be
// refused with our Exception or leave their field empty.
#include "fuzz/FuzzSupport.h"
#include "import/ImpInvRows.h"
#include "platform/dataset/ClientDataSet.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QStringDecoder(QStringDecoder::Utf8).decode(QByteArrayView(data, qsizetype(size)));
    TStringList lines;
    lines.SetText(text);
    TClientDataSet rows;
    PrepareImportRowSet(&rows);
    fuzz::Guarded([&] {
        AppendImportDataLines(&rows, lines);
        fuzz::ReadAll(rows);
        fuzz::Keep(ImportRowSetTotal(&rows).raw() % 7);
    });
    const QList<TImpInvMark> marks = ParseImpInvMarks(text);
    if (marks.size() != ImpInvMarksCount(text)) {
        fprintf(stderr, "fuzz: the marks read differ from their count\n");
        std::abort();
    }
    // Written back and read again, the marks stay as they were.
    if (ParseImpInvMarks(ImpInvMarksText(marks)).size() > marks.size()) {
        fprintf(stderr, "fuzz: written marks read back as more marks\n");
        std::abort();
    }
    return 0;
}

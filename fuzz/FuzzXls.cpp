// Binary workbooks (.xls): the reader of the reader program (platform/excel/xlsreader/) run in this
// process, so that the fuzzer sees its coverage, and its frames decoded as the program decodes
// them; every sheet, every cell's value and texts. A workbook the reader refuses is a clean
// refusal; frames that the program would take for a broken answer are a finding.
#include "fuzz/FuzzSupport.h"
#include "platform/excel/ExcelWorkbook_p.h"
#include "platform/excel/xlsreader/XlsBiffReader.h"

#include <string>

namespace {

struct TFrames : xlsread::IFrameSink
{
    std::string Bytes;
    void Put(const char* frame, size_t size) override { Bytes.append(frame, size); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TFrames frames;
    xlsread::ReadWorkbook(data, size, frames);
    try {
        const auto book = XlsWorkbookFromFrames(QStringLiteral("book.xls"), QByteArrayView(frames.Bytes.data(), qsizetype(frames.Bytes.size())));
        for (int i = 0; i < book->SheetNames.size(); ++i) {
            fuzz::Guarded([&] {
                TExcelSheet sheet;
                book->ReadSheet(i, sheet);
                for (int r = 0; r < sheet.RowCount(); ++r) {
                    for (const TExcelSheet::TCell* c = sheet.RowBegin(r); c != sheet.RowEnd(r); ++c) {
                        fuzz::Keep(sheet.ValueText(c).size() + sheet.DisplayText(c).size() + sheet.FormatCode(c).size());
                        fuzz::Keep(sheet.Value(c, true).isValid() ? 1 : 0);
                    }
                }
                fuzz::Keep(qsizetype(sheet.MergedAreas().size()));
            });
        }
    } catch (const Exception& e) {
        if (e.message().contains(QStringLiteral("неверный ответ программы чтения"))) {
            fprintf(stderr, "fuzz: the reader wrote frames the program refuses\n");
            std::abort();
        }
    }
    return 0;
}

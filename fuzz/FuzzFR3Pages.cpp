// The pages an FR3 template makes: the report produced over a small dataset (the script left out,
// as in the fr3 target) under a page limit, then its pages used as the program uses them (drawn,
// saved and read back, exported in one format picked by the input's length). Production must end
// (a template that never ends reaches the limit and is refused with our Exception) and stay within
// memory.
#include "fuzz/FuzzReportPages.h"

#include <QFontDatabase>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGuiApplication();
    // The font database is read once, here, not within the first input that names a font.
    fuzz::Keep(QFontDatabase::families().size());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("in.fr3"), QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        TfrxReport report;
        report.LoadFromFile(file);
        fuzz::DropScript(report);
        const auto goods = fuzz::Goods();
        TfrxDataset link;
        link.UserName = QStringLiteral("frDS");
        link.DataSet = goods.get();
        report.AddEnabledDataset(&link);
        // Low, so that an input runs within the fuzzer's time; the program's limit is far higher.
        report.MaxPages = 200;
        report.PrepareReport();
        fuzz::UsePages(*report.PreparedPages(), size);
    });
    return 0;
}

// FR3 report templates through the report object: every object and property read, the template
// written back and read again, then its report pages produced over a small dataset (the script is
// left out: it is the pascal target's, and a script may loop on purpose). Pictures in the templates
// reach the readers of raster pictures and metafiles.
#include "fuzz/FuzzReportPages.h"
#include "platform/report/FR3Template.h"

namespace {

void visit(const TfrxObjectDef& Def)
{
    fuzz::Keep(Def.ClassName.size() + Def.Text.size());
    for (const auto& p : Def.Props)
        fuzz::Keep(Def.Prop(p.first).size() + Def.IntProp(p.first) + qsizetype(Def.FloatProp(p.first) != 0));
    for (const TfrxObjectDef& c : Def.Children)
        visit(c);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = fuzz::WriteFile(QStringLiteral("in.fr3"), QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        TfrxReport report;
        report.LoadFromFile(file);
        visit(report.Template);
        const TfrxObjectDef again = ReadFR3(report.SaveToBytes());
        if (WriteFR3(again) != WriteFR3(report.Template)) {
            fprintf(stderr, "fuzz: a template written and read back differs\n");
            std::abort();
        }
        fuzz::DropScript(report);
        const auto goods = fuzz::Goods();
        TfrxDataset link;
        link.UserName = QStringLiteral("frDS");
        link.DataSet = goods.get();
        report.AddEnabledDataset(&link);
        // Low, so that an input runs within the fuzzer's time (fr3_pages does the same).
        report.MaxPages = 200;
        report.PrepareReport();
        fuzz::Keep(report.PreparedPages()->Count());
    });
    return 0;
}

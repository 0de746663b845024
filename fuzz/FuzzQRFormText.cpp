// QuickReport form templates (".dfm" text): the form read into a report, which is then produced
// over a small dataset.
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/QRFormText.h"
#include "platform/report/QRPages.h"
#include "platform/report/QuickRep.h"

// libFuzzer calls this once, before the first input, so the application exists before a form is
// read.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::StartGuiApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Guarded([&] {
        // Owns the whole object tree, the report included, and frees it also when an Exception
        // unwinds to Guarded.
        const std::unique_ptr<QObject> form = ReadQRFormText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        auto* report = qobject_cast<TQuickRep*>(form.get());
        // The root is not always the report: findChild then searches its children at every depth.
        if (!report)
            report = form->findChild<TQuickRep*>();
        // A refusal by Exception has already left the block, so null here means a successful read
        // without a report.
        if (!report) {
            fprintf(stderr, "fuzz: a form read without its report\n");
            std::abort();
        }
        TClientDataSet goods;
        goods.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        goods.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        goods.CreateDataSet();
        // Values follow the order of the field definitions: NAME, then PRICE.
        goods.AppendRecord({QStringLiteral("Молоко"), 10.5});
        goods.AppendRecord({QStringLiteral("Хлеб"), 20});
        report->DataSet = &goods;
        TQRPreparedPages pages;
        report->Prepare(pages, 20);
        fuzz::Keep(pages.Count());
    });
    return 0;
}

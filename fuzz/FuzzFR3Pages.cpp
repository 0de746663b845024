// The pages an FR3 template makes: the report produced over a small dataset (the script left out,
// as in the fr3 target) under a page limit, then its pages used as the program uses them: each
// drawn as the preview's thumbnails draw it, written to a prepared-pages file and read back, and
// the first pages exported in one format picked by the input. Production must end (a template
// that never ends reaches the limit and is refused with our Exception) and stay within memory.
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/FrxReport.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>

namespace {

// The first pages of Pages, each drawn small, saved and read back, then exported as Format.
void usePages(const TQRPreparedPages& Pages, const QString& Format)
{
    TQRPreparedPages first;
    for (int i = 0; i < Pages.Count() && i < 3; ++i)
        first.AddPage(Pages.Page(i));
    QImage thumb(120, 170, QImage::Format_RGB32);
    for (int i = 0; i < first.Count(); ++i) {
        thumb.fill(Qt::white);
        QPainter painter(&thumb);
        first.DrawPage(i, painter, QRectF(0, 0, thumb.width(), thumb.height()));
    }
    const QString saved = fuzz::TempDir().filePath(QStringLiteral("pages.qrp"));
    QString error;
    if (!first.SaveToFile(saved, &error))
        throw Exception(error);
    TQRPreparedPages again;
    if (!again.LoadFromFile(saved, &error) || again.Count() != first.Count()) {
        fprintf(stderr, "fuzz: pages the report made do not read back: %s\n", qPrintable(error));
        std::abort();
    }
    const QString folder = fuzz::FreshFolder(QStringLiteral("export"));
    if (!ExportPreparedPages(first, folder + QStringLiteral("/out.") + Format.toLower(), Format, &error))
        throw Exception(error);
}

} // namespace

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
        report.Template.Children.removeIf([](const TfrxObjectDef& c) { return c.Tag == u"Script"; });
        report.Template.Props.removeIf([](const QPair<QString, QString>& p) {
            return p.first.compare(QStringLiteral("ScriptText.Text"), Qt::CaseInsensitive) == 0;
        });
        TClientDataSet goods;
        goods.FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
        goods.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        goods.CreateDataSet();
        goods.AppendRecord({QStringLiteral("Молоко"), 10.5});
        goods.AppendRecord({QStringLiteral("Хлеб"), 1e23});
        goods.AppendRecord({QStringLiteral("Соль"), -20});
        TfrxDataset link;
        link.UserName = QStringLiteral("frDS");
        link.DataSet = &goods;
        report.AddEnabledDataset(&link);
        // Low, so that an input runs within the fuzzer's time; the program's limit is far higher.
        report.MaxPages = 200;
        report.PrepareReport();
        const QStringList formats = QRExportFormats().filter(QRegularExpression(QStringLiteral("^(?!PS$)")));
        usePages(*report.PreparedPages(), formats.at(qsizetype(size % size_t(formats.size()))));
    });
    return 0;
}

// What the report targets share: a template without its script over a small dataset, and the
// pages of a report used as the program uses them.
#ifndef FUZZ_FUZZREPORTPAGES_H
#define FUZZ_FUZZREPORTPAGES_H

#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/FrxReport.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"

#include <QPainter>
#include <QRegularExpression>
#include <memory>

namespace fuzz {

// The script is left out: it is the pascal target's, and a script may loop on purpose.
inline void DropScript(TfrxReport& Report)
{
    Report.Template.Children.removeIf([](const TfrxObjectDef& c) { return c.Tag == u"Script"; });
    Report.Template.Props.removeIf([](const QPair<QString, QString>& p) {
        return p.first.compare(QStringLiteral("ScriptText.Text"), Qt::CaseInsensitive) == 0;
    });
}

// Goods (NAME, PRICE) for "frDS": a price beyond any integer among them.
inline std::unique_ptr<TClientDataSet> Goods()
{
    auto goods = std::make_unique<TClientDataSet>();
    goods->FieldDefs().Add(QStringLiteral("NAME"), ftString, 20);
    goods->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    goods->CreateDataSet();
    goods->AppendRecord({QStringLiteral("Молоко"), 10.5});
    goods->AppendRecord({QStringLiteral("Хлеб"), 1e23});
    goods->AppendRecord({QStringLiteral("Соль"), -20});
    return goods;
}

// The first three pages of Pages (more would spend the fuzzer's time) drawn as the preview's
// thumbnails draw them, written to a prepared-pages file and read back (what was written must
// read), and exported in one format of the writers (PostScript aside: it runs a program), the
// Pick-th. A refused export is our Exception.
inline void UsePages(const TQRPreparedPages& Pages, size_t Pick)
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
    const QString saved = TempDir().filePath(QStringLiteral("pages.qrp"));
    QString error;
    TQRPreparedPages again;
    if (!first.SaveToFile(saved, &error) || !again.LoadFromFile(saved, &error) || again.Count() != first.Count()) {
        fprintf(stderr, "fuzz: pages do not read back from their file: %s\n", qPrintable(error));
        std::abort();
    }
    const QStringList formats = QRExportFormats().filter(QRegularExpression(QStringLiteral("^(?!PS$)")));
    const QString format = formats.at(qsizetype(Pick % size_t(formats.size())));
    const QString folder = FreshFolder(QStringLiteral("export"));
    if (!ExportPreparedPages(first, folder + QStringLiteral("/out.") + format.toLower(), format, &error))
        throw Exception(error);
}

} // namespace fuzz

#endif // FUZZ_FUZZREPORTPAGES_H

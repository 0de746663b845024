// Fixture datasets, reports built in code and the system's tools that read our output.
#ifndef PLATFORM_REPORT_TESTS_REPORTTESTSUPPORT_H
#define PLATFORM_REPORT_TESTS_REPORTTESTSUPPORT_H

#include "platform/dataset/ClientDataSet.h"
#include "platform/report/QuickRep.h"
#include "testkit/ArchiveTestSupport.h"

using archivetest::run;
using archivetest::RunResult;

#include <QRegularExpression>
#include <memory>

// Goods in groups: GRP, NAME, PRICE; Rows rows, a new group every GroupSize rows.
inline std::unique_ptr<TClientDataSet> MakeGoods(int Rows, int GroupSize)
{
    // PRICE repeats the record's ID, so sums are easy to foretell: four rows give 1 + 2 + 3 + 4 =
    // 10.
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(QStringLiteral("GOODS"));
    ds->FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    ds->FieldDefs().Add(QStringLiteral("GRP"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 60);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->CreateDataSet();
    // The integer division numbers the groups from 1: with GroupSize 2, rows 0 and 1 fall into
    // group 1 and row 2 opens group 2. GroupSize must not be 0 once there are rows. The records of
    // a group come out next to each other, which a report grouping on GRP relies on.
    for (int i = 0; i < Rows; ++i)
        ds->AppendRecord({i + 1, QStringLiteral("Группа %1").arg(i / GroupSize + 1), QStringLiteral("Товар №%1").arg(i + 1),
                          double(i + 1)});
    // Back to the first record after the appends, so that a reader starts at the top.
    ds->First();
    return ds;
}

// Creates the control with Parent as its constructor's argument and hands back a plain pointer,
// which no helper here deletes.
template <class T>
T* AddTo(QObject* Parent, int Left, int Top, int Width, int Height)
{
    auto* c = new T(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// A band is given only its top and height; left and width are passed as 0.
inline TQRBand* AddBand(TQuickRep* Report, TQRBandType Type, int Top, int Height)
{
    auto* b = AddTo<TQRBand>(Report, 0, Top, 0, Height);
    b->BandType = Type;
    return b;
}

// The text helpers share a top of 2 and a height of 17, so the fields of one band stand on one
// line and differ only in Left and Width.
inline TQRLabel* AddLabel(QObject* Band, int Left, const QString& Caption, int Width = 200)
{
    auto* l = AddTo<TQRLabel>(Band, Left, 2, Width, 17);
    l->Caption = Caption;
    return l;
}

inline TQRExpr* AddExpr(QObject* Band, int Left, const QString& Expression, int Width = 200)
{
    auto* e = AddTo<TQRExpr>(Band, Left, 2, Width, 17);
    e->Expression = Expression;
    return e;
}

inline TQRDBText* AddDBText(QObject* Band, int Left, const QString& Field, int Width = 200)
{
    auto* t = AddTo<TQRDBText>(Band, Left, 2, Width, 17);
    t->DataField = Field;
    return t;
}

// A grouped list: title, page header and footer with the page number, a group on GRP with its
// sum, the detail, the summary with the total.
inline std::unique_ptr<TQuickRep> MakeGroupedReport(TDataSet* Goods)
{
    // The report keeps only a pointer to Goods; the dataset stays with the caller and must outlive
    // the report's use.
    auto rep = std::make_unique<TQuickRep>();
    rep->setObjectName(QStringLiteral("GoodsReport"));
    rep->DataSet = Goods;
    rep->ReportTitle = QStringLiteral("Товары");
    AddLabel(AddBand(rep.get(), rbTitle, 0, 30), 0, QStringLiteral("Отчет по товарам"));
    AddLabel(AddBand(rep.get(), rbPageHeader, 40, 22), 0, QStringLiteral("Наименование товара"));
    auto* group = AddTo<TQRGroup>(rep.get(), 0, 70, 0, 22);
    group->Expression = QStringLiteral("GRP");
    AddDBText(group, 0, QStringLiteral("GRP"));
    auto* detail = AddBand(rep.get(), rbDetail, 100, 18);
    AddDBText(detail, 20, QStringLiteral("NAME"));
    AddDBText(detail, 400, QStringLiteral("PRICE"), 100);
    auto* footer = AddBand(rep.get(), rbGroupFooter, 130, 22);
    // Ties the footer to its group; it is created after the detail band, so the link cannot be set
    // where the group is made.
    group->FooterBand = footer;
    AddLabel(footer, 20, QStringLiteral("Итого по группе:"));
    auto* sum = AddExpr(footer, 400, QStringLiteral("SUM(PRICE)"), 100);
    // The group's sum starts afresh after each footer, while the same expression in the summary
    // has no reset and runs on to the total. Four rows in groups of two print 3 and 7, then 10.
    sum->ResetAfterPrint = true;
    auto* summary = AddBand(rep.get(), rbSummary, 160, 22);
    AddLabel(summary, 20, QStringLiteral("Всего:"));
    AddExpr(summary, 400, QStringLiteral("SUM(PRICE)"), 100);
    auto* pageFooter = AddBand(rep.get(), rbPageFooter, 200, 22);
    auto* page = AddTo<TQRSysData>(pageFooter, 300, 2, 150, 17);
    page->Data = qrsPageNumber;
    page->Text = QStringLiteral("Страница ");
    return rep;
}

// pdftotext -layout of the file: the pages' texts.
inline QStringList PdfPages(const QString& Pdf)
{
    // The last argument, a dash, sends the text to standard output, where it is read from
    // r.output.
    const RunResult r = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Pdf, QStringLiteral("-")});
    // pdftotext ends each page with a form feed, so two pages split into three pieces and the
    // blank last one is dropped. Empty output splits into a single empty piece, which goes too and
    // leaves an empty list.
    QStringList pages = QString::fromUtf8(r.output).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The text with runs of blanks made one blank.
inline QString Simplified(const QString& Text)
{
    QString s = Text;
    // Only blanks and tabs are joined; line breaks stay, so a text can still be checked line by
    // line.
    s.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    return s;
}

#endif // PLATFORM_REPORT_TESTS_REPORTTESTSUPPORT_H

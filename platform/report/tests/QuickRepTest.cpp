#include "ReportTestSupport.h"

#include "core/SysUtils.h"
#include "platform/report/QRRunState.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class QuickRepTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FormatSettings = TFormatSettings::Russian();
        ASSERT_TRUE(dir.isValid());
    }
    QString Pdf(const TQRPreparedPages& Pages, const QString& Name)
    {
        const QString file = dir.filePath(Name);
        QString error;
        EXPECT_TRUE(Pages.ExportToPDF(file, &error)) << error.toStdString();
        return file;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(QuickRepTest, GroupedListPrintsGroupSumsTotalsAndPageNumbers)
{
    auto goods = MakeGoods(60, 25);
    auto rep = MakeGroupedReport(goods.get());
    // The footer shows the closing group's own record, not the next group's.
    auto* footer = rep->findChildren<TQRCustomBand*>().at(0);
    for (TQRCustomBand* b : rep->findChildren<TQRCustomBand*>())
        if (b->BandType == rbGroupFooter)
            footer = b;
    AddDBText(footer, 200, QStringLiteral("GRP"), 150);
    TQRPreparedPages pages;
    rep->Prepare(pages);
    ASSERT_EQ(pages.Count(), 2);
    const QString pdf = Pdf(pages, QStringLiteral("grouped.pdf"));
    const QStringList text = PdfPages(pdf);
    ASSERT_EQ(text.size(), 2);
    const QString first = Simplified(text[0]), second = Simplified(text[1]);
    EXPECT_TRUE(first.contains(QStringLiteral("Отчет по товарам")));
    EXPECT_FALSE(second.contains(QStringLiteral("Отчет по товарам")));
    EXPECT_TRUE(first.contains(QStringLiteral("Наименование товара")));
    EXPECT_TRUE(second.contains(QStringLiteral("Наименование товара")));
    EXPECT_TRUE(first.contains(QStringLiteral("Итого по группе: Группа 1 325")));
    const QString all = first + second;
    EXPECT_TRUE(all.contains(QStringLiteral("Итого по группе: Группа 2 950")));
    EXPECT_TRUE(second.contains(QStringLiteral("Итого по группе: Группа 3 555")));
    EXPECT_TRUE(second.contains(QStringLiteral("Всего: 1830")));
    EXPECT_TRUE(first.contains(QStringLiteral("Страница 1")));
    EXPECT_TRUE(second.contains(QStringLiteral("Страница 2")));
    // Every row once, in order; each group header once.
    qsizetype at = 0;
    for (int i = 1; i <= 60; ++i) {
        const qsizetype next = all.indexOf(QStringLiteral("Товар №%1 ").arg(i), at);
        ASSERT_GT(next, at - 1) << i;
        at = next;
    }
    EXPECT_EQ(all.count(QStringLiteral("\nГруппа 2")) + all.count(QStringLiteral(" Группа 2\n")), 1);

    // A look at the first page.
    QDir().mkpath(QStringLiteral("/work/notes/shots"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), pdf, QStringLiteral("/work/notes/shots/rep35a-grouped")});
}

TEST_F(QuickRepTest, PageBandOptionsAndEmptyData)
{
    struct Case
    {
        bool firstPageHeader, lastPageFooter, printIfEmpty;
        int rows;
        int pages;
        bool headerOnFirst, footerOnLast;
    };
    const Case cases[] = {
        {true, true, true, 60, 2, true, true},
        {false, true, true, 60, 2, false, true},
        {true, false, true, 60, 2, true, false},
        {true, true, true, 0, 1, true, true},
        {true, true, false, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        auto goods = MakeGoods(c.rows, 25);
        auto rep = MakeGroupedReport(goods.get());
        rep->Options.FirstPageHeader = c.firstPageHeader;
        rep->Options.LastPageFooter = c.lastPageFooter;
        rep->PrintIfEmpty = c.printIfEmpty;
        TQRPreparedPages pages;
        rep->Prepare(pages);
        ASSERT_EQ(pages.Count(), c.pages) << c.rows;
        if (c.pages == 0)
            continue;
        const QStringList text = PdfPages(Pdf(pages, QStringLiteral("options.pdf")));
        EXPECT_EQ(text.first().contains(QStringLiteral("Наименование товара")), c.headerOnFirst);
        EXPECT_EQ(text.last().contains(QStringLiteral("Страница %1").arg(c.pages)), c.footerOnLast);
        if (c.rows == 0)
            EXPECT_TRUE(Simplified(text.first()).contains(QStringLiteral("Всего: 0")));
    }
}

TEST_F(QuickRepTest, SubDetailsAndChildBandsFollowTheirMaster)
{
    TClientDataSet orders;
    orders.setObjectName(QStringLiteral("ORDERS"));
    orders.FieldDefs().Add(QStringLiteral("ORDER_ID"), ftInteger);
    orders.FieldDefs().Add(QStringLiteral("CLIENT"), ftString, 40);
    orders.CreateDataSet();
    orders.AppendRecord({1, QStringLiteral("Аптека Здоровье")});
    orders.AppendRecord({2, QStringLiteral("Без позиций")});
    orders.AppendRecord({3, QStringLiteral("Аптека Ромашка")});
    TClientDataSet lines;
    lines.setObjectName(QStringLiteral("LINES"));
    lines.FieldDefs().Add(QStringLiteral("LINE_ORDER"), ftInteger);
    lines.FieldDefs().Add(QStringLiteral("ITEM"), ftString, 40);
    lines.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
    lines.CreateDataSet();
    lines.AppendRecord({1, QStringLiteral("Аспирин"), 2});
    lines.AppendRecord({3, QStringLiteral("Бинт"), 5});
    lines.AppendRecord({1, QStringLiteral("Йод"), 3});
    lines.AppendRecord({3, QStringLiteral("Вата"), 7});
    lines.OnFilterRecord = [&orders](TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(QStringLiteral("LINE_ORDER"))->AsInteger()
                 == orders.FieldByName(QStringLiteral("ORDER_ID"))->AsInteger();
    };

    TQuickRep rep;
    rep.DataSet = &orders;
    auto* detail = AddBand(&rep, rbDetail, 0, 20);
    AddLabel(detail, 0, QStringLiteral("Заказ"), 60);
    AddDBText(detail, 60, QStringLiteral("CLIENT"));
    auto* child = AddTo<TQRChildBand>(&rep, 0, 30, 0, 20);
    child->ParentBand = detail;
    AddLabel(child, 0, QStringLiteral("Состав заказа:"));
    auto* sub = AddTo<TQRSubDetail>(&rep, 0, 60, 0, 18);
    sub->DataSet = &lines;
    sub->OnNeedData = [](TQRSubDetail* s) {
        s->DataSet->SetFiltered(false);
        s->DataSet->SetFiltered(true);
    };
    AddDBText(sub, 40, QStringLiteral("ITEM"), 150)->DataSet = &lines;
    AddDBText(sub, 200, QStringLiteral("QTY"), 60)->DataSet = &lines;
    auto* subFooter = AddBand(&rep, rbGroupFooter, 90, 18);
    sub->FooterBand = subFooter;
    AddLabel(subFooter, 40, QStringLiteral("Штук:"), 150);
    AddExpr(subFooter, 200, QStringLiteral("SUM(QTY)"), 60)->ResetAfterPrint = true;
    auto* summary = AddBand(&rep, rbSummary, 120, 18);
    AddExpr(summary, 0, QStringLiteral("'Заказов: ' + STR(COUNT)"));

    TQRPreparedPages pages;
    rep.Prepare(pages);
    const QString text = Simplified(PdfPages(Pdf(pages, QStringLiteral("sub.pdf"))).join(QString()));
    const QStringList expected = {
        QStringLiteral("Заказ Аптека Здоровье"), QStringLiteral("Состав заказа:"), QStringLiteral("Аспирин 2"),
        QStringLiteral("Йод 3"), QStringLiteral("Штук: 5"), QStringLiteral("Заказ Без позиций"),
        QStringLiteral("Состав заказа:"), QStringLiteral("Заказ Аптека Ромашка"), QStringLiteral("Состав заказа:"),
        QStringLiteral("Бинт 5"), QStringLiteral("Вата 7"), QStringLiteral("Штук: 12"), QStringLiteral("Заказов: 3")};
    qsizetype at = 0;
    for (const QString& line : expected) {
        const qsizetype next = text.indexOf(line, at);
        ASSERT_GE(next, at) << line.toStdString() << "\n" << text.toStdString();
        at = next + line.size();
    }
    EXPECT_EQ(text.count(QStringLiteral("Штук:")), 2);  // the order without lines has no footer
}

TEST_F(QuickRepTest, StretchingMemoContinuesOnTheNextPage)
{
    TQuickRep rep;
    auto* detail = AddBand(&rep, rbDetail, 0, 20);
    auto* memo = AddTo<TQRMemo>(detail, 10, 4, 400, 17);
    memo->AutoStretch = true;
    for (int i = 1; i <= 150; ++i)
        memo->Lines << QStringLiteral("Строка примечания %1").arg(i);
    AddLabel(AddBand(&rep, rbSummary, 30, 20), 0, QStringLiteral("Конец отчета"));
    TQRPreparedPages pages;
    rep.Prepare(pages);
    ASSERT_GE(pages.Count(), 3);
    const QStringList text = PdfPages(Pdf(pages, QStringLiteral("memo.pdf")));
    const QString all = text.join(QString());
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(all.count(QStringLiteral("Строка примечания %1\n").arg(i)), 1) << i;
    EXPECT_TRUE(text.first().contains(QStringLiteral("Строка примечания 1\n")));
    EXPECT_TRUE(text.last().contains(QStringLiteral("Конец отчета")));
}

TEST_F(QuickRepTest, PagesComeOneByOneWhileEventsRunAndStop)
{
    auto goods = MakeGoods(300, 50);
    auto rep = MakeGroupedReport(goods.get());
    {
        TQRPreparedPages pages;
        QList<int> added;
        bool timerFired = false;
        int pagesWhenTimerFired = -1;
        QObject::connect(&pages, &TQRPreparedPages::PageAdded, [&](int index) { added << index; });
        QTimer::singleShot(0, [&] {
            timerFired = true;
            pagesWhenTimerFired = pages.Count();
        });
        rep->Prepare(pages);
        EXPECT_TRUE(pages.Finished());
        ASSERT_GE(pages.Count(), 6);
        EXPECT_EQ(added.size(), pages.Count());
        EXPECT_EQ(added.first(), 0);
        EXPECT_EQ(added.last(), pages.Count() - 1);
        EXPECT_TRUE(timerFired);
        EXPECT_GE(pagesWhenTimerFired, 1);
        EXPECT_LT(pagesWhenTimerFired, pages.Count());
    }
    {
        TQRPreparedPages pages;
        rep->Prepare(pages, 2);
        EXPECT_EQ(pages.Count(), 2);
        EXPECT_TRUE(pages.Finished());
    }
    {
        TQRPreparedPages pages;
        QObject::connect(&pages, &TQRPreparedPages::PageAdded, [&](int index) {
            if (index == 2)
                rep->Cancel();
        });
        rep->Prepare(pages);
        EXPECT_EQ(pages.Count(), 3);
    }
}

TEST_F(QuickRepTest, SavedPagesLoadAsTheSamePages)
{
    auto goods = MakeGoods(40, 15);
    auto rep = MakeGroupedReport(goods.get());
    auto* image = AddTo<TQRImage>(rep->Bands().first(), 500, 0, 40, 20);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    image->Picture = picture;
    image->Stretch = true;
    TQRPreparedPages pages;
    rep->Prepare(pages);
    for (const QString& name : {QStringLiteral("report.QRP"), QStringLiteral("report.fp3")}) {
        const QString file = dir.filePath(name);
        QString error;
        ASSERT_TRUE(pages.SaveToFile(file, &error)) << error.toStdString();
        TQRPreparedPages loaded;
        ASSERT_TRUE(loaded.LoadFromFile(file, &error)) << error.toStdString();
        ASSERT_EQ(loaded.Count(), pages.Count());
        EXPECT_TRUE(loaded.Finished());
        for (int i = 0; i < pages.Count(); ++i) {
            EXPECT_EQ(loaded.Page(i).Size, pages.Page(i).Size);
            EXPECT_EQ(loaded.PageImage(i, 72), pages.PageImage(i, 72)) << i;
        }
        EXPECT_EQ(PdfPages(Pdf(loaded, QStringLiteral("loaded.pdf"))), PdfPages(Pdf(pages, QStringLiteral("made.pdf"))));
    }
    QFile junk(dir.filePath(QStringLiteral("junk.QRP")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not pages");
    junk.close();
    TQRPreparedPages loaded;
    QString error;
    EXPECT_FALSE(loaded.LoadFromFile(junk.fileName(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("не является")));
}

TEST_F(QuickRepTest, ThreeCopiesContinuousInOnePrintJob)
{
    // A short form: three copies share one sheet.
    auto few = MakeGoods(3, 10);
    auto small = MakeGroupedReport(few.get());
    TQRCompositeReport composite;
    composite.TakeSettingsFrom(*small);
    for (int i = 0; i < 3; ++i)
        composite.Add(small.get());
    composite.PrinterSettings.OutputFileName = dir.filePath(QStringLiteral("copies.pdf"));
    ASSERT_TRUE(composite.Print());
    QStringList text = PdfPages(composite.PrinterSettings.OutputFileName);
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0].count(QStringLiteral("Отчет по товарам")), 3);
    EXPECT_EQ(Simplified(text[0]).count(QStringLiteral("Всего: 6")), 3);

    // A long one: each copy goes on where the one before ended.
    auto many = MakeGoods(60, 25);
    auto big = MakeGroupedReport(many.get());
    TQRPreparedPages single;
    big->Prepare(single);
    ASSERT_EQ(single.Count(), 2);
    TQRCompositeReport bigComposite;
    bigComposite.TakeSettingsFrom(*big);
    for (int i = 0; i < 3; ++i)
        bigComposite.Add(big.get());
    bigComposite.PrinterSettings.OutputFileName = dir.filePath(QStringLiteral("bigcopies.pdf"));
    ASSERT_TRUE(bigComposite.Print());
    text = PdfPages(bigComposite.PrinterSettings.OutputFileName);
    EXPECT_GE(text.size(), 4);
    EXPECT_LT(text.size(), 6);
    EXPECT_EQ(Simplified(text.join(QString())).count(QStringLiteral("Всего: 1830")), 3);
    for (int i = 0; i < text.size(); ++i)
        EXPECT_TRUE(text[i].contains(QStringLiteral("Страница %1").arg(i + 1)) || i == text.size() - 1) << i;

    // The same report printed with copies makes separate page runs in the job.
    big->PrinterSettings.Copies = 3;
    big->PrinterSettings.OutputFileName = dir.filePath(QStringLiteral("collated.pdf"));
    ASSERT_TRUE(big->Print());
    EXPECT_EQ(PdfPages(big->PrinterSettings.OutputFileName).size(), 6);
}

TEST_F(QuickRepTest, PagesOfTheCallerFreedBeforeTheNextRun)
{
    auto goods = MakeGoods(3, 10);
    auto rep = MakeGroupedReport(goods.get());
    TQRCompositeReport composite;
    composite.TakeSettingsFrom(*rep);
    composite.Add(rep.get());
    {
        TQRPreparedPages pages;
        rep->Prepare(pages);
        EXPECT_EQ(rep->QRPrinter(), &pages);
        TQRPreparedPages compositePages;
        composite.Prepare(compositePages);
    }
    EXPECT_EQ(rep->QRPrinter(), nullptr);
    EXPECT_EQ(composite.QRPrinter(), nullptr);

    rep->PrinterSettings.OutputFileName = dir.filePath(QStringLiteral("again.pdf"));
    ASSERT_TRUE(rep->Print());
    EXPECT_EQ(PdfPages(rep->PrinterSettings.OutputFileName).size(), 1);
    rep->Preview();
    ASSERT_NE(rep->QRPrinter(), nullptr);
    EXPECT_EQ(rep->QRPrinter()->Count(), 1);
    composite.PrinterSettings.OutputFileName = dir.filePath(QStringLiteral("again2.pdf"));
    ASSERT_TRUE(composite.Print());
    composite.Preview();
    EXPECT_EQ(composite.QRPrinter()->Count(), 1);
}

TEST_F(QuickRepTest, PicturesRichTextAndShapes)
{
    // WMF and EMF are refused with a reason; PNG loads.
    TQRImage image;
    QFile wmf(dir.filePath(QStringLiteral("logo.wmf")));
    ASSERT_TRUE(wmf.open(QIODevice::WriteOnly));
    wmf.write(QByteArray::fromHex("D7CDC69A0000") + QByteArray(40, '\0'));
    wmf.close();
    QString error;
    EXPECT_FALSE(image.LoadPicture(wmf.fileName(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("WMF"))) << error.toStdString();
    QImage png(30, 10, QImage::Format_RGB32);
    png.fill(Qt::blue);
    ASSERT_TRUE(png.save(dir.filePath(QStringLiteral("logo.png"))));
    image.AutoSize = true;
    EXPECT_TRUE(image.LoadPicture(dir.filePath(QStringLiteral("logo.png")), &error));
    EXPECT_EQ(image.Width, 30);

    TQuickRep rep;
    auto* title = AddBand(&rep, rbTitle, 0, 120);
    auto* rich = AddTo<TQRRichText>(title, 0, 0, 400, 60);
    rich->Lines = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 \\b \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\b0 , "
                                 "\\u1084?\\u1080?\\u1088?\\par second line}");
    auto* shape = AddTo<TQRShape>(title, 0, 70, 200, 40);
    shape->Shape = qrsRectangle;
    shape->Brush = QBrush(Qt::NoBrush);
    TQRPreparedPages pages;
    rep.Prepare(pages);
    const QString text = PdfPages(Pdf(pages, QStringLiteral("rich.pdf"))).join(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("Привет, мир"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("second line")));
    EXPECT_TRUE(rich->Html().contains(QStringLiteral("font-weight:bold;")));
    // The rectangle's outline: dark on its edge, white inside.
    const QImage page = pages.PageImage(0, 96);
    const QPoint corner(qRound(MMToQRPixels(rep.Page.LeftMargin)), qRound(MMToQRPixels(rep.Page.TopMargin)));
    int darkRows = 0;
    for (int y = 66; y < 74; ++y)
        darkRows += qGray(page.pixel(corner + QPoint(100, y))) < 128;
    EXPECT_EQ(darkRows, 1);
    EXPECT_GT(qGray(page.pixel(corner + QPoint(100, 90))), 200);
}

TEST(QRFormClassTest, FormsAndComponentsByClassName)
{
    QRFormClass::Register(QStringLiteral("TPriceListForm"), [](QObject* owner) {
        auto* form = new QObject(owner);
        auto* rep = new TQuickRep(form);
        rep->setObjectName(QStringLiteral("QuickRep1"));
        return form;
    });
    EXPECT_TRUE(QRFormClass::Contains(QStringLiteral("tpricelistform")));
    EXPECT_FALSE(QRFormClass::Contains(QStringLiteral("TNoSuchForm")));
    EXPECT_EQ(QRFormClass::Create(QStringLiteral("TNoSuchForm")), nullptr);
    std::unique_ptr<QObject> form(QRFormClass::Create(QStringLiteral("TPRICELISTFORM")));
    ASSERT_TRUE(form);
    EXPECT_NE(form->findChild<TQuickRep*>(QStringLiteral("QuickRep1")), nullptr);

    TQuickRep rep;
    for (const QString& name : QRComponentClassNames()) {
        TQRComponent* c = CreateQRComponent(name.toLower(), &rep);
        ASSERT_NE(c, nullptr) << name.toStdString();
        EXPECT_EQ(QString::fromLatin1(c->metaObject()->className()).toUpper(), name);
    }
    EXPECT_EQ(CreateQRComponent(QStringLiteral("TButton"), &rep), nullptr);
}

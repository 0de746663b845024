// The reference books print through the program's report manager: the price-tag buffer, the
// barcode window with its print form, and the organisations' questionnaire.
#include "reports/RefBooksReportsUnit.h"

#include "core/kmVariants.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/QuickRep.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "refbooks/BarCodeUnit.h"
#include "refbooks/CennikBufferUnit.h"
#include "refbooks/RefBooksRegistration.h"
#include "refbooks/r7RefOrgsUnit.h"
#include "refbooks/r7RefUnit.h"
#include "reports/RepoEditPreviewUnit.h"
#include "reports/designer/RepoEdit.h"
#include "reports/tests/ReportsTestSupport.h"
#include "services/IniFiles.h"
#include "shell/IniUnit.h"
#include "testkit/DataModuleTest.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Walks the whole dataset from its first row, so the cursor of the caller's dataset ends past the
// last row. An empty dataset gives an empty list, and repeated rows stay repeated, which lets the
// caller count label lines.
QStringList goodsNames(TDataSet* Data)
{
    QStringList names;
    for (Data->First(); !Data->Eof(); Data->Next())
        names << Data->FieldByName(QStringLiteral("NAME_GOODS"))->AsString();
    return names;
}

} // namespace

// Each test gets a fresh fixture with its own connected data module, a host and a reports object
// registered for its lifetime, and a recording runner standing in for the FR report engine. SetUp
// connects the data module only after the base fixture is set up, since it takes the database path
// from there; TearDown releases it before the base cleans up.
class RefBooksReportsTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        RegisterRefBooks();
        ReportsTest::SetUp();
        dm = ConnectedDM(database().path());
        CloseHints();
    }
    void TearDown() override
    {
        dm.reset();
        FreeAppIniFile();
        ReportsTest::TearDown();
    }
    // Each statement passed in this file ends with "returning id", so the result is the key of the
    // new row and can be used directly as a foreign key in the next insert.
    static qint64 insert(const QString& sql, const QVariantList& values = {})
    {
        return FibExecSQL(sql, values, &db()).toLongLong();
    }

    // Declaration order matters in this block: a registration holds a pointer to the object
    // declared before it, and members are destroyed in reverse, so the registration goes before
    // the object it points to.
    TestDMHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    std::unique_ptr<TDM> dm;
    TestUser user;
    TRefBooksReports reports;
    const TRegistration<IRefBooksReports> reportsRegistration{&reports};
    TRecordingRunner fr;
    const TReportRunnerRegistration frRegistration{TReportTypes::rtFR, &fr};
};

// "Ценник", "Стеллажка" and "Штрихкод" run their groups over CDSBC, which the data request
// builds: the checked rows, or the label lines of the checked rows (none for the card barcode
// "0", a line per two labels here).
TEST_F(RefBooksReportsTest, PriceTagBufferPrintsItsGroupsOverThePreparedData)
{
    const qint64 storage = insert(QStringLiteral("insert into orgs (name, is_storage) values ('Склад', 1) returning id"));
    const qint64 invoice =
        insert(QStringLiteral("insert into in_invoices (number_doc, id_storage) values ('П-7', :s) returning id"), {storage});
    // Builds the chain that one buffer row needs: goods, a card of these goods with its barcode,
    // and an invoice row joining both. The key returned is that of the invoice row, which is what
    // AddID takes, not the key of the goods.
    const auto batch = [&](const QString& Goods, const QString& CardBarcode, int Quantity) {
        const qint64 goods = insert(QStringLiteral("insert into goods (name) values (:n) returning id"), {Goods});
        const qint64 card =
            insert(QStringLiteral("insert into cards (id_goods, barcode) values (:g, :b) returning id"), {goods, CardBarcode});
        return insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, id_cards, quantity, "
                                     "quantity_dnmr, price) values (:i, :g, :c, :q, 1, 10) returning id"),
                      {invoice, goods, card, Quantity});
    };
    const qint64 aspirin = batch(QStringLiteral("Аспирин"), QStringLiteral("2000000000015"), 5);
    const qint64 bandage = batch(QStringLiteral("Бинт"), QStringLiteral("0"), 3);

    TCennikBufferForm form;
    // Aspirin is added twice on purpose: a repeated ID makes a second row. The cursor then goes to
    // that last row and its check is taken off, so the checked rows are one aspirin and one
    // bandage. Without the toggle the price tags would list aspirin twice.
    form.AddID(aspirin, true);
    form.AddID(bandage, true);
    form.AddID(aspirin, true);
    form.TaNN->Last();
    form.ToggleChecked();
    // Two labels to a line: the checked aspirin row has quantity 5, so its labels take 2 + 2 + 1,
    // which is the three lines expected below. The bandage has 3 pieces but the card barcode "0",
    // so it adds none.
    form.EditBarcodesToStr->setValue(2);

    const QStringList groups = {QStringLiteral("Ценники"), QStringLiteral("Стеллажные карты"), QStringLiteral("Штрихкоды")};
    for (const QString& group : groups)
        putLocal(group + QStringLiteral("[Основной].FR3"));
    TDialogAnswers answers;
    QStringList captions;
    // One answer for each of the three triggers below. The captions are collected to show that
    // each action opens the choice for its own group.
    for (int i = 0; i < 3; ++i)
        answers.Steps << [&captions](QDialog* d) {
            captions << d->windowTitle();
            return RepoCommand::Print;
        };
    QStringList seen;
    // Runs in place of the engine at each recorded run. The checks with ASSERT are possible here
    // because the lambda returns nothing; a failed one leaves the lambda, not the test.
    fr.Action = [&] {
        TRepoManager* manager = fr.Runs.back().Manager;
        ASSERT_TRUE(manager->OnNeedData);
        EXPECT_EQ(manager->DataSet(), form.CDSBC);
        // The engine asks for the data before it produces the report.
        manager->OnNeedData(manager);
        // The names have to be read after OnNeedData, because the same CDSBC object serves the
        // three groups and is filled anew for the one being printed.
        seen << manager->GroupName + u':' + goodsNames(manager->DataSet()).join(u',');
    };
    form.ActionPriceTag->trigger();
    form.ActionShelfCard->trigger();
    form.ActionBarcode->trigger();

    EXPECT_EQ(captions, groups);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Ценники:Аспирин,Бинт"), QStringLiteral("Стеллажные карты:Аспирин,Бинт"),
                                 QStringLiteral("Штрихкоды:Аспирин,Аспирин,Аспирин")}));
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));

    // Without the report manager the window says so.
    const TRegistration<IRefBooksReports> none(nullptr);
    form.ActionPriceTag->trigger();
    EXPECT_TRUE(PumpUntil([] { return messages().contains(QStringLiteral("Отчёты в этой сборке программы недоступны: Ценники")); }))
        << qPrintable(messages().join(u'\n'));
    // Still the three runs from above: the trigger without a registered report manager ended in
    // the message and never reached the runner.
    EXPECT_EQ(fr.Runs.size(), 3);
}

// "Печатать" previews the print form TBarCodeReport (its own variant, nothing stored): a page of
// the barcode's pictures, four across.
TEST_F(RefBooksReportsTest, BarcodeWindowPreviewsItsPrintForm)
{
    const TRepoEditRunnerRegistration quickReport;
    const TReportPreviewRegistration previews;
    TBarCodeForm window;
    // Twelve digits without the check digit. The sums are 4+0+2+4+6+8 = 24 and 3 × (6+1+3+5+7+9) =
    // 93, together 117, so the check digit is 3 and the labels must read back as 4601234567893.
    window.EditBAR->setText(QStringLiteral("460123456789"));
    ASSERT_FALSE(window.Picture().isNull());

    TDialogAnswers answers;
    QStringList variants;
    answers.Steps << [&variants](QDialog* d) {
        auto* choice = qobject_cast<TkmRepoManagerForm*>(d);
        // EXPECT with an explicit return, since an ASSERT can't be used in a lambda that returns a
        // value. Cancel ends the dialog if it is not the expected one.
        EXPECT_NE(choice, nullptr);
        if (!choice)
            return RepoCommand::Cancel;
        for (int i = 0; i < choice->NodeCount(); ++i)
            variants << choice->Node(i)->text(0);
        return RepoCommand::Preview;
    };
    // Stays -1 if no finished preview is ever seen, so the check after the call fails instead of
    // passing on an empty result.
    int pages = -1;
    QList<QRectF> pictures;
    bool samePicture = true;
    QStringList labels;
    QString title;
    QTimer look;
    look.setInterval(20);
    // The preview lives only while BtnPrintClick runs, so a timer started before that call
    // inspects it from inside and closes it at the end. Ticks before the window exists or before
    // its pages are finished do nothing.
    QObject::connect(&look, &QTimer::timeout, [&] {
        TRepoEditPreview* preview = FirstPreviewForm();
        if (!preview || !preview->Finished())
            return;
        // The timer has to stop first: PumpEvents below handles events, and another tick would
        // enter this handler again while it is still at work.
        look.stop();
        const TQRPreparedPages* prepared = preview->QRPrinter();
        pages = prepared->Count();
        title = preview->windowTitle();
        for (const TQRPageItem& item : prepared->Page(0).Items) {
            if (item.ItemKind == TQRPageItem::ImageKind) {
                pictures << item.Rect;
                samePicture = samePicture && item.Picture == window.Picture();
            }
        }
        // The first and the last label as a printer at 300 dpi puts them on paper.
        const QImage paper = prepared->PageImage(0, 300);
        // The method value() returns a null rectangle for a missing index, so an empty list of
        // pictures does not crash here and is reported by the size check after the call.
        for (const QRectF& r : {pictures.value(0), pictures.value(pictures.size() - 1)}) {
            // Page coordinates are 96 to the inch and the image has 300, so 96 units become 300
            // pixels. The 20 pixels added on each side keep some white paper around the bars,
            // which a barcode reader needs.
            const QRect cell = QRectF(r.topLeft() * 300 / 96, r.size() * 300 / 96).toRect().adjusted(-20, -20, 20, 20);
            labels << m_dir.filePath(QStringLiteral("label%1.png").arg(labels.size()));
            paper.copy(cell).save(labels.last());
        }
        preview->resize(900, 1000);
        preview->show();
        PumpEvents(100);
        saveShot(preview, "barcode_report_preview.png");
        preview->close();
    });
    look.start();
    window.BtnPrintClick();
    look.stop();

    EXPECT_EQ(variants, QStringList{DefaultQRVariant()});
    EXPECT_EQ(pages, 1);
    // Forty labels are ten rows of four. This is an ASSERT because the lines below index into the
    // list.
    ASSERT_EQ(pictures.size(), 40);
    EXPECT_TRUE(samePicture);
    // Four across, each within its column of the page, then the next row below.
    const TQuickRep page;
    const double left = MMToQRPixels(page.Page.LeftMargin);
    // A column is a quarter of the width between the margins. The checks below allow one pixel of
    // rounding at either edge.
    const double column = (page.PageSizePixels().width() - MMToQRPixels(page.Page.LeftMargin + page.Page.RightMargin)) / 4;
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(pictures[i].left(), left + i * column - 1);
        EXPECT_LT(pictures[i].right(), left + (i + 1) * column + 1);
        EXPECT_NEAR(pictures[i].top(), pictures[0].top(), 0.5);
    }
    // Index 4 is the first label of the second row, so it must start below the bottom of the first
    // row.
    EXPECT_GT(pictures[4].top(), pictures[3].bottom());
    EXPECT_LT(pictures.last().bottom(), page.PageSizePixels().height());
    EXPECT_TRUE(title.contains(QStringLiteral("Печать  штрих-кода"))) << qPrintable(title);
    // The stretched labels still read back.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "zbarimg (zbar-tools) is missing";
    for (const QString& label : labels) {
        // The reader is an external program run on the saved images, so the check covers the
        // scaled picture as printed and not just the number given to the window.
        const RunResult read = run(QStringLiteral("zbarimg"), {QStringLiteral("-q"), label});
        EXPECT_TRUE(read.output.contains("EAN-13:4601234567893")) << read.output.toStdString();
    }
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

// "Анкета" with a report file previews it, "Редактировать" opens it in the designer; both with
// the organisation's ID.
TEST_F(RefBooksReportsTest, QuestionnaireReportRunsWithTheOrganisation)
{
    const qint64 org = insert(QStringLiteral("insert into orgs (name, is_in_orgs) values ('Анкетируемый', 1) returning id"));
    putLocal(QStringLiteral("Анкета[Основной].FR3"));
    TFbDBIniFile ini(DM->FibDB(), QStringLiteral("INI"));
    // The stored name has spaces around it and a lower-case extension, unlike the file put above.
    // The group and variant expected below show that neither difference matters.
    ini.WriteString(QStringLiteral("orgs"), QStringLiteral("orgs_anketa_varname"), QStringLiteral(" Анкета[Основной].fr3 "));
    std::unique_ptr<tR7RefOrgsForm> form(CreateRefForm<tR7RefOrgsForm>());
    form->show();
    // The form opens its data in the background, so the test waits for an active table before it
    // looks for the record; Table() may still be null until then.
    ASSERT_TRUE(PumpUntil([&] { return !form->Opening() && form->Table() && form->Table()->Active(); }, 20000));
    ASSERT_TRUE(form->FindRec(QString::number(org)));

    QStringList seen;
    // IndexOfName gives -1 for a missing name, so the index is checked before Objects uses it. The
    // type check makes sure that the ID reaches the report as a 64-bit number and not as text.
    fr.Action = [&] {
        const TReportRunRequest& r = fr.Runs.back();
        const TStringList& vars = r.Manager->VarList();
        const int id = vars.IndexOfName(QStringLiteral("ID"));
        ASSERT_GE(id, 0);
        const QVariant value = vars.Objects(id).value<TVarListObject>().Value;
        EXPECT_EQ(value.typeId(), QMetaType::LongLong);
        seen << QStringLiteral("%1|%2|%3|%4").arg(int(r.Action)).arg(r.Manager->GroupName, r.Variant, value.toString());
    };
    TDialogAnswers answers;
    // The flag selects the action: false previews the report and true opens it in the designer, in
    // the order in which the runs are compared below.
    form->BtnAnketaClick(false);
    form->BtnAnketaClick(true);
    ini.WriteString(QStringLiteral("orgs"), QStringLiteral("orgs_anketa_varname"), QString());

    // No answers were prepared and no dialog was shown: the setting already names the group and
    // the variant, so there is nothing to choose.
    EXPECT_EQ(answers.Shown, 0);
    const QString id = QString::number(org);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("%1|Анкета|Основной|").arg(int(TReportAction::Preview)) + id,
                                 QStringLiteral("%1|Анкета|Основной|").arg(int(TReportAction::Design)) + id}));
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

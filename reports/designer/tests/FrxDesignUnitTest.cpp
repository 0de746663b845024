/*
 * Runs the template designer end to end: a template is written to the test directory, opened
 * through TFR3Manager::DesignReport, edited in the real window, saved by closing it and read back
 * from disk. DesignReport holds the caller until that window is closed, so the edits are queued
 * with QTimer::singleShot before the call and run from inside it. The callbacks report back
 * through captured locals that are checked once the call returns. The last test leaves the
 * designer out and drives the template data form directly, passing the report to Apply.
 */
#include "DesignerTestSupport.h"

#include "platform/report/FR3Template.h"
#include "platform/report/FrxReport.h"
#include "reports/FR3ManagerUnit.h"
#include "reports/designer/FrxDesignUnit.h"
#include "reports/designer/FrxTemplateDataUnit.h"

#include <QAction>
#include <QPlainTextEdit>

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

namespace {

// The first test depends on this geometry: TitleMemo starts at 0,0, so a press at (10, 10) hits
// it, and SumMemo ends at x = 400, so a click at x = 420 lands to its right. The script, the
// variable, the dialog page and the line are there to show that a save keeps what the edits don't
// touch.
const char* const TemplateText = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport Version="1" Title="Остатки">
 <Script Language="PascalScript">begin
end.</Script>
 <Variables>
  <Variable Name="Title" Value="'Остатки товаров'"/>
 </Variables>
 <Page Class="TfrxDialogPage" Name="Dialog1" Caption="Параметры" Width="320" Height="140">
  <Object Class="TfrxButtonControl" Name="Ok" Left="220" Top="96" Width="80" Height="26" Caption="OK" ModalResult="1"/>
 </Page>
 <Page Class="TfrxReportPage" Name="Page1" PaperWidth="210" PaperHeight="297" LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
  <Object Class="TfrxReportTitle" Name="Title1" Height="60">
   <Object Class="TfrxMemoView" Name="TitleMemo" Left="0" Top="0" Width="400" Height="24" FontName="DejaVu Sans" FontSize="14" Text="[Title]"/>
   <Object Class="TfrxMemoView" Name="StoreMemo" Left="0" Top="30" Width="300" Height="20" FontName="DejaVu Sans" FontSize="10" Text="Склад № 1"/>
  </Object>
  <Object Class="TfrxReportSummary" Name="Summary1" Height="40">
   <Object Class="TfrxLineView" Name="Line1" Left="0" Top="2" Width="500" Height="0"/>
   <Object Class="TfrxMemoView" Name="SumMemo" Left="0" Top="10" Width="400" Height="18" FontName="DejaVu Sans" FontSize="10" Text="Итого"/>
  </Object>
 </Page>
</TfrxReport>
)";

// Depth-first search that tests a node before its children, so with duplicate names the first one
// in document order wins. The result points into the tree that was passed in, so it is valid only
// while that tree lives and its child lists are not changed. Returns null when nothing matches.
TfrxObjectDef* FindObject(TfrxObjectDef& Def, const QString& Name)
{
    if (Def.Prop(QStringLiteral("Name")) == Name)
        return &Def;
    for (TfrxObjectDef& c : Def.Children)
        if (TfrxObjectDef* found = FindObject(c, Name))
            return found;
    return nullptr;
}

} // namespace

TEST_F(DesignerTest, FR3TemplateDesignedAndSavedPrintsAsDesigned)
{
    // Held in a local so that the registration lasts through the DesignReport call below.
    const TRepoEditDesignerRegistration registration;
    const QString file = m_dir.path() + QStringLiteral("/Goods[Design].fr3");
    {
        // The inner scope destroys the QFile, which flushes and closes it before the designer
        // opens the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(TemplateText);
    }

    TFR3Manager fr;
    bool designed = false;
    // Queued before DesignReport is entered, so it fires in the event loop that runs while the
    // window is open. The captures by reference hold because the locals outlive that call.
    QTimer::singleShot(0, [&] {
        TRepoEditDesignForm* window = nullptr;
        // The fixture has a designer window of its own among the top-level widgets. Comparing
        // Designer with the fixture's one leaves the window opened for the template.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TRepoEditDesignForm*>(w); f && f->isVisible() && f->Designer != designer)
                window = f;
        // A failed ASSERT leaves only this lambda, not the test. That is why the flag set further
        // down is checked again after DesignReport returns.
        ASSERT_TRUE(window);
        TRepoEditDesigner* d = window->Designer;
        TQREditPanelForm* p = d->Panel();
        EXPECT_FALSE(p->NDeleteVariant->isEnabled());
        TQuickRep* report = d->ThReport();
        // A memo of the template appears as a TQRLabel that carries the memo's Name as its object
        // name and the memo's Text, still unevaluated, as its Caption.
        auto* titleMemo = report->findChild<TQRLabel*>(QStringLiteral("TitleMemo"));
        ASSERT_TRUE(titleMemo);
        EXPECT_EQ(titleMemo->Caption, QStringLiteral("[Title]"));
        // Moved by the mouse and made bold.
        QTest::mousePress(d->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // In Qt a move event has NoButton as its cause and lists the held buttons separately, so
        // the left button has to be in the second argument for this to count as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 10), d->Surface()->mapToGlobal(QPointF(60, 10)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(d->Surface(), &move);
        QTest::mouseRelease(d->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
        // From x = 10 to x = 60 is 50 pixels, added to the original Left of 0. The pointer's y
        // stays the same, so Top does too.
        EXPECT_EQ(titleMemo->Left, 50);
        p->BtnFontBold->click();
        // A label of our own on the summary band (Title1 is 60 high, the bands stand 10 apart).
        d->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
        // The band starts at 60 + 10 = 70, so y = 80 is 10 pixels into it. The check of the saved
        // position below relies on this.
        QTest::mouseClick(d->Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(420, 80));
        // The label just placed is the current selection, so the panel's fields now write to it
        // and no longer to TitleMemo.
        p->EditCaption->setText(QStringLiteral("Подпись"));
        p->EditFont->setCurrentText(QStringLiteral("DejaVu Sans"));
        p->EditFontSize->setCurrentText(QStringLiteral("10"));
        designed = true;
        // Closing asks, and "Да" saves the whole template.
        TDialogAnswers answers;
        // The answers must be in place before close(), because the question is asked while close()
        // is still running. The step's return value is the dialog's result.
        answers.Steps = {[](QDialog*) { return 1; }};
        window->close();
        EXPECT_EQ(answers.Shown, 1);
    });
    // Returns only after the callback above has closed the window, so from here on the file holds
    // the saved template.
    fr.DesignReport(file);
    ASSERT_TRUE(designed);

    // Loaded afresh from disk, so the checks cover what was written and not the designer's state
    // in memory.
    TfrxReport saved;
    saved.LoadFromFile(file);
    TfrxObjectDef& root = saved.Template;
    ASSERT_TRUE(FindObject(root, QStringLiteral("TitleMemo")));
    EXPECT_EQ(FindObject(root, QStringLiteral("TitleMemo"))->IntProp(QStringLiteral("Left")), 50);
    EXPECT_TRUE(FindObject(root, QStringLiteral("TitleMemo"))->BoolProp(QStringLiteral("FontBold")));
    TfrxObjectDef* added = FindObject(root, QStringLiteral("New_TQRLabel1"));
    ASSERT_TRUE(added);
    // On saving, the label goes back to the template's own class, and its Caption becomes the Text
    // property.
    EXPECT_EQ(added->ClassName, QStringLiteral("TfrxMemoView"));
    EXPECT_EQ(added->Prop(QStringLiteral("Text")), QStringLiteral("Подпись"));
    // The script, the variables, the dialog page and the line are kept.
    ASSERT_TRUE(root.Child(QStringLiteral("Script")));
    EXPECT_TRUE(root.Child(QStringLiteral("Script"))->Text.contains(QStringLiteral("begin")));
    EXPECT_TRUE(FindObject(root, QStringLiteral("Dialog1")));
    EXPECT_TRUE(FindObject(root, QStringLiteral("Line1")));
    // The template has two Page elements, but the dialog page does not count as a report page.
    EXPECT_EQ(saved.ReportPages().size(), 1);

    // The template as it should have become, written by hand, prints the same.
    TfrxReport expected;
    // Starts from the same text as the designed file, so the only differences are the edits
    // repeated by hand below.
    expected.LoadFromBytes(TemplateText);
    FindObject(expected.Template, QStringLiteral("TitleMemo"))->SetProp(QStringLiteral("Left"), QStringLiteral("50"));
    FindObject(expected.Template, QStringLiteral("TitleMemo"))->SetProp(QStringLiteral("FontBold"), QStringLiteral("1"));
    TfrxObjectDef& sign = FindObject(expected.Template, QStringLiteral("Summary1"))
                              ->AddChild(QStringLiteral("Object"), QStringLiteral("TfrxMemoView"));
    // The size is copied from the saved label because the test never sets one. The name differs
    // from the saved one, which doesn't matter since it isn't printed.
    for (const auto& [key, value] : QList<QPair<QString, QString>>{
             {QStringLiteral("Name"), QStringLiteral("Sign")}, {QStringLiteral("Left"), added->Prop(QStringLiteral("Left"))},
             {QStringLiteral("Top"), added->Prop(QStringLiteral("Top"))},
             {QStringLiteral("Width"), added->Prop(QStringLiteral("Width"))},
             {QStringLiteral("Height"), added->Prop(QStringLiteral("Height"))},
             {QStringLiteral("FontName"), QStringLiteral("DejaVu Sans")}, {QStringLiteral("FontSize"), QStringLiteral("10")},
             {QStringLiteral("Text"), QStringLiteral("Подпись")}})
        sign.SetProp(key, value);
    // The expected template copies its position from the saved one, so comparing the prints could
    // not reveal a wrong position. This check pins it to the click.
    EXPECT_EQ(QPoint(added->IntProp(QStringLiteral("Left")), added->IntProp(QStringLiteral("Top"))), QPoint(420, 10));

    // Prepares the report and then prints it to a PDF named after the argument. The expectations
    // don't stop the test, so a path is returned even when one of them fails.
    auto render = [&](TfrxReport& Report, const QString& Name) {
        EXPECT_TRUE(Report.PrepareReport());
        const QString pdf = m_dir.path() + u'/' + Name + QStringLiteral(".pdf");
        EXPECT_TRUE(Report.Print(pdf));
        return pdf;
    };
    const QString savedPdf = render(saved, QStringLiteral("fr3saved"));
    const QString expectedPdf = render(expected, QStringLiteral("fr3expected"));
    const QStringList text = PdfPages(savedPdf);
    ASSERT_EQ(text.size(), 1);
    // The memo's text was [Title]; finding the variable's value here shows that the expression was
    // evaluated in print.
    EXPECT_TRUE(text.first().contains(QStringLiteral("Остатки товаров")));
    EXPECT_TRUE(text.first().contains(QStringLiteral("Подпись")));
    EXPECT_EQ(PdfPages(expectedPdf), text);
    // Turns the PDF's first page into an image. With -singlefile pdftoppm adds no page number, so
    // the result is the prefix plus ".png". Both images are converted to one pixel format so that
    // they can be compared directly.
    auto page = [&](const QString& Pdf, const QString& Prefix) {
        const RunResult r = run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-png"),
                                                              QStringLiteral("-singlefile"), Pdf, m_dir.path() + u'/' + Prefix});
        EXPECT_EQ(r.exitCode, 0);
        return QImage(m_dir.path() + u'/' + Prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
    };
    const QImage savedPage = page(savedPdf, QStringLiteral("fr3saved"));
    // Two null images compare equal, so without this check a failed conversion of both files would
    // pass the comparison below.
    ASSERT_FALSE(savedPage.isNull());
    // Extracted text says nothing about position or boldness; the pixels do.
    EXPECT_TRUE(savedPage == page(expectedPdf, QStringLiteral("fr3expected")));
}

// Two callbacks take turns inside one DesignReport call: the first edits page one and switches,
// the second waits for page two, edits it, fills in the template data and closes the window. Edits
// from both pages must reach the file.
TEST_F(DesignerTest, FR3TemplateMenuSwitchesPagesAndEditsDatasetsAndScript)
{
    const TRepoEditDesignerRegistration registration;
    const QString file = m_dir.path() + QStringLiteral("/Goods[Pages].fr3");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // There is no Datasets or Script element here, so whatever the saved file has of them came
        // from the dialog.
        f.write(R"(<TfrxReport>
 <Page Class="TfrxReportPage" Name="Page1"><Object Class="TfrxReportTitle" Name="T1" Height="40"><Object Class="TfrxMemoView" Name="M1" Width="300" Height="20" Text="Первая"/></Object></Page>
 <Page Class="TfrxReportPage" Name="Page2"><Object Class="TfrxReportTitle" Name="T2" Height="40"><Object Class="TfrxMemoView" Name="M2" Width="300" Height="20" Text="Вторая"/></Object></Page>
</TfrxReport>)");
    }
    // The template's designer window (not the one of the fixture's report).
    auto shown = [this] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TRepoEditDesignForm*>(w); f && f->isVisible() && f->Designer != designer)
                return f;
        // The cast gives both return statements the same type, which the lambda's deduced return
        // type requires. Null means that no such window is visible yet, and the callers then try
        // again.
        return static_cast<TRepoEditDesignForm*>(nullptr);
    };
    QStringList pages;
    // A std::function, because the lambda has to name itself to queue another try. It is declared
    // ahead of the first callback, which captures it.
    std::function<void()> second = [&] {
        // The first page's designer may still be ending: the second one is waited for.
        TRepoEditDesignForm* window = shown();
        // Looking for M2 tells the two pages apart: while page one is still loaded the lookup
        // gives null and the callback runs again 10 ms later. The null test on the window has to
        // come first.
        if (!window || !window->Designer->IsEditing || !window->Designer->ThReport()->findChild<TQRLabel*>(QStringLiteral("M2"))) {
            QTimer::singleShot(10, second);
            return;
        }
        TRepoEditDesigner* d = window->Designer;
        pages << d->ThReport()->objectName();
        d->ThReport()->findChild<TQRLabel*>(QStringLiteral("M2"))->Caption = QStringLiteral("Вторая изменена");
        // The datasets and the script of the template.
        TDialogAnswers data;
        // ASSERT macros can't be used in a lambda that returns a value, so a wrong dialog type is
        // reported with EXPECT and the step leaves before the null pointer is used.
        data.Steps = {[](QDialog* Dialog) {
            auto* form = qobject_cast<TFrxTemplateDataForm*>(Dialog);
            EXPECT_TRUE(form);
            if (!form)
                return 2;
            // The new query becomes the current entry and the edit fields belong to it, so they
            // are filled before AddLink adds the next entry.
            form->AddQuery();
            form->EditName->setText(QStringLiteral("qGoods"));
            form->EditSQL->setPlainText(QStringLiteral("select NAME from GOODS where ID = :ID"));
            form->EditParams->setPlainText(QStringLiteral("ID=VarId"));
            form->AddLink();
            form->EditScript->setPlainText(QStringLiteral("begin\nend."));
            return int(QDialog::Accepted);
        }};
        // The dialog opens and is answered within trigger(), so the count can be checked on the
        // next line.
        window->findChild<QAction*>(QStringLiteral("TemplateData"))->trigger();
        EXPECT_EQ(data.Shown, 1);
        TDialogAnswers save;
        save.Steps = {[](QDialog*) { return 1; }};
        window->close();
    };
    std::function<void()> first = [&] {
        TRepoEditDesignForm* window = shown();
        if (!window || !window->Designer->IsEditing || !window->Designer->ThReport()->findChild<TQRLabel*>(QStringLiteral("M1"))) {
            QTimer::singleShot(10, first);
            return;
        }
        pages << window->Designer->ThReport()->objectName();
        window->Designer->ThReport()->findChild<TQRLabel*>(QStringLiteral("M1"))->Caption = QStringLiteral("Первая изменена");
        // Queued before the page is switched, as the switch ends the designer this callback is
        // working with. The number in the action's name counts from zero, so TemplatePage1 opens
        // Page2.
        QTimer::singleShot(0, second);
        window->findChild<QAction*>(QStringLiteral("TemplatePage1"))->trigger();
    };
    QTimer::singleShot(0, first);
    TFR3Manager fr;
    fr.DesignReport(file);
    // Each callback adds one name when it gets past its wait, so this shows that both ran, in this
    // order, and that the report object is named after its page.
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Page1"), QStringLiteral("Page2")}));

    TfrxReport saved;
    saved.LoadFromFile(file);
    EXPECT_EQ(FindObject(saved.Template, QStringLiteral("M1"))->Prop(QStringLiteral("Text")), QStringLiteral("Первая изменена"));
    EXPECT_EQ(FindObject(saved.Template, QStringLiteral("M2"))->Prop(QStringLiteral("Text")), QStringLiteral("Вторая изменена"));
    const TfrxObjectDef* sets = saved.Template.Child(QStringLiteral("Datasets"));
    ASSERT_TRUE(sets);
    // The query and the link share one list, in the order they were added, and are told apart by
    // Tag.
    ASSERT_EQ(sets->Children.size(), 2);
    EXPECT_EQ(sets->Children[0].Tag, QStringLiteral("Query"));
    EXPECT_EQ(sets->Children[0].Prop(QStringLiteral("Name")), QStringLiteral("qGoods"));
    // The SQL is the text of a child element, while the line "ID=VarId" became a Param child with
    // VarId as its Value.
    EXPECT_EQ(sets->Children[0].Child(QStringLiteral("SQL"))->Text, QStringLiteral("select NAME from GOODS where ID = :ID"));
    EXPECT_EQ(sets->Children[0].Child(QStringLiteral("Param"))->Prop(QStringLiteral("Value")), QStringLiteral("VarId"));
    EXPECT_EQ(sets->Children[1].Tag, QStringLiteral("Link"));
    ASSERT_TRUE(saved.Template.Child(QStringLiteral("Script")));
    EXPECT_EQ(saved.Template.Child(QStringLiteral("Script"))->Text, QStringLiteral("begin\nend."));
}

// Apply returns false and explains itself through the error string when an entry is not
// acceptable. The form stays usable after a refusal, so the test corrects the same form step by
// step.
TEST_F(DesignerTest, TemplateDataRefusesNamelessTwiceNamedAndEmptyQueries)
{
    TfrxReport report;
    report.Clear();
    TFrxTemplateDataForm form(report);
    QString error;
    // The new entry is given the name Query1, as the message below shows, and starts without SQL.
    form.AddQuery();
    EXPECT_FALSE(form.Apply(report, &error));
    EXPECT_EQ(error, QStringLiteral("У запроса Query1 нет текста SQL"));
    form.EditSQL->setPlainText(QStringLiteral("select 1 from rdb$database"));
    form.AddQuery();
    // Gives the second query the first one's name. Both have SQL by now, so the clash of names is
    // the only thing left to refuse.
    form.EditName->setText(QStringLiteral("Query1"));
    form.EditSQL->setPlainText(QStringLiteral("select 2 from rdb$database"));
    EXPECT_FALSE(form.Apply(report, &error));
    EXPECT_EQ(error, QStringLiteral("Набор данных Query1 указан дважды"));
    // The entry added last is the current one, so this removes the second query and leaves the
    // first.
    form.DeleteCurrent();
    EXPECT_TRUE(form.Apply(report, &error)) << error.toStdString();
    ASSERT_TRUE(report.Template.Child(QStringLiteral("Datasets")));
    // One entry, although Apply ran three times: the refused calls left no extra datasets in the
    // report.
    EXPECT_EQ(report.Template.Child(QStringLiteral("Datasets"))->Children.size(), 1);
}

/*
 * Drives the designer's dialogs through their real controls and checks what reaches the report,
 * the variant store and the disk. Most tests queue steps in a TDialogAnswers and then press a
 * panel button or menu action; a step receives the open dialog, works on it and returns the
 * dialog's result. Steps therefore have to be queued before the action that opens the dialogs, in
 * the order in which they appear. The fixture supplies the report, its runner and an open
 * designer, and the later tests also build fresh forms to see what a saved variant restores.
 */
#include "DesignerTestSupport.h"

#include "core/kmZLIBUtils.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/designer/EditFormUnit.h"
#include "reports/designer/SeeAllUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace {

// The name dialog refuses this text as a variant name, and a runner that carries it cannot save in
// place.
const QString DefaultVariant = QStringLiteral("- Вариант по умолчанию -");

// A step that types a name into the name dialog and confirms it.
TDialogAnswers::Step TypeName(const QString& Name)
{
    // Name is captured by value because the step runs long after the caller's temporary string is
    // gone.
    return [Name](QDialog* d) {
        // The checked cast gives null if some other dialog turns up, so the test reports a failure
        // instead of writing through a wrong pointer.
        auto* named = qobject_cast<TNewVariantForm*>(d);
        EXPECT_TRUE(named);
        if (named)
            named->EditName->setText(Name);
        return 1;
    };
}

} // namespace

// Checks the text and order of the lines, the refusal of the first one, and that the chosen
// component becomes the designer's selection.
TEST_F(DesignerTest, ComponentListShowsLinesAndChoosesAfterTheFirst)
{
    // Moves the label from y 10 to y 4 so that x and y differ and a swap of the two would show in
    // the line.
    a->Top = 4;
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    // The point lies in the title band (y 0 to 60), so the new label becomes its last child and is
    // listed between LabelB and DetailBand.
    click({300, 40});
    // Starts with nothing selected, so the selection checked at the end can only come from the
    // dialog.
    select({});

    QStringList lines;
    TDialogAnswers answers;
    answers.Steps = {[&](QDialog* d) {
                         auto* list = static_cast<TSeeAllForm*>(d);
                         // Showing the dialog fills the list, so the lines can be read right after
                         // it.
                         d->show();
                         for (int i = 0; i < list->Spis->count(); ++i)
                             lines << list->Spis->item(i)->text();
                         // The first line (the report) cannot be chosen.
                         list->Spis->setCurrentRow(0);
                         list->BitBtnOk->click();
                         EXPECT_FALSE(list->UserVibor);
                         // Row 4 is the added label: QuickRep1 is 0, TitleBand 1, LabelA 2, LabelB
                         // 3.
                         list->Spis->setCurrentRow(4);
                         list->BitBtnOk->click();
                         return 1;
                     }};
    panel->BtnSeeAll->click();
    // One report, two bands, three labels and one database field make seven.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("QuickRep1 : ")));
    EXPECT_EQ(lines[2], QStringLiteral("LabelA : Текст - Итого    (x:10,y:4)"));
    EXPECT_EQ(lines[4], QStringLiteral("New_TQRLabel1 : Текст - New_TQRLabel1    (x:300,y:40)"));
    EXPECT_EQ(lines[5], QStringLiteral("DetailBand : Панель для вывода    (x:0,y:100)"));
    EXPECT_EQ(lines[6], QStringLiteral("QRDBTextName : Поле - NAME    (x:0,y:5)"));
    auto* added = form->findChild<TQRLabel*>(QStringLiteral("New_TQRLabel1"));
    // The choice replaces the selection, and the designer goes into its move frame.
    EXPECT_EQ(selection(), list({added}));
    EXPECT_EQ(designer->FrameStyle(), TFrameStyle::fsMove);
}

// Opens the properties twice, first cancelled and then confirmed. Duplex reaches the printer
// settings at once and survives the cancel, while paper, margin and columns are written only on
// confirmation.
TEST_F(DesignerTest, ReportPropertiesKeepCustomPaperAndDuplexAfterCancel)
{
    rep->Page.PaperSize = 69;
    TDialogAnswers answers;
    answers.Steps = {[](QDialog* d) {
                         auto* p = static_cast<TEditReportPropertiesForm*>(d);
                         d->show();
                         EXPECT_EQ(p->windowTitle(), QStringLiteral("Редактор свойств: (QuickRep1)"));
                         // A PaperSize of 69 shows as the "Вручную" entry.
                         EXPECT_EQ(p->EditPaperSize->currentText(), QStringLiteral("Вручную"));
                         EXPECT_EQ(p->EditLeft->value(), 10);
                         // Ticked before the cancel on purpose: the check after the first click
                         // expects the printer settings to keep it.
                         p->EditDuplex->setChecked(true);
                         p->BitBtnCancel->click();
                         return 2;
                     },
                     [](QDialog* d) {
                         auto* p = static_cast<TEditReportPropertiesForm*>(d);
                         d->show();
                         EXPECT_TRUE(p->EditDuplex->isChecked());
                         // For this entry the index equals the stored value, so PaperSize is
                         // expected to become 9.
                         p->EditPaperSize->setCurrentIndex(9);  // A4
                         p->EditLeft->setValue(25);
                         p->EditColumns->setValue(2);
                         p->BitBtnOk->click();
                         return 1;
                     }};
    panel->BtnParam->click();
    EXPECT_TRUE(rep->PrinterSettings.Duplex);
    // The cancelled dialog left the paper and the margin of 10 as they were.
    EXPECT_EQ(rep->Page.PaperSize, 69);
    EXPECT_EQ(rep->Page.LeftMargin, 10);
    panel->BtnParam->click();
    EXPECT_EQ(rep->Page.PaperSize, 9);
    EXPECT_EQ(rep->Page.LeftMargin, 25);
    EXPECT_EQ(rep->Page.Columns, 2);

    // Choosing "Вручную" sets the custom size.
    TEditReportPropertiesForm dialog;
    // FormShow reads the report through ThRepEdit, so the runner is set first. The dialog is
    // driven by direct calls here, without being opened by the panel.
    dialog.ThRepEdit = runner;
    ASSERT_TRUE(dialog.FormShow());
    // "Вручную" is the last entry, so choosing it takes PaperSize from 9 back to 69.
    dialog.EditPaperSize->setCurrentIndex(dialog.EditPaperSize->count() - 1);
    dialog.BitBtnOkClick();
    EXPECT_EQ(rep->Page.PaperSize, 69);
    // Without a runner: the error box, and the dialog stays.
    TEditReportPropertiesForm orphan;
    {
        // A separate answers object, so that Shown counts the error box alone.
        TDialogAnswers errors;
        EXPECT_FALSE(orphan.FormShow());
        EXPECT_EQ(errors.Shown, 1);
    }
}

// Walks the name dialog through an empty name, the default name, a name taken on disk and one
// taken in the store, until a free name is accepted. The dialog comes back after each refusal.
TEST_F(DesignerTest, NewVariantNamesAreRefusedUntilOneIsFree)
{
    // The folders have to exist before the file below can be created in them.
    InitRepoEditFolders();
    {
        // The last argument selects the disk (false) or the store (true). An empty file is enough
        // to occupy the name, and the block closes it before the save.
        QFile taken(RepoEditVariantFileName(QStringLiteral("TGoodsForm"), QStringLiteral("Занято"), false));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    runner->VariantName = DefaultVariant;
    // Starts as true, so the later EXPECT_FALSE also proves that the first step has run.
    bool saveHereEnabled = true;
    TDialogAnswers answers;
    answers.Steps = {[&](QDialog* d) {
                         saveHereEnabled = static_cast<TSaveVarConfirmForm*>(d)->BitBtnOk->isEnabled();
                         // Result 4 asks for saving under another name, which leads to the name
                         // dialog.
                         return 4;
                     },
                     TypeName(QString()), TypeName(DefaultVariant), TypeName(QStringLiteral("Занято")),
                     TypeName(QStringLiteral("В базе")), TypeName(QStringLiteral("Новый"))};
    store.Put(QStringLiteral("RepoEdit\\TGoodsForm[В базе].qrsa"), QByteArrayLiteral("other variant"));
    panel->NSave->trigger();
    EXPECT_FALSE(saveHereEnabled);
    // One save question and five name dialogs.
    EXPECT_EQ(answers.Shown, 6);
    // The refused name must not have touched the variant that already holds it.
    EXPECT_EQ(store.Get(QStringLiteral("RepoEdit\\TGoodsForm[В базе].qrsa")), QByteArrayLiteral("other variant"));
    const QStringList warnings = messages();
    EXPECT_TRUE(warnings.contains(QStringLiteral("Не указано наименование отчета"))) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings.contains(QStringLiteral("Недопустимое имя файла.\r Смените имя файла.")));
    // Twice, once for the file on disk and once for the entry in the store: both places are
    // searched whichever one the variant is saved to.
    EXPECT_EQ(warnings.count(QStringLiteral("Файл с указанным именем уже существует!\rПоменяйте наименование")), 2);
    EXPECT_EQ(runner->VariantName, QStringLiteral("Новый"));
    EXPECT_TRUE(runner->IsDBFile);
    EXPECT_TRUE(store.DBFileExists(QStringLiteral("RepoEdit\\TGoodsForm[Новый].qrsa")));

    // Cancelling the name saves nothing.
    runner->VariantName = QStringLiteral("Склад");
    // Assigning Steps anew reuses the same answers object: 4 asks for a new name, then 2 cancels
    // the name dialog.
    answers.Steps = {[](QDialog*) { return 4; }, [](QDialog*) { return 2; }};
    panel->NSave->trigger();
    EXPECT_FALSE(store.DBFileExists(QStringLiteral("RepoEdit\\TGoodsForm[Склад].qrsa")));
}

// Runs the same rename for a variant in the store and for one on disk, and checks that the old
// name is gone and the new one exists.
TEST_F(DesignerTest, RenameMovesTheVariantInTheStoreAndOnDisk)
{
    for (const bool inStore : {true, false}) {
        runner->IsDBFile = inStore;
        runner->VariantName = QStringLiteral("Старый");
        // The variant is saved first, so that there is something to move.
        runner->SaveReport();
        // FileName() follows VariantName and IsDBFile, so the old path has to be kept before the
        // rename changes it.
        const QString before = runner->FileName();
        TDialogAnswers answers;
        QString shown;
        answers.Steps = {[&](QDialog* d) {
            auto* named = static_cast<TGetNameForm*>(d);
            shown = named->EditName->text();
            named->EditName->setText(QStringLiteral("Новое имя"));
            return 1;
        }};
        panel->NChangeVariantName->trigger();
        // The dialog opens with the current name filled in.
        EXPECT_EQ(shown, QStringLiteral("Старый"));
        EXPECT_EQ(runner->VariantName, QStringLiteral("Новое имя"));
        const QString after = runner->FileName();
        if (inStore) {
            EXPECT_FALSE(store.DBFileExists(before));
            EXPECT_TRUE(store.DBFileExists(after));
            EXPECT_TRUE(after.contains(QStringLiteral("[Новое имя]")));
        } else {
            EXPECT_FALSE(QFileInfo::exists(before));
            EXPECT_TRUE(QFileInfo::exists(after));
        }
    }
}

// Follows one variant through a refused close, a close without saving, a clear, a reopening and a
// delete, checking each time whether the save question appears. The blocks build on one another,
// so their order matters.
TEST_F(DesignerTest, CloseAsksToSaveButNotAfterDeleteOrClear)
{
    runner->IsDBFile = true;
    runner->SaveReport();
    const QString file = runner->FileName();
    QStringList asked;
    auto answer = [&](int Result) {
        // Result is copied since answer() has returned by the time the step runs; asked is a
        // reference, so the texts reach the test.
        return [&asked, Result](QDialog* d) {
            QStringList texts;
            for (QLabel* l : d->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts << l->text();
            asked << texts.join(u'|');
            return Result;
        };
    };
    {
        // The third button refuses the close.
        TDialogAnswers answers;
        // Result 5 keeps the window open and the designer in editing.
        answers.Steps = {answer(5)};
        designer->Form()->close();
        EXPECT_TRUE(designer->Form()->isVisible());
        EXPECT_TRUE(designer->IsEditing);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().contains(QStringLiteral("Сохранить изменения ?"))) << asked.first().toStdString();
        // "Нет" closes and saves nothing.
        a->Left = 77;
        answers.Steps = {answer(2)};
        designer->Form()->close();
        EXPECT_FALSE(designer->Form()->isVisible());
        EXPECT_FALSE(designer->IsEditing);
    }
    // Clearing keeps the variant, with no differences, and the close asks nothing.
    runner->SaveReport();
    // The previous close ended editing, so the designer is entered again before the next action.
    designer->Enter();
    {
        TDialogAnswers answers;
        answers.Steps = {[](QDialog*) { return 1; }, [](QDialog*) { return 1; }};
        panel->NClearVariant->trigger();
        // Both dialogs belong to the clearing; a save question on the close would make a third.
        EXPECT_EQ(answers.Shown, 2);
    }
    EXPECT_FALSE(designer->Form()->isVisible());
    EXPECT_FALSE(designer->IsEditing);
    EXPECT_FALSE(panel->CannotSave);
    ASSERT_TRUE(store.DBFileExists(file));
    {
        // Reads the cleared variant into a newly built form. Report name, variant name and
        // IsDBFile together locate the variant, so they are set before RestoreReport.
        auto fresh = MakePrintForm(goods.get());
        TRepoEdit again(fresh.get());
        again.Loaded();
        again.ReportName = runner->ReportName;
        again.VariantName = runner->VariantName;
        again.IsDBFile = true;
        again.RestoreReport();
        // 10 is the position from MakePrintForm: the cleared variant moves nothing.
        EXPECT_EQ(fresh->findChild<TQRLabel*>(QStringLiteral("LabelA"))->Left, 10);
    }
    // The next close asks again.
    designer->Enter();
    {
        TDialogAnswers answers;
        // No steps are queued, so the test only counts that the question came up.
        designer->Form()->close();
        EXPECT_EQ(answers.Shown, 1);
    }
    // Deleting removes the variant; no question on close.
    designer->Enter();
    {
        TDialogAnswers answers;
        answers.Steps = {[](QDialog*) { return 1; }, [](QDialog*) { return 1; }};
        panel->NDeleteVariant->trigger();
        // Again only the two dialogs of the action itself, with no save question after them.
        EXPECT_EQ(answers.Shown, 2);
    }
    EXPECT_FALSE(store.DBFileExists(file));
    EXPECT_FALSE(designer->Form()->isVisible());
}

// Edits the report through mouse and panel, saves it, reads the stored bytes with an independent
// decoder, and then compares the printout of the edited report with that of a fresh form restored
// from the store, by text and by pixels.
TEST_F(DesignerTest, DesignedVariantPrintsTheSameAfterItsRoundTripThroughTheStore)
{
    // Moved, restyled, a label, a barcode and a full-height line added, one switched off.
    drag({20, 15}, {41, 31});
    select({a});
    panel->BtnFontBold->click();
    panel->EditFontSize->setCurrentText(QStringLiteral("14"));
    // Only arms the designer; the object is created by the next click on the surface, at that
    // point.
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRLabel"));
    click({330, 35});
    panel->EditCaption->setText(QStringLiteral("Подпись"));
    designer->CreateNewAPPENDOBJ(QStringLiteral("TREBarcode"));
    click({400, 5});
    auto* bar = form->findChild<TREBarcode*>(QStringLiteral("New_TREBarcode1"));
    ASSERT_TRUE(bar);
    // Placed at (400, 5), the barcode then reaches x 550 and y 55, still inside the title band of
    // 600 by 60.
    bar->SetBounds(bar->Left, bar->Top, 150, 50);
    select({bar});
    panel->EditCaption->setText(QStringLiteral("'460123456789'"));
    designer->CreateNewAPPENDOBJ(QStringLiteral("TQRShapeAH"));
    // y 110 lies in the detail band (100 to 140), which is why PARENT=DETAILBAND is expected in
    // the saved text.
    click({300, 110});
    select({b});
    // Switches LabelB off, so its "Прайс" has to be missing from the printed page.
    panel->EditEnabled->setChecked(false);
    EXPECT_FALSE(b->Enabled);

    runner->IsDBFile = true;
    TDialogAnswers answers;
    answers.Steps = {[](QDialog* d) {
        // The fixture's variant has a name of its own, so saving in place is offered, unlike with
        // the default variant.
        EXPECT_TRUE(static_cast<TSaveVarConfirmForm*>(d)->BitBtnOk->isEnabled());
        return 1;
    }};
    panel->NSave->trigger();
    const QString file = RepoEditVariantFileName(QStringLiteral("TGoodsForm"), QStringLiteral("Склад"), true);
    ASSERT_TRUE(store.DBFileExists(file));

    // The variant as Python's zlib reads it.
    const QString qrsa = m_dir.path() + QStringLiteral("/variant.qrsa");
    {
        // The block closes the file, so its data is written out before Python opens it.
        QFile f(qrsa);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(store.Get(file));
    }
    // Decoding outside the program shows that the stored variant is a zlib stream of cp1251 text,
    // not merely something its own reader accepts.
    const RunResult py = run(QStringLiteral("python3"),
                             {QStringLiteral("-c"),
                              QStringLiteral("import sys,zlib; sys.stdout.buffer.write(zlib.decompress("
                                             "open(sys.argv[1],'rb').read()).decode('cp1251').encode('utf-8'))"),
                              qrsa});
    ASSERT_EQ(py.exitCode, 0);
    const QString text = QString::fromUtf8(py.output);
    for (const QString& key : {QStringLiteral("[New_TQRLabel1]"), QStringLiteral("CAPTION=Подпись"),
                               QStringLiteral("[New_TREBarcode1]"), QStringLiteral("TYPE=TREBARCODE"),
                               QStringLiteral("[New_TQRShapeAH1]"), QStringLiteral("PARENT=DETAILBAND"),
                               QStringLiteral("Font.Style.IsBold=1")})
        EXPECT_TRUE(text.contains(key)) << key.toStdString();
    // [^\[]* cannot cross into the next section, so the ENABLED=0 found has to be LabelB's.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("\\[LabelB\\][^\\[]*ENABLED=0"))));

    // The designed report and a fresh form with the variant print the same.
    auto render = [&](TQuickRep* Report, const QString& Name) {
        Report->PrinterSettings.OutputFileName = m_dir.path() + u'/' + Name + QStringLiteral(".pdf");
        EXPECT_TRUE(Report->Print());
        return Report->PrinterSettings.OutputFileName;
    };
    // Both printouts read the same dataset, so it is put back to the first record before each of
    // them.
    goods->First();
    const QString designed = render(rep, QStringLiteral("designed"));
    auto fresh = MakePrintForm(goods.get());
    TRepoEdit reopened(fresh.get());
    reopened.Loaded();
    reopened.ReportName = QStringLiteral("TGoodsForm");
    reopened.VariantName = QStringLiteral("Склад");
    reopened.IsDBFile = true;
    reopened.RestoreReport();
    goods->First();
    const QString restored = render(reopened.ThReport(), QStringLiteral("restored"));

    const QStringList designedText = PdfPages(designed);
    ASSERT_FALSE(designedText.isEmpty());
    EXPECT_TRUE(designedText.first().contains(QStringLiteral("Подпись")));
    EXPECT_FALSE(designedText.first().contains(QStringLiteral("Прайс")));
    EXPECT_EQ(PdfPages(restored), designedText);
    // Prefix has to differ between calls, since the pictures are collected by that name from one
    // shared folder.
    auto pages = [&](const QString& Pdf, const QString& Prefix) {
        const RunResult r = run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"),
                                                              QStringLiteral("-png"), Pdf, m_dir.path() + u'/' + Prefix});
        EXPECT_EQ(r.exitCode, 0);
        QStringList files = QDir(m_dir.path()).entryList({Prefix + QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QList<QImage> images;
        for (const QString& f : files)
            images << QImage(m_dir.path() + u'/' + f).convertToFormat(QImage::Format_RGB32);
        return images;
    };
    const QList<QImage> before = pages(designed, QStringLiteral("designed"));
    const QList<QImage> after = pages(restored, QStringLiteral("restored"));
    // Two empty lists would pass the comparison below without checking a page.
    ASSERT_FALSE(before.isEmpty());
    // An assertion that stops the test, because the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(before.size(), after.size());
    for (int i = 0; i < before.size(); ++i)
        EXPECT_TRUE(before[i] == after[i]) << "page " << i + 1;
}

// Opens the designer by way of the report manager instead of the fixture, changes a label in the
// window that appears, and checks that closing it saves the variant under the registered form
// name.
TEST_F(DesignerTest, ReportManagerOpensAQuickReportVariantInTheDesigner)
{
    TClientDataSet* data = goods.get();
    QRFormClass::Register(QStringLiteral("TGoodsDesignForm"), [data](QObject* Owner) -> QObject* {
        // release() gives up the unique_ptr, and setParent makes Owner responsible for deleting
        // the form.
        QObject* made = MakePrintForm(data).release();
        made->setParent(Owner);
        return made;
    });
    // The two registrations are kept as locals, so they last through the OpenDesigner call below.
    const TRepoEditRunnerRegistration runners;
    const TRepoEditDesignerRegistration designers;
    TRepoManager manager;
    manager.QRFormClass = QStringLiteral("TGoodsDesignForm");
    TReportRunRequest request;
    request.Manager = &manager;
    request.Action = TReportAction::Design;
    request.Variant = QStringLiteral("Склад");
    request.IsDBFile = true;
    bool opened = false;
    // Queued before OpenDesigner, because the event loop that runs while the designer is open is
    // what executes it.
    QTimer::singleShot(0, [&] {
        TRepoEditDesignForm* window = nullptr;
        // The fixture's own design window exists as well, so it is left out by comparing the
        // designer.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TRepoEditDesignForm*>(w); f && f->isVisible() && f->Designer != designer)
                window = f;
        // Inside a lambda this leaves only the lambda; opened then stays false and fails the test
        // outside.
        ASSERT_TRUE(window);
        opened = true;
        TRepoEditDesigner* d = window->Designer;
        EXPECT_EQ(d->Runner.ReportName, QStringLiteral("TGoodsDesignForm"));
        auto* label = d->ThReport()->findChild<TQRLabel*>(QStringLiteral("LabelA"));
        label->Left = 66;
        TDialogAnswers answers;
        answers.Steps = {[](QDialog*) { return 1; }, [](QDialog*) { return 1; }};  // save, and save here
        d->Panel()->BtnCancel->click();
        EXPECT_EQ(answers.Shown, 2);
    });
    Registered<IReportDesignerOpener>()->OpenDesigner(request);
    ASSERT_TRUE(opened);
    const QString file = RepoEditVariantFileName(QStringLiteral("TGoodsDesignForm"), QStringLiteral("Склад"), true);
    ASSERT_TRUE(store.DBFileExists(file));
    // 66 was set only in the window opened here, so finding it proves that this window's report
    // was saved.
    EXPECT_TRUE(ZLibDecompressBytes(store.Get(file)).contains("LEFT=66"));
}

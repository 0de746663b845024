/*
 * Drives the report manager's window: cloning, deleting, the rights behind its commands, the
 * result codes it closes with, and the small dialogs it opens. Variants live either in the store
 * or in the local reports folder, and a node carries both its format, as an image number, and its
 * place, as node data. The tests prepare files in one place or the other, add matching nodes by
 * hand and call the handlers or click the widgets. Answers for dialogs are queued beforehand in
 * TDialogAnswers, and refusals are read from messages().
 */
#include "reports/kmRepoManagerFormUnit.h"

#include "gui/kmConfirmUnit.h"
#include "reports/RepoDialogsUnit.h"
#include "reports/tests/ReportsTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

namespace {

// Finds the first node with both this text and this image, or nullptr. The text alone is not
// enough, since a QuickReport variant and an Excel one may bear the same name.
QTreeWidgetItem* findNode(TkmRepoManagerForm& Form, const QString& Text, int Image)
{
    for (int i = 0; i < Form.NodeCount(); ++i) {
        if (Form.Node(i)->text(0) == Text && TkmRepoManagerForm::NodeImage(Form.Node(i)) == Image)
            return Form.Node(i);
    }
    return nullptr;
}

// Builds an answer for the name dialog: it notes the name found in the field, puts Name there and
// accepts. Another kind of dialog fails the test and is cancelled with 2. The lambda copies the
// pointers, not what they point to, so Seen and CompressionEnabled must outlive the queued step.
TDialogAnswers::Step named(const QString& Name, QStringList* Seen = nullptr, bool* CompressionEnabled = nullptr)
{
    return [=](QDialog* d) {
        auto* save = qobject_cast<TSaveDialogForm*>(d);
        EXPECT_NE(save, nullptr) << qPrintable(d->metaObject()->className());
        if (!save)
            return 2;
        if (Seen)
            *Seen << save->EditName->text();
        if (CompressionEnabled)
            *CompressionEnabled = save->CheckUseCompression->isEnabled();
        save->EditName->setText(Name);
        return 1;
    };
}

} // namespace

class RepoManagerFormTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        // The group name is the first part of the variants' file names, as in Счет[А4].FR3.
        manager.GroupName = QStringLiteral("Счет");
    }
    TRepoManager manager;
};

TEST_F(RepoManagerFormTest, CloneOfADiskVariantGoesPackedIntoTheStore)
{
    // 1600 bytes of one repeated word pack well, so the stored size can show whether packing took
    // place.
    const QByteArray content = QByteArray("<report>").repeated(200);
    putLocal(QStringLiteral("Счет[А4].FR3"), content);
    TkmRepoManagerForm form(&manager);
    // Image 6 goes with FastReport files, 7 with Excel and 0 with QuickReport. The last argument
    // is 0 for a variant on disk and 1 for one in the store.
    form.Select(form.AddVariant(QStringLiteral("А4"), 6, 0));

    TDialogAnswers answers;
    bool compression = false;
    answers.Steps << named(QStringLiteral("Копия"), nullptr, &compression);
    form.NCloneReportClick();

    EXPECT_TRUE(compression) << "packing may be chosen for FastReport";
    // Get returns the content unpacked, while Raw shows the bytes as they are stored; comparing
    // both proves that packing is invisible to the reader.
    EXPECT_EQ(store.Get(QStringLiteral("RepoEdit\\Счет[Копия].FR3")), content);
    EXPECT_LT(store.Raw(QStringLiteral("RepoEdit\\Счет[Копия].FR3")).size(), content.size()) << "stored packed";
    QTreeWidgetItem* copy = findNode(form, QStringLiteral("Копия"), 6);
    ASSERT_NE(copy, nullptr);
    // The source was on disk, yet the copy is marked as lying in the store.
    EXPECT_EQ(TkmRepoManagerForm::NodeData(copy), 1);
    EXPECT_TRUE(copy->font(0).underline());
    // The copy becomes the selected node, so the next clone starts from it and not from the disk
    // variant.
    EXPECT_EQ(form.Selected(), copy);

    // From the store the copy stays in the store.
    TDialogAnswers again;
    again.Steps << named(QStringLiteral("Вторая"));
    form.NCloneReportClick();
    EXPECT_EQ(store.Get(QStringLiteral("RepoEdit\\Счет[Вторая].FR3")), content);
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

TEST_F(RepoManagerFormTest, CloneRefusesBadNamesAndAsksAgain)
{
    store.Put(QStringLiteral("RepoEdit\\Счет[Есть].qrsa"), "qr");
    store.Put(QStringLiteral("RepoEdit\\Счет[Узкий].qrsa"), "qr");
    TkmRepoManagerForm form(&manager);
    form.Select(form.AddVariant(QStringLiteral("Узкий"), 0, 1));

    TDialogAnswers answers;
    QStringList seen;
    bool compression = true;
    // Seven names are refused in turn by one click, and the eighth answer gives up with 2; without
    // it the dialog would go on asking.
    answers.Steps << named(QString(), &seen, &compression) << named(QStringLiteral("***"), &seen)
                  << named(QStringLiteral("\"\""), &seen) << named(QStringLiteral("a]b"), &seen)
                  << named(QStringLiteral("../x"), &seen) << named(QStringLiteral("- Вариант по умолчанию -"), &seen)
                  << named(QStringLiteral("Есть"), &seen)
                  << [&seen](QDialog* d) {
                         seen << qobject_cast<TSaveDialogForm*>(d)->EditName->text();
                         return 2;
                     };
    form.NCloneReportClick();

    EXPECT_FALSE(compression) << "packing is chosen only for FastReport";
    // The field starts empty, and from the second opening on it shows the name just refused, so
    // the list runs one step behind the answers.
    EXPECT_EQ(seen, (QStringList{QString(), QString(), QStringLiteral("***"), QStringLiteral("\"\""),
                                 QStringLiteral("a]b"), QStringLiteral("../x"), QStringLiteral("- Вариант по умолчанию -"),
                                 QStringLiteral("Есть")}))
        << "the dialog stays with the name";
    const QString badName = QStringLiteral("Недопустимые символы в имени файла");
    // The four errors about characters belong to "***", the two quotes, "a]b" and "../x". The
    // empty name, the default name and the taken one have messages of their own.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Не указано имя варианта"), badName, badName, badName, badName,
                                       QStringLiteral("Недопустимое имя отчета QR (по умолчанию)"),
                                       QStringLiteral("Вариант с таким именем уже существует во внутренней файловой системе базы")}));
    EXPECT_EQ(form.NodeCount(), 1);

    // A FastReport or Excel variant may take the default QuickReport name.
    CloseHints();
    PumpEvents(20);
    store.Put(QStringLiteral("RepoEdit\\Счет[Банк].XLS"), "xls");
    form.Select(form.AddVariant(QStringLiteral("Банк"), 7, 1));
    TDialogAnswers excel;
    excel.Steps << named(QStringLiteral("- Вариант по умолчанию -"));
    form.NCloneReportClick();
    EXPECT_EQ(store.Get(QStringLiteral("RepoEdit\\Счет[- Вариант по умолчанию -].XLS")), QByteArray("xls"));
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

TEST_F(RepoManagerFormTest, CloneWithoutAStoreCopiesOnDisk)
{
    // The store is taken out before the form is built, so cloning has only the disk to work with.
    // It is put back right after the clone.
    RemoveScreenDataModule(&store);
    putLocal(QStringLiteral("Счет[А4].XLS"), "xls");
    putLocal(QStringLiteral("Счет[Есть].XLS"), "old");
    TkmRepoManagerForm form(&manager);
    form.Select(form.AddVariant(QStringLiteral("А4"), 7, 0));
    TDialogAnswers answers;
    // The taken name is refused and its file keeps "old"; the second name is accepted in the same
    // run.
    answers.Steps << named(QStringLiteral("Есть")) << named(QStringLiteral("Новый"));
    form.NCloneReportClick();
    AddScreenDataModule(&store);

    EXPECT_EQ(messages(), QStringList{QStringLiteral("Вариант с таким именем существует")});
    EXPECT_EQ(readFile(GetLocalReportsDir() + QStringLiteral("Счет[Есть].XLS")), QByteArray("old"));
    EXPECT_EQ(readFile(GetLocalReportsDir() + QStringLiteral("Счет[Новый].XLS")), QByteArray("xls"));
    // Node data 0: the copy is on disk like its source.
    EXPECT_EQ(TkmRepoManagerForm::NodeData(findNode(form, QStringLiteral("Новый"), 7)), 0);
}

TEST_F(RepoManagerFormTest, DeleteAsksAndRemovesFromStoreOrDisk)
{
    putLocal(QStringLiteral("Счет[Диск].FR3"));
    store.Put(QStringLiteral("RepoEdit\\Счет[База].FR3"), "fr");
    manager.QRFormClass = QStringLiteral("TBillForm");
    TkmRepoManagerForm form(&manager);
    QTreeWidgetItem* disk = form.AddVariant(QStringLiteral("Диск"), 6, 0);
    QTreeWidgetItem* base = form.AddVariant(QStringLiteral("База"), 6, 1);
    QTreeWidgetItem* def = form.AddVariant(QStringLiteral("- Вариант по умолчанию -"), 0, 0);

    TDialogAnswers answers;
    // With nothing selected, and then with the default variant, a message comes instead of a
    // question, which is why no dialog may have been shown by then.
    form.Select(nullptr);
    form.NDeleteClick();
    form.Select(def);
    form.NDeleteClick();
    EXPECT_EQ(answers.Shown, 0);
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Не выбран вариант, который нужно удалить"),
                                       QStringLiteral("Нельзя удалить вариант QuickReport по умолчанию")}));

    auto confirm = [](int Answer) { return [Answer](QDialog*) { return Answer; }; };
    // One answer for each question: the disk variant is first kept, then deleted, and the third
    // answer confirms the variant in the store.
    answers.Steps << confirm(2) << confirm(1) << confirm(1);
    form.Select(disk);
    form.NDeleteClick();
    EXPECT_TRUE(QFile::exists(GetLocalReportsDir() + QStringLiteral("Счет[Диск].FR3"))) << "not confirmed";
    form.NDeleteClick();
    EXPECT_FALSE(QFile::exists(GetLocalReportsDir() + QStringLiteral("Счет[Диск].FR3")));
    form.Select(base);
    form.NDeleteClick();
    EXPECT_FALSE(store.DBFileExists(QStringLiteral("RepoEdit\\Счет[База].FR3")));
    EXPECT_EQ(answers.Shown, 3);
    // Both deleted variants have also left the tree, and only the default one is still there.
    EXPECT_EQ(form.NodeCount(), 1);
    EXPECT_EQ(form.Node(0)->text(0), QStringLiteral("- Вариант по умолчанию -"));
}

TEST_F(RepoManagerFormTest, EditingCommandsFollowTheRightAndTheNode)
{
    // What is expected for a right and a node. Cloning needs the right and a variant other than
    // the default; converting needs a QuickReport variant (image 0) other than the default, with
    // or without the right.
    struct Case
    {
        bool Right;
        QString Node;
        int Image;
        bool Clone;
        bool Convert;
    } cases[] = {
        {true, QStringLiteral("- Вариант по умолчанию -"), 0, false, false},
        {true, QStringLiteral("Узкий"), 0, true, true},
        {false, QStringLiteral("Узкий"), 0, false, true},
        {true, QStringLiteral("А4"), 6, true, false},
    };
    for (const Case& c : cases) {
        // Set before the form is built, and put back at the end of each pass.
        const TScopedValue<std::atomic<bool>> right(DMAccessFlags().PrintEdit, c.Right);
        TkmRepoManagerForm form(&manager);
        form.Select(form.AddVariant(c.Node, c.Image, 0));
        // The menu's handler is called directly, as the menu itself is not opened here.
        form.kmPopupMenu1Popup();
        EXPECT_EQ(form.NCloneReport->isEnabled(), c.Clone) << qPrintable(c.Node) << c.Right;
        EXPECT_EQ(form.NConverterQR2FR->isEnabled(), c.Convert) << qPrintable(c.Node) << c.Right;
        // Buttons and menu actions have only QObject in common, so the state and the caption are
        // read as properties, which both kinds have.
        for (QObject* o : std::initializer_list<QObject*>{form.BitBtnEdit, form.NEdit, form.NDelete, form.NCreateFR,
                                                          form.NCreateXLS, form.NCreateQR})
            EXPECT_EQ(o->property("enabled").toBool(), c.Right) << o->property("text").toString().toStdString();
        // Printing and previewing remain available without the right to edit.
        EXPECT_TRUE(form.BitBtnPrint->isEnabled() && form.N1->isEnabled() && form.N2->isEnabled());
    }
}

TEST_F(RepoManagerFormTest, ButtonsAndMenuCloseWithTheirResults)
{
    struct Case
    {
        std::function<void(TkmRepoManagerForm&)> Press;
        int Result;
    } cases[] = {
        {[](TkmRepoManagerForm& f) { f.BitBtnPrint->click(); }, 201},
        {[](TkmRepoManagerForm& f) { f.BitBtnPreview->click(); }, 202},
        {[](TkmRepoManagerForm& f) { f.BitBtnExport->click(); }, 203},
        {[](TkmRepoManagerForm& f) { f.BitBtnEdit->click(); }, 200},
        {[](TkmRepoManagerForm& f) { f.BitBtnNo->click(); }, 2},
        {[](TkmRepoManagerForm& f) { f.N1->trigger(); }, 202},
        {[](TkmRepoManagerForm& f) { f.N2->trigger(); }, 201},
        {[](TkmRepoManagerForm& f) { f.NConverterQR2FR->trigger(); }, 210},
        {[](TkmRepoManagerForm& f) { f.NCreateQR->trigger(); }, 250},
        {[](TkmRepoManagerForm& f) { f.NCreateXLS->trigger(); }, 251},
        {[](TkmRepoManagerForm& f) { f.NCreateFR->trigger(); }, 252},
        {[](TkmRepoManagerForm& f) {
             f.EditCurrentVariant->itemDoubleClicked(f.Node(0), 0);
         }, 202},
    };
    for (const Case& c : cases) {
        // The name is set again in each pass. Only the export result 203 may clear it, and the
        // comparison below also fails if another command does.
        manager.ExportFileName = QStringLiteral("/tmp/x.pdf");
        TkmRepoManagerForm form(&manager);
        form.AddVariant(QStringLiteral("А4"), 6, 0);
        form.open();
        c.Press(form);
        EXPECT_EQ(form.result(), c.Result);
        EXPECT_EQ(manager.ExportFileName.isEmpty(), c.Result == 203) << "export asks for its file";
    }
}

TEST_F(RepoManagerFormTest, StyleDialogSetsThePreviewStyle)
{
    TkmRepoManagerForm form(&manager);
    TDialogAnswers answers;
    bool standardShown = false;
    // The first dialog must open on the standard style and accepts MDI. The second must open on
    // MDI, which shows that the choice was kept, and its change is dropped because it returns 2.
    answers.Steps << [&standardShown](QDialog* d) {
        auto* style = qobject_cast<TRepoManagerFormStyleForm*>(d);
        standardShown = style->RBSTD->isChecked();
        style->RBMDI->setChecked(true);
        return 1;
    } << [](QDialog* d) {
        auto* style = qobject_cast<TRepoManagerFormStyleForm*>(d);
        EXPECT_TRUE(style->RBMDI->isChecked());
        style->RBSTD->setChecked(true);
        return 2;
    };
    form.BtnStyle->click();
    EXPECT_TRUE(standardShown);
    EXPECT_EQ(manager.PreviewFormStyle, fsMDIChild);
    form.BtnStyle->click();
    EXPECT_EQ(manager.PreviewFormStyle, fsMDIChild) << "cancelled";
}

TEST_F(RepoManagerFormTest, SecondWindowIsShiftedBySmallCaption)
{
    TkmRepoManagerForm first(&manager);
    first.show();
    // The window has to be on screen before the next form is built, since the later one is placed
    // relative to it.
    PumpEvents(20);
    TkmRepoManagerForm second(&manager);
    const int step = second.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    ASSERT_GT(step, 0);
    second.show();
    PumpEvents(20);
    TkmRepoManagerForm third(&manager);
    third.AddVariant(QStringLiteral("А4"), 6, 0);
    third.AddVariant(QStringLiteral("Банк"), 7, 1);
    third.Select(third.AddVariant(QStringLiteral("Узкий"), 0, 0));
    third.AddVariant(QStringLiteral("- Вариант по умолчанию -"), 0, 0);
    third.show();
    PumpEvents(20);
    // The third window stands lower than the second by exactly one title bar height.
    EXPECT_EQ(third.pos().y() - second.pos().y(), step);
    saveShot(&third, QStringLiteral("choice"));
}

TEST_F(RepoManagerFormTest, ExcelNameDialogAsksUntilANameIsGiven)
{
    TDialogAnswers answers;
    // The first answer accepts without entering a name, so the dialog must come up again; if it
    // were of another type, 2 would cancel it and the name check would fail.
    answers.Steps << [](QDialog* d) { return qobject_cast<TGetXLSRepoNameDialogForm*>(d) ? 1 : 2; }
                  << [](QDialog* d) {
                         qobject_cast<TGetXLSRepoNameDialogForm*>(d)->EditName->setText(QStringLiteral("Остатки"));
                         return 1;
                     };
    EXPECT_EQ(GetXLSRepoName(), QStringLiteral("Остатки"));
    EXPECT_EQ(answers.Shown, 2);
    // Cancelling is the other way out of the loop, and it gives an empty name.
    answers.Steps << [](QDialog*) { return 2; };
    EXPECT_EQ(GetXLSRepoName(), QString());
}

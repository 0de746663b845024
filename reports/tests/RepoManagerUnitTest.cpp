/*
 * Checks how TRepoManager builds and splits report file names, lists variants from disk and store,
 * remembers the user's choice and hands the run to the engine of the right kind. The engines are
 * replaced by recorders, so a test compares the request that arrives instead of a printed page. A
 * step queued in TDialogAnswers plays the user: it looks at the window and returns the command
 * that Execute then carries out. The reports ini file, the notices and the manager's current name
 * carry over from one Execute to the next, so tests clear them where a clean start matters.
 */
#include "reports/RepoManagerUnit.h"

#include "core/kmStringUtilsCodePage.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "reports/RepoDialogsUnit.h"
#include "reports/ScriptReportRunner.h"
#include "reports/kmRepoManagerFormUnit.h"
#include "reports/tests/ReportsTestSupport.h"
#include "testkit/TestUser.h"
#include "services/IniFiles.h"
#include "scripting/FastScriptUnitRunner.h"
#include "core/ScopedValue.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>
#include <tuple>

namespace {

// A plain copy of what a tree node shows, which can be compared after the window is gone. In these
// tests Image tells the kind, 6 for FastReport, 7 for Excel and 0 for QuickReport, and Data is 1
// for a variant from the store and 0 for the others.
struct NodeView
{
    QString Text;
    int Image;
    int Data;
    // Comparing whole lists of nodes relies on this operator.
    bool operator==(const NodeView&) const = default;
};

// GoogleTest finds this function by its name and prints a node as text, such as "А4/6/1", when a
// comparison fails. It has to stay in the namespace of NodeView to be found.
void PrintTo(const NodeView& n, std::ostream* os)
{
    *os << n.Text.toStdString() << '/' << n.Image << '/' << n.Data;
}

QList<NodeView> nodesOf(TkmRepoManagerForm* Form)
{
    QList<NodeView> nodes;
    for (int i = 0; i < Form->NodeCount(); ++i) {
        QTreeWidgetItem* n = Form->Node(i);
        nodes.append({n->text(0), TkmRepoManagerForm::NodeImage(n), TkmRepoManagerForm::NodeData(n)});
    }
    return nodes;
}

// The text alone is not enough, since a FastReport and an Excel variant may share a name. If disk
// and store both have the same kind and name, the first node wins. The result is null when nothing
// matches, which one row of the refusals test uses on purpose.
QTreeWidgetItem* nodeNamed(TkmRepoManagerForm* Form, const QString& Text, int Image)
{
    for (int i = 0; i < Form->NodeCount(); ++i) {
        if (Form->Node(i)->text(0) == Text && TkmRepoManagerForm::NodeImage(Form->Node(i)) == Image)
            return Form->Node(i);
    }
    return nullptr;
}

// The choice window as a step: the test looks at it and returns the command.
TDialogAnswers::Step choice(std::function<int(TkmRepoManagerForm*)> Look)
{
    // The callback is copied into the step, because the step runs later, when Execute opens the
    // window.
    return [Look](QDialog* d) {
        auto* form = qobject_cast<TkmRepoManagerForm*>(d);
        EXPECT_NE(form, nullptr) << qPrintable(d->metaObject()->className());
        // A window of another class is answered with 2, the same value that cancels in the tree
        // test, so a wrong dialog does not start a run.
        return form ? Look(form) : 2;
    };
}

TDialogAnswers::Step nameDialog(const QString& Name, QStringList* Seen = nullptr)
{
    return [Name, Seen](QDialog* d) {
        auto* save = qobject_cast<TSaveDialogForm*>(d);
        EXPECT_NE(save, nullptr);
        if (!save)
            return 2;
        if (Seen)
            *Seen << save->EditName->text();
        save->EditName->setText(Name);
        return 1;
    };
}

} // namespace

TEST(RepoManagerNames, FileNamesFollowKindStoreAndFormClass)
{
    // The local reports folder is made independent of the user's home directory, and the old value
    // returns at the end of the test.
    const TScopedEnv data("XDG_DATA_HOME", QByteArrayLiteral("/tmp"));
    TRepoManager m;
    m.GroupName = QStringLiteral("Накладная");
    m.CurrentReportName = QStringLiteral("А4");
    const QString local = GetLocalReportsDir();
    // An empty Name stands for the current variant "А4", while "*" takes its place and gives a
    // search mask. The store prefix replaces the local folder. A form class changes only the
    // QuickReport name, the advanced name goes in before the bracket, and a template has no
    // variant part at all.
    struct Case
    {
        TReportTypes Type;
        QString Name;
        bool WithPaths;
        bool DBFile;
        QString FormClass;
        QString Advanced;
        QString Expected;
    } cases[] = {
        {TReportTypes::rtFR, {}, true, false, {}, {}, local + QStringLiteral("Накладная[А4].FR3")},
        {TReportTypes::rtFR, {}, true, true, {}, {}, QStringLiteral("RepoEdit\\Накладная[А4].FR3")},
        {TReportTypes::rtQR, {}, false, false, QStringLiteral("TInvoiceForm"), {}, QStringLiteral("TInvoiceForm[А4].qrsa")},
        {TReportTypes::rtXLS, {}, false, false, QStringLiteral("TInvoiceForm"), {}, QStringLiteral("Накладная[А4].XLS")},
        {TReportTypes::rtFR, QStringLiteral("*"), false, false, {}, QStringLiteral("_2"), QStringLiteral("Накладная_2[*].FR3")},
        {TReportTypes::rtQRTMPL, {}, true, true, {}, {}, QStringLiteral("RepoEdit\\Накладная.dfm")},
    };
    for (const Case& c : cases) {
        // One manager serves all rows, so both fields are set each time; otherwise the form class
        // of one row would leak into the next.
        m.QRFormClass = c.FormClass;
        m.AdvancedName = c.Advanced;
        EXPECT_EQ(m.GetReportFileName(c.Type, c.Name, c.WithPaths, c.DBFile), c.Expected);
    }
}

// The folder is dropped, the text before the bracket becomes the group, the text inside it the
// variant, and the extension decides the type. The odd rows fix what happens to incomplete names.
TEST(RepoManagerNames, SetReportFileNameSplitsReportAndVariant)
{
    // With no bracket the whole name, extension included, becomes the group. With no closing
    // bracket the extension stays in the variant: "Отчет[Осн.FR3" gives "Осн.FR3". An extension
    // such as ".dfm" is split as usual but has no type.
    struct Case
    {
        QString File;
        QString Group;
        QString Variant;
        TReportTypes Type;
    } cases[] = {
        {QStringLiteral("Отчет.FR3"), QStringLiteral("Отчет.FR3"), {}, TReportTypes::rtFR},
        {QStringLiteral("/x/y/Отчет[Основной].xls"), QStringLiteral("Отчет"), QStringLiteral("Основной"), TReportTypes::rtXLS},
        {QStringLiteral("RepoEdit\\Отчет[Осн].qrsa"), QStringLiteral("Отчет"), QStringLiteral("Осн"), TReportTypes::rtQR},
        {QStringLiteral("Отчет[Осн.FR3"), QStringLiteral("Отчет"), QStringLiteral("Осн.FR3"), TReportTypes::rtFR},
        {QStringLiteral("Отчет[А].dfm"), QStringLiteral("Отчет"), QStringLiteral("А"), TReportTypes::rtNone},
    };
    for (const Case& c : cases) {
        TRepoManager m;
        // A leftover name shows that a file without a variant clears the old one and does not keep
        // it.
        m.CurrentReportName = QStringLiteral("прежний");
        m.SetReportFileName(c.File);
        EXPECT_EQ(m.GroupName, c.Group) << qPrintable(c.File);
        EXPECT_EQ(m.CurrentReportName, c.Variant) << qPrintable(c.File);
        EXPECT_EQ(m.CurrentReportType, c.Type) << qPrintable(c.File);
    }
}

TEST(RepoManagerNames, VariantNamesAndCaptions)
{
    // The variant is the text from the opening bracket to the first closing one after it, so
    // "a[b]c]" gives "b". A missing closing bracket, or one that stands before the opening one,
    // gives an empty name.
    const std::pair<QString, QString> variants[] = {
        {QStringLiteral("Отчет[А4].FR3"), QStringLiteral("А4")},
        {QStringLiteral("Отчет[].FR3"), QString()},
        {QStringLiteral("Отчет[А4"), QString()},
        {QStringLiteral("Отчет]x[y]"), QString()},
        {QStringLiteral("a[b]c]"), QStringLiteral("b")},
    };
    for (const auto& [file, variant] : variants)
        EXPECT_EQ(ExtractVariantName(file), variant) << qPrintable(file);

    // The prefix counts only with its capitals and the space after the colon. "XLS:Счет" and "fr:
    // А4" therefore have no type and keep their full text.
    const std::tuple<QString, TReportTypes, QString> captions[] = {
        {QStringLiteral("QR: Основной"), TReportTypes::rtQR, QStringLiteral("Основной")},
        {QStringLiteral("FR: А4"), TReportTypes::rtFR, QStringLiteral("А4")},
        {QStringLiteral("XLS: Счет"), TReportTypes::rtXLS, QStringLiteral("Счет")},
        {QStringLiteral("XLS:Счет"), TReportTypes::rtNone, QStringLiteral("XLS:Счет")},
        {QStringLiteral("fr: А4"), TReportTypes::rtNone, QStringLiteral("fr: А4")},
    };
    for (const auto& [caption, type, rest] : captions) {
        EXPECT_EQ(GetReportTypeFromCaption(caption), type) << qPrintable(caption);
        EXPECT_EQ(RemoveReportTypePrefix(caption), rest) << qPrintable(caption);
    }
    // Extensions, unlike caption prefixes, are matched in either case.
    EXPECT_EQ(ReportTypeFromExt(QStringLiteral(".fr3")), TReportTypes::rtFR);
    EXPECT_EQ(ReportTypeFromExt(QStringLiteral(".QRSA")), TReportTypes::rtQR);
    EXPECT_EQ(ReportTypeFromExt(QStringLiteral(".dfm")), TReportTypes::rtNone);
}

TEST(RepoManagerNames, VariablesKeepTheirVariant)
{
    TRepoManager m;
    m.SetVariable(QStringLiteral("VARID"), 5);
    m.SetVariable(QStringLiteral("VARNAME_ORG"), QStringLiteral("О'Брайен"));
    // The name is found regardless of case, so this replaces the first value. There are still two
    // entries, and the first keeps its place and its original spelling.
    m.SetVariable(QStringLiteral("varid"), 7);
    ASSERT_EQ(m.VarList().Count(), 2);
    // The text of an entry holds only a blank after the equals sign. The value is kept in the
    // attached object, where the number stays a number and the apostrophe needs no quoting.
    EXPECT_EQ(m.VarList()[0], QStringLiteral("VARID= "));
    EXPECT_EQ(m.VarList().Objects(0).value<TVarListObject>().Value, QVariant(7));
    EXPECT_EQ(m.VarList().Objects(1).value<TVarListObject>().Value, QVariant(QStringLiteral("О'Брайен")));
}

// A manager with a fixed group name and one recorder for each report kind, so a test can tell
// which engine was reached and that the others were not.
class RepoManagerTest : public ReportsTest
{
protected:
    void SetUp() override
    {
        ReportsTest::SetUp();
        manager.GroupName = QStringLiteral("Накладная");
    }

    TRepoManager manager;
    // The recorders are declared before their registrations, so these are undone first and do not
    // refer to a destroyed recorder.
    TRecordingRunner fr, xls, qr;
    const TReportRunnerRegistration frReg{TReportTypes::rtFR, &fr};
    const TReportRunnerRegistration xlsReg{TReportTypes::rtXLS, &xls};
    const TReportRunnerRegistration qrReg{TReportTypes::rtQR, &qr};
};

// Four of the files put here must stay out of the tree, and one variant that exists in both places
// must appear twice.
TEST_F(RepoManagerTest, TreeListsVariantsFromDiskAndStore)
{
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    putLocal(QStringLiteral("Накладная[Склад].xls"));
    // Left out because the variant name is empty. The next line is left out because "Накладная2"
    // is another group that merely begins alike.
    putLocal(QStringLiteral("Накладная[].FR3"));
    putLocal(QStringLiteral("Накладная2[Чужой].FR3"));
    putLocal(QStringLiteral("TInvoiceForm[Узкий].qrsa"));
    // QuickReport variants go by the form class once one is set, so this file under the group's
    // name is not listed.
    putLocal(QStringLiteral("Накладная[Не тот].qrsa"));
    store.Put(QStringLiteral("RepoEdit\\Накладная[А4].FR3"), "fr");
    store.Put(QStringLiteral("RepoEdit\\Накладная[Банк].XLS"), "xls");
    // The name would fit, but the entry lies outside the "RepoEdit" folder of the store.
    store.Put(QStringLiteral("scripts\\Накладная[Нет].FR3"), "x");
    manager.QRFormClass = QStringLiteral("TInvoiceForm");

    TDialogAnswers answers;
    QString caption;
    QList<NodeView> nodes;
    QStringList printers;
    bool underlined = false;
    // All values are copied while the window is open; the checks follow after Execute has
    // returned.
    answers.Steps << choice([&](TkmRepoManagerForm* f) {
        caption = f->windowTitle();
        nodes = nodesOf(f);
        // Variants from the store are underlined, which is how the user tells them from those on
        // disk.
        underlined = nodeNamed(f, QStringLiteral("Банк"), 7)->font(0).underline();
        for (int i = 0; i < f->ListPrinters->count(); ++i)
            printers << f->ListPrinters->itemText(i);
        return 2;
    });
    manager.Execute(0);

    EXPECT_EQ(caption, QStringLiteral("Накладная"));
    // The first row has no file behind it: the default variant is offered beside the QuickReport
    // one found on disk.
    const QList<NodeView> expected = {
        {QStringLiteral("- Вариант по умолчанию -"), 0, 0},
        {QStringLiteral("А4"), 6, 1},
        {QStringLiteral("А4"), 6, 0},
        {QStringLiteral("Банк"), 7, 1},
        {QStringLiteral("Склад"), 7, 0},
        {QStringLiteral("Узкий"), 0, 0},
    };
    QStringList texts;
    for (const NodeView& n : nodes)
        texts << n.Text;
    // Only the order of the texts is promised. The two nodes named "А4" may come in either order,
    // so both lists are sorted by all three fields before they are compared.
    QStringList sortedTexts = texts;
    std::sort(sortedTexts.begin(), sortedTexts.end());
    EXPECT_EQ(texts, sortedTexts) << "kept sorted by text";
    auto byAll = [](const NodeView& a, const NodeView& b) {
        return std::tie(a.Text, a.Image, a.Data) < std::tie(b.Text, b.Image, b.Data);
    };
    std::sort(nodes.begin(), nodes.end(), byAll);
    QList<NodeView> sortedExpected = expected;
    std::sort(sortedExpected.begin(), sortedExpected.end(), byAll);
    EXPECT_EQ(nodes, sortedExpected);
    EXPECT_TRUE(underlined);
    ASSERT_FALSE(printers.isEmpty());
    EXPECT_EQ(printers.first(), QStringLiteral("По умолчанию"));
    // The default entry comes before the system printers, so a printer index of 0 means the
    // default one.
    EXPECT_EQ(printers.mid(1), SystemPrinterNames());
    EXPECT_TRUE(fr.Runs.isEmpty() && xls.Runs.isEmpty() && qr.Runs.isEmpty());
    EXPECT_FALSE(QFile::exists(ReportsIniFileName())) << "a cancelled window writes nothing";
    EXPECT_FALSE(manager.InExecute());
}

// Three managers run in turn: the first writes the choice, the second finds it again, and the
// third is told by its caller which variant to use.
TEST_F(RepoManagerTest, ChoiceIsWrittenToReportsIniAndRemembered)
{
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    putLocal(QStringLiteral("Накладная[Склад].XLS"));
    store.Put(QStringLiteral("RepoEdit\\Накладная[Склад].FR3"), "fr");

    TDialogAnswers answers;
    answers.Steps << choice([](TkmRepoManagerForm* f) {
        EXPECT_EQ(f->Selected(), f->Node(0)) << "nothing remembered: the first node";
        // The name exists as an Excel file on disk and as a FastReport in the store, so the image
        // has to pick the right one.
        f->Select(nodeNamed(f, QStringLiteral("Склад"), 7));
        f->SpinEditCount->setValue(3);
        return RepoCommand::Print;
    });
    manager.Execute(0);

    ASSERT_EQ(xls.Runs.size(), 1);
    // This refers into the recorder's list, which may move when the next run is added, so it is
    // read only before that.
    const TReportRunRequest& run = xls.Runs.first();
    EXPECT_EQ(run.Action, TReportAction::Print);
    EXPECT_EQ(run.FileName, GetLocalReportsDir() + QStringLiteral("Накладная[Склад].XLS"));
    EXPECT_FALSE(run.IsDBFile);
    EXPECT_EQ(run.Copies, 3);
    EXPECT_EQ(run.PrinterIndex, 0);
    EXPECT_EQ(run.PrinterName, QStringLiteral("По умолчанию"));
    EXPECT_EQ(run.Manager, &manager);
    EXPECT_EQ(manager.CurrentReportName, QStringLiteral("Склад"));
    EXPECT_EQ(manager.CurrentReportType, TReportTypes::rtXLS);
    // The whole file is compared as bytes, so its encoding, the line ends and the order of the
    // keys are fixed as well. The extension is stored apart from the variant name because the name
    // may exist in several kinds.
    EXPECT_EQ(readFile(ReportsIniFileName()),
              StringToAnsi(u"[current]\r\nНакладная=Склад\r\nНакладная.ext=.XLS\r\nНакладная_count=3\r\n"
                           u"Накладная_printer=По умолчанию\r\n"));

    // A new manager selects what was remembered: the Excel Склад, not the FastReport one.
    TRepoManager next;
    next.GroupName = QStringLiteral("Накладная");
    answers.Steps << choice([](TkmRepoManagerForm* f) {
        // The stored ".XLS" decides between the two nodes of this name.
        EXPECT_EQ(f->Selected(), nodeNamed(f, QStringLiteral("Склад"), 7));
        EXPECT_EQ(f->GetCount(), 3);
        return RepoCommand::Preview;
    });
    next.Execute(0);
    ASSERT_EQ(xls.Runs.size(), 2);
    EXPECT_EQ(xls.Runs.last().Action, TReportAction::Preview);

    // A variant named by the caller wins over the remembered one.
    TRepoManager named;
    named.GroupName = QStringLiteral("Накладная");
    named.CurrentReportName = QStringLiteral("А4");
    answers.Steps << choice([](TkmRepoManagerForm* f) {
        EXPECT_EQ(f->Selected(), nodeNamed(f, QStringLiteral("А4"), 6));
        return RepoCommand::Preview;
    });
    named.Execute(0);
    ASSERT_EQ(fr.Runs.size(), 1);
    EXPECT_EQ(fr.Runs.first().FileName, GetLocalReportsDir() + QStringLiteral("Накладная[А4].FR3"));
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

// Print, export and cancel are asked for by number, and the presets come from the ini file and
// from the manager's own fields.
TEST_F(RepoManagerTest, DirectModesUsePresetsWithoutTheWindow)
{
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    store.Put(QStringLiteral("RepoEdit\\Накладная[Банк].FR3"), "fr");
    TMemIniFile ini(ReportsIniFileName());
    ini.WriteString(QStringLiteral("current"), QStringLiteral("Накладная"), QStringLiteral("Банк"));
    ini.WriteString(QStringLiteral("current"), QStringLiteral("Накладная.ext"), QStringLiteral(".FR3"));
    ini.WriteString(QStringLiteral("current"), QStringLiteral("Накладная_count"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("current"), QStringLiteral("Накладная_printer"), QStringLiteral("Нет такого"));
    // The values stay in memory until this call; without it the manager would find no ini file.
    ini.UpdateFile();

    TDialogAnswers answers;
    // The caller's 3 must win over the remembered 2. Neither printer name exists, so the run falls
    // back to the default printer.
    manager.Copies = 3;
    manager.Printername = QStringLiteral("Тоже нет");
    manager.Execute(1);
    EXPECT_EQ(answers.Shown, 0);
    ASSERT_EQ(fr.Runs.size(), 1);
    EXPECT_EQ(fr.Runs[0].Action, TReportAction::Print);
    EXPECT_EQ(fr.Runs[0].Copies, 3);
    EXPECT_EQ(fr.Runs[0].PrinterName, QStringLiteral("По умолчанию"));
    EXPECT_TRUE(fr.Runs[0].IsDBFile);
    // The variant and its extension come from the ini file, and the matching report is found in
    // the store, although another variant lies on disk.
    EXPECT_EQ(fr.Runs[0].FileName, QStringLiteral("RepoEdit\\Накладная[Банк].FR3"));

    manager.ExportFileName = QStringLiteral("/tmp/out.pdf");
    manager.Execute(5);
    ASSERT_EQ(fr.Runs.size(), 2);
    EXPECT_EQ(fr.Runs[1].Action, TReportAction::Export);
    // The caller's file name is still there after the run.
    EXPECT_EQ(manager.ExportFileName, QStringLiteral("/tmp/out.pdf"));

    // 4 cancels quietly and writes nothing; an unknown mode shows the window.
    QFile::remove(ReportsIniFileName());
    manager.Execute(4);
    EXPECT_FALSE(QFile::exists(ReportsIniFileName()));
    EXPECT_EQ(answers.Shown, 0);
    // No step is queued for this window, so it is counted as shown and no engine is started.
    manager.Execute(7);
    EXPECT_EQ(answers.Shown, 1);
    EXPECT_EQ(fr.Runs.size(), 2);
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

// A report command of a script reaches the engine through a manager of its own: key, variant,
// variables and mode of the command line.
TEST_F(RepoManagerTest, ScriptCommandsRunTheReportThroughAManagerOfTheirOwn)
{
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    putLocal(QStringLiteral("Накладная[Банк].FR3"));
    TScriptReportRunner runner;
    const TRegistration<IScriptReportRunner> registration(&runner);
    QStringList seen;
    // The script command uses a manager of its own, not the fixture's, so its state is read while
    // the run is going on. The last recorded request is the one being run.
    fr.Action = [&] {
        const TReportRunRequest& r = fr.Runs.back();
        ASSERT_TRUE(r.Manager);
        seen << r.Manager->GroupName + u'|' + r.Variant + u'|' + r.Manager->VarList().Text().trimmed();
    };
    TDialogAnswers answers;
    // The line is split at the question mark into the report file and the mode. "VARID:int64"
    // names the variable and its type, and the 42 is its value.
    DoCommandLineWithParams(QStringLiteral("Накладная[Банк].FR3?print"), 0, {QStringLiteral("VARID:int64")}, {42}, true);
    EXPECT_EQ(answers.Shown, 0);
    ASSERT_EQ(fr.Runs.size(), 1);
    EXPECT_EQ(fr.Runs[0].Action, TReportAction::Print);
    // The number does not show in the list's text, because the value travels in the attached
    // object.
    EXPECT_EQ(seen, QStringList{QStringLiteral("Накладная|Банк|VARID=")});
}

// Each row picks a node and a command and expects the request at one recorder. Conversion goes to
// the QuickReport runner, the kind of the source and not of the result.
TEST_F(RepoManagerTest, CommandsReachTheRunnerOfTheirKind)
{
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    putLocal(QStringLiteral("TInvoiceForm[Узкий].qrsa"));
    manager.QRFormClass = QStringLiteral("TInvoiceForm");
    struct Case
    {
        int Command;
        QString Node;
        int Image;
        TRecordingRunner* Runner;
        TReportAction Action;
        QString File;
        QString Variant;
    } cases[] = {
        {RepoCommand::Editor, QStringLiteral("А4"), 6, &fr, TReportAction::Design, GetLocalReportsDir() + QStringLiteral("Накладная[А4].FR3"), QStringLiteral("А4")},
        // Nothing chosen before: the new report is "По умолчанию", in the store.
        {RepoCommand::NewFR, QStringLiteral("Узкий"), 0, &fr, TReportAction::Design, QStringLiteral("RepoEdit\\Накладная[По умолчанию].FR3"), QStringLiteral("По умолчанию")},
        {RepoCommand::Preview, QStringLiteral("Узкий"), 0, &qr, TReportAction::Preview, GetLocalReportsDir() + QStringLiteral("TInvoiceForm[Узкий].qrsa"), QStringLiteral("Узкий")},
        {RepoCommand::ConvertQR2FR, QStringLiteral("Узкий"), 0, &qr, TReportAction::Convert, GetLocalReportsDir() + QStringLiteral("TInvoiceForm[Узкий].qrsa"), QStringLiteral("Узкий")},
    };
    for (const Case& c : cases) {
        TDialogAnswers answers;
        answers.Steps << choice([&c](TkmRepoManagerForm* f) {
            f->Select(nodeNamed(f, c.Node, c.Image));
            return c.Command;
        });
        const qsizetype before = c.Runner->Runs.size();
        // Each run stores its choice in this file and in the current name. Both are cleared so
        // that the choice of one row does not decide the report of the next.
        QFile::remove(ReportsIniFileName());
        manager.CurrentReportName.clear();
        manager.Execute(0);
        // The recorders are shared by several rows, so the count is compared with the one taken
        // before the run.
        ASSERT_EQ(c.Runner->Runs.size(), before + 1) << c.Command;
        const TReportRunRequest& run = c.Runner->Runs.last();
        EXPECT_EQ(run.Action, c.Action) << c.Command;
        EXPECT_EQ(run.Command, c.Command);
        EXPECT_EQ(run.FileName, c.File) << c.Command;
        EXPECT_EQ(run.Variant, c.Variant) << c.Command;
    }
    EXPECT_TRUE(messages().isEmpty()) << qPrintable(messages().join(u'\n'));
}

// Each row must end with exactly one notice and with no engine started.
TEST_F(RepoManagerTest, RefusalsAreShownAndEndTheRun)
{
    // No form class is set in this test, so the QuickReport variant is found under the group's own
    // name.
    putLocal(QStringLiteral("Накладная[Узкий].qrsa"));
    store.Put(QStringLiteral("RepoEdit\\Накладная[Банк].XLS"), "xls");
    const QString excelInStore = QStringLiteral(
        "Предполагается редактирование XLS-файла в базе данных, но это невозможно, так как редактирование "
        "производится внешними редакторами, ассоциированными с XLS-файлами (Excel,OpenOffice,LibreOffice и др.)."
        "\nНеобходимо извлечь файл из базы, отредактировать и поместить обратно");
    struct Case
    {
        QString Node;
        int Image;
        int Command;
        QString Message;
    } cases[] = {
        {QStringLiteral("Узкий"), 0, RepoCommand::Export, QStringLiteral("Функция не предусмотрена для данного вида отчетов (только FastReport)")},
        {QStringLiteral("Банк"), 7, RepoCommand::Editor, excelInStore},
        {QString(), -1, RepoCommand::NewXLS, excelInStore},
        {QStringLiteral("Узкий"), 0, RepoCommand::Editor, QStringLiteral("Редактор отчетов QuickReport пока недоступен")},
    };
    for (const Case& c : cases) {
        TDialogAnswers answers;
        // The row with the empty name selects no node: a new Excel report is refused for its place
        // in the store, whatever is selected.
        answers.Steps << choice([&c](TkmRepoManagerForm* f) {
            f->Select(nodeNamed(f, c.Node, c.Image));
            return c.Command;
        });
        manager.CurrentReportName.clear();
        manager.Execute(0);
        EXPECT_EQ(messages(), QStringList{c.Message}) << c.Command;
        // The notice is closed and the events are processed before the next row, otherwise its
        // list of messages would hold the old text too.
        CloseHints();
        PumpEvents(20);
    }
    EXPECT_TRUE(qr.Runs.isEmpty() && xls.Runs.isEmpty() && fr.Runs.isEmpty());
}

// Direct printing with nothing to print gives the notice and returns. From the window the user
// gets the notice and then the window again.
TEST_F(RepoManagerTest, NoVariantsWarnsOnceDirectlyAndAgainInTheWindow)
{
    TDialogAnswers answers;
    manager.Execute(1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Нет вариантов печатных форм")});
    EXPECT_EQ(answers.Shown, 0);
    CloseHints();
    PumpEvents(20);

    // Two answers are needed because the refused print brings the window back; the second one
    // leaves it.
    answers.Steps << choice([](TkmRepoManagerForm*) { return RepoCommand::Print; })
                  << choice([](TkmRepoManagerForm*) { return RepoCommand::Cancel; });
    manager.Execute(0);
    EXPECT_EQ(answers.Shown, 2);
    // One notice again, not two, because the first was closed above.
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Нет вариантов печатных форм")});
    EXPECT_TRUE(fr.Runs.isEmpty());

    // A new FastReport report needs no variant: it is designed in the store as "По умолчанию".
    answers.Steps << choice([](TkmRepoManagerForm*) { return RepoCommand::NewFR; });
    manager.CurrentReportName.clear();
    manager.Execute(0);
    ASSERT_EQ(fr.Runs.size(), 1);
    EXPECT_EQ(fr.Runs[0].FileName, QStringLiteral("RepoEdit\\Накладная[По умолчанию].FR3"));
}

TEST_F(RepoManagerTest, GuardsOfExecute)
{
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    {
        // The access flag is shared by the whole program, so it is switched off only for this
        // block.
        const TScopedValue<std::atomic<bool>> off(DMAccessFlags().Print, false);
        manager.Execute(1);
    }
    TRepoManager unnamed;
    unnamed.Execute(1);
    // Switched-off printing is reported first, by the named manager; the second text comes from
    // the one that has neither a name nor an owner to take it from.
    EXPECT_EQ(messages(), (QStringList{QStringLiteral("Модули печати отключены!"), QStringLiteral("Не указано имя отчета")}));
    EXPECT_TRUE(fr.Runs.isEmpty());
    CloseHints();
    PumpEvents(20);

    // Without a runner of the kind the run ends with an error notice.
    {
        // An empty registration hides the fixture's recorder inside this block. Afterwards the
        // recorder is back, as the run further down shows.
        const TReportRunnerRegistration none(TReportTypes::rtFR, nullptr);
        manager.Execute(2);
    }
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Ошибка: Модуль отчетов FastReport не подключен")});
    CloseHints();
    PumpEvents(20);

    // A second Execute inside the run is refused, and so is closing the owner form; the owner's
    // class names the report when nothing else does.
    TForm owner;
    bool ownerClosed = true;
    // The owner gets a close handler of its own, so the test can see that the manager restores it
    // after the run.
    owner.OnCloseQuery = [&ownerClosed](QObject*, bool& CanClose) { CanClose = ownerClosed; };
    auto* owned = new TRepoManager(&owner);
    putLocal(QStringLiteral("TForm[А4].FR3"));
    // The recorder calls this in the middle of the run, the only moment at which both refusals can
    // be seen.
    fr.Action = [&] {
        owned->Execute(1);
        EXPECT_FALSE(owner.CloseQuery());
    };
    owned->Execute(2);
    // The callback refers to local objects while the recorder belongs to the fixture and lives
    // longer, so it is removed here.
    fr.Action = nullptr;
    // One run in all: neither the block without a runner nor the nested call reached the recorder.
    ASSERT_EQ(fr.Runs.size(), 1);
    EXPECT_EQ(owned->GroupName, QStringLiteral("TForm"));
    EXPECT_EQ(notices(), (QStringList{QStringLiteral("Ошибка|Модуль печати в данный момент уже выполняется!"),
                                      QStringLiteral("Нельзя закрыть форму!|Идет работа диспетчера печати! Завершите его работу!")}));
    EXPECT_TRUE(owner.CloseQuery()) << "the owner's own handler is back";
    // With the flag turned round the owner now refuses by itself, which proves that its handler is
    // really called and not merely absent.
    ownerClosed = false;
    EXPECT_FALSE(owner.CloseQuery());
}

// The two print flags follow the rights of the user at every log-in of the data module.
TEST_F(RepoManagerTest, PrintFlagsFollowTheUsersRightsAtEachLogIn)
{
    // One variant has to exist, otherwise the warning about missing variants would mix with the
    // notices checked below.
    putLocal(QStringLiteral("Накладная[А4].FR3"));
    TestUser user(QCoreApplication::instance());
    TDM dm(QCoreApplication::instance());
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());

    // Only the editing right is refused here: the window still opens, but its editor commands are
    // disabled.
    user.Refused = {QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ")};
    dm.Connect(false);
    TDialogAnswers answers;
    // It starts as true, so the check below fails if the step does not run.
    bool editor = true;
    answers.Steps << choice([&editor](TkmRepoManagerForm* f) {
        // Both commands must be off, so either one being enabled counts as a failure. The last
        // part of the test uses "and" for the opposite reason.
        editor = f->BitBtnEdit->isEnabled() || f->NCreateFR->isEnabled();
        return RepoCommand::Cancel;
    });
    manager.Execute(0);
    EXPECT_FALSE(editor);

    user.Refused = {QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ")};
    // The right was changed after the first log-in, so it takes effect only through this new one.
    dm.Connect(true);
    manager.Execute(0);
    // The count is still that of the first window: without the printing right the run ends with
    // the notice alone.
    EXPECT_EQ(answers.Shown, 1);
    EXPECT_EQ(messages(), QStringList{QStringLiteral("Модули печати отключены!")});

    // With nothing refused, the next log-in must bring back both the window and the editor, so the
    // flags are raised again and not only lowered.
    user.Refused.clear();
    dm.Connect(true);
    answers.Steps << choice([&editor](TkmRepoManagerForm* f) {
        editor = f->BitBtnEdit->isEnabled() && f->NCreateFR->isEnabled();
        return RepoCommand::Cancel;
    });
    manager.Execute(0);
    EXPECT_TRUE(editor);
    dm.Disconnect();
}

/*
 * Checks how a form's placement passes from one window to the next through a shared ini file, and
 * what happens to odd stored values, dialogs, MDI children and SDI children. Showing a form that
 * has a TkmFormSaver restores its section of the file, and destroying the form writes the section,
 * so a form is ended by a block or reset() before its values are read or its successor is made.
 * The open ini object and the application's main form are global state: the fixture closes the
 * first, and TScopedSetting puts the second back.
 */
#include "gui/kmFormSaver.h"

#include "core/Exception.h"
#include "gui/SDIChildMaximizeHelperUnit.h"
#include "gui/kmControls.h"
#include "services/IniFiles.h"
#include "testkit/TempAppFolder.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QVBoxLayout>

namespace {

class FormSaver : public TempAppFolder
{
protected:
    // The shared ini file is closed on both sides of a test: here so that nothing opened earlier
    // is reused for this folder, and in TearDown() before the base class finishes with the folder.
    void SetUp() override
    {
        TempAppFolder::SetUp();
        CloseFormsIniFile();
        screen = QGuiApplication::primaryScreen()->availableGeometry();
    }
    void TearDown() override
    {
        CloseFormsIniFile();
        TempAppFolder::TearDown();
    }
    QString iniName() const { return settings() + QStringLiteral("ostprice.Forms.ini"); }
    void writeIni(const QByteArray& text) { writeFile(iniName(), text); }
    QRect screen;
};

// A window with a saver, named as the section it uses.
std::unique_ptr<TForm> savedForm(const QString& name, QSize size = QSize(300, 200))
{
    auto f = std::make_unique<TForm>();
    f->setObjectName(name);
    f->resize(size);
    // The saver becomes a child of the form, which deletes it; that is also why findChild() can
    // reach it later.
    new TkmFormSaver(f.get());
    return f;
}

} // namespace

TEST_F(FormSaver, FirstShowIsCentredInItsOwnSize)
{
    auto f = savedForm(QStringLiteral("TOrdersForm"));
    f->show();
    EXPECT_EQ(f->size(), QSize(300, 200));
    // With nothing stored, the window is centred in the available area: on an 800x600 screen at
    // the origin, 300x200 lands at ((800 - 300) / 2, (600 - 200) / 2) = (250, 200).
    EXPECT_EQ(f->pos(), QPoint(screen.x() + (screen.width() - 300) / 2, screen.y() + (screen.height() - 200) / 2));
    EXPECT_EQ(f->findChild<TkmFormSaver*>()->FirstWidth(), 300);
}

TEST_F(FormSaver, RoundTripThroughTheFile)
{
    {
        auto f = savedForm(QStringLiteral("TOrdersForm"));
        f->show();
        f->SetNormalBounds(QRect(40, 50, 320, 240));
    }
    EXPECT_TRUE(readFile(iniName()).contains("[TOrdersForm]"));
    // Closing the shared object makes the next form read the file from disk instead of values
    // still in memory. That form is built at 100x100, so the expected bounds can't be its own.
    CloseFormsIniFile();
    auto again = savedForm(QStringLiteral("TOrdersForm"), QSize(100, 100));
    again->show();
    EXPECT_EQ(again->NormalBounds(), QRect(40, 50, 320, 240));
    TMemIniFile ini(iniName());
    // The default of -1 tells a missing key from a stored 0, the normal state.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TOrdersForm"), QStringLiteral("WindowState"), -1), 0);
}

TEST_F(FormSaver, StoredPlacementChecks)
{
    writeIni("[OffScreen]\nLeft=5000\nTop=10\nWidth=300\nHeight=200\n"
             "[Negative]\nLeft=-30\nTop=-5\nWidth=310\nHeight=210\n"
             "[Minimised]\nLeft=10\nTop=10\nWidth=200\nHeight=100\nWindowState=1\n"
             "[Centred]\nLeft=1\nTop=1\nWidth=250\nHeight=150\n"
             "[Shared_x]\nLeft=7\nTop=8\nWidth=200\nHeight=100\n");

    auto off = savedForm(QStringLiteral("OffScreen"), QSize(111, 99));
    off->move(3, 4);
    off->show();
    // Left=5000 lies beyond the screen, so the whole stored placement is dropped, Top and size
    // included, and the form stays as it was built and moved.
    EXPECT_EQ(off->NormalBounds(), QRect(3, 4, 111, 99));

    auto negative = savedForm(QStringLiteral("Negative"));
    negative->show();
    // Negative coordinates are raised to 0 while the stored size is still used: (-30, -5, 310,
    // 210) becomes (0, 0, 310, 210).
    EXPECT_EQ(negative->NormalBounds(), QRect(0, 0, 310, 210));

    auto minimised = savedForm(QStringLiteral("Minimised"));
    minimised->show();
    // A stored minimised state (1) is not brought back; the window opens in its normal state.
    EXPECT_EQ(minimised->WindowState(), wsNormal);

    auto centred = savedForm(QStringLiteral("Centred"));
    // poScreenCenter overrides the stored Left and Top but not the stored size: 250x150 on an
    // 800x600 screen goes to (275, 225).
    centred->SetPosition(poScreenCenter);
    centred->show();
    EXPECT_EQ(centred->size(), QSize(250, 150));
    EXPECT_EQ(centred->pos(), QPoint(screen.x() + (screen.width() - 250) / 2, screen.y() + (screen.height() - 150) / 2));

    auto shared = std::make_unique<TForm>();
    shared->setObjectName(QStringLiteral("Shared"));
    auto* saver = new TkmFormSaver(shared.get());
    // The suffix has to be set before show(), since the section is read then. It lets forms of the
    // same name keep separate placements.
    saver->SetAdvName(QStringLiteral("x"));
    EXPECT_EQ(saver->GetSectionName(), QStringLiteral("Shared_x"));
    shared->show();
    EXPECT_EQ(shared->NormalBounds(), QRect(7, 8, 200, 100));
}

TEST_F(FormSaver, DialogsKeepTheirSizeAndPosOnlyKeepsState)
{
    writeIni("[Dlg]\nLeft=20\nTop=30\nWidth=600\nHeight=500\nWindowState=2\n");
    auto dlg = savedForm(QStringLiteral("Dlg"), QSize(200, 120));
    dlg->SetBorderStyle(bsDialog);
    dlg->show();
    // A dialog takes the position (20, 30) from the file but keeps its own 200x120 instead of the
    // stored 600x500.
    EXPECT_EQ(dlg->NormalBounds(), QRect(20, 30, 200, 120));
    // Both forms use the section Dlg, so the first one is gone before the second reads it.
    dlg.reset();

    auto posOnly = std::make_unique<TForm>();
    posOnly->setObjectName(QStringLiteral("Dlg"));
    posOnly->resize(150, 90);
    posOnly->SetPosition(poDefault);
    // Called directly, with no saver and no show(). With true, just the position is applied: size
    // and window state stay the form's own, and poDefault turns into poDefaultSizeOnly, which
    // leaves the position as set.
    RestoreFormPosition(posOnly.get(), true);
    EXPECT_EQ(posOnly->NormalBounds(), QRect(20, 30, 150, 90));
    EXPECT_EQ(posOnly->WindowState(), wsNormal);
    EXPECT_EQ(posOnly->Position(), poDefaultSizeOnly);
}

TEST_F(FormSaver, OlderFolderIsMergedOnce)
{
    writeFile(settings() + QStringLiteral("Forms/TMyForm.ini"), "[common]\nTop=10\n");
    writeFile(settings() + QStringLiteral("Forms/TOther"), "[common]\nLeft=4\nWindowState=2\n");
    writeFile(settings() + QStringLiteral("Forms/notes.txt"), "[common]\nTop=99\n");
    // The first FormsIniFile() call does the merge, so the old files must be in place before it.
    // The [common] section of an old file becomes a section named after the file without .ini; a
    // file with no extension counts too, while notes.txt is passed over.
    TMemIniFile& ini = FormsIniFile();
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TMyForm"), QStringLiteral("Top"), -1), 10);
    // The old file has no Left and no WindowState. Reading 0 and not the default -1 shows that the
    // merge writes these keys even when the source lacks them.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TMyForm"), QStringLiteral("Left"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TMyForm"), QStringLiteral("WindowState"), -1), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TOther"), QStringLiteral("WindowState"), -1), 2);
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("notes")));
    EXPECT_TRUE(QFileInfo::exists(iniName()));
}

TEST_F(FormSaver, MdiChildGetsThreeQuartersOrTheMinimum)
{
    TForm main;
    auto* area = new QMdiArea(&main);
    (new QVBoxLayout(&main))->addWidget(area);
    main.SetMDIArea(area);
    main.resize(700, 500);
    main.show();
    // Declared after main, so it is destroyed first and the application's main form is put back
    // before main goes away.
    const TScopedSetting mainForm(SetApplicationMainForm, &main);

    auto child = std::make_unique<TForm>();
    child->setObjectName(QStringLiteral("TChild"));
    child->resize(100, 100);
    auto* saver = new TkmFormSaver(child.get());
    saver->SetCheckMDI(true);
    // The form was not made an MDI child by hand: this follows from SetCheckMDI() with a main form
    // that has an MDI area. The size rule below depends on it, hence the ASSERT.
    ASSERT_EQ(child->FormStyle(), fsMDIChild);
    child->show();
    // Three quarters of an area of at most 700x500 is 525x375, below the minimum of 640x480, so
    // the minimum is used. The 100x100 the form was built with plays no part.
    EXPECT_EQ(child->NormalBounds().size(), QSize(640, 480));
    child.reset();
    TMemIniFile ini(iniName());
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("TChild"), QStringLiteral("Width"), 0), 640);
}

// Regression: a first window larger than the MDI area was centred with its caption above the
// area, out of the user's reach.
TEST_F(FormSaver, AFirstWindowLargerThanTheAreaKeepsItsCaptionInReach)
{
    TForm main;
    auto* area = new QMdiArea(&main);
    (new QVBoxLayout(&main))->addWidget(area);
    main.SetMDIArea(area);
    main.resize(500, 380);
    main.show();
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    auto child = std::make_unique<TForm>();
    child->setObjectName(QStringLiteral("TBigChild"));
    (new TkmFormSaver(child.get()))->SetCheckMDI(true);
    child->show();
    // Centring 640x480 in at most 500x380 would give (-70, -50) or lower; both coordinates are
    // held at 0 instead.
    EXPECT_EQ(child->NormalBounds(), QRect(0, 0, 640, 480));
}

// A document window of the MDI area comes back where the user left it, maximised when it was
// the only one.
TEST_F(FormSaver, MdiChildComesBackWhereItWasLeft)
{
    TForm main;
    auto* area = new QMdiArea(&main);
    (new QVBoxLayout(&main))->addWidget(area);
    main.SetMDIArea(area);
    // Within the offscreen screen (800x600): a placement off every screen is not restored.
    main.resize(700, 500);
    main.show();
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    // The windows are built alike, at a size that differs from the first-show size and from the
    // stored one, so a size seen later tells where it came from.
    const auto child = [] {
        auto f = std::make_unique<TForm>();
        f->setObjectName(QStringLiteral("TDocument"));
        f->resize(555, 415);
        (new TkmFormSaver(f.get()))->SetCheckMDI(true);
        return f;
    };

    auto first = child();
    first->show();
    EXPECT_EQ(first->NormalBounds().size(), QSize(640, 480)) << "not the size the window was built with";
    first->SetNormalBounds(QRect(30, 40, 500, 400));
    first.reset();
    auto second = child();
    second->show();
    EXPECT_EQ(second->NormalBounds(), QRect(30, 40, 500, 400));
    second->SetWindowState(wsMaximized);
    second.reset();
    auto third = child();
    third->show();
    EXPECT_EQ(third->WindowState(), wsMaximized);
    // The maximised window saved its normal bounds and not the maximised ones, so the rectangle
    // set on the first window is still there for the third.
    EXPECT_EQ(third->NormalBounds(), QRect(30, 40, 500, 400));
}

TEST_F(FormSaver, HandlersChainAndComeBack)
{
    QStringList calls;
    auto f = std::make_unique<TForm>();
    f->setObjectName(QStringLiteral("TChained"));
    // The handler is set before the saver is made, because the saver takes OnShow over and calls
    // the earlier handler as well. Deleting the saver must leave the handler working, so the
    // second show() adds exactly one more call.
    f->OnShow = [&](QObject*) { calls.append(QStringLiteral("own show")); };
    auto* saver = new TkmFormSaver(f.get());
    f->show();
    EXPECT_TRUE(saver->IsRestored());
    EXPECT_EQ(calls, QStringList{QStringLiteral("own show")});
    delete saver;
    f->hide();
    f->show();
    EXPECT_EQ(calls.size(), 2);

    QObject notAForm;
    EXPECT_THROW(TkmFormSaver bad(&notAForm), Exception);
}

TEST_F(FormSaver, SdiMaximisedChildStaysBelowTheMainWindow)
{
    TForm main;
    main.setGeometry(screen.x(), screen.y(), screen.width(), 100);
    main.show();
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    auto child = savedForm(QStringLiteral("TSdiChild"));
    auto* helper = child->findChild<TSDIChildMaximizeHelper*>();
    ASSERT_NE(helper, nullptr);
    child->show();
    // Maximising resizes the window, and the helper moves it below the main window.
    child->SetWindowState(wsMaximized);
    // The move happens in answer to events, which may post further ones, so several rounds are
    // run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // y + height is the first row below the window; QRect::bottom() would be one less. With e =
    // 100 on a screen 600 pixels high, the child gets y = 100 and height 500, and its state reads
    // normal, not maximised.
    const int e = main.frameGeometry().y() + main.frameGeometry().height();
    EXPECT_EQ(child->geometry().y(), e);
    EXPECT_EQ(child->height(), screen.height() - e);
    EXPECT_EQ(child->WindowState(), wsNormal);
}

TEST_F(FormSaver, MaximizeHelperGivesTheHandlerBackOnlyToAWholeForm)
{
    int calls = 0;
    auto own = [&](QObject*) { ++calls; };
    auto f = std::make_unique<TForm>();
    f->OnResize = own;
    auto* helper = new TSDIChildMaximizeHelper(f.get());
    EXPECT_EQ(helper->Form(), f.get());
    // With the helper in place, a call of OnResize still reaches the form's own handler once.
    f->OnResize(f.get());
    EXPECT_EQ(calls, 1);
    delete helper;
    // target() yields a pointer when the stored callable has exactly this lambda's type, so the
    // check proves that the original is back and not a wrapper round it.
    EXPECT_NE(f->OnResize.target<decltype(own)>(), nullptr);

    // A form that is being destroyed (it deletes its children last) is no form to the helper.
    auto* watch = new QObject(f.get());
    // Made after watch on purpose: QObject deletes children in the order they were added, so watch
    // goes while the helper still exists, and its signal can ask Form() about a half destroyed
    // form.
    auto* second = new TSDIChildMaximizeHelper(f.get());
    // Starts as true, so a false at the end proves that the lambda ran.
    bool formSeen = true;
    QObject::connect(watch, &QObject::destroyed, [&] { formSeen = second->Form() != nullptr; });
    f.reset();
    EXPECT_FALSE(formSeen);
}

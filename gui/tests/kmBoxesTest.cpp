// Message and confirmation boxes, the password box (answered through the modal answerer) and the
// wait cursor.
#include "core/Questions.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmMessageUnit.h"
#include "gui/tests/GuiTestSupport.h"
#include "services/kmCertificateEngineUnit.h"
#include "testkit/Printers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

// What a modal answerer found in a message box; seen stays false if no box came up or it was of
// another class.
struct BoxSeen
{
    QString caption, text;
    bool seen = false;
};

// The returned answerer keeps a reference to seen, so the record has to outlive it. That is why
// the tests declare the BoxSeen before the ScopedModalAnswerer: locals are destroyed in reverse
// order.
TModalAnswerer recordMessage(BoxSeen& seen)
{
    return [&seen](QDialog* d) {
        auto* box = qobject_cast<TMessageForm*>(d);
        seen.seen = box != nullptr;
        if (box) {
            seen.caption = box->windowTitle();
            seen.text = box->Labmess->text();
        }
        return int(QDialog::Accepted);
    };
}

} // namespace

// An empty caption stays empty for plain messages and warnings, while an error box replaces it
// with its own word. A given caption is shown unchanged.
TEST(kmMessage, CaptionsByKind)
{
    const struct {
        void (*show)(const QString&, const QString&);
        const char* given;
        const char* shown;
    } cases[] = {
        {kmMessage, "", ""},
        {kmMessage, "Итог", "Итог"},
        {kmMessageWarning, "", ""},
        {kmMessageError, "", "Ошибка"},
        {kmMessageError, "Сбой", "Сбой"},
    };
    for (const auto& c : cases) {
        BoxSeen seen;
        ScopedModalAnswerer answer(recordMessage(seen));
        c.show(QStringLiteral("текст"), QString::fromUtf8(c.given));
        EXPECT_TRUE(seen.seen);
        EXPECT_EQ(seen.caption, QString::fromUtf8(c.shown)) << c.given;
        EXPECT_EQ(seen.text, QStringLiteral("текст"));
    }
    BoxSeen seen;
    ScopedModalAnswerer answer(recordMessage(seen));
    // Called directly because a function pointer carries no default arguments: leaving the caption
    // out gives "!", while passing an empty one gives an empty caption.
    kmMessage(QStringLiteral("по умолчанию"));
    EXPECT_EQ(seen.caption, QStringLiteral("!"));
}

TEST(kmMessage, CopiesItsTextWithLineBreaks)
{
    const QString text = QStringLiteral("Первая строка\r\nвторая строка");
    ScopedModalAnswerer answer([](QDialog* d) {
        // Triggered while the box is open, as the action belongs to the box.
        qobject_cast<TMessageForm*>(d)->ActionCopy->trigger();
        return 1;
    });
    kmMessage(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

// The 400 lines push the height to its limit, and the 3,000 characters without a break push the
// width.
TEST(kmMessage, LongMessageStaysWithinTheScreen)
{
    QSize size;
    ScopedModalAnswerer answer([&](QDialog* d) {
        size = d->size();
        return 1;
    });
    kmMessageWarning(QStringLiteral("строка\n").repeated(400) + QStringLiteral("x").repeated(3000));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(size.height(), screen.height() - 100);
    // The width may exceed its margin by 40: on a screen of 1920 by 1080 the box may be 1860 wide
    // and 980 high.
    EXPECT_LE(size.width(), screen.width() - 100 + 40);
    EXPECT_GE(size.width(), 314);
}

// The answerer copies captions and positions out while the box exists; the checks run after
// GetConfirm has returned.
TEST(GetConfirm, TwoButtonsByDefaultEscAnswersNo)
{
    int okLeft = 0, noLeft = 0, okWidth = 0, bottomWidth = 0;
    bool ignoreHidden = false;
    QString caption, text, ok, no;
    ScopedModalAnswerer answer([&](QDialog* d) {
        auto* box = qobject_cast<TConfirmForm1*>(d);
        caption = box->windowTitle();
        text = box->LabelText->text();
        ok = box->BtnOk->text();
        no = box->BtnNo->text();
        // isHidden() tells whether the button itself was hidden, regardless of whether the box is
        // on screen.
        ignoreHidden = box->BtnIgnore->isHidden();
        okLeft = box->BtnOk->x();
        okWidth = box->BtnOk->width();
        noLeft = box->BtnNo->x();
        bottomWidth = box->width();
        // Escape in a QDialog ends in reject(), so this stands for the key press.
        box->reject();
        return box->result();
    });
    EXPECT_EQ(GetConfirm(QStringLiteral("Удалить строку?")), mrCancel);
    EXPECT_EQ(caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(text, QStringLiteral("Удалить строку?"));
    EXPECT_EQ(ok, QStringLiteral("Да"));
    EXPECT_EQ(no, QStringLiteral("Нет"));
    EXPECT_TRUE(ignoreHidden);
    EXPECT_EQ(noLeft, okLeft + okWidth + 7);
    // Both buttons centred as a pair.
    EXPECT_LE(qAbs((okLeft + noLeft + okWidth) - bottomWidth), 2);
}

// A caption for the third button makes it appear, below the other two and centred under them, with
// an answer of its own, mrIgnore.
TEST(GetConfirm, ThirdButtonOnASecondRow)
{
    int ignoreCentre = 0, pairCentre = 0, ignoreTop = 0, okTop = 0;
    ScopedModalAnswerer answer([&](QDialog* d) {
        auto* box = qobject_cast<TConfirmForm1*>(d);
        EXPECT_FALSE(box->BtnIgnore->isHidden());
        ignoreCentre = box->BtnIgnore->x() + box->BtnIgnore->width() / 2;
        // The middle between Ok's left edge and No's right edge, which holds for buttons of
        // different widths too.
        pairCentre = (box->BtnOk->x() + box->BtnNo->x() + box->BtnNo->width()) / 2;
        ignoreTop = box->BtnIgnore->y();
        okTop = box->BtnOk->y();
        box->BtnIgnore->click();
        return box->result();
    });
    EXPECT_EQ(GetConfirm(QStringLiteral("Сохранить?"), QStringLiteral("Отмена")), mrIgnore);
    EXPECT_LE(qAbs(ignoreCentre - pairCentre), 4);
    EXPECT_GT(ignoreTop, okTop);
}

// A long Ok caption must widen its button, and the box must grow along so that the No button still
// ends inside it.
TEST(GetConfirm, LongCaptionsWidenButtonsAndBox)
{
    int okWidth = 0, boxWidth = 0, noRight = 0;
    QString text;
    ScopedModalAnswerer answer([&](QDialog* d) {
        auto* box = qobject_cast<TConfirmForm1*>(d);
        okWidth = box->BtnOk->width();
        boxWidth = box->width();
        noRight = box->BtnNo->x() + box->BtnNo->width();
        text = box->LabelText->text();
        box->BtnOk->click();
        return box->result();
    });
    const QString longOk = QStringLiteral("Да, перенести все выбранные строки в новый документ");
    // A question of nothing but white space counts as empty and is replaced by the standard one.
    EXPECT_EQ(GetConfirm(QStringLiteral(" \t "), QString(), longOk, QString(), QStringLiteral("Вопрос")), mrOk);
    EXPECT_GT(okWidth, 107);
    EXPECT_LE(noRight, boxWidth);
    EXPECT_EQ(text, QStringLiteral("Подтвердите операцию"));
}

// The questions of the layers below the windows (core/Questions.h) are the confirmation box's,
// asked on the main thread also when a worker thread asks.
TEST(GetConfirm, AnswersTheQuestionsOfTheLayersBelow)
{
    QStringList texts;
    QList<bool> onMainThread;
    ScopedModalAnswerer answer([&](QDialog* d) {
        auto* box = qobject_cast<TConfirmForm1*>(d);
        texts << box->LabelText->text();
        onMainThread << (QThread::currentThread() == qApp->thread());
        (texts.size() == 1 ? box->BtnOk : box->BtnNo)->click();
        return box->result();
    });
    EXPECT_EQ(AskConfirm(QStringLiteral("Повторить?")), mrOk);
    // Zero means no answer yet; both expected results differ from it.
    std::atomic<int> fromWorker{0};
    std::thread worker([&] { fromWorker = AskConfirm(QStringLiteral("Ещё раз?")); });
    // The worker waits in AskConfirm until the box is answered on this thread, so events have to
    // be pumped here. Joining first would leave both threads waiting for each other.
    EXPECT_TRUE(PumpUntil([&] { return fromWorker != 0; }));
    worker.join();
    // The No button gives the same result as Escape, mrCancel.
    EXPECT_EQ(fromWorker, mrCancel);
    EXPECT_EQ(texts, QStringList({QStringLiteral("Повторить?"), QStringLiteral("Ещё раз?")}));
    EXPECT_EQ(onMainThread, QList<bool>({true, true}));
}

// The passwords of certificate keys (services/kmCertificateEngineUnit.h) are asked in a password
// box on the main thread; a refused box gives none.
TEST(CertificatePasswords, AskedInAPasswordBoxOnTheMainThread)
{
    QStringList labels;
    QList<bool> onMainThread;
    ScopedModalAnswerer answer([&](QDialog* d) {
        auto* box = qobject_cast<QInputDialog*>(d);
        labels << box->labelText();
        onMainThread << (QThread::currentThread() == qApp->thread());
        EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
        // The first box is accepted with a password, the second refused.
        if (labels.size() == 1) {
            box->setTextValue(QStringLiteral("пароль 1"));
            box->accept();
        } else {
            box->reject();
        }
        return box->result();
    });
    ICertificatePasswords* passwords = Registered<ICertificatePasswords>();
    ASSERT_NE(passwords, nullptr);
    QString password;
    EXPECT_TRUE(passwords->AskPassword(QStringLiteral("/home/u/Certificates/MY/org.p12"), password));
    EXPECT_EQ(password, QStringLiteral("пароль 1"));
    // Starts at -1 because 0 is a real answer here, a refusal.
    std::atomic<int> fromWorker{-1};
    std::thread worker([&] {
        QString refused;
        fromWorker = passwords->AskPassword(QStringLiteral("key.pem"), refused) ? 1 : 0;
    });
    EXPECT_TRUE(PumpUntil([&] { return fromWorker != -1; }));
    worker.join();
    EXPECT_EQ(fromWorker, 0);
    ASSERT_EQ(labels.size(), 2);
    // The key's path stands on a line of its own at the end of the label, so the user can tell
    // which key is meant.
    EXPECT_TRUE(labels[0].endsWith(QStringLiteral("\n/home/u/Certificates/MY/org.p12")));
    EXPECT_EQ(onMainThread, QList<bool>({true, true}));
}

// The screen cursor has to stay a wait cursor while at least one object lives, whichever is
// destroyed first. The block destroys the newer one first, as scopes do; the resets below destroy
// the older one first.
TEST(TWaitCursor, ScreenCursorsUnwindInAnyOrder)
{
    ASSERT_EQ(ScreenCursor(), Qt::ArrowCursor);
    {
        TWaitCursor a;
        TWaitCursor b;
        EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    }
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);

    auto a = std::make_unique<TWaitCursor>();
    auto b = std::make_unique<TWaitCursor>();
    a.reset();
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    b.reset();
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
}

TEST(TWaitCursor, ControlCursorComesBack)
{
    QWidget w;
    w.setCursor(Qt::IBeamCursor);
    {
        TWaitCursor c(&w);
        EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);
        // With a widget given, the wait cursor is confined to it and the screen's cursor is left
        // alone.
        EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    }
    EXPECT_EQ(w.cursor().shape(), Qt::IBeamCursor);
    QWidget parent;
    auto* plain = new QWidget(&parent);
    {
        TWaitCursor c(plain);
    }
    // A widget without a cursor of its own must end without one. Setting an arrow back would look
    // the same but leave this attribute on, and the widget would no longer follow its parent's
    // cursor.
    EXPECT_FALSE(plain->testAttribute(Qt::WA_SetCursor));
}

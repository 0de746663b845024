/*
 * Follows an exception that nobody caught from the throw to the error file, the hook and the error
 * window. The fixture replaces the function that shows modal dialogs, so no window blocks a test:
 * each TExceptForm is filled, copied into m_shown and accepted. Error files go to a temporary
 * settings folder, where they are counted. The later tests cover event handlers, threads, the
 * details window and the exit button. The last one starts a separate program and reads its output.
 */
#include "gui/GlobalExceptUnit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "gui/GlobalExeptionDetailUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestPeer.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextEdit>
#include <QThread>

// Thrown from a real call chain so that the recorded stack has named frames.
__attribute__((noinline)) void ostTestLoadPriceRow(int row)
{
    // Only a positive row throws. ostTestLoadPrice passes 7, which is why the expected messages
    // end in 7.
    if (row > 0)
        throw Exception(QStringLiteral("Неверная цена в строке %1").arg(row));
}

// Kept out of line so that the call can have a frame of its own in the recorded stack.
__attribute__((noinline)) void ostTestLoadPrice() { ostTestLoadPriceRow(7); }

namespace testerrors {
// These types are declared only here, so the handler has to recognise them by name, and the advice
// shows the name without its namespace.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};
// Derives from EDatabaseError yet gets no advice in the tests below: the exact class counts, not
// its base.
class EFIBError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
} // namespace testerrors

namespace {

// What the error window held at the moment it would have opened. The texts are copies, because the
// form may be gone when a test looks at them. The sender is used only for comparing addresses.
struct Shown
{
    QString title, message, className, callStack, comment;
    bool haltEnabled = true;
    QObject* sender = nullptr;
};

class GlobalExcept : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        InstallGlobalExceptionHandler();
    }

    // Tests compare the size of this list with the number of errors that should have been written.
    QStringList errorFiles() const
    {
        TStringList files;
        GetFileList(settings() + "Errors", &files, QStringLiteral("err_*.log"), true);
        return files.toStringList();
    }

    static QString decode(const QByteArray& bytes) { return QString::fromUtf8(bytes); }

    std::vector<Shown> m_shown;

private:
    // Declared after m_shown, so it is destroyed first and the lambda can't write to a dead
    // vector. Dialogs of other types are accepted without a record.
    const TScopedSetting<ModalShowFunc> m_show{SetModalShowFunc, [this](QDialog* d) {
        if (auto* form = qobject_cast<TExceptForm*>(d)) {
            // The form is never really shown, so the step that fills its title, message and
            // comment is called by hand.
            form->FormShow();
            m_shown.push_back({form->windowTitle(), form->MemoMessage->toPlainText(), form->ExcClassName,
                               form->FCallStack, form->comment, form->BitBtnHalt->isEnabled(),
                               form->ExcClass.data()});
        }
        return int(QDialog::Accepted);
    }};
};

} // namespace

TEST_F(GlobalExcept, ErrorFileHoldsMessageClassAndTheRecordedStack)
{
    try {
        ostTestLoadPrice();
        FAIL();
    } catch (const std::exception& e) {
        const QString name = SaveExceptionStack(e);
        // The folder is escaped because a path may hold characters special to a pattern. After it
        // come four digits, five groups of two and a last number of one to three digits, as in
        // err_1234_01_02_03_04_05_6.log. The anchors make the whole name count.
        EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(
                        QRegularExpression::escape(settings() + "Errors/err_") + R"(\d{4}(_\d\d){5}_\d{1,3}\.log)"))
                        .match(name)
                        .hasMatch())
            << name.toStdString();
        const QByteArray bytes = readFile(name);
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Equal counts mean that no line ends in a bare \n.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        const QStringList lines = decode(bytes).split(QStringLiteral("\r\n"));
        // Stops the test before the fixed indexes below could run past the end.
        ASSERT_GT(lines.size(), 5);
        EXPECT_EQ(lines[0], QStringLiteral("Ошибка: Неверная цена в строке 7"));
        EXPECT_EQ(lines[1], QStringLiteral("Класс ошибки: Exception"));
        EXPECT_EQ(lines[2], QString());
        // The first stack line is the throw site, given as file, line and function. The frames
        // after it are given as function and offset.
        EXPECT_TRUE(lines[3].contains(QStringLiteral("GlobalExceptUnitTest.cpp:")));
        EXPECT_TRUE(lines[3].contains(QStringLiteral("ostTestLoadPriceRow")));
        // The frames below the throw site, as far as the optimiser left them: this test's body.
        const QString frames = lines.mid(4).join(u'\n');
        EXPECT_TRUE(frames.contains(QStringLiteral("_ErrorFileHoldsMessageClassAndTheRecordedStack_Test::TestBody() + 0x")))
            << frames.toStdString();
    }
}

TEST_F(GlobalExcept, ErrorsInTheSameMillisecondGetFilesOfTheirOwn)
{
    const Exception e(QStringLiteral("одно и то же"));
    QStringList names;
    // Forty saves in a tight loop are likely to share a millisecond, so the names must stay
    // distinct without the clock's help. A repeated name would show up as fewer than 40 names or
    // files.
    for (int i = 0; i < 40; ++i)
        names << SaveExceptionStack(e);
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 40);
    EXPECT_EQ(errorFiles().size(), 40);
    EXPECT_FALSE(QFile::exists(GetErrorLogFileName()));
}

TEST_F(GlobalExcept, ExceptionWithoutRecordedStackWritesNoFile)
{
    // A standard exception carries no recorded stack, so there is nothing to save and the returned
    // name is empty.
    EXPECT_EQ(SaveExceptionStack(std::runtime_error("std")), QString());
    // The window still appears, with the full type name and an empty stack.
    MyExcClass::MyGlobalExcept(nullptr, std::runtime_error("ошибка библиотеки"));
    EXPECT_TRUE(errorFiles().isEmpty());
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].message, QStringLiteral("ошибка библиотеки"));
    EXPECT_EQ(m_shown[0].className, QStringLiteral("std::runtime_error"));
    EXPECT_TRUE(m_shown[0].callStack.isEmpty());
}

TEST_F(GlobalExcept, HandlerWritesFileCallsHookThenShowsWindow)
{
    QStringList order;
    const TScopedSetting hook(SetGlobalExceptHook, [&](QObject* sender, const std::exception& e) {
        // Notes how many error files exist when the hook runs. The 1 at the end of the expected
        // text shows that the file was written before the hook, and the empty m_shown shows that
        // the window comes after it.
        order << QStringLiteral("hook:") + ExceptionMessage(e) + u':' + QString::number(errorFiles().size());
        EXPECT_TRUE(m_shown.empty());
    });
    QObject sender;
    try {
        ostTestLoadPrice();
    } catch (const std::exception& e) {
        MyExcClass::MyGlobalExcept(&sender, e);
    }
    EXPECT_EQ(order, QStringList({"hook:Неверная цена в строке 7:1"}));
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].title, QStringLiteral("Ошибка в программе!"));
    EXPECT_EQ(m_shown[0].message, QStringLiteral("Неверная цена в строке 7"));
    EXPECT_EQ(m_shown[0].sender, &sender);
    // __FILE__ and ":" join into one literal, so the stack must begin with this file as the throw
    // site.
    EXPECT_TRUE(m_shown[0].callStack.startsWith(QStringLiteral(__FILE__ ":")));
    EXPECT_TRUE(m_shown[0].callStack.contains(QStringLiteral("_Test::TestBody() + 0x")));
    EXPECT_TRUE(m_shown[0].comment.isEmpty());

    // EAbort is a silent exception: it adds neither a window nor a file, so both counts stay at 1.
    MyExcClass::MyGlobalExcept(nullptr, EAbort());
    EXPECT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(errorFiles().size(), 1);
}

TEST_F(GlobalExcept, ConversionAndDatabaseErrorsGetAdviceInsteadOfStack)
{
    const struct
    {
        // Each case throws for itself, so the handler meets the real type. A stored std::exception
        // value would have lost it.
        std::function<void()> raise;
        QString comment;
    } cases[] = {
        {[] { throw testerrors::EConvertError(QStringLiteral("'32/13/19999' is not a valid date")); },
         QStringLiteral("Ошибки типа EConvertError возникают при неправильном указании числа (даты и т.д.) - "
                        "например, даты : 32/13/19999. ")},
        {[] { throw testerrors::EDatabaseError(QStringLiteral("Field 'PRICE' Not Found")); },
         QStringLiteral("Ошибки типа EDatabaseError возникают при ошибках работы с базами данных. Данная ошибка "
                        "указывает, что не найден необходимый объект (поле, таблица и т.д.). ")},
        {[] { throw testerrors::EDatabaseError(QStringLiteral("lock conflict")); },
         QStringLiteral("Ошибки типа EDatabaseError возникают при ошибках работы с базами данных. ")},
        {[] { throw testerrors::EFIBError(QStringLiteral("Field not found")); }, QString()},
    };
    for (const auto& c : cases) {
        m_shown.clear();
        try {
            c.raise();
        } catch (const std::exception& e) {
            MyExcClass::MyGlobalExcept(nullptr, e);
        }
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].comment, c.comment);
        // Advice and stack exclude each other: the stack is empty exactly when there is a comment.
        // Of the four cases only EFIBError shows a stack.
        EXPECT_EQ(m_shown[0].callStack.isEmpty(), !c.comment.isEmpty());
    }
}

TEST_F(GlobalExcept, WhatEscapesAnEventHandlerIsHandledAndTheEventCountsUnhandled)
{
    QObject receiver;
    // Without an exception the handler's own result is passed on.
    EXPECT_TRUE(NotifyGuarded(&receiver, [] { return true; }));
    EXPECT_FALSE(NotifyGuarded(&receiver, []() -> bool { ostTestLoadPrice(); return true; }));
    // Not a std::exception, so it has no message of its own and is reported as an unknown error.
    EXPECT_FALSE(NotifyGuarded(&receiver, []() -> bool { throw 42; }));
    EXPECT_FALSE(NotifyGuarded(&receiver, []() -> bool { Abort(); }));
    // Three handlers failed but only two windows opened, since Abort() is silent.
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0].message, QStringLiteral("Неверная цена в строке 7"));
    EXPECT_EQ(m_shown[0].sender, &receiver);
    EXPECT_EQ(m_shown[1].message, QStringLiteral("Неизвестная ошибка"));
}

TEST_F(GlobalExcept, WhatEscapesAThreadIsWrittenAtOnceAndShownOnTheMainThread)
{
    QThread* thread = QThread::create([] { GuardedThreadBody([] { ostTestLoadPrice(); }); });
    thread->start();
    // Waits without processing events, so the worker must be able to finish before its error is
    // shown. If it waited for the window, this line would never return.
    thread->wait();
    delete thread;
    // The file is already there, while the window waits for the main thread's event loop.
    EXPECT_EQ(errorFiles().size(), 1);
    EXPECT_TRUE(m_shown.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].message, QStringLiteral("Неверная цена в строке 7"));
    EXPECT_TRUE(m_shown[0].callStack.contains(QStringLiteral("ostTestLoadPrice")));
    // Showing the error later must not write a second file.
    EXPECT_EQ(errorFiles().size(), 1);

    QThread* quiet = QThread::create([] { GuardedThreadBody([] { Abort(); }); });
    quiet->start();
    quiet->wait();
    delete quiet;
    QCoreApplication::processEvents();
    EXPECT_EQ(m_shown.size(), 1u);
}

TEST_F(GlobalExcept, DetailsNameTheObjectItsWindowAndTheStack)
{
    QWidget window;
    window.setObjectName(QStringLiteral("InInvoiceForm"));
    window.setWindowTitle(QStringLiteral("Приходная накладная"));
    auto* button = new QPushButton(&window);
    button->setObjectName(QStringLiteral("ButtonSave"));

    TExceptForm form;
    form.ExcClassName = QStringLiteral("Exception");
    // The button is the object the error came from. The details find its window through the
    // parent, giving the object name in brackets and the caption on a separate label.
    form.ExcClass = button;
    form.FCallStack = QStringLiteral("a.cpp:1 (f)\r\nf() + 0x10");
    TGlobalExceptionDetailsForm details(&form);
    details.Fill(form);
    EXPECT_EQ(details.windowTitle(), QStringLiteral("Подробно об ошибке:"));
    EXPECT_EQ(details.LabTypExcept->text(), QStringLiteral("Exception"));
    EXPECT_EQ(details.LabClass->text(), QStringLiteral("QPushButton-объект: ButtonSave"));
    EXPECT_EQ(details.LabParent->text(), QStringLiteral("(InInvoiceForm)"));
    EXPECT_EQ(details.LabNameForm->text(), QStringLiteral("Приходная накладная"));
    EXPECT_EQ(details.Label7->text(), QStringLiteral("Стек вызовов"));
    EXPECT_TRUE(details.MemoComment->toPlainText().contains(QStringLiteral("f() + 0x10")));
}

TEST_F(GlobalExcept, ScriptErrorWindowHasNoExitAndNamesTheScript)
{
    TExceptForm form;
    form.ScriptError = TScriptErrorInfo{QStringLiteral("Неизвестный идентификатор 'x'"),
                                        QStringLiteral("JScript"), 2, 4, QStringLiteral("y = x + 1")};
    form.FormShow();
    EXPECT_FALSE(form.BitBtnHalt->isEnabled());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Ошибка в скрипте!"));
    EXPECT_EQ(form.MemoMessage->toPlainText(),
              QStringLiteral("При выполнении скрипта произошла следующая ошибка:\n\nНеизвестный идентификатор 'x'"));
    EXPECT_EQ(form.comment, QStringLiteral("Строка: 3\r\nПозиция: 5\r\ny = x + 1"));
    // FormShow uses up the script error, yet the details filled afterwards still have to name the
    // script.
    EXPECT_FALSE(form.ScriptError.has_value());
    TGlobalExceptionDetailsForm details(&form);
    details.Fill(form);
    EXPECT_EQ(details.LabTypExcept->text(), QStringLiteral("Ошибка в скрипте"));
    EXPECT_EQ(details.LabClass->text(), QStringLiteral("JScript"));
}

TEST_F(GlobalExcept, ExitFreesTheChildWindowsThenEndsTheProgram)
{
    int terminated = 0;
    // Puts a counter in place of the real end, which would stop the test program. The counter
    // refers to a local variable, so the old function has to be put back before the test returns.
    auto oldTerminate = std::exchange(TExceptForm::TerminateFunc(), [&] { ++terminated; });
    {
        TExceptForm form;
        form.BitBtnHaltClick(); // no multi-document main window: ends at once
    }
    EXPECT_EQ(terminated, 1);

    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    // The area takes ownership of the new widgets. The QPointers later show that the contents were
    // freed, not just their frames.
    QPointer<QWidget> first = area->addSubWindow(new QWidget)->widget();
    QPointer<QWidget> second = area->addSubWindow(new QWidget)->widget();
    {
        TExceptForm form;
        form.BitBtnHaltClick();
    }
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(terminated, 2);
    TExceptForm::TerminateFunc() = oldTerminate;
}

TEST_F(GlobalExcept, RunningProgramCatchesWhatEscapesAWindowAndAThread)
{
    // A program of its own: the test executable's application object is not a TApplication.
    // The exception from the window passes over Qt's frames, built without exception cleanups,
    // which lose their copy of the mouse event: leak detection, where it is on, stays off there.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Options already set are kept: "a=1" becomes "a=1:detect_leaks=0", and an empty value becomes
    // "detect_leaks=0" with no leading colon.
    asan += (asan.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("detect_leaks=0");
    env.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    probe.setProcessEnvironment(env);
    // The probe gets a folder inside this test's temporary one, so its error files can be counted
    // by errorFiles() at the end.
    probe.start(QStringLiteral(OST_EXCEPT_PROBE), {path("bin")});
    ASSERT_TRUE(probe.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    // The probe prints its file count last. It is taken off before sorting, because the window's
    // line and the thread's line may come in either order.
    const QString files = lines.takeLast();
    lines.sort();
    // The window's error names PriceGrid, while the thread's error has "-" in that place.
    EXPECT_EQ(lines, QStringList({"shown|Ошибка в программе!|Неверная цена в строке 3|PriceGrid|stack",
                                  "shown|Ошибка в программе!|Неверная цена в строке 5|-|stack"}));
    EXPECT_EQ(files, QStringLiteral("files|2"));
    EXPECT_EQ(errorFiles().size(), 2);
}

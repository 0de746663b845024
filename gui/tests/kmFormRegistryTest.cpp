/*
 * Covers creating forms from a registered class name, reaching them through their interfaces and
 * waiting for a load to end. The class list is application-wide, so the fixture swaps in two
 * classes of its own for each test and puts the former list back afterwards. One of these loads
 * with a delay and offers the interfaces, the other has none, which gives the failing cases.
 */
#include "gui/kmFormRegistry.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/kmShowHintUnit.h"
#include "testkit/Printers.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A document window that loads its document in the background (a timer stands in for the query).
class TInInvoiceForm : public TForm, public IInterfaceOpen, public IInterfaceID
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceOpen IInterfaceID)
public:
    explicit TInInvoiceForm(QWidget* Owner = nullptr) : TForm(Owner) { SetCaption(QStringLiteral("Приходная накладная")); }

    // Returns at once; the result arrives 150 ms later from the event loop. An ID of 0 or below
    // ends the load without opening, which serves as the failure case. Until then IsOpened() keeps
    // its former answer. Passing this as the context drops the callback if the form is destroyed
    // first.
    void Open(qint64 ID1, qint64 ID2) override
    {
        m_doc = ID1;
        m_row = ID2;
        m_opening = true;
        QTimer::singleShot(150, this, [this] {
            m_opening = false;
            m_opened = m_doc > 0;
        });
    }
    bool IsOpened() override { return m_opened; }
    bool IsOpening() override { return m_opening; }
    void SetActiveID(qint64 ID) override { Open(ID, 0); }
    qint64 GetActiveID() override { return m_doc; }

    qint64 m_doc = 0, m_row = 0;
    bool m_opening = false, m_opened = false;
};

class TCardsForm : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

class Registry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = FormClasses();
        ClearFormClasses();
        RegisterFormClass<TCardsForm>();
        RegisterFormClass<TInInvoiceForm>();
    }
    // Also closes the notices that a test has raised, so they do not pile up on the screen.
    void TearDown() override
    {
        SetFormClasses(saved);
        CloseHints();
    }

private:
    QList<TFormClass> saved;
    // A new fixture object is built for each test, so each one starts with the flag false, even
    // after a test that raised it.
    const TScopedSetting<bool> m_terminated{SetApplicationTerminated, false};
};

} // namespace

TEST_F(Registry, FindsByNameInAnyLetterCase)
{
    ASSERT_NE(FindFormClass(QStringLiteral("tininvoiceFORM")), nullptr);
    EXPECT_EQ(FindFormClass(QStringLiteral("tininvoiceFORM"))->MetaObject, &TInInvoiceForm::staticMetaObject);
    EXPECT_EQ(FindFormClass(QStringLiteral("TDvigNNForm")), nullptr);
    // Only ASCII letters fold.
    EXPECT_EQ(FindFormClass(QStringLiteral("TCardsForm ")), nullptr);
}

TEST_F(Registry, CreatesAWindowAndOpensThroughItsInterfaces)
{
    TForm* form = CreateRegisteredForm(QStringLiteral("TInInvoiceForm"), nullptr, true, false);
    ASSERT_NE(form, nullptr);
    // The form was created without an owner, so the test has to delete it.
    std::unique_ptr<TForm> owned(form);
    IInterfaceOpen* open = nullptr;
    ASSERT_TRUE(GetInterfaceOpen(form, open));
    IInterfaceID* id = nullptr;
    ASSERT_TRUE(GetInterfaceID(form, id));
    open->Open(1001, 7);
    EXPECT_TRUE(open->IsOpening());
    // The timer can fire only while events are processed, so WaitOpen has to keep them running as
    // it waits.
    EXPECT_TRUE(WaitOpen(form));
    EXPECT_EQ(id->GetActiveID(), 1001);
    EXPECT_EQ(static_cast<TInInvoiceForm*>(form)->m_row, 7);

    // The load runs to its end but does not open the document, so waiting gives false rather than
    // an exception.
    id->SetActiveID(0);
    EXPECT_FALSE(WaitOpen(form));

    TForm* minimised = CreateRegisteredForm(QStringLiteral("TCardsForm"), form, true, true);
    ASSERT_NE(minimised, nullptr);
    EXPECT_EQ(minimised->WindowState(), wsMinimized);
    EXPECT_EQ(minimised->Owner(), form);
    IInterfaceOpen* none = nullptr;
    EXPECT_FALSE(GetInterfaceOpen(minimised, none));
    EXPECT_EQ(none, nullptr);
    try {
        // A form without the interface is a caller's mistake and raises an exception; false is
        // kept for a load that did not succeed.
        WaitOpen(minimised);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Интерфейс InterfaceOpen не найден в функции WaitOpen"));
    }
}

TEST_F(Registry, UnregisteredNameGivesNothingAndMaybeANotice)
{
    const int before = GetHintsCount();
    // The last argument turns the notice off; left out, the same failure adds exactly one.
    EXPECT_EQ(CreateRegisteredForm(QStringLiteral("TDvigNNForm"), nullptr, false), nullptr);
    EXPECT_EQ(GetHintsCount(), before);
    EXPECT_EQ(CreateRegisteredForm(QStringLiteral("TDvigNNForm")), nullptr);
    ASSERT_EQ(GetHintsCount(), before + 1);
    TDesktopAlert* notice = HintStack()->Items(GetHintsCount() - 1);
    EXPECT_EQ(notice->MessageText(), QStringLiteral("Функция недоступна в данном проекте."));
    EXPECT_EQ(notice->HeaderText(), QStringLiteral("Внимание"));
}

TEST_F(Registry, WaitOpenReturnsAtOnceWhenNotLoadingOrTerminating)
{
    TInInvoiceForm form;
    QElapsedTimer t;
    t.start();
    // No load was started, so there is nothing to wait for. The 40 ms limit lies well below the
    // 150 ms a load takes.
    EXPECT_FALSE(WaitOpen(&form));
    EXPECT_LT(t.elapsed(), 40);

    form.Open(5, 0);
    // Termination ends the wait, not the load: the form still reports that it is opening
    // afterwards.
    SetApplicationTerminated(true);
    t.restart();
    EXPECT_FALSE(WaitOpen(&form));
    EXPECT_LT(t.elapsed(), 40);
    EXPECT_TRUE(form.IsOpening());
}

#include "kmFormRegistryTest.moc"

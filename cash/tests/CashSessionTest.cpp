// The unsaved-check file: a round trip of every kind of value, the refusal of a file whose field
// list changed, the day the offer counts from, and a write that fails half-way.
#include "cash/tests/CashFixture.h"

#include "cash/CashSession.h"
#include "testkit/Printers.h"
#include "testkit/ScriptedQuestions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A failed ASSERT here leaves only this helper; the calling test goes on. The file is opened
// because Qt sets file times only on an open file.
void setFileTime(const QString& name, const QDateTime& time)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
}

// A file that cannot be opened reads as empty, so a caller comparing contents should first make
// sure that its reference is not empty.
QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(CashTest, UnsavedCheckRoundTripKeepsEveryValue)
{
    TCashSession session(QStringLiteral("CashFormRoundTrip"));
    EXPECT_TRUE(session.FileName().endsWith(QStringLiteral("/cashtmp/CashFormRoundTrip_cashform.cds")));
    TCashCheck check;
    // The session is attached before the check opens. The test has no save call: posting a row is
    // what writes the file.
    check.SetSession(&session);
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 95.5, 100, 3, 10);
    TDataSet* rows = check.TaThis();
    rows->Append();
    rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(72);
    // Quotes, a line break, the 5000-character text below and a price with four decimals are
    // values that a careless text format or a fixed length would spoil.
    rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Бинт \"стерильный\"\r\nвторая строка"));
    rows->FieldByName(QStringLiteral("SHELF_LIFE"))->SetAsDateTime(QDateTime(QDate(2027, 3, 31), QTime()));
    rows->FieldByName(QStringLiteral("NeedMark"))->SetAsBoolean(true);
    rows->FieldByName(QStringLiteral("INFO"))->SetAsString(QString(5000, QChar(u'ж')));
    rows->FieldByName(QStringLiteral("LITRES"))->SetAsFloat(0.75);
    rows->FieldByName(QStringLiteral("PRICE_FIRST"))->SetAsCurrency(Currency::fromDouble(12.3456));
    // Links this row to the first one, whose row number is 1, so the restored numbers must match
    // the saved ones.
    rows->FieldByName(QStringLiteral("IDPRIMARY_PARENT"))->SetAsInteger(1);
    rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
    rows->Post();

    TCashCheck back;
    back.SetSession(&session);
    // Answer 1 accepts the offer; the questions object takes effect only while it is registered.
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    ASSERT_TRUE(session.OfferRestore(back, QDateTime::currentDateTime()));
    EXPECT_EQ(answers.Asked(), QStringList{QStringLiteral("Восстановить не сохраненные данные из последней сессии?")});
    ASSERT_EQ(back.RowCount(), 2);
    TDataSet* r = back.TaThis();
    // Both sets are walked in step for each stored field. Testing Eof on one of them is enough
    // because the row count was asserted above.
    for (const QString& name : TCashCheck::StoredFieldNames()) {
        rows->First();
        r->First();
        for (; !rows->Eof(); rows->Next(), r->Next())
            EXPECT_EQ(r->FieldByName(name)->AsVariant(), rows->FieldByName(name)->AsVariant()) << name.toStdString();
    }
    // Calculated fields are computed again, and new rows continue the row numbers.
    r->First();
    // 95.5 * 3/10 = 28.65, from the restored price and quantity.
    EXPECT_EQ(r->FieldByName(QStringLiteral("SUMMA"))->AsCurrency(), Currency::fromDouble(28.65));
    addRow(back, 92, 72, "2001", 50, 50, 1);
    // The restored rows hold numbers 1 and 2, so the added one gets 3; starting again from 1 would
    // clash with the parent link.
    EXPECT_EQ(r->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger(), 3);
    // The quantity comes back as the exact fraction 3/10, not as a rounded decimal.
    EXPECT_EQ(back.GetQuantityByID(91), TRational(3, 10));
    session.Delete();
}

TEST_F(CashTest, UnsavedCheckWithAnotherFieldListIsRefused)
{
    TCashSession session(QStringLiteral("CashFormFields"));
    const QStringList stored = TCashCheck::StoredFieldNames();
    // GTIN is left out of the file altogether, while QUANTITY stays in its place but becomes a
    // string.
    for (const QString& changed : {QStringLiteral("GTIN"), QStringLiteral("QUANTITY")}) {
        // The file of an older program: one field missing, or of another type.
        TClientDataSet old;
        for (const QString& name : stored) {
            if (name == changed && name == QStringLiteral("GTIN"))
                continue;
            // The field belongs to the model check, so the model has to live until its type and
            // size are copied.
            TCashCheck model;
            TField* f = model.TaThis()->FieldByName(name);
            old.FieldDefs().Add(name, name == changed ? ftString : f->DataType(), f->Size());
        }
        old.CreateDataSet();
        old.Append();
        old.FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(71);
        old.Post();
        // Written straight to the session's file name, past the check, which would save the
        // current field list.
        old.SaveToFile(session.FileName());

        TCashCheck check;
        // The scripted answer would accept the offer, so a false result can come only from the
        // field list.
        TScriptedQuestions answers({1});
        TRegistration<IQuestions> asked(&answers);
        EXPECT_FALSE(session.OfferRestore(check, QDateTime::currentDateTime())) << changed.toStdString();
        EXPECT_FALSE(check.IsOpen());
        const QStringList hints = HintTexts();
        ASSERT_FALSE(hints.isEmpty());
        EXPECT_TRUE(hints.last().contains(QStringLiteral("Список полей изменился, восстановление невозможно.")))
            << hints.last().toStdString();
        // Closing the hints keeps each round's message apart and lets the damaged file below count
        // exactly one.
        CloseHints();
    }
    // A damaged file: its error under the restore header, and no check.
    QFile damaged(session.FileName());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is given because the data contains zero bytes; as a plain C string it would end
    // at the first of them. 8 bytes and the 7 letters make 15.
    damaged.write(QByteArray("\x96\x19\xe0\xbd\x01\x00\x00\x00garbage", 15));
    damaged.close();
    TCashCheck check;
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    EXPECT_FALSE(session.OfferRestore(check, QDateTime::currentDateTime()));
    EXPECT_FALSE(check.IsOpen());
    // The file is read before the user is asked, so an unreadable one brings an error and no
    // question.
    EXPECT_TRUE(answers.Asked().isEmpty());
    const QStringList hints = HintTexts();
    ASSERT_EQ(hints.size(), 1);
    EXPECT_TRUE(hints.last().startsWith(QStringLiteral("Восстановление данных предыдущей сессии: "))) << hints.last().toStdString();
    session.Delete();
}

TEST_F(CashTest, UnsavedCheckIsOfferedFromMidnightOfToday)
{
    TCashSession session(QStringLiteral("CashFormDay"));
    TCashCheck check;
    check.SetSession(&session);
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 100, 100, 2);
    // Closing the check leaves its file in place for the cases below.
    check.Close();
    // A fixed moment keeps the cases independent of the real clock. The calendar day decides, not
    // the age: 23:59 of the day before is refused, while 0:00, nine and a half hours old, is
    // offered.
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 30));
    struct Case
    {
        QDateTime written;
        bool offered;
    } cases[] = {
        {QDateTime(QDate(2026, 12, 13), QTime(23, 59)), false},
        {QDateTime(QDate(2026, 12, 14), QTime(0, 0)), true},
        {QDateTime(QDate(2026, 12, 14), QTime(9, 0)), true},
    };
    for (const Case& c : cases) {
        // The time is set anew for every case, since the check has a session and may have written
        // the file meanwhile.
        setFileTime(session.FileName(), c.written);
        EXPECT_EQ(session.IsOfDay(now), c.offered) << c.written.toString().toStdString();
        EXPECT_EQ(session.RowsToOffer(now), c.offered ? 1 : 0);
        TScriptedQuestions answers({1});
        TRegistration<IQuestions> asked(&answers);
        EXPECT_EQ(session.OfferRestore(check, now), c.offered);
        EXPECT_EQ(answers.Asked().size(), c.offered ? 1 : 0);
        // A restored check is open, so it is closed before the next case tries to load into it.
        check.Close();
    }
    // Declined: nothing is loaded and the file stays until the new check overwrites it.
    TScriptedQuestions no({2});
    TRegistration<IQuestions> asked(&no);
    EXPECT_FALSE(session.OfferRestore(check, now));
    EXPECT_FALSE(check.IsOpen());
    session.Delete();
}

TEST_F(CashTest, HalfWrittenUnsavedCheckNeverReplacesTheGoodOne)
{
    TCashSession session(QStringLiteral("CashFormCrash"));
    TCashCheck check;
    check.SetSession(&session);
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 100, 100, 2);
    // The bytes of the one-row check, against which every later state of the file is compared.
    const QByteArray good = readAll(session.FileName());
    ASSERT_FALSE(good.isEmpty());

    // The write dies half-way through the new check.
    EXPECT_THROW(TCashSession::WriteAtomically(session.FileName(),
                                               [&](QIODevice& out) {
                                                   // Half of the data really goes out before the
                                                   // exception, so there is a partial output to be
                                                   // discarded.
                                                   out.write(good.left(good.size() / 2));
                                                   throw Exception(QStringLiteral("Нет места на диске"));
                                               }),
                 Exception);
    EXPECT_EQ(readAll(session.FileName()), good);
    // The temporary file must be gone too. The listing covers the whole folder, so a test that
    // leaves its own file there would break this one.
    EXPECT_EQ(QDir(QFileInfo(session.FileName()).absolutePath()).entryList(QDir::Files),
              QStringList{QFileInfo(session.FileName()).fileName()});

    // A failed row write reaches the operation that changed the row; the file keeps the last check.
    const QString folder = QFileInfo(session.FileName()).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    // Some accounts, such as root, can write despite the permissions; the failure cannot be
    // provoked then, and the step is skipped.
    if (!QFileInfo(folder).isWritable()) {
        EXPECT_THROW(addRow(check, 92, 72, "2001", 50, 50, 1), Exception);
        EXPECT_EQ(readAll(session.FileName()), good);
    }
    // Write permission is returned before anything else, or the session could not delete its file
    // and later tests could not save.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    TCashCheck back;
    ASSERT_TRUE(session.OfferRestore(back, QDateTime::currentDateTime()));
    // One row, whether or not the failing step ran: the second row never reached the file.
    EXPECT_EQ(back.RowCount(), 1);
    session.Delete();
}

// What writes cut short by a crash leave beside a window's files goes when the window recovers;
// the files themselves and another window's stay.
TEST_F(CashTest, TemporaryFilesOfAWindowGoWhenItRecovers)
{
    TCashSession session(QStringLiteral("CashForm"));
    QDir folder = QFileInfo(session.FileName()).dir();
    // A leftover is one of the window's own file names followed by a dot and exactly six
    // characters: "a1B2c3" goes, while "bak" with three and "toolong1" with eight stay.
    // "CashForm_1" begins like "CashForm" but is another window.
    const struct { const char* name; bool stays; } files[] = {
        {"CashForm_cashform.cds", true},
        {"CashForm_cashform.print.jnl", true},
        {"CashForm_cashform.close.json", true},
        {"CashForm_cashform.cds.a1B2c3", false},
        {"CashForm_cashform.close.json.Xy9Zq0", false},
        {"CashForm_cashform.print.jnl.QWErty", false},
        {"CashForm_1_cashform.cds.a1B2c3", true},
        {"CashForm_cashform.cds.toolong1", true},
        {"CashForm_cashform.cds.bak", true},
    };
    for (const auto& f : files) {
        QFile file(folder.filePath(QString::fromLatin1(f.name)));
        // Empty files are enough, as the name alone decides.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    session.RemoveTemporaryFiles();
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(folder.filePath(QString::fromLatin1(f.name))), f.stays) << f.name;
    // The files that rightly stayed are removed with the folder, so they cannot show up in another
    // test.
    folder.removeRecursively();
}

// The input dialogs answered by the test, as a user answers them.
#include "scripting/dialogs/QueryDialogsUnit.h"

#include "core/ScopedValue.h"
#include "services/NoticeHook.h"
#include "services/kmScanerDRV.h"
#include "scripting/dialogs/tests/AnswerModal.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Plain UTF-8 strings compare directly with the Cyrillic literals and stay readable in a failure
// message.
std::string s(const QString& text) { return text.toStdString(); }

class QueryDialogs : public ::testing::Test
{
protected:
    // Declared before hook and so destroyed after it: the function held by hook writes into this
    // list.
    QStringList notices;
    // Notices are collected as "kind:text", for example "0:Необходимо ввести непустое значение",
    // so one comparison covers both the kind and the wording.
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [this](const QString& m, const QString&, int, int kind) {
                                              notices << QString::number(kind) + u':' + m;
                                          }};
};

TEST_F(QueryDialogs, DateCaptionsAndValues)
{
    // Caption and label are replaced independently: a "?" in one keeps its designed text even when
    // the other is given.
    const struct { const char* caption; const char* label; const char* title; const char* text; } cases[] = {
        {"?", "?", "Укажите дату:", "Введите дату:"},
        {"Дата отгрузки", "?", "Дата отгрузки", "Введите дату:"},
        {"?", "Когда?", "Укажите дату:", "Когда?"},
    };
    for (const auto& c : cases) {
        // The 13:45 is there to be lost: the value must come back as the whole day, at 00:00.
        QDateTime date(QDate(2024, 2, 29), QTime(13, 45));
        QString title, text;
        // Queued before QueryDate, which returns only once the dialog is closed. The lambda may
        // write to title and text by reference because both outlive that call. A form that never
        // got a click would leave the test waiting, so each answer ends with one of the buttons.
        answer<TQueryDateForm>([&](TQueryDateForm* f) {
            title = f->windowTitle();
            text = f->Label->text();
            EXPECT_EQ(QDate(2024, 2, 29), f->DateEdit->date());
            f->DateEdit->setDate(QDate(2025, 3, 1));
            f->OkButton->click();
        });
        EXPECT_TRUE(QueryDate(date, QString::fromUtf8(c.caption), QString::fromUtf8(c.label)));
        EXPECT_EQ(c.title, s(title));
        EXPECT_EQ(c.text, s(text));
        EXPECT_EQ(QDateTime(QDate(2025, 3, 1), QTime(0, 0)), date);
    }
    QDateTime date(QDate(2024, 2, 29), QTime(13, 45));
    // The date is changed before Cancel, so a dialog that wrote its edits back regardless would be
    // caught.
    answer<TQueryDateForm>([](TQueryDateForm* f) {
        f->DateEdit->setDate(QDate(2025, 3, 1));
        f->CancelButton->click();
    });
    EXPECT_FALSE(QueryDate(date));
    EXPECT_EQ(QDateTime(QDate(2024, 2, 29), QTime(13, 45)), date) << "cancel writes nothing";
}

TEST_F(QueryDialogs, DateTimeAndInterval)
{
    // Non-zero seconds show that the time edit carries them both ways, not just hours and minutes.
    QDateTime value(QDate(2024, 5, 6), QTime(7, 8, 9));
    answer<TQueryDateTimeForm>([](TQueryDateTimeForm* f) {
        EXPECT_EQ(QTime(7, 8, 9), f->TimeEdit->time());
        EXPECT_EQ("Введите дату и время:", s(f->Label->text()));
        f->TimeEdit->setTime(QTime(23, 59, 1));
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryDateTime(value));
    EXPECT_EQ(QDateTime(QDate(2024, 5, 6), QTime(23, 59, 1)), value);

    // A second of slack allows for a time cut to whole seconds: a click at 10:00:00.700 may give
    // 10:00:00.000, which is still not before 09:59:59.700.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    answer<TQueryDateTimeForm>([](TQueryDateTimeForm* f) {
        f->NowButton->click();
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryDateTime(value, QStringLiteral("Время")));
    EXPECT_GE(value, before);
    EXPECT_LE(value, QDateTime::currentDateTime());

    QDateTime from(QDate(2024, 1, 1), QTime(0, 0)), to(QDate(2024, 1, 31), QTime(0, 0));
    answer<TQueryDateIntervalForm>([](TQueryDateIntervalForm* f) {
        EXPECT_EQ("Введите интервал:", s(f->windowTitle()));
        EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(QDate(2024, 1, 31), f->EndEdit->date());
        // The start is set after the end on purpose; both dates must come back unswapped.
        f->StartEdit->setDate(QDate(2024, 3, 10));
        f->EndEdit->setDate(QDate(2024, 3, 1));
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryDateInterval(from, to));
    EXPECT_EQ(QDate(2024, 3, 10), from.date()) << "the order is not checked";
    EXPECT_EQ(QDate(2024, 3, 1), to.date());
}

TEST_F(QueryDialogs, StringRefusesBlanksOnlyWhenAsked)
{
    QString value = QStringLiteral("было");
    int refused = 0;
    answer<TQueryStringForm>([&](TQueryStringForm* f) {
        EXPECT_EQ("Ввод данных:", s(f->windowTitle()));
        EXPECT_EQ("было", s(f->ComboBox->currentText()));
        f->ComboBox->setEditText(QStringLiteral("   "));
        // The click runs accept at once, so right after it isVisible tells whether the text was
        // refused: an accepted dialog is already hidden.
        f->OkButton->click();
        refused = f->isVisible() ? 1 : 0;
        // The refused dialog is still open, and QueryString would not return without this second
        // click.
        f->CancelButton->click();
    });
    EXPECT_FALSE(QueryString(value, QString(), true));
    EXPECT_EQ(1, refused) << "blanks keep the dialog open";
    // Joining the list also proves that there was exactly one notice, as a second would add a
    // line.
    EXPECT_EQ("0:Необходимо ввести непустое значение", s(notices.join(u'\n')));
    EXPECT_EQ("было", s(value));

    answer<TQueryStringForm>([](TQueryStringForm* f) {
        f->ComboBox->setEditText(QStringLiteral("   "));
        f->OkButton->click();
    });
    // Without CheckNotEmptyValue the three blanks are a valid answer and are returned untrimmed.
    EXPECT_TRUE(QueryString(value));
    EXPECT_EQ("   ", s(value));

    // With DefaultEnter false the accept button is not the default one. The scan is simulated
    // through the dialog's own receiver and must overwrite "typed", not be appended to it.
    answer<TQueryStringForm>([](TQueryStringForm* f) {
        EXPECT_EQ("Штрихкод", s(f->windowTitle()));
        EXPECT_FALSE(f->OkButton->isDefault());
        f->ComboBox->setEditText(QStringLiteral("typed"));
        f->Scaner->GenerateEventForBarCode(QStringLiteral("4600000000017"));
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryString(value, QStringLiteral("Штрихкод"), false, false));
    EXPECT_EQ("4600000000017", s(value)) << "a scan replaces the text";
}

TEST_F(QueryDialogs, FloatRefusesValuesUnderItsLastDecimal)
{
    double value = 12.5;
    QStringList shown;
    answer<TQueryFloatForm>([&](TQueryFloatForm* f) {
        shown << f->Edit->text();
        // With 2 decimals the limit is 10^-2 = 0.01 and itself counts as empty: 0.001, 0.01 and
        // -0,01 are all refused, the last by its absolute value. The mix of "." and "," covers
        // both separators.
        for (const char* text : {"0.001", "0.01", "-0,01"}) {
            f->Edit->setText(QString::fromLatin1(text));
            f->OkButton->click();
            shown << (f->isVisible() ? QStringLiteral("refused") : QStringLiteral("taken"));
        }
        // 0.02 is the first value of two decimals above the limit, so it closes the dialog without
        // a further notice.
        f->Edit->setText(QStringLiteral("0,02"));
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryFloat(value, QStringLiteral("Введите сумму возврата"), true, 2));
    EXPECT_EQ("12.50|refused|refused|refused", s(shown.join(u'|')));
    EXPECT_EQ(0.02, value);
    // One notice for each of the three refused clicks.
    EXPECT_EQ(3, notices.size());

    // With 0 decimals the limit is 10^-6, not 1: 0.0000001 (10^-7) is refused and 0.00001 (10^-5)
    // is taken. The places shape only the text shown, "3" here; the typed fraction is not rounded
    // away.
    value = 3;
    answer<TQueryFloatForm>([&](TQueryFloatForm* f) {
        EXPECT_EQ("Ввод данных:", s(f->windowTitle()));
        shown = {f->Edit->text()};
        f->Edit->setText(QStringLiteral("0.0000001"));
        f->OkButton->click();
        shown << (f->isVisible() ? QStringLiteral("refused") : QStringLiteral("taken"));
        f->Edit->setText(QStringLiteral("0.00001"));
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryFloat(value, QString(), true, 0));
    EXPECT_EQ("3|refused", s(shown.join(u'|')));
    // Exact equality holds because the typed text and the literal are both converted to the
    // nearest double, with no arithmetic in between.
    EXPECT_EQ(0.00001, value);

    // The default arguments switch the check off, so a plain zero is an answer like any other.
    answer<TQueryFloatForm>([](TQueryFloatForm* f) {
        f->Edit->setText(QStringLiteral("0"));
        f->OkButton->click();
    });
    EXPECT_TRUE(QueryFloat(value));
    EXPECT_EQ(0.0, value) << "zero is taken unless refused";
    answer<TQueryFloatForm>([](TQueryFloatForm* f) {
        // 5 differs from the 0 held in value, so a write on Cancel would show.
        f->Edit->setText(QStringLiteral("5"));
        f->CancelButton->click();
    });
    EXPECT_FALSE(QueryFloat(value));
    EXPECT_EQ(0.0, value);
}

TEST_F(QueryDialogs, PasswordOnlyOnOk)
{
    answer<TGetPasswordForm>([](TGetPasswordForm* f) {
        EXPECT_EQ("Системный пароль", s(f->windowTitle()));
        EXPECT_EQ("Введите системный пароль:", s(f->Label->text()));
        EXPECT_EQ(QLineEdit::Password, f->Edit->echoMode());
        // focusWidget names the dialog's own focus child even when the window is not active, so
        // the check does not depend on the window system.
        EXPECT_EQ(f->Edit, f->focusWidget());
        f->Edit->setText(QStringLiteral("секрет"));
        f->OkButton->click();
    });
    EXPECT_EQ("секрет", s(GetPasswordDialog()));
    answer<TGetPasswordForm>([](TGetPasswordForm* f) {
        f->Edit->setText(QStringLiteral("секрет"));
        f->CancelButton->click();
    });
    // Cancel discards the typed text; the caller gets the same empty string as for an empty
    // answer.
    EXPECT_EQ("", s(GetPasswordDialog()));
}

} // namespace

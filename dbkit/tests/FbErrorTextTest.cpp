/*
 * Checks that FbUserText turns database error messages into Russian texts that tell the user what
 * happened and what to do. One part provokes real refusals: statements run through FibExecSQL
 * against objects the suite creates once, and the caught message goes through the translation. The
 * other part feeds in fixed strings, which covers failures a working test database does not give
 * on demand, such as a lost connection. Both compare the whole text, so a change of wording in the
 * translation has to be repeated here.
 */
#include "dbkit/FbErrorText.h"

#include "core/Exception.h"
#include "dbkit/FbError.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "testkit/TempDatabase.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

namespace {

// The engine's message of what body raises.
QString engineText(const std::function<void()>& body)
{
    try {
        body();
    } catch (const Exception& e) {
        // Only Exception is turned into text; any other exception type passes through and fails
        // the test in gtest itself.
        return e.message();
    }
    // Reached when body raises nothing. The marker differs from every expected text, so a
    // statement that unexpectedly succeeds fails its case.
    return QStringLiteral("(no error)");
}

// Four Latin letters in a row count as a word: "PRIMARY" is found, while short names such as "ID"
// or "SQL" pass.
bool hasLatinWords(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}")));
}

} // namespace

// The tables and their rows are shared by the tests of the suite. Each statement in the tests is
// either refused or rolled back, so row 1 of both tables is there for every test in whatever order
// they run.
class FbErrorTextTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        // The order matters: the parent table comes before the foreign key that refers to it, the
        // exception before the procedure that raises it, and the parent row before the child row.
        for (const char* sql : {
                 "create table ft_parent (id integer not null primary key, name varchar(5) not null, "
                 "qty numeric(4,1), constraint ft_qty check (qty >= 0))",
                 "create table ft_child (id integer not null primary key, id_orgs integer references ft_parent(id))",
                 "create exception ft_refused 'Документ уже проведен'",
                 "create procedure ft_refuse as begin exception ft_refused; end",
                 "insert into ft_parent (id, name) values (1, 'a')",
                 "insert into ft_child (id, id_orgs) values (1, 1)",
             })
            FibExecSQL(QString::fromUtf8(sql), {}, &db());
    }

    static QString shown(const char* sql)
    {
        return FbUserText(engineText([&] { FibExecSQL(QString::fromUtf8(sql), {}, &db()); }));
    }
};

TEST_F(FbErrorTextTest, TheEnginesRefusalsSayInRussianWhatHappenedAndWhatToDo)
{
    struct Case
    {
        const char* sql;
        const char* shown; // the whole text the user reads
    };
    // Each statement breaks one rule. For example, 77 has no parent row, row 1 is still referenced
    // by the child row, and the 14 characters of the long name exceed varchar(5). A numeric(4,1)
    // is stored as a 16-bit integer scaled by ten, so 123456 would become 1234560, far past 32767.
    // The text of ft_refused reaches the user as it was declared. NOSUCH is in capitals because
    // the engine folds unquoted names, while an unknown word keeps its typed case.
    const Case cases[] = {
        {"insert into ft_parent (id, name) values (1, 'b')",
         "Запись с таким значением поля «Код» (1) уже есть. Укажите другое значение."},
        {"insert into ft_child (id, id_orgs) values (2, 77)",
         "Указанное значение поля «Код организации» (77) не найдено в справочнике. Выберите существующее значение."},
        {"delete from ft_parent where id = 1",
         "Запись нельзя удалить или изменить: на неё ссылаются другие данные. Сначала удалите или измените их."},
        {"insert into ft_parent (id, name) values (2, null)",
         "Не заполнено обязательное поле «Наименование». Заполните его и сохраните снова."},
        {"insert into ft_parent (id, name, qty) values (3, 'c', -1)",
         "Введённое значение не прошло проверку базы данных. Проверьте введённые данные."},
        {"insert into ft_parent (id, name) values (4, 'слишком длинно')",
         "Текст слишком длинный: поле вмещает не более 5 символов. Сократите текст."},
        {"insert into ft_parent (id, name, qty) values (5, 'e', 123456)",
         "Число слишком велико для этого поля. Проверьте введённое значение."},
        {"execute procedure ft_refuse", "Документ уже проведен"},
        {"select nosuch from ft_parent",
         "Ошибка в тексте SQL-запроса: неизвестное поле «NOSUCH»"},
        {"selec 1 from rdb$database",
         "Ошибка в тексте SQL-запроса: неизвестное слово «selec» (строка 1, позиция 1)"},
    };
    for (const Case& c : cases) {
        const QString text = shown(c.sql);
        EXPECT_EQ(QString::fromUtf8(c.shown), text) << c.sql;
        // Only the words of a typed statement stay as they were typed.
        if (!text.startsWith(QStringLiteral("Ошибка в тексте SQL-запроса")))
            EXPECT_FALSE(hasLatinWords(text)) << text.toStdString();
    }
}

TEST_F(FbErrorTextTest, AnUpdateConflictAsksToRefreshAndRepeat)
{
    TFbTransaction first(&db());
    first.setParams(true, false, false);
    first.start();
    // Left uncommitted, so row 1 stays held by this transaction while the other attachment tries
    // to change it.
    FibExecSQLTr(QStringLiteral("update ft_parent set name = 'x' where id = 1"), {}, &first);
    std::unique_ptr<TFbDatabase> other = database().connect();
    // This update has to fail rather than wait: the transaction holding the row ends on this same
    // thread, further down, so a wait would never finish.
    const QString text = FbUserText(engineText(
        [&] { FibExecSQL(QStringLiteral("update ft_parent set name = 'y' where id = 1"), {}, other.get()); }));
    // Must come after the second update. Rolled back earlier, the row would be free, the update
    // would succeed and there would be no conflict to translate. The rollback also puts the name
    // back.
    first.rollback();
    EXPECT_EQ(QStringLiteral("Запись изменена или занята другим пользователем. Обновите данные и повторите."), text);
}

TEST(FbUserText, TheCallersWordsStayAndOtherTextIsLeftAlone)
{
    struct Case
    {
        const char* text;
        const char* shown;
    };
    // Details are used when the message has them: the key line (\"ID\" = 5) gives both the field
    // caption and the value, and without that line only the table caption is named. The parts of a
    // conflict message may be separated by line breaks, semicolons or spaces with the same result.
    // The last case contains the word "deadlock" yet must stay, so one matching word is not enough
    // to translate.
    const Case cases[] = {
        // The caller's words before the engine's and after them stay.
        {"Ошибка при импорте прайс-листа: violation of PRIMARY or UNIQUE KEY constraint \"PK_ORGS\" on table "
         "\"ORGS\"\nProblematic key value is (\"ID\" = 5)\nОператор: insert",
         "Ошибка при импорте прайс-листа: Запись с таким значением поля «Код» (5) уже есть. Укажите другое "
         "значение.\nОператор: insert"},
        {"violation of PRIMARY or UNIQUE KEY constraint \"UQ_X\" on table \"ORGS\"",
         "Запись с таким значением уже есть («Организации»). Укажите другое значение."},
        {"Error reading data from the connection.", "Связь с базой данных потеряна. Программа подключится снова, как "
                                                    "только сервер базы данных станет доступен; затем повторите операцию."},
        {"connection shutdown\nKilled by database administrator.",
         "Соединение с базой данных разорвано администратором. Программа подключится снова при следующем обращении к "
         "базе; повторите операцию."},
        {"deadlock\nupdate conflicts with concurrent update\nconcurrent transaction number is 77",
         "Запись изменена или занята другим пользователем. Обновите данные и повторите."},
        // The same run together on one line, after the caller's words.
        {"Ошибка при пересчете остатков: lock conflict on no wait transaction deadlock update conflicts with "
         "concurrent update concurrent transaction number is 77",
         "Ошибка при пересчете остатков: Запись изменена или занята другим пользователем. Обновите данные и "
         "повторите."},
        {"deadlock; update conflicts with concurrent update.",
         "Запись изменена или занята другим пользователем. Обновите данные и повторите."},
        {"Unable to complete network request to host \"shop-server\".\nFailed to establish a connection.",
         "Нет связи с сервером базы данных «shop-server». Проверьте сеть и что сервер запущен."},
        {"conversion error from string \"12,5x\"",
         "Значение «12,5x» не читается как число или дата. Проверьте введённое значение."},
        // Russian text, and English that is not the engine's, are left as they are.
        {"Не введено наименование", "Не введено наименование"},
        {"Warning: file is a deadlock detector", "Warning: file is a deadlock detector"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.shown), FbUserText(QString::fromUtf8(c.text))) << c.text;
}

// The look-up in the state register from HTML pages served by a stand-in: 25 registrations on
// three pages, only the valid ones, the error span, a missing count span, the misses of the
// detail page, a stop; the search address.
#include "registers/StateRegisterForm.h"
#include "registers/StateRegisterParser.h"

#include "core/WaitWindow.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/IPricesReportVars.h"
#include "shell/IniUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QDesktopServices>
#include <QLineEdit>
#include <QUrlQuery>
#include <atomic>
#include <chrono>
#include <thread>

using namespace StateRegister;

namespace {

// Takes the addresses the program hands to the user's browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // QDesktopServices calls the handler by the method name given to setUrlHandler, so it has to
    // be invokable.
    Q_INVOKABLE void open(const QUrl& Url) { urls << Url; }
    QList<QUrl> urls;
};

// A document window that takes drugs of the look-up.
class StubGrlsDestination : public TForm, public IInterfaceGRLSRowDestination
{
    Q_OBJECT
    Q_INTERFACES(IInterfaceGRLSRowDestination)
public:
    using TForm::TForm;
    bool IsOpened() override { return true; }
    void AddRowFromGRLS(const QString& pName, const QString& pForm, bool NewRow, const QString& pNameProducer,
                        const QString& pNameCountry, const QString& pAddressProducer, const QString& pMNN,
                        const QString& pRegNumber) override
    {
        rows << QStringList{pName, pForm, NewRow ? QStringLiteral("new") : QStringLiteral("current"), pNameProducer,
                            pNameCountry, pAddressProducer, pMNN, pRegNumber};
    }
    QList<QStringList> rows;
};

// Row n carries its number in the guid, the name and the registration number, so a test can tell
// which row it got. The first arg fills each %1 and the second the end date in %2. Entities,
// spaces and the semicolon after the form are there for the parser to clear away.
QString resultRow(int n, const QString& dateEnd = QStringLiteral("&nbsp;"))
{
    return QStringLiteral("<tr class=\"hi_sys poi\" onclick=\"det(&#39;guid-%1&#39;)\"><td>%1</td>"
                          "<td>Аспирин &quot;%1&quot;</td><td>Ацетилсалициловая кислота</td>"
                          "<td class=\"x\"> таблетки; </td><td>Байер</td><td class=\"c\">Германия</td>"
                          "<td>П N0%1</td><td>12.03.2020</td><td>%2</td><td></td></tr>")
        .arg(n)
        .arg(dateEnd);
}

// total goes only into the count span and need not agree with the count rows that follow, which
// lets a test announce 25 and send none. A null countSpan gives the usual span; any other text
// takes its place.
QString resultPage(int page, int total, int from, int count, const QString& countSpan = QString())
{
    QString html = QStringLiteral("<html><body>") +
                   (countSpan.isNull() ? QStringLiteral("<span id=\"ctl00_plate_lrecn\" class=\"r\">Найдено: %1</span>").arg(total)
                                       : countSpan) +
                   QStringLiteral("<table>");
    // Rows with an even number ended in 2001, so of the rows 1 to 25 the 13 odd ones are still
    // valid.
    for (int i = from; i < from + count; ++i)
        html += resultRow(i, i % 2 == 0 ? QStringLiteral("01.01.2001") : QStringLiteral("&nbsp;"));
    Q_UNUSED(page)
    return html + QStringLiteral("</table></body></html>");
}

TEST(StateRegisterParser, SearchAddress)
{
    // A box holding just a space counts as blank, and with all of them blank there is no address.
    EXPECT_TRUE(SearchUrl(QStringLiteral("h"), {" ", "", "", "", "", "", ""}, 1).isEmpty());
    // Page 0 leaves the mark :P_NUM in the address, which the search thread replaces by the number
    // of each page it asks for.
    const QString url = SearchUrl(QStringLiteral("h:81"), {"", "", "", "", "", "", " Россия "}, 0);
    EXPECT_TRUE(url.startsWith(QStringLiteral("http://h:81/GRLS.aspx?RegNumber=&MnnR=&lf=&TradeNmR=&")));
    EXPECT_TRUE(url.contains(QStringLiteral("MnfOrgCountry=%D0%A0%D0%BE%D1%81%D1%81%D0%B8%D1%8F&")));
    EXPECT_TRUE(url.endsWith(QStringLiteral("pageNum=:P_NUM")));
    // Unescaped, the & and = would start a parameter of their own.
    EXPECT_TRUE(SearchUrl(QStringLiteral("h"), {"a&b=c", "", "", "", "", "", ""}, 3).contains(QStringLiteral("RegNumber=a%26b%3Dc&")));
    EXPECT_TRUE(SearchUrl(QStringLiteral("h"), {"x", "", "", "", "", "", ""}, 3).endsWith(QStringLiteral("pageNum=3")));
}

TEST(StateRegisterParser, ResultRowsAndAnswers)
{
    QList<TGrlsRow> rows;
    const TGrlsPage page = ParseSearchPage(resultPage(1, 2, 1, 2), true, false, QDate(2026, 1, 1), rows);
    EXPECT_EQ(page.Total, 2);
    EXPECT_EQ(page.RowsRead, 2);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].ID, QStringLiteral("guid-1"));
    EXPECT_EQ(rows[0].NAME, QStringLiteral("Аспирин \"1\""));
    EXPECT_EQ(rows[0].FORM, QStringLiteral("таблетки"));
    EXPECT_EQ(rows[0].NAME_COUNTRY, QStringLiteral("Германия"));
    EXPECT_EQ(rows[0].REG_NUMBER, QStringLiteral("П N01"));
    EXPECT_EQ(rows[0].DATE_REGISTRY, QDate(2020, 3, 12));
    EXPECT_FALSE(rows[0].DATE_END.isValid());
    EXPECT_EQ(rows[1].DATE_END, QDate(2001, 1, 1));

    // unknown parts a page that was not understood from a refusal the site explained itself, as
    // with the error span.
    struct TCase
    {
        const char* what;
        QString html;
        bool unknown;
        const char* info;
        const char* header;
        const char* warning;
    };
    // A count of 0 is treated as not understood and quoted in the warning, whereas a span without
    // the expected word is quoted in the information text.
    const QList<TCase> cases = {
        {"error span", QStringLiteral("<span id=\"ctl00_plate_lerr\" class=\"e\">Слишком много записей</span>"), false,
         "Слишком много записей", "Получен результат с ответом:", ""},
        {"no count span", QStringLiteral("<html>Ошибка сервера</html>"), true, "", "", ""},
        {"count span without the word", QStringLiteral("<span id=\"ctl00_plate_lrecn\" >Ничего</span>"), true, "Ничего",
         "Получен результат с нераспознанным ответом:", ""},
        {"count of 0", QStringLiteral("<span id=\"ctl00_plate_lrecn\" >Найдено: 0</span>"), true, "", "",
         "Не найдено количество строк в строке: Найдено: 0"},
    };
    for (const TCase& c : cases) {
        QList<TGrlsRow> none;
        const TGrlsPage p = ParseSearchPage(c.html, true, false, QDate(2026, 1, 1), none);
        EXPECT_TRUE(p.End) << c.what;
        EXPECT_EQ(p.UnknownResult, c.unknown) << c.what;
        EXPECT_EQ(p.InfoResult, QString::fromUtf8(c.info)) << c.what;
        EXPECT_EQ(p.InfoResultHeader, QString::fromUtf8(c.header)) << c.what;
        EXPECT_EQ(p.WarningResult, QString::fromUtf8(c.warning)) << c.what;
        EXPECT_TRUE(none.isEmpty()) << c.what;
    }
    // A row cut short: the rows before it stay, the rest of the page is skipped.
    QList<TGrlsRow> cut;
    QString html = resultPage(1, 3, 1, 3);
    // Cuts row 3 before its registration number, so six of its cells are there but the row is not
    // counted: 2 of the 3 announced rows are read.
    html.truncate(html.lastIndexOf(QStringLiteral("<td>П N03")));
    EXPECT_EQ(ParseSearchPage(html, true, false, QDate(2026, 1, 1), cut).RowsRead, 2);
}

const QString kDetail = QStringLiteral(
    "<table id=\"ctl00_plate_drugforms\"><tr><td class=\"f\">таблетки</td><td>500 мг</td><td><ul><li>блистер 10</li>"
    "<li> пачка 2 блистера </li></ul></td></tr></table>"
    "<table id=\"ctl00_plate_gr_mnf\"><tr><td>1</td><td>Производство</td><td>Байер АГ</td><td>Леверкузен</td>"
    "<td>Германия</td></tr></table>");

TEST(StateRegisterParser, DetailPageAndItsMisses)
{
    QList<TGrlsPackage> packages;
    QList<TGrlsProducer> producers;
    ASSERT_EQ(ParseDetailPage(kDetail, packages, producers), 0);
    ASSERT_EQ(packages.size(), 2);
    EXPECT_EQ(packages[1].LekForm, QStringLiteral("таблетки"));
    EXPECT_EQ(packages[1].Doze, QStringLiteral("500 мг"));
    EXPECT_EQ(packages[1].Upak, QStringLiteral("пачка 2 блистера"));
    ASSERT_EQ(producers.size(), 1);
    EXPECT_EQ(producers[0].ProducerType, QStringLiteral("Производство"));
    EXPECT_EQ(producers[0].Country, QStringLiteral("Германия"));

    const QString forms = QStringLiteral("<table id=\"ctl00_plate_drugforms\">");
    const QString prod = QStringLiteral("<table id=\"ctl00_plate_gr_mnf\">");
    // A complete forms table with one package, so that the cases from 12 on can fail only over the
    // producer table.
    const QString goodForms = forms + QStringLiteral("<tr><td>т</td><td>1</td><td><ul><li>x</li></ul></td></tr></table>");
    // Each page breaks off one step later than the one before, and the code names the step. For
    // the first producer cell, 14 is an opening tag without its closing bracket and 15 a cell
    // without its end; the same pair repeats for the next cells up to 23. What was read before the
    // break stays, hence the one package from 11 on.
    const struct
    {
        int code;
        QString html;
        int packages;
    } cases[] = {
        {1, QStringLiteral("<html></html>"), 0},
        {2, forms + QStringLiteral("<tr>"), 0},
        {4, forms + QStringLiteral("<td</table>"), 0},
        {5, forms + QStringLiteral("<td>т</table>"), 0},
        {6, forms + QStringLiteral("<td>т</td></table>"), 0},
        {7, forms + QStringLiteral("<td>т</td><td</table>"), 0},
        {8, forms + QStringLiteral("<td>т</td><td>1</table>"), 0},
        {9, forms + QStringLiteral("<td>т</td><td>1</td></table>"), 0},
        {10, forms + QStringLiteral("<td>т</td><td>1</td><ul><li>x</li></table>"), 0},
        {11, forms + QStringLiteral("<td>т</td><td>1</td><ul><li>x</li><li>y</ul></table>"), 1},
        {12, goodForms, 1},
        {13, goodForms + prod + QStringLiteral("<tr>"), 1},
        {14, goodForms + prod + QStringLiteral("<td</table>"), 1},
        {15, goodForms + prod + QStringLiteral("<td>1</table>"), 1},
        {16, goodForms + prod + QStringLiteral("<td>1</td><td</table>"), 1},
        {17, goodForms + prod + QStringLiteral("<td>1</td><td>s</table>"), 1},
        {18, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td</table>"), 1},
        {19, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td>n</table>"), 1},
        {20, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td>n</td><td</table>"), 1},
        {21, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td>n</td><td>a</table>"), 1},
        {22, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td>n</td><td>a</td><td</table>"), 1},
        {23, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td>n</td><td>a</td><td>c</table>"), 1},
        // Later cells missing: the row as far as it was filled, no miss.
        {0, goodForms + prod + QStringLiteral("<td>1</td><td>s</td><td>n</td></table>"), 1},
    };
    for (const auto& c : cases) {
        QList<TGrlsPackage> p;
        QList<TGrlsProducer> r;
        EXPECT_EQ(ParseDetailPage(c.html, p, r), c.code) << c.html.toStdString();
        EXPECT_EQ(p.size(), c.packages) << c.code;
        // A producer is added once its first cell is complete and stays even if a later cell is
        // broken. In 14 and 15 that first cell is itself broken, so nothing is claimed for them.
        if (c.code >= 16 || c.code == 0)
            EXPECT_EQ(r.size(), 1) << c.code;
    }
}

class StateRegisterSearchTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        server.server().Get("/GRLS.aspx", [this](const httplib::Request& req, httplib::Response& res) {
            if (slow)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const int page = std::stoi(req.get_param_value("pageNum"));
            pages << page;
            names << QString::fromStdString(req.get_param_value("TradeNmR"));
            // A non-empty answer is sent for whatever page is asked for, in place of the
            // register's own pages.
            if (!answer.isEmpty()) {
                res.set_content(answer.toStdString(), "text/html; charset=utf-8");
                return;
            }
            // Ten rows a page: page 3 starts at row 21 and has min(10, 25 - 21 + 1) = 5 rows.
            const int from = (page - 1) * 10 + 1;
            res.set_content(resultPage(page, 25, from, std::min(10, 25 - from + 1)).toStdString(), "text/html; charset=utf-8");
        });
        server.server().Get("/Grls_View_v2.aspx", [this](const httplib::Request& req, httplib::Response& res) {
            detailIds << QString::fromStdString(req.get_param_value("routingGuid"));
            res.set_content(kDetail.toStdString(), "text/html; charset=utf-8");
        });
        ASSERT_TRUE(server.Start());
        // The port is known once the server runs, and the host has to be set before a test builds
        // an address or a window from it.
        SetStateRegisterHost(QStringLiteral("127.0.0.1:") + QString::number(server.Port()));
    }
    void TearDown() override { FreeAppIniFile(); }

    QList<int> pages;
    QStringList names, detailIds;
    QString answer;
    // Set by the test while the server's thread reads it, hence atomic.
    std::atomic<bool> slow{false};
    TestHttpServer server;
};

TEST_F(StateRegisterSearchTest, TwentyFiveRowsOnThreePagesAndOnlyTheValidOnes)
{
    for (const bool onlyEnabled : {false, true}) {
        pages.clear();
        TMyThread t;
        t.URL = SearchUrl(StateRegisterHost(), {"", "", "Аспирин", "", "", "", ""}, 0);
        t.OnlyEnabled = onlyEnabled;
        t.start();
        ASSERT_TRUE(t.wait(30000));
        EXPECT_EQ(pages, (QList<int>{1, 2, 3})) << onlyEnabled;
        // The filter drops the 12 even rows but not pages: all three are still fetched.
        EXPECT_EQ(t.Rows.size(), onlyEnabled ? 13 : 25);
        EXPECT_TRUE(t.ErrorResult.isEmpty()) << t.ErrorResult.toStdString();
        EXPECT_FALSE(t.UnknownResult);
    }
    EXPECT_EQ(names.value(0), QStringLiteral("Аспирин"));

    // A count the pages never reach: a page without rows ends the search.
    pages.clear();
    // Announces 25 rows and holds none. Going by the count alone, the thread would ask for further
    // pages, but page 1 stays the only request.
    answer = resultPage(1, 25, 1, 0);
    TMyThread t;
    t.URL = SearchUrl(StateRegisterHost(), {"x", "", "", "", "", "", ""}, 0);
    t.start();
    ASSERT_TRUE(t.wait(30000));
    EXPECT_EQ(pages, QList<int>{1});
    EXPECT_TRUE(t.Rows.isEmpty());
}

TEST_F(StateRegisterSearchTest, WindowSearchDetailUnknownPageAndStop)
{
    TGRLSFindForm form;
    EXPECT_TRUE(form.windowTitle().startsWith(QStringLiteral("Поиск информации на сайте 127.0.0.1:")));
    form.ActionOpenExecute();
    EXPECT_EQ(form.SearchThread(), nullptr) << "all boxes blank: no search";
    form.EditCountry->setText(QStringLiteral("Германия"));
    form.ActionOpenExecute();
    // The window works while events are pumped; the thread gone and the table open together mean
    // that the rows are in place.
    ASSERT_TRUE(PumpUntil([&] { return !form.SearchThread() && form.CDS->Active(); }, 30000));
    EXPECT_EQ(form.CDS->RecordCount(), 25);
    // The detail page is fetched for the current row, so the first row gives guid-1.
    form.CDS->First();
    form.ActionOpenDetailExecute();
    EXPECT_EQ(detailIds, QStringList{QStringLiteral("guid-1")});
    EXPECT_EQ(form.CDSDetailForm->RecordCount(), 2);
    EXPECT_EQ(form.CDSDetailProducer->RecordCount(), 1);
    form.resize(1100, 600);
    form.show();
    saveShot(&form, "b53c-state-register.png");

    // The drug goes to a document window with the current package and producer.
    StubGrlsDestination destination;
    destination.show();
    QCoreApplication::processEvents();
    // The stub is not handed to the form, which finds it among the open windows by itself.
    form.ActionGRLSEnterExecute(true);
    // With no producer table open the second call falls back on the producer and country of the
    // search row, which has no address, hence the empty text.
    form.CDSDetailProducer->Close();
    form.ActionGRLSEnterExecute(false);
    ASSERT_EQ(destination.rows.size(), 2);
    // The form is put together from form, dose and package: таблетки, 500 мг and блистер 10, the
    // first of the two packages.
    EXPECT_EQ(destination.rows[0], (QStringList{"Аспирин \"1\"", "таблетки 500 мг блистер 10", "new", "Байер АГ", "Германия",
                                                "Леверкузен", "Ацетилсалициловая кислота", "П N01"}));
    EXPECT_EQ(destination.rows[1].mid(2, 4), (QStringList{"current", "Байер", "Германия", ""}));

    // A page that is not understood offers the navigate dialog.
    answer = QStringLiteral("<html>Сервис недоступен</html>");
    UrlCatcher catcher;
    // Both schemes are caught, so no real browser is started: http is for the search address, file
    // for the saved answer.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    // Each function answers one dialog in turn, and its return value is the result the dialog
    // closes with: 200 in the first round, 100 in the second.
    TModalAnswers answers({[](QDialog* d) {
                               EXPECT_NE(qobject_cast<TMyGRLSNavigateDialogForm*>(d), nullptr);
                               return 200;
                           },
                           [](QDialog*) { return 100; }});
    for (int round = 0; round < 2; ++round) {
        form.ActionOpenExecute();
        ASSERT_TRUE(PumpUntil([&] { return !form.SearchThread(); }, 30000));
    }
    // The catcher lives only to the end of the test, so the handlers must not outlast it.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_EQ(answers.Asked, 2);
    EXPECT_EQ(form.CDS->RecordCount(), 0);
    ASSERT_EQ(catcher.urls.size(), 2);
    // 200: the search address of page 1 in the user's browser; 100: the answer saved and shown there.
    EXPECT_TRUE(catcher.urls[0].toString().endsWith(QStringLiteral("pageNum=1"))) << catcher.urls[0].toString().toStdString();
    EXPECT_TRUE(catcher.urls[1].isLocalFile());
    EXPECT_TRUE(TempAppFolder::readFile(catcher.urls[1].toLocalFile()).contains("Сервис недоступен"));

    // A stop through the wait window ends the search after the page in hand.
    answer.clear();
    pages.clear();
    slow = true;
    form.ActionOpenExecute();
    // The start returns at once and leaves the search running, with at least 300 ms before the
    // first page arrives.
    ASSERT_NE(form.SearchThread(), nullptr);
    ASSERT_FALSE(WaitWindows().isEmpty());
    auto* wait = qobject_cast<TMyWait*>(WaitWindows().last()->WaitObject());
    ASSERT_NE(wait, nullptr);
    wait->SetStopped(true);
    ASSERT_TRUE(PumpUntil([&] { return !form.SearchThread(); }, 30000));
    EXPECT_EQ(answers.Asked, 2) << "no dialog after a stop";
    // The stop can come before the first request is recorded or after it, so 0 or 1 page is right,
    // but never a second.
    EXPECT_LE(pages.size(), 1);
}

} // namespace

#include "StateRegisterTest.moc"

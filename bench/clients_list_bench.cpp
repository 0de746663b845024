// The clients list filled over 100,000 clients (managers, extra values, a photo for every tenth)
// and the contacts window loaded over 300,000 contacts (all statuses, no period), against isql-fb
// running the same selects with output to /dev/null, in turn, best of three runs each.
// Goal: ratio below 1.5 (measured: clients list 0.76, contacts 0.85). The contacts window's time to
// its first screen (the rows shown while the rest come) is printed beside its whole fill (goal < 2 %;
// measured: 0.12 s of 18.3 s, 0.65 %, contacts ratio 0.67).
// Usage: clients_list_bench [clients] [contacts]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "clients/ContactsQuery.h"
#include "clients/ContactsUnit.h"
#include "clients/r7RefClubMansUnit.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSet.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Fills an empty database in three steps whose order matters: managers and contact types first,
// then the clients that name a manager, then the contacts that name all three. Managers take ids 1
// to 20 and clients start at 1001, so the two kinds of orgs rows never share an id. With contacts
// to insert, clients must be at least 1, as it is a divisor in the last block.
void fill(TFbDatabase& db, int clients, int contacts)
{
    // The counts 20 and 10 are tied to the 1 + mod(:i, 20) and 1 + mod(:i, 10) in the blocks
    // below; change them together, or rows will name managers or types that do not exist.
    FibExecSQL(QStringLiteral(
                   "execute block as declare i integer = 1; begin "
                   "while (i <= 20) do begin insert into orgs(id, name, is_agent) values (:i, 'Менеджер ' || :i, 1); "
                   "i = i + 1; end "
                   "i = 1; while (i <= 10) do begin insert into contact_types(id, name) values (:i, 'Тип ' || :i); "
                   "i = i + 1; end end"),
               {}, &db);
    // The values follow from i alone, so each run builds the same data. Client 31 gets id 1031,
    // manager 12 and barcode 2000000000031; client 30 gets manager 11, no barcode because 30
    // divides by 3, and an image row because it divides by 10.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; begin "
                   "while (i <= n) do begin "
                   "insert into orgs(id, name, is_out_orgs, lastname, firstname, barcode, id_manager, telephone_mobile, "
                   "birthday, sex, perconal_data_use_accept, isdisabled) values (1000 + :i, 'Клиент ' || :i, 1, "
                   "'Фамилия ' || :i, 'Имя', iif(mod(:i, 3) = 0, null, '2' || lpad(:i, 12, '0')), 1 + mod(:i, 20), "
                   "'+7 900 ' || lpad(:i, 7, '0'), dateadd(mod(:i, 20000) day to date '1950-01-01'), 1 + mod(:i, 2), "
                   "mod(:i, 3), 0); "
                   "insert into orgs_adv(id_orgs, name, fvalue) values (1000 + :i, 'PLACE_WORK', 'Место ' || mod(:i, 100)); "
                   "if (mod(:i, 10) = 0) then insert into orgs_images(id_orgs, filename, image, is_main, packed_type) "
                   "values (1000 + :i, 'p.png', 'not a picture', 1, 0); "
                   "i = i + 1; end end"),
               {clients}, &db);
    // The client is 1001 + mod(i, c), which stays within 1001 to 1000 + c, exactly the ids
    // inserted above. A parent is the contact just before, so it is already in the table. Contact
    // 15 of 100,000 clients is dated 2024-01-16 at 10:30, belongs to client 1016, has parent 14
    // and gets a contacts_check row.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n, c integer = :c) as declare i integer = 1; begin "
                   "while (i <= n) do begin "
                   "insert into contacts(id, date_doc, time_doc, id_orgs, id_manager, id_contact_types, info, id_parent) "
                   "values (:i, dateadd(mod(:i, 700) day to date '2024-01-01'), iif(mod(:i, 2) = 0, null, time '10:30'), "
                   "1001 + mod(:i, :c), 1 + mod(:i, 20), 1 + mod(:i, 10), 'Контакт ' || :i, iif(mod(:i, 5) = 0 and :i > 1, "
                   ":i - 1, null)); "
                   "if (mod(:i, 3) = 0) then insert into contacts_check(id, info_result) values (:i, 'итог'); "
                   "i = i + 1; end end"),
               {contacts, clients}, &db);
}

using THost = TBenchHost;

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so this has to come first;
    // offscreen lets the windows be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int clients = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int contacts = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 300000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("clients.fdb"));
    QElapsedTimer t;
    t.start();
    {
        // The filling connection lives only in this block and is closed before the data module or
        // isql-fb opens the same file.
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, clients, contacts);
        db.disconnect();
    }
    std::printf("clients: %d, contacts: %d, database %lld bytes, filled in %.1f s\n", clients, contacts,
                qint64(QFileInfo(path).size()), seconds(t));

    THost host;
    // Declared after host, so it is destroyed before the object it points to.
    const TRegistration<IDMHost> hostRegistration{&host};
    // Start values far above real times, so that std::min takes the first timed round.
    double ours[2] = {1e9, 1e9}, firstScreen = 1e9;
    TIsqlAndFloor isql[2];
    QString sql[2];
    // The first round gives the selects; the three after it are timed against isql-fb.
    for (int round = 0; round < 4; ++round) {
        // Both selects are set in the same round, so testing the first is enough to skip round 0.
        // This runs before the round's data module connects, on the texts left by the round
        // before.
        for (int i = 0; i < 2 && !sql[0].isEmpty(); ++i)
            isql[i].Run(path, QStringLiteral("set heading off;\n") + sql[i] + QStringLiteral(";\n"), dir.path());
        // A new data module each round, so that each measure begins on a new connection.
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);

        auto* list = CreateRefForm<tR7RefClubMansForm>(nullptr);
        list->resize(1200, 800);
        list->show();
        // Restarted after show(), which leaves building and showing the window out of the time.
        t.restart();
        list->Open();
        double a = seconds(t);
        // The row count and the select are taken from the form, so both must be read before it is
        // deleted.
        const int listRows = list->Table()->RecordCount();
        sql[0] = list->PreparedSQL();
        delete list;

        auto* window = new TContactsForm(nullptr);
        window->EditStatus->setCurrentIndex(0);
        window->EditMindate->setDate(window->EditMindate->minimumDate());
        window->EditMaxDate->setDate(window->EditMaxDate->minimumDate());
        window->resize(1200, 800);
        window->show();
        t.restart();
        window->Open(0, true);
        // Negative means the first screen has not been seen yet.
        double first = -1;
        // The load goes on while events are processed, so this loop must keep running them. The
        // first screen is noted on the first pass that finds LoadingRest() true, so it can be late
        // by one turn of about 5 ms or a longer single event.
        while (window->Loading()) {
            if (first < 0 && window->LoadingRest())
                first = seconds(t);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        double b = seconds(t);
        // A load that ended without the loop seeing LoadingRest() counts its whole time as the
        // first screen, a share of 100 % for that round.
        if (first < 0)
            first = b;
        const int contactRows = window->Table()->RecordCount();
        // Built from the window's own filter, so isql-fb gets the select for the same choice of
        // rows; this needs both the window and the data module alive.
        sql[1] = BuildContactsQuery(window->Filter(), ContactsSelectText(*dm)).SQL();
        delete window;
        if (round > 0) {
            ours[0] = std::min(ours[0], a);
            ours[1] = std::min(ours[1], b);
            firstScreen = std::min(firstScreen, first);
        }
        std::printf("round %d: clients list %.3f s (%d rows), contacts %.3f s (%d rows), first screen %.3f s\n", round, a,
                    listRows, b, contactRows, first);
        // Released here so that the next round's isql-fb run does not share the database with it.
        dm.reset();
    }
    const char* names[] = {"clients list", "contacts"};
    for (int i = 0; i < 2; ++i)
    {
        // Below 1 means our fill was faster than isql-fb: 3 s against 4 s gives 0.75.
        std::printf("%s: ours %.3f s, isql-fb %.3f s, ratio %.2f (goal < 1.5)\n", names[i], ours[i], isql[i].Isql,
                    ours[i] / isql[i].Isql);
        isql[i].Report(names[i], ours[i]);
    }
    // The two minima are kept separately and may come from different rounds; 0.1 s of 10 s prints
    // as 1.00 %.
    std::printf("contacts: first screen %.3f s of the whole fill %.3f s: %.2f %% (goal < 2 %%)\n", firstScreen, ours[1],
                100.0 * firstScreen / ours[1]);
    FreeAppIniFile();
    return 0;
}

// The club member's card: the values it shows and saves, the duplicate-name check, the photo and
// the rights.
#include "clients/r7EditClubmansUnit.h"
#include "clients/r7RefElementClubMansUnit.h"
#include "clients/tests/ClientsFixture.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "testkit/TestPeer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

namespace {

// Gives null for any other kind of dialog. The callers use the result unchecked, so an answer must
// be called with the card itself.
TEditClubmansForm* clubCard(QDialog* d) { return qobject_cast<TEditClubmansForm*>(d); }

// The bytes of a zlib stream as Python's zlib inflates them.
QByteArray pythonInflate(const QByteArray& Packed, const QString& Folder)
{
    // The packed bytes go through a file that is overwritten on each call, and its path is passed
    // as an argument. Using a separate zlib implementation shows that the stored photo is a
    // standard stream, not just one that the program itself can unpack.
    const QString path = Folder + QStringLiteral("/packed.bin");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(Packed);
    f.close();
    QProcess p;
    p.start(QStringLiteral("python3"),
            {QStringLiteral("-c"), QStringLiteral("import sys,zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1],'rb').read()))"),
             path});
    // Output is read after the process ends or the wait runs out. If python3 can't start or the
    // stream is damaged, the result is empty and the caller's comparison with the file's bytes
    // fails.
    p.waitForFinished(TestPeerWaitMs);
    return p.readAllStandardOutput();
}

// The image is one flat colour and PNG is lossless, so a test can check any single pixel for the
// exact colour to tell which photo is shown. The files go into a folder the caller owns.
QString writePng(const QString& Folder, const char* Name, QRgb Color)
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Color);
    const QString path = Folder + u'/' + QLatin1String(Name);
    image.save(path, "PNG");
    return path;
}

QByteArray fileBytes(const QString& Path)
{
    QFile f(Path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

using ClubMansCardTest = ClientsTest;

// Follows one existing client through open and save, then inserts four new ones with the same
// reference element. The database is read directly after each save, so the checks don't depend on
// what the card shows.
TEST_F(ClubMansCardTest, TheCardShowsAndSavesItsValueTable)
{
    // The row holds a sex of 5, a null consent and a zero discount. The card has to show the first
    // two as "Не указано" and the discount as empty.
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, sex, perconal_data_use_accept, common_discount, birthday) "
                        "values (10, 'Петров', 1, 5, null, 0, null)"));
    auto* e = CreateRefElement<tr7RefElementClubMans>(&owner);
    e->SetID(QStringLiteral("10"));
    QStringList shown;
    // The answer runs while the card is open: it reads and changes the fields, and its return
    // value becomes the result of the dialog. Captures are by reference, so the values it collects
    // can be checked after UpdateDialog returns.
    TModalAnswers answers({[&](QDialog* d) {
        TEditClubmansForm* f = clubCard(d);
        shown << f->EditSex->currentText() << f->EditPERCONAL_DATA_USE_ACCEPT->currentText() << f->EditCommonDiscount->text()
              << f->EditID->text();
        f->EditPlaceWork->setEditText(QStringLiteral("  "));
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_EQ(QStringList({"Не указано", "Не указано", "", "10"}), shown);
    const QVariantList row = values(QStringLiteral("select sex, perconal_data_use_accept, common_discount, birthday, is_out_orgs "
                                                   "from orgs where id = 10"));
    // Saving turns the shown values back into stored ones, so the row changes although those
    // fields weren't touched: sex goes from 5 to null, consent from null to 0 and the discount
    // from 0 to null.
    EXPECT_TRUE(row[0].isNull());
    EXPECT_EQ(0, row[1].toInt());
    EXPECT_TRUE(row[2].isNull());
    EXPECT_TRUE(row[3].isNull());
    // The flag that makes the row a client must survive the save.
    EXPECT_EQ(1, row[4].toInt());
    // The extra values are written on every save; a blank one as Null.
    EXPECT_EQ(3, value(QStringLiteral("select count(*) from orgs_adv where id_orgs = 10")).toInt());
    EXPECT_TRUE(value(QStringLiteral("select fvalue from orgs_adv where id_orgs = 10 and name = 'PLACE_WORK'")).isNull());

    // New clients: the names joined, "?" for none.
    const struct { const char* Full; const char* Last; const char* First; const char* Middle; const char* Saved; } cases[] = {
        {"", "", "", "", "?"},
        {"", " Иванов ", "Иван", "", "Иванов Иван"},
        {"", "Иванов", "  Иван", "Петрович ", "Иванов Иван Петрович"},
        {"Сидоров С.", "Иванов", "Иван", "", "Сидоров С."},
    };
    // The parts are trimmed and joined with single spaces, and empty ones are skipped: " Иванов "
    // and "Иван" give "Иванов Иван". In the last case a full name is typed, and it wins over the
    // parts.
    for (const auto& c : cases) {
        // The element still holds the client from the previous round. Clearing its values and its
        // id makes the next card a new one, with an empty EditID.
        e->ClearValues();
        e->SetID(QString());
        TModalAnswers step({[&](QDialog* d) {
            TEditClubmansForm* f = clubCard(d);
            EXPECT_TRUE(f->EditID->text().isEmpty());
            f->EditName->setText(QString::fromUtf8(c.Full));
            f->EditLastName->setText(QString::fromUtf8(c.Last));
            f->EditFirstName->setText(QString::fromUtf8(c.First));
            f->EditMiddleName->setText(QString::fromUtf8(c.Middle));
            f->EditSex->setCurrentIndex(2);
            f->EditPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(2);
            f->EditCommonDiscount->setText(QStringLiteral("5"));
            return int(QDialog::Accepted);
        }});
        ASSERT_TRUE(e->InsertDialog()) << c.Saved;
        // After the insert the element carries the id of the new row, which is how the row is
        // found here.
        const QVariantList saved =
            values(QStringLiteral("select name, sex, perconal_data_use_accept, common_discount from orgs where id = :id"), {e->IDInt()});
        EXPECT_EQ(QString::fromUtf8(c.Saved), saved[0].toString());
        EXPECT_EQ(2, saved[1].toInt());
        EXPECT_EQ(2, saved[2].toInt());
        EXPECT_EQ(5.0, saved[3].toDouble());
    }
}

// Saves a long value twice. The first save checks the value table, the second checks that the card
// reads it back whole and that the log table can hold it as an old value.
TEST_F(ClubMansCardTest, AnAdditionalValueOf30000CharactersIsSavedAndShownAgain)
{
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (11, 'Сидоров', 1)"));
    auto* e = CreateRefElement<tr7RefElementClubMans>(&owner);
    e->SetID(QStringLiteral("11"));
    QString longText;
    // The running number makes each piece different, so a lost or repeated part would show in the
    // comparison. The loop passes 30000 and the truncation then cuts to exactly that length. Much
    // of the text is Cyrillic, so in UTF-8 it takes more bytes than characters.
    for (int i = 0; longText.size() < 30000; ++i)
        longText += QStringLiteral("Место работы %1; ").arg(i);
    longText.truncate(30000);
    TModalAnswers save({[&](QDialog* d) {
        clubCard(d)->EditPlaceWork->setEditText(longText);
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_EQ(longText, value(QStringLiteral("select fvalue from orgs_adv where id_orgs = 11 and name = 'PLACE_WORK'")).toString());
    // Saved again unchanged: the history keeps the long value too.
    QString shown;
    TModalAnswers again({[&](QDialog* d) {
        shown = clubCard(d)->EditPlaceWork->currentText();
        return int(QDialog::Accepted);
    }});
    ASSERT_TRUE(e->UpdateDialog());
    EXPECT_EQ(longText, shown);
    // The highest id is the newest log row, the one written by the second save.
    EXPECT_EQ(longText, value(QStringLiteral("select first 1 old_fvalue from orgs_adv_logs where old_id_orgs = 11 and "
                                             "old_name = 'PLACE_WORK' order by id desc")).toString());
}

// Both stored names count as the same as "Иванов Иван": one has two spaces between the words, the
// other is in capitals. They also carry different flags, is_out_orgs and is_in_orgs, so the check
// is not limited to clients. That is why the question names 2 matches.
TEST_F(ClubMansCardTest, ANewClientWithTheNameOfAnotherIsSavedOnlyWhenConfirmed)
{
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (20, 'Иванов  Иван', 1)"));
    exec(QStringLiteral("insert into orgs (id, name, is_in_orgs) values (21, 'ИВАНОВ ИВАН', 1)"));
    TEditClubmansForm form;
    form.EditLastName->setText(QStringLiteral("Иванов"));
    form.EditFirstName->setText(QStringLiteral("Иван"));
    QStringList asked;
    {
        // The label texts are collected before the answer is given, because the question is gone
        // once BtnOkClick returns. Cancelling has to leave the card unaccepted, with its input
        // ready for the second try.
        TModalAnswers answers({[&](QDialog* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                asked << l->text();
            return mrCancel;
        }});
        form.BtnOkClick();
        EXPECT_EQ(1, answers.Asked);
    }
    EXPECT_NE(QDialog::Accepted, form.result());
    EXPECT_TRUE(asked.join(u'|').contains(QStringLiteral("Найдены клиенты с совпадающим с ФИО (2)."))) << asked.join(u'|').toStdString();
    {
        // The first set of answers has gone out of scope by now, so this one alone replies to the
        // repeated question.
        TModalAnswers answers({[](QDialog*) { return mrOk; }});
        form.BtnOkClick();
    }
    EXPECT_EQ(QDialog::Accepted, form.result());
    // An existing client is accepted without the check; a unique name without the question.
    for (const char* id : {"20", ""}) {
        // With id "20" the name does match stored rows, and still no question may come. With an
        // empty id the name matches none. The list of answers is empty because no dialog is
        // expected, and Asked confirms it.
        TEditClubmansForm other;
        other.EditID->setText(QLatin1String(id));
        other.EditName->setText(QString::fromUtf8(*id ? "Иванов Иван" : "Единственный"));
        TModalAnswers answers({});
        other.BtnOkClick();
        EXPECT_EQ(0, answers.Asked);
        EXPECT_EQ(QDialog::Accepted, other.result());
    }
}

// Takes the photo of one client through its whole life, then covers several rows for one client
// and a file that is not a picture. The steps build on each other: each one expects the
// orgs_images rows that the step before left.
TEST_F(ClubMansCardTest, ThePhotoIsInsertedUpdatedClearedAndReadBack)
{
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (30, 'С фото', 1)"));
    const QString red = writePng(appFolder.path(), "red.png", qRgb(255, 0, 0));
    const QString blue = writePng(appFolder.path(), "blue.png", qRgb(0, 0, 255));
    auto* e = CreateRefElement<tr7RefElementClubMans>(&owner);
    e->SetID(QStringLiteral("30"));
    // Opens the card for client 30, lets Edit act on it and accepts. The ASSERT leaves just this
    // lambda, so after a failed save the test itself goes on to its next checks.
    auto saveWith = [&](const std::function<void(TEditClubmansForm*)>& Edit) {
        TModalAnswers answers({[&](QDialog* d) {
            Edit(clubCard(d));
            return int(QDialog::Accepted);
        }});
        ASSERT_TRUE(e->UpdateDialog());
    };
    // Saving without touching the photo writes none.
    saveWith([](TEditClubmansForm* f) { EXPECT_FALSE(f->HasPicture()); });
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_images")).toInt());

    saveWith([&](TEditClubmansForm* f) { f->LoadPictureFile(red); });
    QVariantList photo = values(QStringLiteral("select id, is_main, packed_type, filename, image from orgs_images where id_orgs = 30"));
    ASSERT_EQ(5, photo.size());
    // Kept to check later that replacing the photo updates this row instead of adding another.
    const qint64 photoID = photo[0].toLongLong();
    EXPECT_EQ(1, photo[1].toInt());
    EXPECT_EQ(2, photo[2].toInt());
    EXPECT_EQ(QStringLiteral("red.png"), photo[3].toString());
    // The photo is stored as the original file's bytes in a zlib stream, not as a re-encoded
    // image, so unpacking must give back the file exactly.
    EXPECT_EQ(fileBytes(red), pythonInflate(photo[4].toByteArray(), appFolder.path()));

    // Opening shows it; a new one replaces the row.
    saveWith([&](TEditClubmansForm* f) {
        EXPECT_TRUE(f->HasPicture());
        // Red here proves that the stored photo was unpacked and decoded, not merely that a row
        // was found.
        EXPECT_EQ(qRgb(255, 0, 0), f->Picture.pixel(1, 1));
        EXPECT_EQ(photoID, f->ID_IMAGE);
        f->LoadPictureFile(blue);
    });
    photo = values(QStringLiteral("select id, filename, image from orgs_images where id_orgs = 30"));
    EXPECT_EQ(photoID, photo[0].toLongLong());
    EXPECT_EQ(QStringLiteral("blue.png"), photo[1].toString());
    EXPECT_EQ(fileBytes(blue), pythonInflate(photo[2].toByteArray(), appFolder.path()));
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs_images")).toInt());

    // Clearing deletes the row; clearing again writes nothing.
    saveWith([](TEditClubmansForm* f) { f->ToolButton2Click(); });
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_images")).toInt());
    saveWith([](TEditClubmansForm* f) {
        EXPECT_EQ(QStringLiteral("Фото не загружено"), f->LabelPhoto->text());
        f->ToolButton2Click();
    });
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_images")).toInt());

    // Of three rows the one marked main shows, and a new photo replaces it.
    for (int i = 1; i <= 3; ++i)
        exec(QStringLiteral("insert into orgs_images (id, id_orgs, filename, image, is_main, packed_type) values "
                            "(:id, 30, :f, :img, :main, 0)"),
             {40 + i, QStringLiteral("p%1.png").arg(i), fileBytes(i == 2 ? blue : red), i == 2 ? 1 : 0});
    // The loop made rows 41 to 43. Row 42 is the blue one and the only one marked main, and
    // neither the first nor the last id, so picking by order would show a red photo. Their
    // packed_type is 0 and their bytes are unpacked, which the card must also be able to read.
    saveWith([&](TEditClubmansForm* f) {
        EXPECT_EQ(42, f->ID_IMAGE);
        EXPECT_EQ(qRgb(0, 0, 255), f->Picture.pixel(1, 1));
        f->LoadPictureFile(red);
    });
    EXPECT_EQ(QStringLiteral("red.png"), value(QStringLiteral("select filename from orgs_images where id = 42")).toString());
    // The replaced row changes from 0 to 2 because the new photo is stored packed, whatever the
    // old one was.
    EXPECT_EQ(2, value(QStringLiteral("select packed_type from orgs_images where id = 42")).toInt());

    // A broken file leaves the photo and says why.
    const QString bad = appFolder.path() + QStringLiteral("/bad.png");
    QFile f(bad);
    f.open(QIODevice::WriteOnly);
    f.write("not a picture");
    // Closing flushes the text to disk before the form reads the file.
    f.close();
    TEditClubmansForm form;
    form.LoadPictureFile(bad);
    // With the flag left unset, the failed load does not count as a change to the photo.
    EXPECT_FALSE(form.Image_Changed);
    // Just the start of the message is compared, as what follows is the reason.
    EXPECT_TRUE(form.LabelPhoto->text().startsWith(QStringLiteral("Не могу загрузить картинку: Ошибка: ")));
}

// One InsertDialog call goes through two rounds: the first save fails at the photo, the card comes
// up again, and the second save succeeds. The client, its extra values and its photo must be saved
// together or not at all.
TEST_F(ClubMansCardTest, ARowWhosePhotoFailsIsNotSavedAndTheNextSaveAddsOneClient)
{
    const QString red = writePng(appFolder.path(), "red.png", qRgb(255, 0, 0));
    auto* e = CreateRefElement<tr7RefElementClubMans>(&owner);
    int tries = 0;
    TModalAnswers answers({
        [&](QDialog* d) {
            // A file name longer than the column fails the photo's insert after the client's.
            TEditClubmansForm* f = clubCard(d);
            ++tries;
            f->EditName->setText(QStringLiteral("Новый клиент"));
            f->EditPositionWork->setEditText(QStringLiteral("Врач"));
            f->LoadPictureFile(red);
            // Set after LoadPictureFile, which brings in the file's own name. The name is 1104
            // characters long: 1100 letters and ".png".
            f->Filename_Image = QString(1100, u'x') + QStringLiteral(".png");
            return int(QDialog::Accepted);
        },
        [&](QDialog* d) {
            // Shown again as new, with the input kept.
            TEditClubmansForm* f = clubCard(d);
            ++tries;
            EXPECT_TRUE(f->EditID->text().isEmpty());
            EXPECT_EQ(QStringLiteral("Новый клиент"), f->EditName->text());
            // The failed round had got as far as the client row, so empty tables here show that
            // its work was rolled back before the card opened again.
            EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs")).toInt());
            EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_adv")).toInt());
            // The name is all that is put right. The picture loaded in the first round has to be
            // still in the card, since the test ends with one saved photo.
            f->Filename_Image = QStringLiteral("red.png");
            return int(QDialog::Accepted);
        },
    });
    ASSERT_TRUE(e->InsertDialog());
    EXPECT_EQ(2, tries);
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs")).toInt());
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs_images")).toInt());
    EXPECT_EQ(QStringLiteral("Врач"),
              value(QStringLiteral("select fvalue from orgs_adv where name = 'POSITION_WORK'")).toString());
}

// Calls OnGetValues directly on forms that are not shown, under three sets of refused rights: the
// card itself, some of its parts, and none.
TEST_F(ClubMansCardTest, RightsLockTheCard)
{
    exec(QStringLiteral("insert into orgs (id, name, is_out_orgs) values (50, 'Клиент', 1)"));
    auto* e = CreateRefElement<tr7RefElementClubMans>(&owner);
    e->SetID(QStringLiteral("50"));
    user->Refused = {QStringLiteral("REF:ORGS:CARD"), QStringLiteral("REF:ORGS:EDIT")};
    {
        TEditClubmansForm form;
        EXPECT_EQ(QStringLiteral("Нет доступа к карточкам контрагента данной группе пользователей"),
                  message([&] { e->OnGetValues(&form, false); }));
    }
    // REF:ORGS:CARD is no longer refused, so the card fills in and just the named parts are
    // locked. The single telephone right covers both the telephone and the mobile field.
    user->Refused = {QStringLiteral("REF:ORGS:EDIT"), QStringLiteral("REF:ORGS:EDIT:TELEPHONE"),
                     QStringLiteral("REF:CLUBMANS:EDIT:MANAGER")};
    TEditClubmansForm form;
    e->OnGetValues(&form, false);
    EXPECT_FALSE(form.BtnOk->isEnabled());
    EXPECT_FALSE(form.EditTelephone->isEnabled());
    EXPECT_FALSE(form.EditTelephoneMobile->isEnabled());
    EXPECT_FALSE(form.EditManager->isEnabled());
    user->Refused.clear();
    // A new form starts with its controls unlocked, so nothing carries over from the locked one.
    TEditClubmansForm allowed;
    e->OnGetValues(&allowed, false);
    EXPECT_TRUE(allowed.BtnOk->isEnabled());
    EXPECT_TRUE(allowed.EditManager->isEnabled());
    allowed.resize(900, 560);
    saveShot(&allowed, "c54a-card.png");
}

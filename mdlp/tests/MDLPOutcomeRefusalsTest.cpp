// Every refusal of the outgoing schemes: its exact message with the scheme's prefix, nothing sent
// to MDLP and no exchange event written.
#include "mdlp/tests/MDLPOutcomeSchemesFixture.h"

#include <functional>

using namespace TMDLPUtils;

// Runs tables of refusals, one table per scheme or pair of schemes: a case holds the full expected
// text and a call that should fail with it. The call usually builds its own invoice with one thing
// wrong and passes the new id to the scheme, while expectRefusals compares the text and checks
// that the counts of sent documents and events did not move. Expected texts are computed while the
// list is being built, before the first call runs. Variables captured by reference link the two
// stages, so both the order of cases and the reuse of such a variable matter. Invoices of earlier
// cases stay in the database until the test ends.
class MDLPOutcomeRefusals : public MDLPOutcomeSchemesTest
{
protected:
    // Expected is fixed when the list is built, Call runs later. When a message must contain a new
    // id, the mark or invoice is created inside the Expected expression and its id left in a
    // captured variable for Call to read.
    struct TRefusal
    {
        QString Expected;
        std::function<void()> Call;
    };

    // Cases run strictly in list order against one database. A mismatch does not stop the loop, so
    // a single run reports each failing case.
    void expectRefusals(const QList<TRefusal>& Cases)
    {
        for (const TRefusal& c : Cases) {
            // The counts are taken anew for each case and compared as differences, so events left
            // by anything earlier do not matter. The builders called inside Call add invoices,
            // rows and marks but write to neither of the counted event tables.
            const int sent = sentCount(), in = eventCount(false), out = eventCount(true);
            EXPECT_EQ(c.Expected, failure(c.Call));
            // The expected text is printed because the counts alone would not tell which case in
            // the table moved them.
            EXPECT_EQ(sent, sentCount()) << c.Expected.toStdString();
            EXPECT_EQ(in, eventCount(false)) << c.Expected.toStdString();
            EXPECT_EQ(out, eventCount(true)) << c.Expected.toStdString();
        }
    }

    // An incoming invoice with one SGTIN of tracked goods; its mark id in Mark.
    qint64 inWithMark(const TIn& I, qint64* Mark = nullptr, const TMarkSpec& M = {.Sgtin = sgtin(1)})
    {
        // Goes down the whole chain with the default row, so the goods are tracked and the card
        // marked. The default SGTIN is the same for each invoice, so one test may hold many marks
        // with the serial of sgtin(1), told apart by their ids.
        const qint64 inv = inInvoice(I);
        const qint64 m = inMark(inRow(inv), M);
        if (Mark)
            *Mark = m;
        return inv;
    }
    // The outgoing twin of inWithMark. Its row refers to sourceRow, and its default SGTIN equals
    // the incoming one, though no incoming mark is created with it.
    qint64 outWithMark(const TOut& O, qint64* Mark = nullptr, const TMarkSpec& M = {.Sgtin = sgtin(1)})
    {
        const qint64 inv = outInvoice(O);
        const qint64 m = outMark(outRow(inv), M);
        if (Mark)
            *Mark = m;
        return inv;
    }
};

namespace {

// The leading text must match the one added by failure. A case that expects an exception of
// another type leaves E out, which makes the exception type part of the comparison.
QString E(const char* Prefix, const QString& Message)
{
    return QStringLiteral("EMDLP: ") + QString::fromUtf8(Prefix) + Message;
}

} // namespace

TEST_F(MDLPOutcomeRefusals, Scheme416)
{
    const char* p = "Ошибка (OutCome416): ";
    const QString refused = QStringLiteral("Невозможно послать запрос на обратный акцепт, поскольку ");
    int bad = 0;
    // Only the arguments that vary between cases are exposed. IsInvoiceID decides whether ID is
    // read as an invoice or as a single mark, and OnlyNew narrows the marks to those not yet
    // reported.
    auto run = [&](qint64 ID, bool IsInvoiceID, bool OnlyNew = false) {
        Outcome416(ID, IsInvoiceID, false, OnlyNew, false, 0, bad, operDT, nullptr);
    };
    qint64 m = 0, inv = 0;
    // Uses the supplier with the box detail flag, since the GTIN and series of a box are the
    // subject here. Each call replaces inv, so the case that keeps its id in inv from the building
    // of the list has to run before any call of this. Passing one bad value at a time isolates the
    // check: 0460123456789A has the right length of 14 but a letter, 046012345678901 is all digits
    // but 15 long.
    auto boxed = [&](const QString& Gtin, const QString& Seria) {
        inv = inWithMark({.Supplier = SupplierBoxes}, nullptr, {.Box = box(1), .Gtin = Gtin, .Seria = Seria});
        run(inv, true);
    };
    // The first two cases have marks that do not qualify: one has io_status 2 while only new marks
    // are asked for, the other has a parent and is asked for by its own id. After them come ids
    // that do not exist, the invoice reason, the storage, the supplier and the goods.
    // StorageNoPlace and NoPlaceOrg do exist, so their refusals concern an empty place id and not
    // a failed lookup, which the Missing cases cover.
    expectRefusals({
        {E(p, QStringLiteral("Не найдено подходящих марок для указанного документа с ID=%1").arg(inv = inWithMark({}, nullptr, {.Sgtin = sgtin(1), .IOStatus = 2}))),
         [&] { run(inv, true, true); }},
        {E(p, QStringLiteral("Не найдено подходящих марок для указанной строки с ID=%1")
                  .arg(m = inMark(inRow(inInvoice({})), {.Sgtin = sgtin(2), .Parent = 1}))),
         [&] { run(m, false); }},
        {E(p, QStringLiteral("Не найденa в марках запись с ID = %1").arg(Missing)), [&] { run(Missing, false); }},
        {E(p, QStringLiteral("Не найдена шапка накладных с ID = %1 в запросе").arg(Missing)), [&] { run(Missing, true); }},
        {E(p, refused + QStringLiteral("это товар накладной возврата или переброса")),
         [&] { run(inWithMark({.Reason = ReasonReturn}), true); }},
        {E(p, refused + QStringLiteral("это товар накладной возврата или переброса")),
         [&] { run(inWithMark({.Reason = ReasonTransfer}), true); }},
        {E(p, QStringLiteral("Не найден склад в накладной")), [&] { run(inWithMark({.Storage = Missing}), true); }},
        {E(p, refused + QStringLiteral("не найден ID НАШЕГО адреса")), [&] { run(inWithMark({.Storage = StorageNoPlace}), true); }},
        {E(p, QStringLiteral("Не найден поставщик в накладной")), [&] { run(inWithMark({.Supplier = Missing}), true); }},
        {E(p, refused + QStringLiteral("не найден ID адреса для нашего контрагента в системе МДЛП")),
         [&] { run(inWithMark({.Supplier = NoPlaceOrg}), true); }},
        {E(p, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)), [&] {
             // The row takes Untracked goods and the scheme is asked by mark id, so the refusal
             // names the goods of that one mark.
             const qint64 mark = inMark(inRow(inInvoice({}), Untracked), {.Sgtin = sgtin(3)});
             run(mark, false);
         }},
        {E(p, QStringLiteral("Не указан GTIN для SSCC")), [&] { boxed(QString(), QStringLiteral("S")); }},
        {E(p, QStringLiteral("Указанный GTIN для SSCC имеет неверный формат (не все символы являются цифрами)")),
         [&] { boxed(QStringLiteral("0460123456789A"), QStringLiteral("S")); }},
        {E(p, QStringLiteral("Указанный GTIN для SSCC имеет неверную длину (15)")),
         [&] { boxed(QStringLiteral("046012345678901"), QStringLiteral("S")); }},
        {E(p, QStringLiteral("Не указана серия для SSCC")), [&] { boxed(QStringLiteral("04601234567890"), QString()); }},
    });
}

TEST_F(MDLPOutcomeRefusals, Schemes252And251)
{
    const QString cancel = QStringLiteral("Невозможно послать запрос на отмену, поскольку ");
    const QString reason = QStringLiteral("Брак");
    qint64 m = 0;
    // Both cancelling schemes share the table: 252 works on incoming marks and 251 on outgoing
    // ones. The trace says which pass failed, since many texts differ only in the prefix.
    for (const bool out : {false, true}) {
        SCOPED_TRACE(out ? "251" : "252");
        const char* p = out ? "Ошибка (OutCome251): " : "Ошибка (MDLPOutCome252): ";
        // These schemes take a mark id only, so there is no invoice flag, and the ground for the
        // cancellation comes as text.
        auto run = [out](qint64 ID, const QString& Reason) {
            out ? Outcome251(ID, Reason, QDateTime(), nullptr) : Outcome252(ID, Reason, QDateTime(), nullptr);
        };
        // A mark of an invoice built as the case asks: the buyer or supplier, the second party,
        // the storage and the reason.
        auto markOf = [&](qint64 Party, qint64 Second = 0, qint64 Storage = MDLPOutcomeTest::Storage, qint64 Reason = ReasonPlain) {
            // Party is the buyer on the outgoing side and the supplier on the incoming one; Second
            // is the consignee or the consignor. The new mark id overwrites m, shared with the
            // table below.
            if (out)
                outWithMark({.Buyer = Party, .Reason = Reason, .Consignee = Second, .Storage = Storage}, &m);
            else
                inWithMark({.Supplier = Party, .Reason = Reason, .Consignor = Second, .Storage = Storage}, &m);
            return m;
        };
        // A counterparty with both a participant id and a place, so that cases about the storage
        // or the reason are not refused because of the party.
        const qint64 party = out ? Buyer : Supplier;
        // The first case passes a blank ground along with an id that does not exist, and the
        // ground is what gets reported: it is checked before the mark is looked up. The third case
        // stores its mark id in m while the list is built, and the later cases overwrite m through
        // markOf, so it must stay ahead of them. Its mark has neither SGTIN nor box. PlaceOnlyOrg
        // is paired with Consignee, which has a place, so that only the participant id is lacking.
        QList<TRefusal> cases{
            {E(p, QStringLiteral("Не указано основание отказа")), [&] { run(Missing, QStringLiteral("  \t")); }},
            {E(p, QStringLiteral("Не найдено подходящих марок для указанной строки с ID=%1").arg(Missing)),
             [&] { run(Missing, reason); }},
            {E(p, QStringLiteral("Не найдено подходящих марок для указанной строки с ID=%1")
                      .arg(m = (out ? outMark(outRow(outInvoice({})), {}) : inMark(inRow(inInvoice({})), {})))),
             [&] { run(m, reason); }},
            {E(p, cancel + (out ? QStringLiteral("это товар накладной переброса")
                                : QStringLiteral("это товар накладной возврата или переброса"))),
             [&] { run(markOf(party, 0, Storage, ReasonTransfer), reason); }},
            {E(p, cancel + (out ? QStringLiteral("это товар накладной переброса")
                                : QStringLiteral("это товар накладной возврата или переброса"))),
             [&] { run(markOf(party, 0, Storage, ReasonReturn), reason); }},
            {E(p, QStringLiteral("Не найден склад в накладной")), [&] { run(markOf(party, 0, Missing), reason); }},
            {E(p, cancel + QStringLiteral("не найден ID НАШЕГО адреса")), [&] { run(markOf(party, 0, StorageNoPlace), reason); }},
            {E(p, cancel + QStringLiteral("не найден ID НАШЕЙ организации")), [&] { run(markOf(party, 0, StorageNoSys), reason); }},
            {E(p, QStringLiteral("Не найден поставщик в накладной")), [&] { run(markOf(Missing), reason); }},
            {E(p, cancel + QStringLiteral("не найден ID адреса для нашего контрагента в системе МДЛП")),
             [&] { run(markOf(NoPlaceOrg), reason); }},
            {E(p, cancel + QStringLiteral("не найден ID нашего контрагента в системе МДЛП")),
             [&] { run(markOf(PlaceOnlyOrg, Consignee), reason); }},
        };
        // The incoming mark is read without its header (the outgoing query joins it).
        if (!out)
            cases << TRefusal{E(p, QStringLiteral("Не найдена шапка накладных в запросе")),
                              [&] { run(inMark(inRow(Missing), {.Sgtin = sgtin(4)}), reason); }};
        expectRefusals(cases);
    }
}

TEST_F(MDLPOutcomeRefusals, Scheme391)
{
    const char* p = "Ошибка (OutCome391): ";
    // Sent with an empty text argument and an invalid operation date, which is enough here as each
    // call should be refused.
    auto run = [](qint64 ID, bool IsInvoiceID) { Outcome391(ID, IsInvoiceID, QString(), false, false, false, QDateTime(), nullptr); };
    // A return invoice whose row came back from an outgoing invoice of the reason given (0: from none).
    auto returned = [&](const TIn& I, qint64 Reason, const TMarkSpec& M, qint64* Mark = nullptr) {
        // Builds up to two invoices: the return itself and, for a non-zero Reason, the sale it
        // came from. The scheme looks for the withdrawal reason on the sale, so the link between
        // the two rows is what most cases need in order to get past that check.
        const qint64 inv = inInvoice(I);
        // The SGTIN text untracked acts as a switch for the goods and is also stored in the mark
        // as it stands. Any other text gives tracked goods.
        const qint64 row = inRow(inv, M.Sgtin == QStringLiteral("untracked") ? Untracked : Tracked);
        // With Reason 0 no link is made, and the scheme finds no outgoing invoice to take a
        // withdrawal reason from.
        if (Reason != 0)
            dm.ExecSQL(QStringLiteral("insert into in_invoices_rows_join (id_in_invoices_rows, id_out_invoices_rows) values (?, ?)"),
                       QVariantList{row, outRow(outInvoice({.Reason = Reason}))});
        const qint64 m = inMark(row, M);
        if (Mark)
            *Mark = m;
        return inv;
    };
    qint64 inv = 0, m = 0;
    // In the second case the only mark is a box with no SGTIN, which does not qualify for this
    // scheme. The other cases keep ReasonWithdrawal7 on the linked sale, except the one with
    // reason 0 that is about its absence. The storage cases change only the storage of the return;
    // the linked outgoing invoice keeps its default one.
    expectRefusals({
        {E(p, QStringLiteral("Не найденa в марках запись с ID=%1").arg(Missing)), [&] { run(Missing, false); }},
        {E(p, QStringLiteral("Не найдено подходящих марок для указанного документа с ID=%1")
                  .arg(inv = returned({.Reason = ReasonReturn}, ReasonWithdrawal7, {.Box = box(1)}))),
         [&] { run(inv, true); }},
        {E(p, QStringLiteral("Не найдено данных по \"причине вывода из оборота\" в расходных накладных. См.справочник оснований, "
                             "поле \"Причина вывода из оборота\"")),
         [&] { run(returned({.Reason = ReasonReturn}, 0, {.Sgtin = sgtin(1)}), true); }},
        {E(p, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)), [&] {
             // Needs the mark id and not the invoice id, so the value goes through m and is used
             // at once in the same call. No other case relies on m.
             returned({.Reason = ReasonReturn}, ReasonWithdrawal7, {.Sgtin = QStringLiteral("untracked")}, &m);
             run(m, false);
         }},
        {E(p, QStringLiteral("Не найден склад в накладной")),
         [&] { run(returned({.Reason = ReasonReturn, .Storage = Missing}, ReasonWithdrawal7, {.Sgtin = sgtin(2)}), true); }},
        {E(p, QStringLiteral("Невозможно послать запрос на обратный акцепт, поскольку не найден ID НАШЕГО адреса")),
         [&] { run(returned({.Reason = ReasonReturn, .Storage = StorageNoPlace}, ReasonWithdrawal7, {.Sgtin = sgtin(3)}), true); }},
    });
}

TEST_F(MDLPOutcomeRefusals, WithdrawalSchemes)
{
    const char* p552 = "Ошибка (OutCome552): ";
    const char* p512 = "Ошибка (OutCome512): ";
    const char* p531 = "Ошибка (OutCome531): ";
    const QString writeOff = QStringLiteral("Невозможно послать запрос на списание, поскольку не найден ID ");
    // Two invoice variables are needed because both are assigned while the list is built. With a
    // single one, the first 552 call would run on the invoice made for 531, and its id would not
    // match the expected text.
    qint64 inv552 = 0, inv531 = 0, m = 0;
    auto run552 = [](qint64 ID, bool IsInvoiceID) { Outcome552(ID, IsInvoiceID, false, false, false, QDateTime(), nullptr); };
    auto run512 = [](qint64 ID, bool IsInvoiceID) { Outcome512(ID, IsInvoiceID, false, false, false, QDateTime(), nullptr); };
    auto run531 = [](qint64 ID, bool IsInvoiceID) { Outcome531(ID, IsInvoiceID, false, false, false, QDateTime(), nullptr); };
    // The order of checks in 552 shows in the first two cases. An invoice with a plain reason and
    // no marks is refused for its marks, so they come before the withdrawal type. The next has a
    // mark, a plain reason and a storage that does not exist, and is refused for the type, so that
    // comes before the storage. Later 552 cases therefore use ReasonWithdrawal to get further,
    // just as the storage case of 531 uses ReasonRR.
    expectRefusals({
        {E(p552, QStringLiteral("Не найдено подходящих марок для указанного документа с ID=%1").arg(inv552 = outInvoice({}))),
         [&] { run552(inv552, true); }},
        {E(p552, QStringLiteral("Не указан тип списания для основания: %1").arg(ReasonPlain)),
         [&] { run552(outWithMark({.Storage = Missing}), true); }},
        {E(p552, QStringLiteral("Не найден склад-отправитель в накладной")),
         [&] { run552(outWithMark({.Reason = ReasonWithdrawal, .Storage = Missing}), true); }},
        {E(p552, writeOff + QStringLiteral("склада-отправителя")),
         [&] { run552(outWithMark({.Reason = ReasonWithdrawal, .Storage = StorageNoPlace}), true); }},
        {E(p552, writeOff + QStringLiteral("нашей организации у склада-отправителя")),
         [&] { run552(outWithMark({.Reason = ReasonWithdrawal, .Storage = StorageNoSys}), true); }},
        {E(p552, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)), [&] {
             // The reason is a withdrawal one, so that the missing type does not hide the refusal
             // about the goods.
             m = outMark(outRow(outInvoice({.Reason = ReasonWithdrawal}), Untracked), {.Sgtin = sgtin(1)});
             run552(m, false);
         }},
        {QString::fromUtf8(p552) + QStringLiteral("Список марок пуст"), [] {
             // Calls the sending step directly with empty lists, bypassing the lookup that would
             // have refused earlier. The expected text has no EMDLP prefix: this exception is of
             // another type. The same holds for Send705 and Send511 at the end of the table.
             Send552(Org, {}, {}, {}, true, QDate(2026, 3, 1), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("PLACE-1"),
                     QDateTime(), nullptr);
         }},
        {E(p512, QStringLiteral("Не найдено подходящих марок для указанной строки с ID=%1").arg(Missing)), [&] { run512(Missing, false); }},
        {E(p512, writeOff + QStringLiteral("склада-отправителя")), [&] { run512(outWithMark({.Storage = StorageNoPlace}), true); }},
        {E(p512, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)), [&] {
             // Here the mark is a box and not an SGTIN: the refusal about untracked goods applies
             // to boxes in 512 as well.
             m = outMark(outRow(outInvoice({}), Untracked), {.Box = box(1)});
             run512(m, false);
         }},
        {E(p531, QStringLiteral("Не найдено подходящих марок для указанного документа с ID=%1")
                     .arg(inv531 = outWithMark({.Reason = ReasonRR}, nullptr, {.Box = box(2)}))),
         [&] { run531(inv531, true); }},
        {E(p531, QStringLiteral("Не указан основание: %1 не помечено как основание для регистраторов выбытия, отправка 531 схемы "
                                "невозможна")
                     .arg(ReasonPlain)),
         [&] { run531(outWithMark({}), true); }},
        {E(p531, writeOff + QStringLiteral("нашей организации у склада-отправителя")),
         [&] { run531(outWithMark({.Reason = ReasonRR, .Storage = StorageNoSys}), true); }},
        {QStringLiteral("Ошибка (OutCome705): Список марок пуст"),
         [] { Send705(Org, {}, {}, true, QStringLiteral("PLACE-1"), QDateTime(), nullptr); }},
        {QStringLiteral("Ошибка (OutCome511): Список марок пуст"),
         [] { Send511(Org, {}, {}, true, QStringLiteral("PLACE-1"), QDateTime(), nullptr); }},
    });
}

TEST_F(MDLPOutcomeRefusals, SchemesOfUnregisteredParties)
{
    const char* p441 = "Ошибка (OutCome441): ";
    const char* p541 = "Ошибка (OutCome541): ";
    const char* p442 = "Ошибка (MDLPOutcome442): ";
    // The buyer differs from case to case and the rest is left at the defaults, so a case names
    // only the fields that matter to it.
    auto run441 = [&](const TOut& O) { Outcome441(outWithMark(O), true, false, false, false, QDateTime(), nullptr); };
    // A destruction invoice with its act fields (empty: left out), contract and buyer.
    auto run541 = [&](const TOut& O, const QString& Act = QStringLiteral("А-1"), const QString& ActDate = QStringLiteral("15.02.2026")) {
        // The defaults give both act fields valid values, so a case leaves one out by passing an
        // empty string. The fields belong to the invoice and have to be stored before Outcome541
        // reads them.
        const qint64 inv = outWithMark(O);
        if (!Act.isEmpty())
            advValue(inv, 1301, Act);
        if (!ActDate.isEmpty())
            advValue(inv, 1302, ActDate);
        Outcome541(inv, true, false, false, false, QDateTime(), nullptr);
    };
    auto run442 = [&](const TIn& I) { Outcome442(inWithMark(I), true, false, false, false, QDateTime(), nullptr); };
    // A destruction invoice with nothing wrong in it: a destroyer with INN and address, a reason
    // with type and ground, a full contract. The cases start from it and spoil one property each,
    // apart from the one noted below.
    const TOut d{.Buyer = Destroyer, .Reason = ReasonDestruction, .Contract = Contract};
    // Takes the invoice by value, so the change affects a copy and d stays whole for the next
    // case.
    auto with = [](TOut O, const std::function<void(TOut&)>& Change) {
        Change(O);
        return O;
    };
    // For 441 a buyer of 0 is reported as not given and Missing as not found. Without a consignee
    // the buyer stands in for it, which is why BuyerUnregPlace gets a message about the consignee;
    // being unregistered and having a place id exclude each other. The first 541 case has two
    // defects, no act number and an unknown buyer, and the number is reported, so it is checked
    // first. The date 31.02.2026 has the right shape but is not a calendar day, and is refused for
    // its format.
    expectRefusals({
        {E(p441, QStringLiteral("Невозможно послать запрос на отправку, поскольку не найден ID склада-отправителя")),
         [&] { run441({.Buyer = BuyerUnreg, .Storage = StorageNoPlace}); }},
        {E(p441, QStringLiteral("Не указан получатель в накладной")), [&] { run441({.Buyer = 0}); }},
        {E(p441, QStringLiteral("Не найден получатель в накладной")), [&] { run441({.Buyer = Missing}); }},
        {E(p441, QStringLiteral("Не найден грузополучатель в накладной")), [&] { run441({.Buyer = BuyerUnreg, .Consignee = Missing}); }},
        {E(p441, QStringLiteral("Грузополучатель отмечен как незарегистрированный, но имеет storage_id")),
         [&] { run441({.Buyer = BuyerUnreg, .Consignee = ConsigneeUnregPlace}); }},
        {E(p441, QStringLiteral("Грузополучатель отмечен как незарегистрированный в МДЛП, но имеет storage_id")),
         [&] { run441({.Buyer = BuyerUnregPlace}); }},
        {E(p441, QStringLiteral("Адрес покупателя не указан как не зарегистрированный в МДЛП")), [&] { run441({.Buyer = Buyer}); }},
        {E(p441, QStringLiteral("Адрес покупателя не указан как не зарегистрированный в МДЛП")),
         [&] { run441({.Buyer = BuyerUnreg, .Consignee = Consignee}); }},
        {E(p441, QStringLiteral("Некорректный ИНН: 77A")), [&] { run441({.Buyer = BuyerBadInn}); }},
        {E(p441, QStringLiteral("Некорректный КПП: 77-1")), [&] { run441({.Buyer = BuyerBadKpp}); }},
        {E(p441, QStringLiteral("Не указан КПП для юр.лица с ИНН: 7701234567")), [&] { run441({.Buyer = BuyerNoKpp}); }},
        {E(p541, QStringLiteral("Не найдено доп.поле \"Номер акта\" в накладной (или оно пусто). Доп.поле должно называться: МДЛП: "
                                "Номер акта")),
         [&] { run541(with(d, [](TOut& O) { O.Buyer = Missing; }), QString()); }},
        {E(p541, QStringLiteral("Не найдено доп.поле \"Дата акта\" в накладной (или оно пусто). Доп.поле должно называться: МДЛП: "
                                "Дата акта")),
         [&] { run541(d, QStringLiteral("А-1"), QString()); }},
        {E(p541, QStringLiteral("Доп.поле \"Дата акта\" в накладной имеет неверный формат даты. Исправьте тип поля для хранения")),
         [&] { run541(d, QStringLiteral("А-1"), QStringLiteral("31.02.2026")); }},
        {E(p541, QStringLiteral("Не указана \"причина (тип) уничтожения\" в справочнике оснований для выбранного основания")),
         [&] { run541(with(d, [](TOut& O) { O.Reason = ReasonPlain; })); }},
        {E(p541, QStringLiteral("Невозможно послать запрос на отправку, поскольку не найден ID склада-отправителя")),
         [&] { run541(with(d, [](TOut& O) { O.Storage = StorageNoPlace; })); }},
        {E(p541, QStringLiteral("У контрагента не указан адрес ФИАС")),
         [&] { run541(with(d, [](TOut& O) { O.Buyer = DestroyerNoFias; })); }},
        {E(p541, QStringLiteral("Некорректный ИНН: 77A")), [&] { run541(with(d, [](TOut& O) { O.Buyer = BuyerBadInn; })); }},
        {E(p541, QStringLiteral("Не указан контракт в накладной, на основании которого происходит списание")),
         [&] { run541(with(d, [](TOut& O) { O.Contract = 0; })); }},
        {E(p541, QStringLiteral("Не указан или не найден номер договора")),
         [&] { run541(with(d, [](TOut& O) { O.Contract = ContractNoNumber; })); }},
        {E(p541, QStringLiteral("Не указана или не найдена дата договора")),
         [&] { run541(with(d, [](TOut& O) { O.Contract = ContractNoDate; })); }},
        {E(p442, QStringLiteral("Не найден склад в накладной")), [&] { run442({.Storage = Missing}); }},
        {E(p442, QStringLiteral("Не найден ID НАШЕГО адреса")), [&] { run442({.Storage = StorageNoPlace}); }},
        {E(p442, QStringLiteral("Не найден ID НАШЕЙ организации")), [&] { run442({.Storage = StorageNoSys}); }},
        {E(p442, QStringLiteral("Не найден поставщик в накладной")), [&] { run442({.Supplier = Missing}); }},
        {E(p442, QStringLiteral("Не найден ID адреса для нашего контрагента в системе МДЛП")), [&] { run442({.Supplier = NoPlaceOrg}); }},
        {E(p442, QStringLiteral("Не найден ID нашего контрагента в системе МДЛП")), [&] { run442({.Supplier = PlaceOnlyOrg}); }},
    });
}

TEST_F(MDLPOutcomeRefusals, Schemes415And417)
{
    // The acceptance by the buyer and the return to the supplier share one table and differ in
    // prefix, opening words and the invoice reason they accept.
    for (const bool is415 : {true, false}) {
        SCOPED_TRACE(is415 ? "415" : "417");
        const char* p = is415 ? "Ошибка (MDLPOutcome415): " : "Ошибка (MDLPOutcome417): ";
        const QString lead = is415 ? QStringLiteral("Невозможно послать акцепт покупателю, поскольку ")
                                   : QStringLiteral("Невозможно послать возврат поставщику, поскольку ");
        // The reason under which the scheme goes on to its other checks: plain for 415, a return
        // for 417.
        const qint64 basis = is415 ? ReasonPlain : ReasonReturn;
        auto run = [is415](qint64 ID, bool IsInvoiceID) {
            is415 ? Outcome415(ID, IsInvoiceID, false, false, false, QDateTime(), nullptr)
                  : Outcome417(ID, IsInvoiceID, false, false, false, QDateTime(), nullptr);
        };
        // Swaps the default reason for the accepted one, so the cases can leave Reason out. It
        // cannot tell a default from an explicit ReasonPlain, so a case about the plain reason has
        // to call run itself.
        auto with = [&](TOut O) {
            if (O.Reason == ReasonPlain)
                O.Reason = basis;
            run(outWithMark(O), true);
        };
        qint64 inv = 0, m = 0;
        // The first invoice has no marks and keeps the plain reason even for 417, yet the refusal
        // is about marks: they are looked for before the reason is judged. The last two cases use
        // parties that are complete but clash with the sender: one shares its place id, the other
        // its organisation id. Both schemes thus need two different organisations, where 431 needs
        // the same one.
        QList<TRefusal> cases{
            {E(p, QStringLiteral("Не найдено подходящих марок для указанного документа с ID=%1").arg(inv = outInvoice({}))),
             [&] { run(inv, true); }},
            {E(p, lead + QStringLiteral("эта накладная имеет не подходящее основание")),
             [&] { run(outWithMark({.Reason = ReasonTransfer}), true); }},
            {E(p, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)), [&] {
                 // Uses the accepted reason explicitly, since this case goes by mark id and does
                 // not pass through the with helper.
                 m = outMark(outRow(outInvoice({.Reason = basis}), Untracked), {.Sgtin = sgtin(1)});
                 run(m, false);
             }},
            {E(p, QStringLiteral("Не найден склад-отправитель в накладной")), [&] { with({.Storage = Missing}); }},
            {E(p, lead + QStringLiteral("не найден ID склада-отправителя")), [&] { with({.Storage = StorageNoPlace}); }},
            {E(p, lead + QStringLiteral("не найден ID нашей организации у склада-отправителя")), [&] { with({.Storage = StorageNoSys}); }},
            {E(p, QStringLiteral("Не указан получатель в накладной")), [&] { with({.Buyer = Missing}); }},
            {E(p, QStringLiteral("Не найден грузополучатель в накладной")), [&] { with({.Consignee = Missing}); }},
            {E(p, lead + QStringLiteral("не найден ID адреса для склада-получателя в системе МДЛП.")), [&] { with({.Buyer = NoPlaceOrg}); }},
            {E(p, lead + QStringLiteral("не найден ID организации у склада-получателя в системе МДЛП.")),
             [&] { with({.Buyer = PlaceOnlyOrg}); }},
            {E(p, lead + QStringLiteral("совпадает ID склада-отправителя и ID склада-получателя.")),
             [&] { with({.Buyer = StorageSamePlace}); }},
            {E(p, lead + QStringLiteral("ID организации в складах отправителя и получателя совпадают.")), [&] { with({.Buyer = Storage2}); }},
        };
        // Added for 417 alone, because for 415 the plain reason is the accepted one. Calls run
        // directly, as with would turn the plain reason into a return.
        if (!is415)
            cases << TRefusal{E(p, lead + QStringLiteral("эта накладная имеет не подходящее основание")),
                              [&] { run(outWithMark({.Reason = ReasonPlain}), true); }};
        expectRefusals(cases);
    }
}

TEST_F(MDLPOutcomeRefusals, Scheme701)
{
    // The incoming and outgoing variants are separate functions with their own prefixes, kept in
    // one table. A wrong prefix would mean that a refusal came from the other variant.
    const char* in = "Ошибка (MDLPOutCome701): ";
    const char* out = "Ошибка (MDLPOutcome701Out): ";
    const QString accept = QStringLiteral("Невозможно послать подтверждение акцепта, поскольку ");
    // OnlyNew is exposed for the incoming side alone, where one case depends on it.
    auto runIn = [](qint64 ID, bool IsInvoiceID, bool OnlyNew = false) {
        Outcome701In(ID, IsInvoiceID, false, OnlyNew, false, QDateTime(), nullptr);
    };
    auto runOut = [](qint64 ID, bool IsInvoiceID) { Outcome701Out(ID, IsInvoiceID, false, false, false, false, QDateTime(), nullptr); };
    qint64 inv = 0;
    // The first mark has no io_status at all, and under OnlyNew that is enough for it not to
    // qualify here. The second hangs on a row whose invoice does not exist, so the mark is found
    // and its header is not. The incoming variant is tried with a transfer and the outgoing one
    // with a return. A consignor or consignee that is given but unknown is refused although the
    // supplier or buyer itself is in order.
    expectRefusals({
        {E(in, QStringLiteral("Не найдено подходящих марок для указанного документа с ID=%1").arg(inv = inWithMark({}))),
         [&] { runIn(inv, true, true); }},
        {E(in, QStringLiteral("Не найдена шапка накладных в запросе")), [&] { runIn(inMark(inRow(Missing), {.Sgtin = sgtin(2)}), false); }},
        {E(in, accept + QStringLiteral("это товар накладной переброса")), [&] { runIn(inWithMark({.Reason = ReasonTransfer}), true); }},
        {E(in, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)),
         [&] { runIn(inMark(inRow(inInvoice({}), Untracked), {.Sgtin = sgtin(3)}), false); }},
        {E(in, QStringLiteral("Не найден склад в накладной")), [&] { runIn(inWithMark({.Storage = Missing}), true); }},
        {E(in, accept + QStringLiteral("не найден ID НАШЕГО адреса")), [&] { runIn(inWithMark({.Storage = StorageNoPlace}), true); }},
        {E(in, QStringLiteral("Не найден грузополучатель поставщика в накладной")),
         [&] { runIn(inWithMark({.Consignor = Missing}), true); }},
        {E(in, QStringLiteral("Не найден поставщик в накладной")), [&] { runIn(inWithMark({.Supplier = Missing}), true); }},
        {E(in, QStringLiteral("Невозможно послать подтверждение прямого акцепта, поскольку не найден ID адреса для нашего контрагента в "
                              "системе МДЛП")),
         [&] { runIn(inWithMark({.Supplier = NoPlaceOrg}), true); }},
        {E(out, accept + QStringLiteral("это товар накладной возврата или переброса")),
         [&] { runOut(outWithMark({.Reason = ReasonReturn}), true); }},
        {E(out, QStringLiteral("Не найден склад в накладной")), [&] { runOut(outWithMark({.Storage = Missing}), true); }},
        {E(out, QStringLiteral("Не найден грузополучатель покупателя в накладной")),
         [&] { runOut(outWithMark({.Consignee = Missing}), true); }},
        {E(out, QStringLiteral("Не найден поставщик в накладной")), [&] { runOut(outWithMark({.Buyer = Missing}), true); }},
        {E(out, QStringLiteral("Невозможно послать подтверждение обратного акцепта, поскольку не найден ID адреса для нашего контрагента "
                               "в системе МДЛП")),
         [&] { runOut(outWithMark({.Buyer = NoPlaceOrg}), true); }},
    });
}

TEST_F(MDLPOutcomeRefusals, Schemes912And702)
{
    const char* p912 = "Ошибка (MDLPUnpack912): ";
    const char* p702 = "Ошибка (OutCome702): ";
    auto run702 = [](qint64 ID, bool IsInvoiceID) {
        Outcome702(ID, IsInvoiceID, false, false, false, false, QDateTime(), 1, QDateTime(), nullptr);
    };
    // Assigned once, while the list is built, for the 702 case that quotes a mark id. The other
    // cases pass their ids straight to the call.
    qint64 m = 0;
    // The two 912 cases use different box numbers because the database keeps what an earlier case
    // stored. In the first 702 case the goods are Narcotic, and the mark counts as unsuitable; for
    // Untracked goods the refusal is another one, about the goods themselves. The storage and
    // supplier cases then follow the same pattern of a missing record or a missing id.
    expectRefusals({
        {E(p912, QStringLiteral("Результат запроса вложенности SSCC не определен (возможно, SSCC отсутствует в нашем реестре КИЗ)")),
         [&] {
             // The box is put on an incoming mark first, so the only thing lacking is its content,
             // given as two empty lists. Without the mark, the refusal about a box absent from the
             // incoming invoices could come instead.
             inMark(inRow(inInvoice({})), {.Box = box(40)});
             boxContent(box(40), {}, {});
             Unpack912(Org, box(40), true, QDateTime(), nullptr);
         }},
        {E(p912, QStringLiteral("Не найдено в приходных накладных марок с указанным SSCC, разагрегация невозможна")), [&] {
             // The reverse of the case above: the box has content, another box, but no incoming
             // mark carries its number.
             boxContent(box(41), {box(42)}, {});
             Unpack912(Org, box(41), false, QDateTime(), nullptr);
         }},
        {E(p702, QStringLiteral("Не найдено подходящих марок для указанной строки с ID=%1")
                     .arg(m = inMark(inRow(inInvoice({}), Narcotic), {.Sgtin = sgtin(1)}))),
         [&] { run702(m, false); }},
        {E(p702, QStringLiteral("Указанный товар (%1) не является МДЛП-товаром").arg(Untracked)),
         [&] { run702(inMark(inRow(inInvoice({}), Untracked), {.Sgtin = sgtin(2)}), false); }},
        {E(p702, QStringLiteral("Эта накладная имеет не подходящее основание")), [&] { run702(inWithMark({.Reason = ReasonReturn}), true); }},
        {E(p702, QStringLiteral("Не найден склад в накладной")), [&] { run702(inWithMark({.Storage = Missing}), true); }},
        {E(p702, QStringLiteral("Не найден ID нашей организации у склада-получателя")),
         [&] { run702(inWithMark({.Storage = StorageNoPlace}), true); }},
        {E(p702, QStringLiteral("Не найден ID организации у склада-получателя")), [&] { run702(inWithMark({.Storage = StorageNoSys}), true); }},
        {E(p702, QStringLiteral("Не найден контрагент в накладной")), [&] { run702(inWithMark({.Supplier = Missing}), true); }},
        {E(p702, QStringLiteral("Не найден ID адреса для склада-отправителя в системе МДЛП")),
         [&] { run702(inWithMark({.Supplier = NoPlaceOrg}), true); }},
    });
}

TEST_F(MDLPOutcomeRefusals, Scheme431)
{
    const char* p = "Ошибка (OutCome431): ";
    // IsIn tells which side of the transfer ID belongs to, and IsInvoiceID whether it is an
    // invoice or a mark; the scheme accepts either side.
    auto run = [](qint64 ID, bool IsIn, bool IsInvoiceID) { Outcome431(ID, IsIn, IsInvoiceID, false, false, false, QDateTime(), nullptr); };
    // Turns the default invoice into a valid transfer: a plain reason becomes ReasonTransfer and
    // the default supplier becomes Storage2. A case then changes one field, for example the
    // storage, and everything else still passes. An explicit ReasonPlain or Supplier would be
    // replaced too, so the cases about the reason bypass this helper.
    auto in = [&](TIn I) {
        if (I.Reason == ReasonPlain)
            I.Reason = ReasonTransfer;
        if (I.Supplier == Supplier)
            I.Supplier = Storage2;
        run(inWithMark(I), true, true);
    };
    // The same replacement for the outgoing side, where the receiving storage is given as the
    // buyer.
    auto out = [&](TOut O) {
        if (O.Reason == ReasonPlain)
            O.Reason = ReasonTransfer;
        if (O.Buyer == Buyer)
            O.Buyer = Storage2;
        run(outWithMark(O), false, true);
    };
    // Written while the list is built and not changed afterwards, so the case that reads it does
    // not depend on its place in the table.
    qint64 m = 0;
    // A transfer needs two places of one organisation. StorageSamePlace is refused because the
    // places coincide, StorageOtherOrg because the organisations differ. An unknown mark gives the
    // same text from either side, hence the two cases with equal messages. Untracked goods are not
    // refused by name here: their mark simply does not qualify. The incoming side reports the
    // recipient's storage first and the outgoing side the sender's, as our own storage is the
    // recipient in one and the sender in the other.
    expectRefusals({
        {E(p, QStringLiteral("Не найденa в марках запись с ID=%1").arg(Missing)), [&] { run(Missing, true, false); }},
        {E(p, QStringLiteral("Не найденa в марках запись с ID=%1").arg(Missing)), [&] { run(Missing, false, false); }},
        {E(p, QStringLiteral("Не найдено подходящих марок для указанной строки с ID=%1")
                  .arg(m = outMark(outRow(outInvoice({.Buyer = Storage2, .Reason = ReasonTransfer}), Untracked), {.Sgtin = sgtin(1)}))),
         [&] { run(m, false, false); }},
        {E(p, QStringLiteral("Эта накладная имеет не подходящее основание")),
         [&] { run(inWithMark({.Supplier = Storage2}), true, true); }},
        {E(p, QStringLiteral("Эта накладная имеет не подходящее основание")),
         [&] { run(outWithMark({.Buyer = Storage2}), false, true); }},
        {E(p, QStringLiteral("Не найден склад в накладной")), [&] { in({.Storage = Missing}); }},
        {E(p, QStringLiteral("Не найден ID нашей организации у склада-получателя")), [&] { in({.Storage = StorageNoPlace}); }},
        {E(p, QStringLiteral("Не найден ID организации у склада-получателя")), [&] { in({.Storage = StorageNoSys}); }},
        {E(p, QStringLiteral("Не найден контрагент в накладной")), [&] { in({.Supplier = Missing}); }},
        {E(p, QStringLiteral("Не найден ID адреса для склада-отправителя в системе МДЛП")), [&] { in({.Supplier = NoPlaceOrg}); }},
        {E(p, QStringLiteral("Не найден ID организации у склада-отправителя в системе МДЛП")), [&] { in({.Supplier = PlaceOnlyOrg}); }},
        {E(p, QStringLiteral("Совпадает ID склада-отправителя и ID склада-получателя.")), [&] { in({.Supplier = StorageSamePlace}); }},
        {E(p, QStringLiteral("ID организации в складах отправителя и получателя не совпадают.")), [&] { in({.Supplier = StorageOtherOrg}); }},
        {E(p, QStringLiteral("Не найден склад-отправитель в накладной")), [&] { out({.Storage = Missing}); }},
        {E(p, QStringLiteral("Не найден ID склада-отправителя")), [&] { out({.Storage = StorageNoPlace}); }},
        {E(p, QStringLiteral("Не найден ID нашей организации у склада-отправителя")), [&] { out({.Storage = StorageNoSys}); }},
        {E(p, QStringLiteral("Не найден получающий склад в накладной")), [&] { out({.Buyer = Missing}); }},
        {E(p, QStringLiteral("Не найден ID адреса для склада-получателя в системе МДЛП.")), [&] { out({.Buyer = NoPlaceOrg}); }},
        {E(p, QStringLiteral("Не найден ID организации у склада-получателя в системе МДЛП.")), [&] { out({.Buyer = PlaceOnlyOrg}); }},
        {E(p, QStringLiteral("Совпадает ID склада-отправителя и ID склада-получателя.")), [&] { out({.Buyer = StorageSamePlace}); }},
    });
}

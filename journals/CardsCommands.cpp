// The card file's commands on the rows of its open table: processed mark, quarantine, scanner,
// picker mode and the rejected-series scan.
#include "journals/CardsUnit.h"

#include "gui/kmWaitUnit1.h"

#include "core/Exception.h"
#include "core/Questions.h"
#include "core/ScopedValue.h"
#include "core/kmRationalUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "gui/kmMessageUnit.h"
#include "gui/kmShowHintUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/SelectionRowsHelperUnit.h"
#include "invoices_in/InInvoiceUnit.h"
#include "journals/CardsChecked.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "shell/IniUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMap>
#include <QSet>

namespace cardsCommands {
namespace {

// Gives an invalid QVariant both for a missing field and for a null one, so callers can convert
// straight away: toLongLong() then yields 0 and toString() an empty string. The two cases can't be
// told apart by the result.
QVariant value(TDataSet* D, const char* Name)
{
    const TField* f = D->FindField(QString::fromLatin1(Name));
    return f && !f->IsNull() ? f->AsVariant() : QVariant();
}

// Writes one field of the current row. The callers put the data set into edit mode first and post
// afterwards. A field that the open query lacks is passed over silently.
void put(TDataSet* D, const char* Name, const QVariant& Value)
{
    if (TField* f = D->FindField(QString::fromLatin1(Name))) {
        // A null value clears the field, so that a later value() or IsNull() check sees a real
        // null; removing the processed mark depends on this.
        if (Value.isNull())
            f->Clear();
        else
            f->SetAsVariant(Value);
    }
}

// Guard for the commands: when the table is closed it shows the hint itself, so the caller only
// has to return. It says nothing about rows; an open but empty table passes and needs its own
// IsEmpty check.
bool tableOpen(TDataSet* D)
{
    if (D->Active())
        return true;
    CreateHintW(QStringLiteral("Таблица не открыта"));
    return false;
}

} // namespace
} // namespace cardsCommands

// Toggles the processed mark of the current card. Whether to set or remove it is decided by
// ID_CARDS_CHECKED in the open row, not by a fresh look at the server, so the direction follows
// what the user sees.
void TCardsForm::ActionCheckedExecute()
{
    TDataSet* d = MainDS();
    if (!cardsCommands::tableOpen(d) || d->IsEmpty())
        return;
    try {
        const qint64 card = cardsCommands::value(d, "ID_CARDS").toLongLong();
        if (cardsCommands::value(d, "ID_CARDS_CHECKED").isNull()) {
            // The server is changed first and the row second. If this call throws, the row still
            // shows the old state; the edit below only saves reopening the table.
            SetCardChecked(*Module(), card, true);
            d->Edit();
            cardsCommands::put(d, "ID_CARDS_CHECKED", card);
            // The local clock stands in for the server's time here. When the table is opened again
            // the field comes from cards_checked.regdt, so the two can differ a little.
            cardsCommands::put(d, "DT_CARDS_CHECKED", QDateTime::currentDateTime());
            d->Post();
            CreateHintI(QStringLiteral("Отметка об обработке установлена"));
        } else {
            SetCardChecked(*Module(), card, false);
            d->Edit();
            cardsCommands::put(d, "ID_CARDS_CHECKED", QVariant());
            cardsCommands::put(d, "DT_CARDS_CHECKED", QVariant());
            d->Post();
            CreateHintI(QStringLiteral("Отметка об обработке снята"));
        }
    } catch (const std::exception& e) {
        // An exception between Edit and Post leaves the row in edit state; Cancel drops the
        // half-written values and returns the data set to browsing.
        if (d->State() != dsBrowse)
            d->Cancel();
        CreateHintE(ExceptionMessage(e));
    }
}

// Switches the quarantine of the current invoice row on or off after a question. As with the
// processed mark, the server call comes first and the open row is then brought into line.
void TCardsForm::ActionInInvoicesRowsBlockExecute()
{
    TDataSet* d = MainDS();
    if (!cardsCommands::tableOpen(d))
        return;
    if (d->IsEmpty()) {
        CreateHintW(QStringLiteral("Таблица пуста"));
        return;
    }
    // A null BLOCKISENABLED, which is what the outer join gives when the row has no block record,
    // converts to 0 and counts as not blocked.
    const bool blocked = cardsCommands::value(d, "BLOCKISENABLED").toInt() == 1;
    if (AskConfirm(blocked ? QStringLiteral("Снять с блокировки?")
                           : QStringLiteral("Установить блокировку для указанного товара?")) != 1)
        return;
    try {
        // The call is given no wanted state, only the row id, so the flag written below is the
        // opposite of the one read before the question.
        Module()->Goods().ChangeInInvoicesRowsBlock(CurrentID(), -1, nullptr);
        d->Edit();
        cardsCommands::put(d, "BLOCKISENABLED", blocked ? 0 : 1);
        d->Post();
    } catch (const std::exception& e) {
        if (d->State() != dsBrowse)
            d->Cancel();
        CreateHintE(ExceptionMessage(e));
    }
}

// Takes a scanned code and moves the table to the first row that has it. An unknown code leaves a
// hint.
void TCardsForm::ScannerEvent(QString& Code)
{
    TDataSet* d = MainDS();
    // Copied before the clear, because Code is the caller's own string. Clearing it happens even
    // when the table is closed, so the caller gets back an empty string on every path.
    const QString code = Code;
    Code.clear();
    if (!d->Active() || code.isEmpty())
        return;
    // GTIN_CARDS is tried only when no BARCODE_CARDS matches, so a barcode match wins. Locate
    // itself moves the cursor, hence nothing more to do on success.
    if (d->Locate(QStringLiteral("BARCODE_CARDS"), code) || d->Locate(QStringLiteral("GTIN_CARDS"), code))
        return;
    CreateHintW(QStringLiteral("Штрихкод ") + code + QStringLiteral(" не найден"));
}

// The mode has no field of its own: it is the enabled state of ActionViborNakl, which PickerMode
// reads back. Code that enables or disables that action for another reason would switch the mode
// as well.
void TCardsForm::SetPickerMode(bool Value)
{
    ActionViborNakl->setVisible(Value);
    ActionViborNakl->setEnabled(Value);
}

bool TCardsForm::PickerMode() const
{
    return ActionViborNakl->isEnabled();
}

// Offers the current batch to each visible, opened outgoing invoice window in turn: ask for a
// quantity, check it against the balance, add the row. With no such window open the loop ends
// without doing anything.
void TCardsForm::ActionViborNaklExecute()
{
    TDataSet* d = MainDS();
    if (!PickerMode() || !d->Active() || d->IsEmpty() || CurrentID() == 0)
        return;
    auto* picker = Registered<ICardsQuantityPicker>();
    if (!picker) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return;
    }
    // Id, balance and price are read once, before any dialog opens, so every invoice gets figures
    // from the same row even if the cursor moves meanwhile.
    const qint64 id = CurrentID();
    // The quantity offered and allowed is what is left of the batch, kept as a fraction.
    TRational balance(cardsCommands::value(d, "BALANCE").toLongLong(), qint32(cardsCommands::value(d, "BALANCE_DNMR").toInt()));
    // A null BALANCE_DNMR reads as 0, which can't be a denominator. A balance of 5 with no
    // denominator becomes 5/1.
    if (balance.Denominator == 0)
        balance.Denominator = 1;
    const Currency price = Currency::fromDouble(cardsCommands::value(d, "PRICE").toDouble());
    // The windows are found by class name among all widgets, which keeps this unit free of the
    // outgoing invoice form's header. Renaming TOutInvoiceForm means changing this text too.
    for (QWidget* w : QApplication::allWidgets()) {
        if (!w->isVisible() || qstrcmp(w->metaObject()->className(), "TOutInvoiceForm") != 0)
            continue;
        auto* open = qobject_cast<IInterfaceOpen*>(w);
        IInterfaceIDInInvoicesRows* rows = nullptr;
        if (!open || !open->IsOpened() || !SupportsInterfaceIDInInvoicesRows(w, rows))
            continue;
        // The dialog edits q in place and gets balance as the limit, so q starts again from the
        // full balance for each window. Cancelling one dialog moves on to the next window.
        TRational q = balance;
        if (!picker->GetQuantityRational(this, QStringLiteral("Выбор количества"), q, balance))
            continue;
        // Checked here whatever the dialog allowed, and as fractions: with a balance of 3/10, a
        // quantity of 1/2 is refused, 3/10 is accepted and 0 is refused.
        if (q > balance || q <= TRational(0)) {
            CreateHintW(QStringLiteral("Количество должно быть больше 0 и не больше остатка ") + RationalToString(balance));
            continue;
        }
        // Caught inside the loop, so an invoice that rejects the row shows its error and the
        // remaining windows still get their turn.
        try {
            rows->AddIDInInvoicesRows(id, q, price);
        } catch (const std::exception& e) {
            CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при вставке строки в расходную накладную"));
        }
    }
}

// Checks the cards of the open table against the list of rejected series, stores each changed
// result and refreshes that row in place. It ends with totals per type of match and a count of
// links added, changed and deleted.
void TCardsForm::NCheckBadSeriesClick()
{
    TDataSet* d = MainDS();
    if (!d->Active()) {
        CreateHintW(QStringLiteral("Необходимо сначала открыть данные, по которым будет проходить запрос"));
        return;
    }
    int added = 0, changed = 0, deleted = 0;
    // Cards found per match type. Being a QMap it is later read in ascending type order, which
    // fixes the order of the summary lines.
    QMap<int, int> byType;
    // Several invoice rows can carry the same card. The search depends on the card's data, so each
    // card id is looked up once and counted once.
    QSet<qint64> seen;
    try {
        // Reading and saving use separate transactions: the lookups share one that stays open
        // through the loop, while each save gets a short one of its own.
        TFbTransaction read(Module()->FibDB());
        read.start();
        TFbTransaction write(Module()->FibDB());
        write.setParams(true, false, true);
        TFbQuery find(&read);
        find.setSQL(QStringLiteral("select * from find_in_bad_series(:id_goods,:id_producer,:seria,:name,:barcode,:gtin)"));
        TFbQuery save(&write);
        save.setSQL(QStringLiteral("select * from save_cards_bs(:id_cards,:id_bad_series,:bs_type,:bs_typename)"));
        TFbQuery reread(&read);
        // Starts from rdb$database, which has exactly one row, with left joins only. A card whose
        // link was deleted therefore still returns a row, all nulls, and the copy below clears the
        // old match. The aliases must stay equal to those in the main select.
        reread.setSQL(QStringLiteral(
            "select bs.id as ID_BS,cbs.id as ID_CBS,cbs.bs_type as TYPE_BS,cbs.bs_typename as TYPENAME_BS,bs.seria as SERIA_BS,"
            "bs.name as NAME_BS,bs.name_producers as NAME_PRODUCERS_BS,bsl.name as NAME_BSL,bs.param as PARAM_BS,"
            "bsl.date_doc as DATE_DOC_BSL,bsl.date_reg as DATE_REG_BSL,bsl.descr as DESCR_BSL "
            "from rdb$database left join cards_bs cbs on cbs.id_cards = :id_cards "
            "left join bad_series bs on bs.id = cbs.id_bad_series left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters"));
        // The loop moves the real cursor of the table, so the position is remembered here and
        // restored before the controls are switched on again.
        const int rec = d->RecNo();
        TMyWait wait(QStringLiteral("Идет сканирование базы на забракованные серии"), nullptr, this, true, true);
        wait.SetProgressBounds(0, d->RecordCount());
        d->DisableControls();
        for (d->First(); !d->Eof(); d->Next()) {
            // After each row: a stop keeps what was saved and ends without a summary.
            if (wait.CheckStop()) {
                if (write.inTransaction())
                    write.commit();
                d->SetRecNo(rec);
                d->EnableControls();
                return;
            }
            wait.IncProgress();
            if (added || changed || deleted)
                wait.SetAdvancedText(QStringLiteral("Добавлено: %1, Изменено: %2 Удалено: %3").arg(added).arg(changed).arg(deleted));
            const qint64 card = cardsCommands::value(d, "ID_CARDS").toLongLong();
            if (seen.contains(card))
                continue;
            seen.insert(card);
            find.setParam(QStringLiteral("id_goods"), cardsCommands::value(d, "ID_GOODS"));
            find.setParam(QStringLiteral("id_producer"), cardsCommands::value(d, "ID_PRODUCERS_CARDS"));
            find.setParam(QStringLiteral("seria"), cardsCommands::value(d, "SERIA_CARDS"));
            find.setParam(QStringLiteral("name"), cardsCommands::value(d, "NAME_GOODS"));
            find.setParam(QStringLiteral("barcode"), cardsCommands::value(d, "BARCODE_CARDS"));
            find.setParam(QStringLiteral("gtin"), cardsCommands::value(d, "GTIN_CARDS"));
            find.execute();
            // No row from the procedure means no match: type 0, id and type name null. The values
            // must be taken before close().
            const int type = find.eof() ? 0 : find.value(QStringLiteral("RESULT_ISBADSERIA")).toInt();
            const QVariant bsId = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_ID_BAD_SERIES"));
            const QVariant typeName = find.eof() ? QVariant() : find.value(QStringLiteral("RESULT_TYPENAME"));
            find.close();
            // Counts every match found, including those already stored, so these totals can be
            // larger than the added and changed counts.
            if (type > 0)
                ++byType[type];
            // Nulls convert to 0 on both sides, so "no match now, none stored" is equal and
            // skipped. Stored 12 and nothing found gives 0 against 12, and the save is called with
            // a null id.
            if (bsId.toLongLong() != cardsCommands::value(d, "ID_BS").toLongLong()) {
                if (!write.inTransaction())
                    write.start();
                save.setParam(QStringLiteral("id_cards"), card);
                save.setParam(QStringLiteral("id_bad_series"), bsId);
                save.setParam(QStringLiteral("bs_type"), type);
                save.setParam(QStringLiteral("bs_typename"), typeName);
                save.execute();
                // The procedure answers 1 for added, 2 for changed and -1 for deleted; any other
                // value leaves all three counters alone. Each comparison below adds 1 or 0.
                const int r = save.eof() ? 0 : save.value(QStringLiteral("RESULT")).toInt();
                save.close();
                // Committed card by card, which is why stopping or failing later keeps everything
                // saved up to then.
                write.commit();
                added += r == 1;
                changed += r == 2;
                deleted += r == -1;
                // The reading transaction is restarted after the save is committed. One that works
                // on a snapshot would otherwise go on showing the state from before the save, and
                // reread would bring back the old link.
                read.commit();
                read.start();
                reread.setParam(QStringLiteral("id_cards"), card);
                reread.execute();
                d->Edit();
                // Copies the joined columns by name into the open row. Fields absent from the data
                // set are skipped by put, and nulls clear what was there.
                for (const char* c : {"ID_BS", "ID_CBS", "TYPE_BS", "TYPENAME_BS", "SERIA_BS", "NAME_BS", "NAME_PRODUCERS_BS",
                                      "NAME_BSL", "PARAM_BS", "DATE_DOC_BSL", "DATE_REG_BSL", "DESCR_BSL"})
                    cardsCommands::put(d, c, reread.value(QString::fromLatin1(c)));
                d->Post();
                reread.close();
            }
        }
        d->SetRecNo(rec);
        d->EnableControls();
    } catch (const std::exception& e) {
        if (d->State() != dsBrowse)
            d->Cancel();
        d->EnableControls();
        CreateHintE(ExceptionMessage(e), QStringLiteral("Ошибка при сканировании забракованных серий"));
        return;
    }
    QStringList lines;
    for (auto it = byType.cbegin(); it != byType.cend(); ++it) {
        // The names are fetched after the scan, one query for each type that occurred, instead of
        // once per card.
        const QString name = FIBQueryValue(QStringLiteral("select result_name from get_typename_bs(?) "), {it.key()},
                                           Module()->FibDB()).toString();
        lines << name + QStringLiteral(", Всего : ") + QString::number(it.value()) + QStringLiteral(" позиций.");
    }
    lines << QStringLiteral("Добавлено: %1, Изменено: %2 Удалено: %3").arg(added).arg(changed).arg(deleted);
    // Kept in the form as well as shown, so the text of the last completed scan remains available
    // after the message is closed.
    LastBadSeriesScanText = lines.join(QStringLiteral("\r\n"));
    kmMessageWarning(LastBadSeriesScanText, QStringLiteral("!"));
}

// Opens the goods movement form for the current row. The form is created by its registered name
// and filled through interfaces; each one it doesn't support is passed over, so this unit needs to
// know nothing else about it.
void TCardsForm::SpButtonDvigClick()
{
    TDataSet* d = MainDS();
    if (!cardsCommands::tableOpen(d) || d->IsEmpty() || !UserHasAccess(QStringLiteral("REPORTS:DVIGNN")))
        return;
    try {
        TForm* form = CreateRegisteredForm(QStringLiteral("TDvigNNForm"));
        if (!form)
            return;
        IInterfaceIDGoods* goods = nullptr;
        if (SupportsInterfaceIDGoods(form, goods))
            goods->SetIDGoods(cardsCommands::value(d, "ID_GOODS").toLongLong());
        IInterfaceIDCards* cards = nullptr;
        if (SupportsInterfaceIDCards(form, cards))
            cards->SetIDCards(cardsCommands::value(d, "ID_CARDS").toLongLong());
        IInterfaceIDStorage* storage = nullptr;
        // Storage and series come from the filter, not from the row, and are handed over only when
        // set; otherwise the form keeps its own defaults.
        if (GetIDStorage() != 0 && SupportsInterfaceIDStorage(form, storage))
            storage->SetIDStorage(GetIDStorage());
        IInterfaceSeria* seria = nullptr;
        if (!EditSeria->text().isEmpty() && SupportsInterfaceSeria(form, seria))
            seria->SetSeria(EditSeria->text());
        IInterfaceOpen* open = nullptr;
        // Opening comes last because the parameters above must be in place first. With automatic
        // opening off, the user gets a hint to check them and open the data by hand.
        if (AppIniFile().GetAutoOpenDvig()) {
            if (GetInterfaceOpen(form, open))
                open->Open(0, 0);
        } else {
            CreateHintI(QStringLiteral("Уточните параметры и нажмите кнопку \"открыть/обновить\""));
        }
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Shows the incoming invoice that the current row belongs to, positioned on that row.
void TCardsForm::ActionNakladExecute()
{
    TDataSet* d = MainDS();
    if (!cardsCommands::tableOpen(d) || d->IsEmpty())
        return;
    try {
        TForm* form = CreateRegisteredForm(QStringLiteral("TInInvoiceForm"));
        if (!form)
            return;
        // Both ids are read before the form is touched: the invoice selects the document, the row
        // id the position in it.
        const qint64 invoice = cardsCommands::value(d, "ID_IN_INVOICES").toLongLong();
        const qint64 row = CurrentID();
        IInterfaceID* id = nullptr;
        if (GetInterfaceID(form, id))
            id->SetActiveID(invoice);
        // Still without a document: opened by the invoice id, positioned on this row; opened: it
        // stands on this row.
        IInterfaceOpen* open = nullptr;
        // The search branch also runs when the form offers no IInterfaceOpen at all, not just when
        // it is already open.
        if (GetInterfaceOpen(form, open) && !open->IsOpened())
            open->Open(invoice, row);
        else if (auto* find = qobject_cast<IInterfaceFindRecord*>(form))
            find->FindRecord(QStringLiteral("ID"), QString::number(row));
        form->show();
    } catch (const std::exception& e) {
        CreateHintE(ExceptionMessage(e));
    }
}

// Passes rows of the table to the rejected series report. Choice from the dialog selects them: 1
// the current row, 3 every row, any other positive value the selected rows.
void TCardsForm::N9Click()
{
    TDataSet* d = MainDS();
    if (!cardsCommands::tableOpen(d))
        return;
    auto* report = Registered<ICardsBadSeriesReport>();
    if (!report) {
        CreateHintW(QStringLiteral("Функция недоступна в данном проекте."));
        return;
    }
    // BadSeriesReportParams belongs to the form, so the dialog starts from the previous answers.
    // Zero or a negative Choice ends the command like a cancelled dialog.
    if (!report->QueryParams(this, BadSeriesReportParams) || BadSeriesReportParams.Choice <= 0)
        return;
    // Builds a report row from whatever row the cursor is on, so the same lambda serves the single
    // row and the loop. It relies on value() turning nulls into 0 or empty text.
    const auto add = [&] {
        TCardsBadSeriesReportRow r;
        r.IDGoods = cardsCommands::value(d, "ID_GOODS").toLongLong();
        r.IDProducers = cardsCommands::value(d, "ID_PRODUCERS_CARDS").toLongLong();
        r.IDSupplier = cardsCommands::value(d, "ID_ORGS_CARDS").toLongLong();
        r.IDStorage = cardsCommands::value(d, "ID_STORAGE_II").toLongLong();
        r.Quantity = cardsCommands::value(d, "QUANTITY").toLongLong();
        r.QuantityDnmr = cardsCommands::value(d, "QUANTITY_DNMR").toInt();
        // Joins name and registration date: a letter "123" registered on 5 March 2024 gives "123
        // от 05.03.2024".
        r.Letter = cardsCommands::value(d, "NAME_BSL").toString() + QStringLiteral(" от ") +
                   cardsCommands::value(d, "DATE_REG_BSL").toDate().toString(QStringLiteral("dd.MM.yyyy"));
        r.Comments = BadSeriesReportParams.Comments;
        r.Seria = cardsCommands::value(d, "SERIA_CARDS").toString();
        r.ReportDate = cardsCommands::value(d, "DATE_DOC_BSL").toDateTime();
        report->AddRow(r);
    };
    try {
        if (BadSeriesReportParams.Choice == 1) {
            if (!d->IsEmpty())
                add();
        } else {
            const int rec = d->RecNo();
            d->DisableControls();
            // CurrentID() follows the cursor, so the test looks up the id of the row just reached.
            // Selected ids are kept as text, hence the conversion.
            for (d->First(); !d->Eof(); d->Next())
                if (BadSeriesReportParams.Choice == 3 || Selection->IsSelected(QString::number(CurrentID())))
                    add();
            d->SetRecNo(rec);
            d->EnableControls();
        }
        CreateHintI(QStringLiteral("Операция завершена"));
    } catch (const std::exception& e) {
        // With Choice 1 the controls were never disabled, so the state is asked first; an
        // unmatched EnableControls would upset the data set's count.
        if (d->ControlsDisabled())
            d->EnableControls();
        CreateHintE(ExceptionMessage(e));
    }
}

/*
 * Binds the OUT_PREQ header and its OUT_PREQ_ROWS rows to SQL, edit dialogs and a list form. The
 * base element reads through SQLText and SQLTextDetail; the OnGetValues pair copies the loaded
 * values into a dialog, and the OnSetValues pair copies the dialog's entries back. An id of 0 from
 * a combo means nothing is chosen and is stored as null, not as 0. TPreqSender wraps the element
 * for callers that hold just an id and turns exceptions into a false result with a message.
 */
#include "prices/r7RefElementPReqUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "prices/EditPReqUnit.h"
#include "prices/r7RefPReqsUnit.h"
#include "refbooks/r7RefElementGoodsUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

QString tr7RefElementPReq::SQLText()
{
    // The text ends after the last join, without a where clause, so that callers can add their own
    // condition on alias z. The sums are computed per request from its rows: 2 pieces at 10 and 3
    // at 5 give preq_sum 35. A request without rows has rows_count 0 but null sums. A null can_use
    // falls into the else branch and reads as not ready.
    return QStringLiteral(
        "select z.* ,case z.can_use when 1 then 'Готова' else 'Не готова' end as can_use_text , usr.name as name_user "
        ",(select name from orgs where id = z.id_orgs) as name_org\r\n"
        " ,(select name from orgs where id = z.id_storage) as name_storage\r\n"
        " ,(select count(*) from out_preq_rows zr where zr.id_out_preq = z.id) as rows_count\r\n"
        " ,(select sum(cast(zr.quantity as tdbl) * zr.price) from out_preq_rows zr where zr.id_out_preq = z.id) as "
        "preq_sum\r\n"
        " ,(select sum(cast(zr.quantity as tdbl) * zr.price_original) from out_preq_rows zr where zr.id_out_preq = "
        "z.id) as preq_sum_pr\r\n"
        " ,(select code from prices_headers ph where z.id_prices_headers = ph.id) as code_prices_headers  from "
        "out_preq z  left join db_users usr on z.id_db_users = usr.id ");
}

QString PReqRowsSQL()
{
    // Each name is taken from the first source that has one: the text stored in the row itself,
    // then the directory entry reached through the current price line (pr), then the one reached
    // through the deleted price line (pr_old). So a row with a null name whose price line has
    // moved to prices_rows_del still gets its name from g_old. The left joins keep rows that match
    // neither price table. The actual column is 1 just when the price line is still in
    // prices_rows.
    return QStringLiteral(
        "select zr.*"
        " ,coalesce(zr.name, g.name, g_old.name) as name1"
        " ,coalesce(zr.name_producer, p.name, p_old.name) as name_producer1"
        " ,coalesce(zr.name_country, c.name, c_old.name) as name_country1"
        " ,coalesce(pr.name_original, pr_old.name_original) as name_goods_pr"
        " ,coalesce(pr.name_producer_original, pr_old.name_producer_original) as name_producers_pr"
        " ,coalesce(pr.name_country_original, pr_old.name_country_original) as name_countries_pr"
        " ,coalesce(gx.name, gx_old.name) as name_goods_ox"
        " ,coalesce(px.name, px_old.name) as name_producers_ox"
        " ,coalesce(cx.name, cx_old.name) as name_countries_ox"
        " ,g.isliveneed, g.nds"
        " ,coalesce(pr.isliveneed, pr_old.isliveneed) as isliveneed_pr"
        " ,coalesce(pr.nds, pr_old.nds) as nds_pr"
        " ,coalesce(pr.price, pr_old.price) as price_pr"
        " ,coalesce(pr.price_first, pr_old.price_first) as price_first_pr"
        " ,coalesce(gx.isliveneed, gx_old.isliveneed) as isliveneed_ox"
        " ,coalesce(gx.nds, gx_old.nds) as nds_ox"
        " ,cast(zr.quantity as tdbl) * zr.price as row_sum"
        " ,cast(zr.quantity as tdbl) * coalesce(pr.price, pr_old.price) as row_sum_pr"
        " ,iif(pr.id is null, 0, 1) as actual"
        " ,coalesce(pr.code, pr_old.code) as price_code"
        " ,coalesce(pr.code_goods, pr_old.code_goods) as price_code_goods"
        " ,coalesce(pr.code_producer, pr_old.code_producer) as price_code_producer"
        " ,coalesce(pr.code_country, pr_old.code_country) as price_code_country"
        " ,coalesce(pr.barcode, pr_old.barcode) as price_barcode"
        " ,coalesce(pr.seria, pr_old.seria) as price_seria"
        " from out_preq_rows zr"
        " join out_preq z on zr.id_out_preq = z.id"
        " left join prices_rows pr on zr.id_prices_rows = pr.id"
        " left join prices_rows_del pr_old on zr.id_prices_rows = pr_old.id"
        " left join goods g on pr.id_goods = g.id"
        " left join producers p on pr.id_producers = p.id"
        " left join countries c on p.id_countries = c.id"
        " left join goods g_old on pr_old.id_goods = g_old.id"
        " left join producers p_old on pr_old.id_producers = p_old.id"
        " left join countries c_old on p_old.id_countries = c_old.id"
        " left join goods_ox gx on pr.id_goods_ox = gx.id"
        " left join producers_ox px on pr.id_producers_ox = px.id"
        " left join countries_ox cx on pr.id_countries_ox = cx.id"
        " left join goods_ox gx_old on pr_old.id_goods_ox = gx_old.id"
        " left join producers_ox px_old on pr_old.id_producers_ox = px_old.id"
        " left join countries_ox cx_old on pr_old.id_countries_ox = cx_old.id"
        " where z.id = :id");
}

QString tr7RefElementPReq::SQLTextDetail() { return PReqRowsSQL(); }

TRefEditFormClass tr7RefElementPReq::GetEditFormClass() { return RefEditFormClass<TEditPReqForm>(); }
TRefEditFormClass tr7RefElementPReq::GetEditFormClassDetail() { return RefEditFormClass<TEditPReqDetailForm>(); }

TRefSelectFormClass tr7RefElementPReq::GetSelectFormClass()
{
    // The element passed to the factory is ignored, because the list form creates a request
    // element of its own in its constructor.
    return {&Tr7RefPReqsForm::staticMetaObject,
            [](TkmRefElement*) -> TForm* { return new Tr7RefPReqsForm(nullptr); }};
}

void tr7RefElementPReq::OnGetValues(QDialog* Form, bool IsInserting)
{
    auto* f = qobject_cast<TEditPReqForm*>(Form);
    f->edit_NUMBER_DOC->setText(AsString(QStringLiteral("number_doc")));
    const QDateTime date = AsDateTime(QStringLiteral("date_doc"));
    // A stored date wins. Without one, a new request starts with today's date, while an existing
    // request shows an empty date, so that opening it does not quietly give it one.
    SetPReqDate(f->edit_DATE_DOC, date.isValid() ? date.date() : (IsInserting ? QDate::currentDate() : QDate()));
    f->edit_INFO->setPlainText(AsString(QStringLiteral("info")));
    if (f->Orgs)
        f->Orgs->SetID(AsString(QStringLiteral("id_orgs")));
    if (f->Storages)
        f->Storages->SetID(AsString(QStringLiteral("id_storage")));
    f->check_CAN_USE->setChecked(AsBool(QStringLiteral("can_use")));
    // A request being inserted has no id of its own yet, so the field stays empty.
    f->EditID->setText(IsInserting ? QString() : ID());
    f->UpdateCaption();
}

void tr7RefElementPReq::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPReqForm*>(Form);
    // The supplier is checked before the first SetValue, so a refused entry leaves the element's
    // values as they were. A missing combo counts the same as an empty one.
    const qint64 org = f->Orgs ? f->Orgs->IDInt() : 0;
    if (org == 0)
        throw Exception(QStringLiteral("Необходимо указать поставщика"));
    SetValue(QStringLiteral("number_doc"), AsVarNull_String(f->edit_NUMBER_DOC->text()));
    SetValue(QStringLiteral("date_doc"), f->DateValue());
    SetValue(QStringLiteral("info"), AsVarNull_String(f->edit_INFO->toPlainText()));
    SetValue(QStringLiteral("id_orgs"), org);
    const qint64 storage = f->Storages ? f->Storages->IDInt() : 0;
    // The storage is optional, unlike the supplier: no choice is written as null, so the row does
    // not point at a storage with id 0.
    SetValue(QStringLiteral("id_storage"), storage ? QVariant(storage) : VarNull());
    // Stored as 1 or 0, the values that the SQL and the list's readiness filter compare with.
    SetValue(QStringLiteral("can_use"), f->check_CAN_USE->isChecked() ? 1 : 0);
}

void tr7RefElementPReq::OnGetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPReqDetailForm*>(Form);
    f->SetID_PRICES_ROWS(DetailAsInt64(QStringLiteral("id_prices_rows")));
    if (f->Goods) {
        f->Goods->SetID(DetailAsString(QStringLiteral("id_goods")));
        // A row without a directory id may still carry a name as plain text. It is put into the
        // edit after SetID, so that it is the last thing written there. The producer below follows
        // the same rule.
        if (DetailIsNull(QStringLiteral("id_goods")))
            f->EditGoods->setText(DetailAsString(QStringLiteral("name")));
    }
    if (f->Producers) {
        f->Producers->SetID(DetailAsString(QStringLiteral("id_producers")));
        if (DetailIsNull(QStringLiteral("id_producers")))
            f->EditProducer->setText(DetailAsString(QStringLiteral("name_producer")));
    }
    f->EditCountry->setText(DetailAsString(QStringLiteral("name_country")));
    f->EditPrice->setValue(DetailAsDouble(QStringLiteral("PRICE")));
    f->EditQuantity->setValue(DetailAsInteger(QStringLiteral("QUANTITY")));
    f->EditComment->setText(DetailAsString(QStringLiteral("Comments")));
    const QDateTime shelf = DetailAsDateTime(QStringLiteral("shelf_life"));
    f->SetShelfLife(shelf.isValid() ? shelf.date() : QDate());
}

void tr7RefElementPReq::OnSetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditPReqDetailForm*>(Form);
    SetValueDetail(QStringLiteral("QUANTITY"), f->EditQuantity->value());
    SetValueDetail(QStringLiteral("COMMENTS"), AsVarNull_String(f->EditComment->text()));
    SetValueDetail(QStringLiteral("PRICE"), f->EditPrice->value());
    const QDate shelf = f->ShelfLife();
    SetValueDetail(QStringLiteral("SHELF_LIFE"), shelf.isValid() ? QVariant(shelf) : VarNull());
    // A row tied to a price line gets its goods, producer and country from that line, so saving
    // stops here and leaves those fields untouched. With id 0 the row was entered by hand, and
    // both the chosen ids and the typed texts are stored.
    if (f->ID_PRICES_ROWS() != 0)
        return;
    const qint64 goods = f->Goods ? f->Goods->IDInt() : 0;
    const qint64 producer = f->Producers ? f->Producers->IDInt() : 0;
    SetValueDetail(QStringLiteral("id_goods"), goods ? QVariant(goods) : VarNull());
    SetValueDetail(QStringLiteral("id_producers"), producer ? QVariant(producer) : VarNull());
    SetValueDetail(QStringLiteral("name"), AsVarNull_String(f->EditGoods->text()));
    SetValueDetail(QStringLiteral("name_producer"), AsVarNull_String(f->EditProducer->text()));
    SetValueDetail(QStringLiteral("name_country"), AsVarNull_String(f->EditCountry->text()));
}


void tr7RefElementPReq::SetDateSent(const QDateTime& Value)
{
    // The table is updated directly by id, without going through the element's own saving, and the
    // loaded value is then set to match. An invalid QDateTime clears the stamp to null, which
    // makes the request count as unsent in the list's filter.
    DM->ExecSQL(QStringLiteral("update out_preq set date_sent = :d where id = :id"),
                {Value.isValid() ? QVariant(Value) : VarNull(), IDInt()});
    SetValue(QStringLiteral("DATE_SENT"), Value.isValid() ? QVariant(Value) : VarNull());
}

bool TPreqSender::ExportOnePreq(qint64 idPreq, QString& error)
{
    try {
        // The element is created under a local owner that lives just for this call, so sending
        // does not disturb an element that some open form is positioned on.
        QObject owner;
        auto* element = CreateRefElement<tr7RefElementPReq>(&owner);
        element->SetIDInt(idPreq);
        element->ExportOnePreq();
        return true;
    } catch (const std::exception& e) {
        // The caller gets the text instead of the exception. On success the error argument is left
        // as it was passed in.
        error = ExceptionMessage(e);
        return false;
    }
}

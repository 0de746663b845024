/*
 * Moves a client between its ORGS row and the edit form, and stores what lies outside that row.
 * SQLText reads the row with looked-up names, the extra values and the main photo; OnGetValues
 * fills the form from the element's values and from queries of its own. OnSetValues turns the form
 * back into values, some of which are no plain ORGS fields but messages to OnAfterUpdateTr, which
 * writes the extra values and the photo from them. It therefore relies on OnSetValues having run
 * first. OnAfterUpdate comes last and drops the picture bytes.
 */
#include "clients/r7RefElementClubMansUnit.h"

#include "clients/ClientsControls.h"
#include "clients/r7EditClubmansUnit.h"
#include "clients/r7RefClubMansUnit.h"
#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/kmZLIBUtils.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

namespace refElementClubMans {
namespace {

// Null for an empty text, else the text.
QVariant textOrNull(const QString& Text)
{
    return Text.isEmpty() ? VarNull() : QVariant(Text);
}

// Null when the text is empty after trimming blanks, else the text as typed.
QVariant trimmedTest(const QString& Text)
{
    return Text.trimmed().isEmpty() ? VarNull() : QVariant(Text);
}

QVariant date(const QDateEdit* Edit)
{
    // An invalid QDate stands for "no date" on the way out, just as setDate uses it on the way in.
    const QDate d = OptionalDate(Edit);
    return d.isValid() ? QVariant(d) : VarNull();
}

void setDate(QDateEdit* Edit, const QVariant& Value)
{
    // Null and an unset QVariant are both caught before AsDateTime, so neither is converted to
    // some real date.
    SetOptionalDate(Edit, VarIsNull(Value) || !Value.isValid() ? QDate() : AsDateTime(Value).date());
}

// The item of the rounded value; Null and values outside the items select the first.
int itemIndex(const QVariant& Value, int Count)
{
    if (VarIsNull(Value))
        return 0;
    // With Count = 3 a stored 1.6 rounds to 2 and selects item 2, while 3 or -1 falls outside and
    // selects item 0.
    const double v = std::round(AsFloat(Value));
    return v >= 0 && v < Count ? int(v) : 0;
}

QVariant comboID(TkmComboEdit* Edit)
{
    // A box without an element and an element with a blank id both give Null, so an empty string
    // never reaches a reference column. A real id is passed on as trimmed text.
    TkmRefElement* e = GetElement(Edit, false);
    return !e || e->ID().trimmed().isEmpty() ? VarNull() : QVariant(e->ID().trimmed());
}

void setComboID(TkmComboEdit* Edit, const QVariant& Value)
{
    // Null clears the element's id, so a box filled earlier does not keep its old choice. A box
    // without an element is left alone.
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(VarIsNull(Value) ? QString() : ::AsString(Value));
}

} // namespace
} // namespace refElementClubMans

// Works in two steps inside one transaction: the database normalises Name, then the rows of orgs
// with an equal name_norm are counted. The normalising is left to the database functions so that
// both sides of the comparison follow the same rules.
qint64 ClubMansWithName(TFbDatabase* db, const QString& Name)
{
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    // The cast gives the parameter a type, which a bare parameter in a function argument lacks,
    // and sets the limit of 1000 characters.
    q.setSQL(QStringLiteral("select result from get_normalize_name_org(get_checked_name(cast(:NM as varchar(1000))))"));
    q.setParam(QStringLiteral("NM"), Name);
    q.execute();
    const QVariant norm = q.eof() ? QVariant() : q.value(0);
    // The same query object is used again, so the first result is closed before the new SQL is
    // set.
    q.close();
    // If the database normalises the name to Null, the count is 0, because "=" with Null is never
    // true in SQL.
    q.setSQL(QStringLiteral("select count(*) from orgs where name_norm = :NM"));
    q.setParam(QStringLiteral("NM"), norm);
    q.execute();
    // count(*) without grouping gives exactly one row, so no eof check is needed here.
    return q.value(0).toLongLong();
}

// The order matters: OnGetValues pairs these names by index with its three edit boxes. Each name
// is also a column alias in SQLText, a value name in OnSetValues and the NAME key in orgs_adv, so
// a change here must be followed in all of them.
QStringList ClubMansAdvNames()
{
    return {QStringLiteral("PLACE_WORK"), QStringLiteral("POSITION_WORK"), QStringLiteral("SOURCE_INFO")};
}

QString tr7RefElementClubMans::SQLText()
{
    QString adv;
    // Each subquery begins with its own comma so that it can follow the last fixed column. arg
    // replaces both places of %1: for PLACE_WORK the name is the searched key and also the alias
    // of the column.
    for (const QString& name : ClubMansAdvNames())
        adv += QStringLiteral(",(select first 1 v.FValue from ORGS_ADV v where v.id_orgs = a.id and v.name = '%1') as %1\n")
                   .arg(name);
    // "first 1" keeps each photo and extra-value subquery to a single row, since a subquery used
    // as a column fails when it returns several. Where no row matches, the column is Null. The
    // text ends inside a where clause, so a further condition has to be joined with "and".
    return QStringLiteral(
               "select a.*,\n"
               "(select name from COUNTRIES where id = a.id_countries) as name_country,\n"
               "(select name from CITIES where id = a.id_cities) as name_city,\n"
               "(select name from ORGS_GROUPS where id = a.id_orgs_groups) as name_orgs_groups,\n"
               "(select name from ORGS where id = a.id_parent_org) as name_org_parent,\n"
               "(select name from ORGS where id = a.id_curator) as name_curator,\n"
               "(select name from ORGS where id = a.ID_MANAGER) as name_manager,\n"
               "get_orgs_type_name(a.id) as name_org_type,\n"
               "case a.sex when 1 then 'Мужской' when 2 then 'Женский' else null end as sex_name\n") +
           adv +
           QStringLiteral(
               ",(select first 1 i.image from ORGS_IMAGES i where i.id_orgs = a.id and i.is_main = 1) as image\n"
               ",(select first 1 i.filename from ORGS_IMAGES i where i.id_orgs = a.id and i.is_main = 1) as image_filename\n"
               ",(select first 1 i.packed_type from ORGS_IMAGES i where i.id_orgs = a.id and i.is_main = 1) as "
               "image_packed_type\n"
               ",case a.PERCONAL_DATA_USE_ACCEPT when 1 then 'Да' when 2 then 'Отказ' else null end as "
               "PERCONAL_DATA_USE_ACCEPT_TEXT\n"
               "from ORGS a where is_out_orgs=1");
}

void tr7RefElementClubMans::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementClubMans::GetEditFormClass()
{
    return RefEditFormClass<TEditClubmansForm>();
}

TRefSelectFormClass tr7RefElementClubMans::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefClubMansForm>();
}

QStringList tr7RefElementClubMans::GetOrderFieldArr()
{
    // The inherited orders are kept and one is added. An entry is the caption, " = " and the
    // field, which is qualified with the alias because the query reads several tables.
    QStringList list = TkmRefElement::GetOrderFieldArr();
    list << QStringLiteral("День рождения = ") + AliasName() + QStringLiteral(".birthday");
    return list;
}

void tr7RefElementClubMans::OnGetValues(QDialog* Form, bool IsInserting)
{
    auto* f = qobject_cast<TEditClubmansForm*>(Form);
    // Either right is enough to open the card; only a user with neither is turned away, before any
    // box is filled. Whether the card can be saved is decided further down by the edit right
    // alone.
    if (!UserHasAccess(QStringLiteral("REF:ORGS:CARD")) && !UserHasAccess(QStringLiteral("REF:ORGS:EDIT")))
        throw Exception(QStringLiteral("Нет доступа к карточкам контрагента данной группе пользователей"));
    const struct { QLineEdit* Edit; const char* Column; } lengths[] = {
        {f->EditName, "NAME"}, {f->EditFirstName, "FIRSTNAME"}, {f->EditMiddleName, "MIDDLENAME"},
        {f->EditLastName, "LASTNAME"}, {f->EditBarcode, "BARCODE"}, {f->EditAddress, "ADDRESS"},
        {f->EditEMail, "EMAIL"}, {f->EditTelephone, "TELEPHONE"}, {f->EditTelephoneHome, "TELEPHONE_HOME"},
        {f->EditTelephoneMobile, "TELEPHONE_MOBILE"}, {f->EditSkype, "SKYPE"}, {f->EditICQ, "ICQ"}, {f->EditINN, "INN"}};
    for (const auto& l : lengths)
        SetColumnMaxLength(l.Edit, TableName(), QLatin1String(l.Column));
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditLastName->setText(AsString(QStringLiteral("LASTNAME")));
    f->EditFirstName->setText(AsString(QStringLiteral("FIRSTNAME")));
    f->EditMiddleName->setText(AsString(QStringLiteral("MIDDLENAME")));
    f->EditBarcode->setText(AsString(QStringLiteral("BARCODE")));
    // Item 0 means not given, 1 male and 2 female, the same codes that SQLText turns into
    // sex_name.
    f->EditSex->setCurrentIndex(refElementClubMans::itemIndex(GetValue(QStringLiteral("SEX")), 3));
    refElementClubMans::setDate(f->EditBirthDay, GetValue(QStringLiteral("BIRTHDAY")));
    // The id is held as text; an empty or non-numeric one gives 0, which counts as a client not
    // yet stored.
    const qint64 id = AsString(QStringLiteral("ID")).trimmed().toLongLong();
    // A form opened for inserting loads no photo and no extra values, even if the element already
    // carries an id.
    const bool existing = !IsInserting && id != 0;
    TDM* dm = DM;
    if (existing && dm) {
        // The photo: the first row marked main, else the first row.
        QList<QVariantList> rows;
        {
            // The rows are copied to memory so that the transaction is over before the picture is
            // unpacked and shown.
            TFbTransaction tr(dm->FibDB());
            tr.setParams(false, false, false);
            TFbTransactionScope scope(tr);
            TFbQuery q(&tr);
            q.setSQL(QStringLiteral("select id, filename, image, packed_type, is_main from orgs_images where id_orgs=:id "
                                    "order by id"));
            q.setParam(QStringLiteral("id"), id);
            for (q.execute(); !q.eof(); q.next())
                rows << QVariantList{q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)};
            scope.commit();
        }
        // Rows come in id order, and the loop stops at the first marked one: is_main values 0, 1,
        // 1 give photo = 1. With 0, 0 nothing is found and row 0 is taken; with no rows photo
        // stays -1 and the form gets no picture.
        int photo = -1;
        for (int i = 0; i < rows.size() && photo < 0; ++i)
            if (::AsInt64(rows[i].value(4)) != 0)
                photo = i;
        if (photo < 0 && !rows.isEmpty())
            photo = 0;
        if (photo >= 0) {
            const QVariantList& row = rows[photo];
            // The id is kept on the form so that OnAfterUpdateTr can update or delete this very
            // row instead of adding another.
            f->ID_IMAGE = ::AsInt64(row[0]);
            // The "::" is needed inside the class, where the element's own AsString, which takes a
            // field name, hides the free function that converts a value.
            f->Filename_Image = VarIsNull(row[1]) ? QString() : ::AsString(row[1]);
            // packed_type travels with the bytes because the form needs it to unpack them; a Null
            // type is passed as 0.
            if (!VarIsNull(row[2]))
                f->ShowStoredPicture(row[2].toByteArray(), VarIsNull(row[3]) ? 0 : int(::AsInt64(row[3])), f->Filename_Image);
        }
    }
    f->EditAddress->setText(AsString(QStringLiteral("ADDRESS")));
    f->EditEMail->setText(AsString(QStringLiteral("EMAIL")));
    f->EditTelephone->setText(AsString(QStringLiteral("TELEPHONE")));
    f->EditTelephoneHome->setText(AsString(QStringLiteral("TELEPHONE_HOME")));
    f->EditTelephoneMobile->setText(AsString(QStringLiteral("TELEPHONE_MOBILE")));
    f->EditSkype->setText(AsString(QStringLiteral("SKYPE")));
    f->EditICQ->setText(AsString(QStringLiteral("ICQ")));
    f->EditINN->setText(AsString(QStringLiteral("INN")));
    refElementClubMans::setComboID(f->EditGroup, GetValue(QStringLiteral("ID_ORGS_GROUPS")));
    refElementClubMans::setComboID(f->EditManager, GetValue(QStringLiteral("ID_MANAGER")));
    refElementClubMans::setComboID(f->EditCurator, GetValue(QStringLiteral("ID_CURATOR")));
    // The boxes must stand in the order of ClubMansAdvNames, because the loop takes name i for box
    // i.
    QComboBox* advBoxes[] = {f->EditPlaceWork, f->EditPositionWork, f->EditSourceInfo};
    for (int i = 0; i < 3; ++i) {
        QVariant v;
        if (existing && dm)
            v = dm->QueryValue(QStringLiteral("select FVALUE from orgs_adv where id_orgs = :ID_ORG and name = :name"),
                               {id, ClubMansAdvNames()[i]});
        // Assigned in every case, so a new client or a missing orgs_adv row leaves the box empty.
        advBoxes[i]->setEditText(VarIsNull(v) || !v.isValid() ? QString() : ::AsString(v));
    }
    f->EditTypeOrgText->setEditText(AsString(QStringLiteral("TYPE_ORG_TEXT")));
    f->EditComment->setPlainText(AsString(QStringLiteral("COMMENTS")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
    f->CheckIsPotential->setChecked(!IsNull(QStringLiteral("IS_POTENTIAL")) && AsDouble(QStringLiteral("IS_POTENTIAL")) != 0);
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    refElementClubMans::setDate(f->EditDateDisabled, GetValue(QStringLiteral("DATE_DISABLED")));
    const double discount = IsNull(QStringLiteral("COMMON_DISCOUNT")) ? 0 : AsDouble(QStringLiteral("COMMON_DISCOUNT"));
    // A zero discount is shown as an empty box, and OnSetValues stores an empty box as Null, so a
    // stored 0 becomes Null after saving.
    f->EditCommonDiscount->setText(discount == 0 ? QString() : QString::number(discount));
    // A user with only the card right can look at the data but has no OK button to save it.
    f->BtnOk->setEnabled(UserHasAccess(QStringLiteral("REF:ORGS:EDIT")));
    // One separate right governs all three telephone boxes. A disabled box still holds its text,
    // and OnSetValues writes that text back.
    f->EditTelephone->setEnabled(UserHasAccess(QStringLiteral("REF:ORGS:EDIT:TELEPHONE")));
    f->EditTelephoneHome->setEnabled(f->EditTelephone->isEnabled());
    f->EditTelephoneMobile->setEnabled(f->EditTelephone->isEnabled());
    // Items 0 to 2 match the stored codes; 1 is consent and 2 refusal, as in SQLText.
    f->EditPERCONAL_DATA_USE_ACCEPT->setCurrentIndex(refElementClubMans::itemIndex(GetValue(QStringLiteral("PERCONAL_DATA_USE_ACCEPT")), 3));
}

void tr7RefElementClubMans::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditClubmansForm*>(Form);
    // An empty id box gives Null rather than an empty string.
    SetValue(QStringLiteral("ID"), refElementClubMans::textOrNull(f->EditID->text()));
    SetValue(QStringLiteral("FIRSTNAME"), refElementClubMans::textOrNull(f->EditFirstName->text()));
    SetValue(QStringLiteral("MIDDLENAME"), refElementClubMans::textOrNull(f->EditMiddleName->text()));
    SetValue(QStringLiteral("LASTNAME"), refElementClubMans::textOrNull(f->EditLastName->text()));
    QString name = f->EditName->text();
    // NAME never ends up empty: the joined name parts are tried next, and "?" is the last resort.
    // The test does not trim, so a name of blanks is kept as typed.
    if (name.isEmpty()) {
        name = f->JoinedName();
        if (name.isEmpty())
            name = QStringLiteral("?");
    }
    SetValue(QStringLiteral("NAME"), name);
    SetValue(QStringLiteral("BARCODE"), refElementClubMans::textOrNull(f->EditBarcode->text()));
    SetValue(QStringLiteral("COMMENTS"), refElementClubMans::trimmedTest(f->EditComment->toPlainText()));
    SetValue(QStringLiteral("ADDRESS"), refElementClubMans::trimmedTest(f->EditAddress->text()));
    SetValue(QStringLiteral("INN"), refElementClubMans::trimmedTest(f->EditINN->text()));
    SetValue(QStringLiteral("EMAIL"), refElementClubMans::trimmedTest(f->EditEMail->text()));
    SetValue(QStringLiteral("TELEPHONE"), refElementClubMans::trimmedTest(f->EditTelephone->text()));
    SetValue(QStringLiteral("TELEPHONE_MOBILE"), refElementClubMans::trimmedTest(f->EditTelephoneMobile->text()));
    SetValue(QStringLiteral("TELEPHONE_HOME"), refElementClubMans::trimmedTest(f->EditTelephoneHome->text()));
    SetValue(QStringLiteral("SKYPE"), refElementClubMans::trimmedTest(f->EditSkype->text()));
    SetValue(QStringLiteral("ICQ"), refElementClubMans::trimmedTest(f->EditICQ->text()));
    SetValue(QStringLiteral("ID_ORGS_GROUPS"), refElementClubMans::comboID(f->EditGroup));
    SetValue(QStringLiteral("ID_MANAGER"), refElementClubMans::comboID(f->EditManager));
    SetValue(QStringLiteral("ID_CURATOR"), refElementClubMans::comboID(f->EditCurator));
    // SQLText selects only rows with is_out_orgs=1, so without this mark a new client would not
    // appear in the book.
    SetValue(QStringLiteral("IS_OUT_ORGS"), 1);
    // The box says "enabled" while the column says "disabled", hence the swapped 0 and 1.
    SetValue(QStringLiteral("ISDISABLED"), f->CheckIsEnabled->isChecked() ? 0 : 1);
    SetValue(QStringLiteral("IS_POTENTIAL"), f->CheckIsPotential->isChecked() ? 1 : 0);
    SetValue(QStringLiteral("DATE_DISABLED"), refElementClubMans::date(f->EditDateDisabled));
    // Item 0 and "nothing selected" (-1) are both stored as Null; 1 and 2 are stored as they are.
    SetValue(QStringLiteral("SEX"), f->EditSex->currentIndex() <= 0 ? VarNull() : QVariant(f->EditSex->currentIndex()));
    SetValue(QStringLiteral("BIRTHDAY"), refElementClubMans::date(f->EditBirthDay));
    SetValue(QStringLiteral("TYPE_ORG_TEXT"), refElementClubMans::trimmedTest(f->EditTypeOrgText->currentText()));
    bool ok = false;
    const double discount = QString(f->EditCommonDiscount->text()).replace(u',', u'.').trimmed().toDouble(&ok);
    SetValue(QStringLiteral("COMMON_DISCOUNT"), !ok || discount == 0 ? VarNull() : QVariant(discount));
    // These three values belong to orgs_adv; they are parked in the element under the names that
    // OnAfterUpdateTr reads back.
    SetValue(QStringLiteral("PLACE_WORK"), refElementClubMans::trimmedTest(f->EditPlaceWork->currentText()));
    SetValue(QStringLiteral("POSITION_WORK"), refElementClubMans::trimmedTest(f->EditPositionWork->currentText()));
    SetValue(QStringLiteral("SOURCE_INFO"), refElementClubMans::trimmedTest(f->EditSourceInfo->currentText()));
    // Unlike SEX, the unset state is stored as 0 and not as Null; qMax lifts an index of -1 to 0.
    SetValue(QStringLiteral("PERCONAL_DATA_USE_ACCEPT"), qMax(0, f->EditPERCONAL_DATA_USE_ACCEPT->currentIndex()));
    // This and the next three values carry the photo to OnAfterUpdateTr: its bytes, whether it was
    // changed, the row it came from and its file name.
    SetValue(QStringLiteral("IMAGE"), f->HasPicture() ? QVariant(f->PictureContent()) : VarNull());
    SetValue(QStringLiteral("IMAGE_CHANGED"), f->Image_Changed);
    SetValue(QStringLiteral("ID_IMAGE"), f->ID_IMAGE);
    // Only the last part of the path is stored, so "dir/a.jpg" becomes "a.jpg".
    SetValue(QStringLiteral("FILENAME_IMAGE"), refElementClubMans::trimmedTest(QFileInfo(f->Filename_Image).fileName()));
}

// The element must hold its final ID by now, because the extra values and a new photo row refer to
// the client by it. All statements go through Tr, so they stand or fall with that transaction.
void tr7RefElementClubMans::OnAfterUpdateTr(TFbTransaction& Tr)
{
    // The id box gives a text.
    const qint64 id = AsString(QStringLiteral("ID")).trimmed().toLongLong();
    // matching(id_orgs,name) makes the statement overwrite the client's row for that name if there
    // is one. A cleared value is written as Null; its row is not deleted.
    for (const QString& name : ClubMansAdvNames())
        FibExecSQLTr(QStringLiteral("update or insert into orgs_adv(ID_ORGS,NAME,FVALUE) values (:ID_ORG,:NAME,:FVALUE) "
                                    "matching(id_orgs,name)"),
                     {id, name, GetValue(name).isValid() ? GetValue(name) : VarNull()}, &Tr);
    // Without the flag, or with it false, the stored photo stays untouched, which also spares
    // compressing and writing it at each save.
    if (!ValueExists(QStringLiteral("IMAGE_CHANGED")) || !AsBool(QStringLiteral("IMAGE_CHANGED")))
        return;
    const qint64 idImage = AsString(QStringLiteral("ID_IMAGE")).trimmed().toLongLong();
    // A changed but empty picture means it was removed. The row is deleted if there was one; for
    // idImage 0 there is nothing to do.
    if (IsNull(QStringLiteral("IMAGE"))) {
        if (idImage != 0)
            FibExecSQLTr(QStringLiteral("delete from orgs_images where id = :id"), {idImage}, &Tr);
        return;
    }
    // The bytes and packed_type must agree: they are compressed with ZLib here and stored with
    // ptZLib below, which is what the form is given when it shows the picture again.
    const QByteArray packed = ZLibCompressBytes(GetValue(QStringLiteral("IMAGE")).toByteArray());
    const QVariant fileName = GetValue(QStringLiteral("FILENAME_IMAGE"));
    if (idImage != 0) {
        // is_main is set as well, because OnGetValues may have taken this row merely as the first
        // one, without a mark.
        FibExecSQLTr(QStringLiteral("update orgs_images set is_main=1,filename=:filename,image=:image,packed_type = "
                                    ":packed_type where id = :ID"),
                     {fileName, packed, int(ptZLib), idImage}, &Tr);
    } else {
        // No photo row was loaded, so a new one is added and marked main, which lets SQLText and
        // OnGetValues find it.
        FibExecSQLTr(QStringLiteral("insert into orgs_images(id_orgs,filename,image,is_main,packed_type) values "
                                    "(:id_orgs,:filename,:image,1,:packed_type) returning (ID)"),
                     {id, fileName, packed, int(ptZLib)}, &Tr);
    }
}

// The existence check keeps a record that has no IMAGE value from gaining one.
void tr7RefElementClubMans::OnAfterUpdate()
{
    // The photo is written; the record keeps no copy of it.
    if (ValueExists(QStringLiteral("IMAGE")))
        SetValue(QStringLiteral("IMAGE"), VarNull());
}

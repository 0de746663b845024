/*
 * Keeps the defectura in a client dataset bound to a local file, and the exclusion list in a
 * second one. Opening loads or creates the file, adds missing fields, sorts by name and sums the
 * totals. From then on a post on the dataset runs the row checks, which look up codes in the
 * database as the public flags and the matcher direct, and mark excluded goods. The flags must
 * therefore be set before rows are posted. The exclusion list is loaded when first needed, and
 * toggling it reposts the current row so that the same checks refresh its mark.
 */
#include "prices/DefecturaStore.h"

#include "prices/DefecturaFamilyFile.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/r7RegisterUnit.h"
#include "services/kmFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

QVariant scalar(const QString& sql, const QVariant& param)
{
    return DM->QueryValue(sql, {param});
}

} // namespace

TExtDefectura::TExtDefectura(QObject* Parent) : QObject(Parent)
{
    FCDS = new TClientDataSet(this);
    FCDS->setObjectName(QStringLiteral("CDSExtDefect"));
    FCDS->BeforePost = [this](TDataSet*) { BeforePost(); };
    FNoAutoPreq = new TClientDataSet(this);
    FNoAutoPreq->setObjectName(QStringLiteral("CdsNoAutoPreq"));
}

TExtDefectura::~TExtDefectura()
{
    // Close can post and write, and so can throw; an exception leaving a destructor would end the
    // program.
    try {
        Close();
        if (FNoAutoPreq->Active())
            FNoAutoPreq->Close();
    } catch (...) {
        // A defectura that cannot be written is lost with the window; nothing to tell here.
    }
}

QString TExtDefectura::GetExtDefectFileName()
{
    return QDir(GetAppLocalDataFolder()).filePath(QStringLiteral("PREQ/PREQ.CDS"));
}

QString TExtDefectura::GetNoAutoPreqFileName()
{
    return QDir(GetAppLocalDataFolder()).filePath(QStringLiteral("PREQ/NOAUTOPREQ.CDS"));
}

QString TExtDefectura::GetOstrelPreqFolderName()
{
    return QDir(GetAppLocalDataFolder()).filePath(QStringLiteral("OSTREL_PREQ"));
}

bool TExtDefectura::Active() const { return FCDS->Active(); }

void TExtDefectura::DefineFields()
{
    DefineExtDefectFields(FCDS->FieldDefs());
}

// CheckBrowseMode settles an edit still in progress first; if that posts, BeforePost runs and may
// query the database.
void TExtDefectura::Close()
{
    if (!FCDS->Active())
        return;
    FCDS->CheckBrowseMode();
    FCDS->Close();
}

// Reopening is also how changes are written and the totals brought up to date: an open defectura
// is closed first. Leaves the first row current, then emits opened.
void TExtDefectura::Open()
{
    Close();
    FCDS->ClearFields();
    const QString file = GetExtDefectFileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    FCDS->SetFileName(file);
    if (QFileInfo::exists(file)) {
        FCDS->LoadFromFile(file);
        UpgradeFile();
    } else {
        DefineFields();
        FCDS->CreateDataSet();
    }
    // Edits go straight into the data, so the file does not grow with a change log.
    FCDS->SetLogChanges(false);
    // The formats of the panel; a file without one of these fields is refused here.
    const char* const formats[][2] = {{"DEMAND", "#;; "},       {"PREQ", "#;; "},         {"BALANCE", "#.#;; "},
                                      {"SALES_RATE", "#.###"},  {"PRICE", ",0.00"},       {"MIN_BALANCE", "#.;; "},
                                      {"trade_need", "#.;; "},  {"trade_min_balance_need", "#.;; "},
                                      {"trade_days", "#."},     {"trade_count", "#.#"}};
    for (const auto& [name, format] : formats)
        FCDS->FieldByName(QString::fromLatin1(name))->SetDisplayFormat(QString::fromLatin1(format));
    // The sections are positive, negative and zero: an excluded row shows V, the others a blank.
    if (TField* no = FCDS->FindField(QStringLiteral("NO_AUTO_PREQ")))
        no->SetDisplayFormat(QStringLiteral("V;V; "));
    FCDS->SetIndexFieldNames(QStringLiteral("NAME"));
    CalcTotals();
    FCDS->First();
    emit opened();
}

// Builds a second dataset from the file's own field definitions plus the missing ones, copies the
// rows by field name and loads the result back. Added fields are null in old rows. A file that
// lacks nothing is left alone.
void TExtDefectura::UpgradeFile()
{
    QStringList missing;
    for (const char* name : kUpgradeFields)
        if (!FCDS->FindField(QString::fromLatin1(name)))
            missing << QString::fromLatin1(name);
    if (missing.isEmpty())
        return;
    TClientDataSet copy;
    copy.FieldDefs() = FCDS->FieldDefs();
    TFieldDefs all;
    DefineExtDefectFields(all);
    // Find must succeed here, so a name added to kUpgradeFields has to be defined in
    // DefineExtDefectFields as well.
    for (const QString& name : missing)
        copy.FieldDefs().Add(*all.Find(name));
    copy.CreateDataSet();
    copy.SetLogChanges(false);
    // The copy has no BeforePost handler, so no database lookups are made for the old rows.
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        copy.Append();
        for (int i = 0; i < FCDS->FieldCount(); ++i)
            copy.FieldByName(FCDS->Fields(i)->FieldName())->SetAsVariant(FCDS->Fields(i)->AsVariant());
        copy.Post();
    }
    copy.SaveToFile(FCDS->FileName());
    FCDS->Close();
    FCDS->ClearFields();
    FCDS->LoadFromFile(FCDS->FileName());
}

// For demand 10, ordered 4 and price 2.5 a row adds 25 to SummaNeed, 10 to SummaPreq, 6 to
// WithoutPreq and 15 to SummaWithoutPreq. A row ordered beyond its demand adds a negative
// difference: demand 2 and ordered 5 take 3 off WithoutPreq.
void TExtDefectura::CalcTotals()
{
    FTotals = {};
    TField* preq = FCDS->FieldByName(QStringLiteral("PREQ"));
    TField* demand = FCDS->FieldByName(QStringLiteral("DEMAND"));
    TField* price = FCDS->FieldByName(QStringLiteral("PRICE"));
    for (FCDS->First(); !FCDS->Eof(); FCDS->Next()) {
        const double p = preq->AsFloat(), d = demand->AsFloat(), c = price->AsFloat();
        FTotals.Preq += p;
        FTotals.SummaNeed += d * c;
        FTotals.SummaPreq += p * c;
        if (d != p) {
            FTotals.WithoutPreq += d - p;
            FTotals.SummaWithoutPreq += (d - p) * c;
        }
    }
}

// Fills the row in stages, later ones using what earlier ones set: normalised names, codes by the
// external code, codes by the matcher, the OX codes, the exclusion mark. With the flags off and no
// matcher, just the mark is set. ID_GOODS and ID_PRODUCERS must exist; fields whose pointer is
// tested first may be missing from the file.
void TExtDefectura::BeforePost()
{
    TDataSet* ds = FCDS;
    const auto f = [ds](const char* name) { return ds->FindField(QString::fromLatin1(name)); };
    const auto text = [&](const char* name) {
        TField* fl = f(name);
        return fl ? fl->AsString() : QString();
    };
    if (FCheckNormFieldsExtDefect) {
        const auto norm = [&](const char* from, const char* to, const char* proc) {
            TField* target = f(to);
            if (target && !text(from).isEmpty())
                target->SetAsVariant(scalar(QStringLiteral("select result from  %1(:p_name)").arg(QString::fromLatin1(proc)),
                                            text(from)));
        };
        norm("NAME", "NAME_NORM", "get_normalize_name_goods");
        norm("NAME_PRODUCER", "NAME_NORM_PRODUCER", "get_normalize_name_producer");
        norm("NAME_COUNTRY", "NAME_NORM_COUNTRY", "get_normalize_name_country");
    }
    TField* goods = f("ID_GOODS");
    TField* producers = f("ID_PRODUCERS");
    if (FUseExternalCodes) {
        if (goods->IsNull() && !f("CODE")->IsNull()) {
            const QVariant id = scalar(QStringLiteral("select first 1 id from goods where code = :code"), text("CODE"));
            if (!VarIsClear(id)) {
                goods->SetAsVariant(id);
                if (TField* need = f("need_producer"))
                    need->SetAsVariant(scalar(QStringLiteral("select NEED_PRODUCER_IN_PREQ from goods where id = :id"), id));
            }
        }
        // Applied only when the producer's name is empty too, as the name and country are
        // overwritten from the book.
        if (producers->IsNull() && !f("CODE_PRODUCER")->IsNull() && f("NAME_PRODUCER")->IsNull()) {
            const auto rows = DM->ReadQuery(QStringLiteral("select first 1 a.id,a.name,b.name  from producers a left join "
                                                           "countries b on a.id_countries = b.id where a.code = :code"),
                                            QVariantList{text("CODE_PRODUCER")});
            if (!rows->IsEmpty()) {
                producers->SetAsVariant(rows->Fields(0)->AsVariant());
                f("NAME_PRODUCER")->SetAsVariant(rows->Fields(1)->AsVariant());
                f("NAME_COUNTRY")->SetAsVariant(rows->Fields(2)->AsVariant());
            }
        }
    }
    // The matcher first gets the name together with producer and country. On a hit the producer
    // comes from the goods record, even over one already set. Otherwise goods and producer are
    // looked for separately. A row that already has goods skips the first attempt, and just its
    // producer is looked up.
    if ((goods->IsNull() || producers->IsNull()) && FAutoRegExtDefect) {
        TR7Register& reg = *FAutoRegExtDefect;
        reg.RegisterType = gtGoods;
        reg.NameValue = text("NAME");
        reg.NDSValue = text("NDS");
        reg.PriceValue = text("PRICE");
        reg.BarcodeValue = text("BARCODE");
        reg.NameProducerValue = text("NAME_PRODUCER");
        reg.NameCountryVAlue = text("NAME_COUNTRY");
        const QString code = goods->IsNull() ? reg.GetCode() : QString();
        if (!code.isEmpty()) {
            goods->SetAsLargeInt(code.toLongLong());
            producers->SetAsVariant(scalar(QStringLiteral("select id_producers from goods where id = :id"), goods->AsLargeInt()));
        } else {
            reg.NameProducerValue.clear();
            reg.NameCountryVAlue.clear();
            if (goods->IsNull() && !reg.NameValue.isEmpty()) {
                const QString g = reg.GetCode();
                if (!g.isEmpty())
                    goods->SetAsLargeInt(g.toLongLong());
            }
            if (producers->IsNull() && !text("NAME_PRODUCER").isEmpty()) {
                reg.RegisterType = gtProducer;
                reg.NameValue.clear();
                reg.NameProducerValue = text("NAME_PRODUCER");
                reg.NameCountryVAlue = text("NAME_COUNTRY");
                const QString p = reg.GetCode();
                if (!p.isEmpty())
                    producers->SetAsLargeInt(p.toLongLong());
            }
        }
        // Derived from the codes settled above. Rows that came in with both codes do not reach
        // this branch and keep their OX fields.
        if (TField* ox = f("ID_GOODS_OX"); ox && !goods->IsNull())
            ox->SetAsVariant(scalar(QStringLiteral("select first 1 id_goods_ox from goods_ox_join where id_goods = :id"),
                                    goods->AsLargeInt()));
        if (TField* ox = f("ID_PRODUCERS_OX"); ox && !producers->IsNull())
            ox->SetAsVariant(scalar(QStringLiteral("select first 1 id_producers_ox from producers_ox_join where id_producers = :id"),
                                    producers->AsLargeInt()));
    }
    if (TField* no = f("NO_AUTO_PREQ"); no && !goods->IsNull()) {
        CheckActiveNoAutoPreq();
        no->SetAsInteger(FNoAutoPreq->Locate(QStringLiteral("ID_GOODS"), goods->AsLargeInt()) ? 1 : 0);
    }
}

// Loads the list on first use and afterwards returns at once, so it can be called ahead of each
// lookup. A missing file gives an empty dataset with the one field ID_GOODS.
void TExtDefectura::CheckActiveNoAutoPreq()
{
    if (FNoAutoPreq->Active())
        return;
    const QString file = GetNoAutoPreqFileName();
    FNoAutoPreq->SetFileName(file);
    if (QFileInfo::exists(file))
        FNoAutoPreq->LoadFromFile(file);
    else {
        QDir().mkpath(QFileInfo(file).absolutePath());
        FNoAutoPreq->ClearFields();
        FNoAutoPreq->FieldDefs().Clear();
        FNoAutoPreq->FieldDefs().Add(QStringLiteral("ID_GOODS"), ftLargeint);
        FNoAutoPreq->CreateDataSet();
    }
    FNoAutoPreq->SetLogChanges(false);
    FNoAutoPreq->SetIndexFieldNames(QStringLiteral("ID_GOODS"));
}

bool TExtDefectura::ToggleNoAutoPreq(QString* Warning)
{
    TField* goods = FCDS->FieldByName(QStringLiteral("ID_GOODS"));
    if (!FCDS->Active() || FCDS->IsEmpty() || goods->IsNull()) {
        if (Warning)
            *Warning = QStringLiteral("Не могу сменить статус строки, код товара не указан");
        return false;
    }
    CheckActiveNoAutoPreq();
    const qint64 id = goods->AsLargeInt();
    TField* no = FCDS->FindField(QStringLiteral("NO_AUTO_PREQ"));
    if (no && no->AsInteger() == 1) {
        // The loop removes duplicates of the code, should the file hold several.
        while (FNoAutoPreq->Locate(QStringLiteral("ID_GOODS"), id))
            FNoAutoPreq->Delete();
    } else if (!FNoAutoPreq->Locate(QStringLiteral("ID_GOODS"), id))
        FNoAutoPreq->AppendRecord({id});
    // Kept on disk at once, not only when the list closes.
    FNoAutoPreq->SaveToFile(GetNoAutoPreqFileName());
    // An empty edit: the post runs BeforePost, which sets NO_AUTO_PREQ anew from the list just
    // changed.
    FCDS->Edit();
    FCDS->Post();
    return true;
}

QString TExtDefectura::ExtDefectFilterText(bool NoAutoPreqFilter, bool GroupFilter, QStringList* Notices)
{
    QStringList parts;
    if (NoAutoPreqFilter) {
        // In the filter "and" binds tighter than "or", so the outer brackets are needed once the
        // group part is joined on. The null arms are for rows where one side is empty and the
        // other is not.
        parts << QStringLiteral("(preq <> demand or preq<>null and demand = null or preq=null and demand<>null)");
        if (Notices)
            *Notices << QStringLiteral("Отфильтровано по заказам <> требуемому");
    }
    if (GroupFilter) {
        parts << QStringLiteral("(filter_group<>0)");
        if (Notices)
            *Notices << QStringLiteral("Отфильтровано по выбранным группам");
    }
    return parts.join(QStringLiteral(" and "));
}

void TExtDefectura::ApplyExtDefectFilter(bool NoAutoPreqFilter, bool GroupFilter, QStringList* Notices)
{
    const QString filter = ExtDefectFilterText(NoAutoPreqFilter, GroupFilter, Notices);
    FCDS->SetFiltered(false);
    FCDS->SetFilter(filter);
    FCDS->SetFiltered(!filter.isEmpty());
}

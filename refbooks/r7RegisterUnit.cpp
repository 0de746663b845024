/*
 * Finds the book code for an outside name, first by a database look-up and then, if that gives
 * nothing, by asking the user in a dialog. The caller fills the value fields and RegisterType,
 * then calls Registration, which leaves the code in ResultCode and the answer in DialogResult.
 * GetCode and SaveInGlossary build their statements from the kind, and the set of parameters they
 * fill must match those statements. A code chosen in the dialog is written to the glossary only
 * when the dialog asks for it.
 */
#include "refbooks/r7RegisterUnit.h"

#include "core/Application.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "gui/Forms.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "refbooks/FindCodeUnit.h"

namespace r7RegisterUnit {
namespace {

// Lets the procedures see a missing value as NULL instead of as an empty text.
QVariant nullWhenEmpty(const QString& Value) { return Value.isEmpty() ? VarNull() : QVariant(Value); }

// Hides the dialog however the answer ends.
class TFindFormHider
{
public:
    explicit TFindFormHider(TFindCodeForm* Form) : m_form(Form) {}
    ~TFindFormHider()
    {
        if (m_form)
            m_form->hide();
    }
    TFindFormHider(const TFindFormHider&) = delete;
    TFindFormHider& operator=(const TFindFormHider&) = delete;

private:
    // A QPointer, since the dialog may be destroyed while its answer is being handled; the hider
    // then does nothing.
    QPointer<TFindCodeForm> m_form;
};

} // namespace
} // namespace r7RegisterUnit

TR7Register::TR7Register(QObject* AOwner) : TR7Register(*DM, AOwner) {}

TR7Register::TR7Register(TDM& Dm, QObject* AOwner) : QObject(AOwner), FDm(Dm)
{
    QRead = Dm.CreateFibQuery(this, false, false);
    QWrite = Dm.CreateFibQuery(this, true, false);
}

// The register deletes the dialog itself. If the dialog is already gone the pointer is null, and
// deleting null has no effect.
TR7Register::~TR7Register() { delete FFindForm.data(); }

QString TR7Register::NormalizedGoodsName(const QString& Name) const
{
    return FDm.QueryValue(QStringLiteral("select result from get_normalize_name_goods(:name)"), {Name}).toString();
}

QVariant TR7Register::FindProducerID(const QString& Name, const QString& Country) const
{
    // The first half matches the producer book by normalised name and country, the second the
    // glossary. In the glossary half a normalised country of "-" becomes null, and "is not
    // distinct from" lets null match null, so an entry stored without a country can be found. The
    // union folds the same id from both halves into one row.
    return FDm.QueryValue(
        QStringLiteral("select a.id from producers a join COUNTRIES b on a.id_countries = b.id  where "
                       "a.name_norm=(select result from get_normalize_name_producer(:p_name)) and "
                       "b.name_norm=(select result from get_normalize_name_country(:p_name1))\n"
                       "union\n"
                       "select id_producers from PRODUCERS_GLOSSARY where name=(select result from  "
                       "get_normalize_name_producer(:p_name))  and name_country is not distinct from (select "
                       "nullif(result,'-') from  get_normalize_name_country(:p_name1))"),
        {QStringLiteral("p_name"), QStringLiteral("p_name1")}, {Name, Country.isEmpty() ? VarNull() : QVariant(Country)});
}

QVariant TR7Register::FindCountryID(const QString& Name) const
{
    return FDm.QueryValue(
        QStringLiteral("select id from COUNTRIES where name_norm=(select result from get_normalize_name_country(:p_name))\n"
                       "union\n"
                       "select id_countries from COUNTRIES_GLOSSARY where name=(select result from  "
                       "get_normalize_name_country(:p_name))"),
        {QStringLiteral("p_name")}, {Name});
}

QString TR7Register::GetCodeSQL(TGlossaryTypes Kind)
{
    // The parameter list depends on the kind: goods take producer, country, barcode and GTIN after
    // the name, producers take the country, and other kinds the name alone. GetCode sets exactly
    // these, so change both together.
    QString sql = QStringLiteral("select * from FIND_ID_") + GetGlossaryTableName(Kind) + QStringLiteral("(:NAME");
    if (Kind == gtGoods)
        sql += QStringLiteral(",:name_producer,:name_country,:barcode,:GTIN");
    else if (Kind == gtProducer)
        sql += QStringLiteral(",:name_country");
    return sql + u')';
}

QString TR7Register::SaveInGlossarySQL(TGlossaryTypes Kind)
{
    // The arguments are positional. For goods they come out as P_NAME, P_NAME_PRODUCER,
    // P_NAME_COUNTRY, P_ID; for producers the producer name drops out; for other kinds only P_NAME
    // and P_ID remain.
    QString sql = QStringLiteral("execute procedure SAVE_GLOSSARY_") + GetGlossaryTableName(Kind) + QStringLiteral("(:P_NAME ");
    if (Kind == gtGoods)
        sql += QStringLiteral(",:P_NAME_PRODUCER");
    if (Kind == gtGoods || Kind == gtProducer)
        sql += QStringLiteral(",:P_NAME_COUNTRY");
    return sql + QStringLiteral(",:P_ID)");
}

QString TR7Register::ShownName() const
{
    QString name = NameValue;
    if (name.isEmpty() && RegisterType == gtProducer)
        name = NameProducerValue;
    if (name.isEmpty() && RegisterType == gtCountry)
        name = NameCountryVAlue;
    return name.trimmed();
}

QString TR7Register::GetCode()
{
    TWaitCursor wait;
    QString result;
    QRead->close();
    try {
        QRead->setSQL(GetCodeSQL(RegisterType));
        // Uses the same fallbacks as ShownName, but the text goes to the look-up untrimmed.
        QString name = NameValue;
        if (name.isEmpty() && RegisterType == gtProducer)
            name = NameProducerValue;
        if (name.isEmpty() && RegisterType == gtCountry)
            name = NameCountryVAlue;
        QRead->setParam(QStringLiteral("NAME"), name);
        if (RegisterType == gtGoods || RegisterType == gtProducer)
            QRead->setParam(QStringLiteral("name_country"), r7RegisterUnit::nullWhenEmpty(NameCountryVAlue));
        if (RegisterType == gtGoods) {
            QRead->setParam(QStringLiteral("name_producer"), r7RegisterUnit::nullWhenEmpty(NameProducerValue));
            QRead->setParam(QStringLiteral("barcode"), r7RegisterUnit::nullWhenEmpty(BarcodeValue));
            QRead->setParam(QStringLiteral("GTIN"), r7RegisterUnit::nullWhenEmpty(GTINValue));
        }
        QRead->execute();
        // No row, or a row with a null RESULT, leaves the code empty, which Registration takes as
        // "not found".
        if (!QRead->eof()) {
            const QVariant code = QRead->value(QStringLiteral("RESULT"));
            result = VarIsClear(code) ? QString() : code.toString();
        }
        QRead->close();
    } catch (...) {
        // Assigned on failure too, so that the code of an earlier name does not survive a failed
        // look-up.
        ResultCode = result;
        throw;
    }
    ResultCode = result;
    return result;
}

void TR7Register::SaveInGlossary()
{
    const QString name = ShownName();
    // Without a name there is nothing to store, and no transaction is started.
    if (name.isEmpty())
        return;
    TWaitCursor wait;
    QWrite->setSQL(SaveInGlossarySQL(RegisterType));
    TFbTransaction* tr = QWrite->transaction();
    tr->start();
    try {
        QWrite->setParam(QStringLiteral("P_NAME"), name);
        QWrite->setParam(QStringLiteral("P_ID"), ResultCode.toLongLong());
        if (RegisterType == gtGoods || RegisterType == gtProducer)
            QWrite->setParam(QStringLiteral("P_NAME_COUNTRY"), r7RegisterUnit::nullWhenEmpty(NameCountryVAlue.trimmed()));
        if (RegisterType == gtGoods)
            QWrite->setParam(QStringLiteral("P_NAME_PRODUCER"), r7RegisterUnit::nullWhenEmpty(NameProducerValue.trimmed()));
        QWrite->execute();
        tr->commit();
    } catch (...) {
        // A failed commit may already have ended the transaction, hence the test before the
        // rollback. The error goes on to the caller in either case.
        if (tr->inTransaction())
            tr->rollback();
        throw;
    }
}

REGresult TR7Register::Registration()
{
    REGresult result = REGresult::rgNone;
    ResultIsAutoOk = false;
    ResultCode.clear();
    MissedValue = 0;
    struct TResultWriter
    {
        // Copies the answer into DialogResult on each way out, exceptions included. It holds a
        // reference, so result has to be declared before it in order to outlive it. A look-up that
        // throws leaves rgNone; an error in SaveInGlossary leaves rgOk, which was set before the
        // call.
        TR7Register* Self;
        REGresult& Result;
        ~TResultWriter() { Self->DialogResult = Result; }
    } writer{this, result};

    GetCode();
    if (!ResultCode.isEmpty()) {
        // Separates a code found by the database from one picked in the dialog, as both return
        // rgOk.
        ResultIsAutoOk = true;
        result = REGresult::rgOk;
        return result;
    }
    if (ShownName().isEmpty() || NoDialog) {
        result = REGresult::rgPass;
        return result;
    }
    if (!FFindForm)
        FFindForm = new TFindCodeForm(this);
    TFindCodeForm* form = FFindForm;
    r7RegisterUnit::TFindFormHider hider(form);
    // The dialog is reused from name to name, so the previous answer is cleared before the new
    // fields are loaded and searched.
    form->FID.clear();
    form->SaveInGlossaryResult = false;
    form->IsBadCommentResult.clear();
    form->SetFields();
    form->Find();
    ApplicationProcessMessages();
    const int answer = ShowModal(form);
    UpdateVisibleForms();
    switch (answer) {
    case 1:
        // The code must be in ResultCode before SaveInGlossary runs, because that method stores it
        // from there.
        ResultCode = form->FID;
        result = REGresult::rgOk;
        if (form->SaveInGlossaryResult)
            SaveInGlossary();
        break;
    case 2:
        result = REGresult::rgStop;
        break;
    case 5:
        result = REGresult::rgPass;
        break;
    case 250:
        result = REGresult::rgMiss;
        break;
    case 260:
        result = REGresult::rgBad;
        // The comment is replaced only by this answer and is not cleared at the start, so read it
        // only after rgBad.
        IsBadCommentResult = form->IsBadCommentResult;
        break;
    default:
        result = REGresult::rgNone;
        break;
    }
    return result;
}

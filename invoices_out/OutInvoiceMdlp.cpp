/*
 * Works out which MDLP document an outgoing invoice calls for, asks the user and starts the
 * sending. Execute first lets the base class refuse the invoice, then reads the basis and the
 * parties into plain structs and passes them to ChooseOutMdlp, which touches no database. The
 * resulting choice drives everything after it: the client that must be present, the question, the
 * waiting text and the scheme number. A new choice therefore needs its own branch in Question and
 * WaitText, and in Scheme unless it goes to the registrar.
 */
#include "invoices_out/OutInvoiceMdlp.h"

#include "invoices_in/InvoiceStateClients.h"

#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/MDLPUtilsCodes.h"
#include "services/NoticeHook.h"

namespace {

// Null counts as false, so a flag column that was never filled reads the same as 0.
bool mdlpFlag(const QVariant& V)
{
    return !V.isNull() && V.toInt() != 0;
}

} // namespace

// The order of the tests is the priority. With WithdrawalType 3 and WithoutKkt both set the answer
// is Scheme552, because the withdrawal is tested first.
TOutMdlpChoice ChooseOutMdlp(const TOutMdlpBasis& Basis, const TOutMdlpParties& Parties)
{
    // A registrar basis ends here either way: with the registrar inactive it gives RegistrarNotSet
    // and does not fall through to a scheme.
    if (Basis.Registrar)
        return Parties.RegistrarActive ? TOutMdlpChoice::Registrar : TOutMdlpChoice::RegistrarNotSet;
    if (Basis.WithdrawalType != 0)
        return TOutMdlpChoice::Scheme552;
    if (Basis.WithoutKkt)
        return TOutMdlpChoice::Scheme512;
    if (Parties.PlaceNotRegistered)
        return TOutMdlpChoice::Scheme442;
    if (Basis.DestructionType != 0)
        return TOutMdlpChoice::Scheme541;
    // Needs OrgSentType to be exactly 0. The default -1 fails the test, so a counterparty with no
    // sent type ends in NotImplemented.
    if (Parties.HasOrg && Basis.InvoiceType != 1 && Basis.InvoiceType != 2 && Parties.OrgSentType == 0)
        return TOutMdlpChoice::Scheme415;
    return TOutMdlpChoice::NotImplemented;
}

TOutMdlpBasis ReadOutMdlpBasis(TDM& Dm, qint64 BasisID)
{
    TOutMdlpBasis b;
    if (BasisID == 0)
        return b;
    // The fields are read by position below, so the column order here and the indexes 0 to 4 must
    // change together.
    const auto r = Dm.ReadQuery(QStringLiteral("select invoice_type, mdlp_withdrawal_type, mdlp_withdrawal_wo_kkt, mdlp_rr, "
                                               "mdlp_destruction_type from doc_reasons where id = :id"),
                                QVariantList{BasisID});
    if (r->Eof())
        return b;
    b.InvoiceType = r->Fields(0)->AsInteger();
    b.WithdrawalType = r->Fields(1)->AsInteger();
    b.WithoutKkt = mdlpFlag(r->Fields(2)->Value());
    b.Registrar = mdlpFlag(r->Fields(3)->Value());
    b.DestructionType = r->Fields(4)->AsInteger();
    return b;
}

TOutMdlpParties ReadOutMdlpParties(TDM& Dm, qint64 OrgID, qint64 ConsigneeID, bool RegistrarActive)
{
    TOutMdlpParties p;
    p.RegistrarActive = RegistrarActive;
    p.HasOrg = OrgID != 0;
    // With consignee 7 and counterparty 5 the place flag is read from 7; with consignee 0 it is
    // read from 5. The sent type further down still comes from the counterparty.
    const qint64 place = ConsigneeID != 0 ? ConsigneeID : OrgID;
    if (place != 0)
        p.PlaceNotRegistered =
            mdlpFlag(Dm.QueryValue(QStringLiteral("select mdlp_notregistered from orgs where id = :id"), {place}));
    if (OrgID != 0) {
        // A null column becomes -1 in the query and a missing row becomes -1 below, so 0 can only
        // come from a stored 0, which is what scheme 415 requires.
        const QVariant sent = Dm.QueryValue(QStringLiteral("select coalesce(MDLP_SENT_TYPE,-1) from orgs where id = :id"), {OrgID});
        p.OrgSentType = sent.isNull() || !sent.isValid() ? -1 : sent.toInt();
    }
    return p;
}

QString TOutInvoiceMdlpCommand::Question(TOutMdlpChoice Choice, int WithdrawalType)
{
    switch (Choice) {
    case TOutMdlpChoice::Registrar:
        return QStringLiteral("Отправить данные по маркам в регистратор выбытия?");
    case TOutMdlpChoice::Scheme552:
        return QStringLiteral("Отправить данные по маркам в МДЛП как списание с типом: ")
               + TMDLPUtils::GetWithdrawalTypeName(QString::number(WithdrawalType), true) + QStringLiteral(" ?");
    case TOutMdlpChoice::Scheme512:
        return QStringLiteral("Отправить данные по маркам в МДЛП как продажу мимо ККТ?");
    case TOutMdlpChoice::Scheme442:
        return QStringLiteral("Отправить данные по маркам в МДЛП для незарегистрированного места деятельности: ?");
    case TOutMdlpChoice::Scheme541:
        return QStringLiteral("Отправить данные по маркам в МДЛП на уничтожение (схема 541)?");
    case TOutMdlpChoice::Scheme415:
        return QStringLiteral("Отправить данные по маркам в МДЛП прямым акцептом (схема 415)?");
    default:
        return QString();
    }
}

QString TOutInvoiceMdlpCommand::WaitText(TOutMdlpChoice Choice)
{
    switch (Choice) {
    case TOutMdlpChoice::Registrar:
        return QStringLiteral("Идет отправка данных в РВ");
    case TOutMdlpChoice::Scheme552:
    case TOutMdlpChoice::Scheme442:
        return QStringLiteral("Идет отправка данных по списанию в МДЛП");
    case TOutMdlpChoice::Scheme512:
        return QStringLiteral("Идет отправка данных по продаже в МДЛП без ККТ");
    case TOutMdlpChoice::Scheme541:
        return QStringLiteral("Идет отправка данных на уничтожение (541) в МДЛП");
    case TOutMdlpChoice::Scheme415:
        return QStringLiteral("Идет отправка данных прямым акцептом (415) в МДЛП");
    default:
        return QString();
    }
}

// The registrar choice and the refusals give 0; Execute asks for a number only when it sends
// through the MDLP client.
int TOutInvoiceMdlpCommand::Scheme(TOutMdlpChoice Choice)
{
    switch (Choice) {
    case TOutMdlpChoice::Scheme552:
        return 552;
    case TOutMdlpChoice::Scheme512:
        return 512;
    case TOutMdlpChoice::Scheme442:
        return 442;
    case TOutMdlpChoice::Scheme541:
        return 541;
    case TOutMdlpChoice::Scheme415:
        return 415;
    default:
        return 0;
    }
}

bool TOutInvoiceMdlpCommand::Execute(const TOutMdlpInvoice& Invoice)
{
    // Reset first, so that after a refusal Chosen() does not still show the choice of an earlier
    // run.
    FChosen = TOutMdlpChoice::NotImplemented;
    if (Refused(Invoice))
        return false;
    const TOutMdlpBasis basis = ReadOutMdlpBasis(FDM, Invoice.BasisID);
    FChosen = ChooseOutMdlp(basis, ReadOutMdlpParties(FDM, Invoice.OrgID, Invoice.ConsigneeID, RegistrarActive));
    if (FChosen == TOutMdlpChoice::RegistrarNotSet) {
        Notice(nkWarning, QStringLiteral("Регистратор выбытия не настроен на данном рабочем месте."),
               QStringLiteral("Обратитесь в техподдержку"));
        return false;
    }
    if (FChosen == TOutMdlpChoice::NotImplemented) {
        NotImplemented();
        return false;
    }
    IInvoiceRegistrarClient* registrar = Registrar ? Registrar : Registered<IInvoiceRegistrarClient>();
    const bool toRegistrar = FChosen == TOutMdlpChoice::Registrar;
    // Only the client this choice will use has to exist; a missing registrar does not stop a
    // scheme, nor the reverse.
    if (Unavailable(toRegistrar ? registrar != nullptr : client() != nullptr))
        return false;
    if (Ask(Question(FChosen, basis.WithdrawalType)) != 1)
        return false;
    // The registrar receives the list of mark ids, while a scheme is sent by invoice id and
    // number.
    Send(WaitText(FChosen), [&](TMyWait* Wait) {
        if (toRegistrar)
            registrar->SendMarksToRR(Invoice.MarkIDs, Wait);
        else
            client()->SendScheme(Scheme(FChosen), Invoice.InvoiceID, Wait);
    });
    return true;
}

// One client of either kind is enough here; Execute checks for the particular one once the choice
// is known.
bool OutInvoiceMdlpAvailable()
{
    return Registered<IInvoiceMdlpClient>() != nullptr || Registered<IInvoiceRegistrarClient>() != nullptr;
}

/*
 * Checks a JSON reply, decodes its packet into a temporary list and rebuilds the caller's list
 * from that copy. The same copying routine serves lists read straight from the database, so both
 * sources end with one column layout: data columns first, calculated ones after them. Errors in
 * the reply are raised before the caller's list is touched, so it keeps its old rows then.
 */
#include "journals/CardsQueryAnswer.h"

#include "core/Exception.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cardsQueryAnswer {
namespace {

// A pair of the answer by its name in any letter case; empty when missing.
QString pair(const QJsonObject& Answer, const QString& Name)
{
    for (auto it = Answer.constBegin(); it != Answer.constEnd(); ++it)
        if (it.key().compare(Name, Qt::CaseInsensitive) == 0)
            return it.value().isString() ? it.value().toString() : it.value().toVariant().toString();
    return QString();
}

} // namespace
} // namespace cardsQueryAnswer

const QStringList& CardsCalcFieldNames()
{
    static const QStringList names = {QStringLiteral("BOX_TYPE_NAME"), QStringLiteral("PERCENT_IN"),
                                      QStringLiteral("PERCENT"), QStringLiteral("PERCENT_FIRST"),
                                      QStringLiteral("PERCENT_REGISTRY"), QStringLiteral("MAXPERCENT"),
                                      QStringLiteral("MAXPERCENT_OPT"), QStringLiteral("MAXPRICE_OUT"),
                                      QStringLiteral("MAXPRICE_OUT_REG")};
    return names;
}

void AddCardsCalcFields(TDataSet& CDS)
{
    // Fields already present are skipped, so a repeated call adds no duplicates.
    for (const QString& name : CardsCalcFieldNames())
        if (!CDS.FindField(name))
            CDS.AddField(name, name == u"BOX_TYPE_NAME" ? ftString : ftFloat, name == u"BOX_TYPE_NAME" ? 50 : 0,
                         fkCalculated);
}

// The rows and data columns of Source into CDS, with the calculated columns added again.
void CopyCardsList(TDataSet& Source, TClientDataSet& CDS)
{
    CDS.DisableControls();
    struct TEnable
    {
        TDataSet& Ds;
        ~TEnable() { Ds.EnableControls(); }
    } enabler{CDS};
    // Source and CDS must be different objects, since the fields are dropped here before Source is
    // read.
    CDS.Close();
    CDS.ClearFields();
    CDS.FieldDefs().Clear();
    QList<int> data;
    for (int i = 0; i < Source.FieldCount(); ++i) {
        TField* f = Source.Fields(i);
        // A stored column bearing a calculated name is left out too; otherwise FindField would
        // find it and the calculated field would not be added.
        if (f->Calculated() || CardsCalcFieldNames().contains(f->FieldName(), Qt::CaseInsensitive))
            continue;
        // Source positions are kept because skipping leaves gaps: with field 1 of 0 to 2 skipped,
        // data is {0, 2} and fills the first two target fields.
        data << i;
        TField* n = CDS.AddField(f->FieldName(), f->DataType(), f->Size(), fkData);
        n->SetPrecision(f->Precision());
    }
    AddCardsCalcFields(CDS);
    CDS.CreateDataSet();
    for (Source.First(); !Source.Eof(); Source.Next()) {
        QVariantList values;
        values.reserve(data.size());
        for (int i : data)
            values << Source.Fields(i)->Value();
        CDS.AppendRecord(values);
    }
    CDS.First();
}

void LoadCardsQueryAnswer(const QString& Reply, TClientDataSet& CDS)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Reply.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("Ошибка: JSON ответа не распознан: ") + Reply);
    const QJsonObject answer = document.object();
    const QString result = cardsQueryAnswer::pair(answer, QStringLiteral("RESULT"));
    // Only the pair's name ignores case; the value must be exactly SUCCESS, and a missing RESULT
    // fails as well.
    if (result != u"SUCCESS")
        throw Exception(QStringLiteral("Ошибка запроса к серверу: ") + result + QStringLiteral(": ")
                        + cardsQueryAnswer::pair(answer, QStringLiteral("RESULT_TEXT")));
    const QString packet = cardsQueryAnswer::pair(answer, QStringLiteral("DATASET"));
    if (packet.isEmpty())
        throw Exception(QStringLiteral("Не найден тэг \"DATASET\""));
    TClientDataSet loaded;
    LoadCDSFromBase64(packet, &loaded);
    CopyCardsList(loaded, CDS);
}


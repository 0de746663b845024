// Shared by the registry queries: result datasets defined from field lists, member texts of the
// answers and the names of our organisations under an MDLP id.
#ifndef MDLP_MDLPUTILSREGISTRY_P_H
#define MDLP_MDLPUTILSREGISTRY_P_H

#include "platform/dataset/DBTypes.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <vector>

class TClientDataSet;
class TDataSet;

namespace TMDLPUtils::Internal {

struct TFieldSpec
{
    const char* Name;
    TFieldType Type;
    int Size;
};

// Clears the field definitions, adds the fields in order, creates the dataset without a change log.
void DefineDataSet(TClientDataSet& DataSet, std::initializer_list<TFieldSpec> Fields);
void DefineDataSet(TClientDataSet& DataSet, const std::vector<TFieldSpec>& Fields);
// A member's value as text: a string's content, a number's digits, true/false; objects and
// arrays as compact JSON; empty for null or a missing member.
QString JsonText(const QJsonValue& Value);
// The answer parsed as a JSON object; false when it is none.
bool ParseObject(const QString& Text, QJsonObject& Object);
// The names of the rows of SQL (one parameter, bound to Id) joined by Separator; Null when none.
QVariant OrgNames(const QString& SQL, const QString& Id, const QString& Separator);
// An entry's row that fails while being filled is cancelled; rows posted before stay.
template <typename F>
void FillRow(TDataSet& DataSet, F&& Fill);

} // namespace TMDLPUtils::Internal

#include "platform/dataset/DataSet.h"

template <typename F>
void TMDLPUtils::Internal::FillRow(TDataSet& DataSet, F&& Fill)
{
    DataSet.Append();
    try {
        Fill();
    } catch (...) {
        DataSet.Cancel();
        throw;
    }
}

#endif // MDLP_MDLPUTILSREGISTRY_P_H

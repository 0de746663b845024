/*
 * Passes loaded rows on, and in the reverse order gathers rows of equal date and time in FRun and
 * hands them over turned around once another date or time closes the run.
 */
#include "clients/ContactsThread.h"

#include "core/Variants.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <algorithm>

TDBContactsThread::TDBContactsThread(QObject& DataModule, QObject* parent) : TDBThread(DataModule, true, enUIB, parent)
{
    SetHandOverRows(FirstScreenRows);
}

// Needs a run that is not empty. Two nulls count as equal, and a column missing from the result
// never splits a run.
bool TDBContactsThread::SameRun(const QVariantList& Row) const
{
    const auto same = [&](int Column) {
        if (Column < 0)
            return true;
        const QVariant& a = FRun.constFirst().at(Column);
        const QVariant& b = Row.at(Column);
        return VarIsClear(a) || VarIsClear(b) ? VarIsClear(a) == VarIsClear(b) : a == b;
    };
    return same(FDate) && same(FTime);
}

void TDBContactsThread::HandOverRow(QVariantList&& Row, QList<QVariantList>& Batch)
{
    if (!FReverse) {
        Batch << std::move(Row);
        return;
    }
    if (!FColumnsFound) {
        FColumnsFound = true;
        const auto column = [this](const char* Name) {
            const TField* f = ReturnData()->FindField(QLatin1String(Name));
            return f ? f->Index() : -1;
        };
        FDate = column("DATE_DOC");
        FTime = column("TIME_DOC");
    }
    if (!FRun.isEmpty() && !SameRun(Row))
        HandOverLastRows(Batch);
    FRun << std::move(Row);
}

// In the forward order FRun stays empty, so nothing is added here.
void TDBContactsThread::HandOverLastRows(QList<QVariantList>& Batch)
{
    std::reverse(FRun.begin(), FRun.end());
    Batch << FRun;
    FRun.clear();
}

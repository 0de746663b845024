// The true API's JSON answers: a document's information, a box's contents, the rows of the code
// information and history, and a page of the code search with its rows, each read as the client
// reads it and every value used. An answer out of form is refused with the client's exception.
#include "fuzz/FuzzSupport.h"
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace {

using namespace TGisMTUtils;

void useRows(TClientDataSet& DS)
{
    for (DS.First(); !DS.Eof(); DS.Next())
        for (int i = 0; i < DS.FieldCount(); ++i)
            fuzz::Keep(DS.Fields(i)->AsString().size());
}

void readRows(const QString& Answer, Internal::TCisRowsKind Kind)
{
    TClientDataSet ds;
    Internal::DefineCisFields(ds, Kind);
    ds.CreateDataSet();
    fuzz::Guarded([&] { Internal::ReadCisAnswer(Answer, ds, Kind, nullptr); });
    useRows(ds);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        const TDocInfoRec r = ParseDocInfo(answer);
        fuzz::Keep(r.Number.size() + r.Status.size() + r.Errors.size() + r.GroupCode.size() + r.Body.size());
    });
    TBoxInfo box;
    ParseBoxInfo(answer, box);
    fuzz::Keep(box.ErrorMessage.size() + box.DownArr.size() + box.Status.size());
    readRows(answer, Internal::TCisRowsKind::Info);
    readRows(answer, Internal::TCisRowsKind::History);
    fuzz::Guarded([&] {
        const Internal::TCisSearchPage page = Internal::ReadCisSearchPage(answer);
        TClientDataSet ds;
        Internal::DefineCisFields(ds, Internal::TCisRowsKind::Search);
        ds.CreateDataSet();
        Internal::TCisRowWriter writer(ds, Internal::TCisRowsKind::Search, nullptr);
        for (qsizetype i = 0; i < page.Elements.size(); ++i)
            if (page.Valid[i])
                writer.Append(page.Elements[i]);
        useRows(ds);
    });
    return 0;
}

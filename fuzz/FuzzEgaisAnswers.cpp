// The EGAIS transport module's answers: the list of waiting documents and the answer to an upload,
// and a waiting document as the documents window reads its header fields, every item and field
// read as the callers read them.
#include "fuzz/FuzzSupport.h"
#include "marking/EgaisTransport.h"
#include "marking/ShowEGAISDocsFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TEgaisList list = ParseEgaisList(bytes);
    fuzz::Keep(list.ErrorText().size() + list.RootName.size());
    for (const TEgaisListItem& item : list.Items)
        fuzz::Keep(item.Name.size() + item.Text.size() + item.ReplyId.size() + int(item.Kind()));
    fuzz::Keep(list.Urls().size());
    const TEgaisUploadAnswer answer = ParseEgaisUploadAnswer(bytes);
    fuzz::Guarded([&] { fuzz::Keep(CheckEgaisUploadAnswer(answer, true).size()); });
    fuzz::Keep(answer.Error.size() + answer.Sign.size() + answer.Text.size());
    for (const char* kind : {"WayBill_v3", "WayBill_v4", "FORM2REGINFO", "Ticket", "ReplyRests_v2", "ReplyRestsShop_v2"})
        fuzz::Guarded([&] {
            const TEgaisDocFields f =
                ReadEgaisDocFields(QStringLiteral("http://m/opt/out/") + QLatin1String(kind) + QStringLiteral("/1"), bytes);
            fuzz::Keep(f.TypeDoc.size() + f.IdExtern.size() + f.DateDoc.size() + f.NumberDoc.size() + f.NameOrg.size()
                       + f.IdOrgExtern.size() + f.RecCount + qsizetype(f.Summary.raw() & 1));
        });
    return 0;
}

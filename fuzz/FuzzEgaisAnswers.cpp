// The EGAIS transport module's answers: the list of waiting documents and the answer to an upload,
// every item and field read as the callers read them.
#include "fuzz/FuzzSupport.h"
#include "marking/EgaisTransport.h"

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
    return 0;
}

// The retirement registrar's answers to a status poll (JSON): every mark entry read as the poll
// stores it. An answer out of form is refused with the client's exception.
#include "fuzz/FuzzSupport.h"
#include "mdlp/MDLPRRUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(QByteArrayView(data, qsizetype(size)));
    fuzz::Guarded([&] {
        const TMDLPRRUtils::TRRPollAnswer a = TMDLPRRUtils::ParseRRPollAnswer(answer);
        fuzz::Keep(a.Status.size() + a.ErrorDescription.size());
        for (const auto& m : a.Marks)
            fuzz::Keep(m.Position + TMDLPRRUtils::GetRRDeviceErrorText(m.DeviceError).size()
                       + TMDLPRRUtils::GetRRFlcErrorText(m.FlcError).size() + m.Json.size());
    });
    return 0;
}

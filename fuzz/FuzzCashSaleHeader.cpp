// The sale header a close keeps beside the unsaved-check file ("<window>_cashform.close.json"):
// read as the window reads it at opening, then written back and read again, which must give the
// same header.
#include "cash/CashCloseState.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::Guarded([&] {
        TCashSaleHeader h;
        try {
            h = TCashSaleHeader::FromJson(text);
        } catch (const Exception&) {
            return;
        }
        const QByteArray again = h.ToJson();
        TCashSaleHeader back;
        try {
            back = TCashSaleHeader::FromJson(again);
        } catch (const Exception&) {
            fprintf(stderr, "fuzz: the sale header written back does not read\n");
            std::abort();
        }
        if (back.ToJson() != again) {
            fprintf(stderr, "fuzz: the sale header written back does not read the same\n");
            std::abort();
        }
    });
    return 0;
}

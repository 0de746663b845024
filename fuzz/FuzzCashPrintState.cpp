// The cash window's print-state journal ("<window>_cashform.print.jnl", or the single JSON file of
// earlier versions): read as printing reads it, every group used, then written back as a journal
// line and read again, which must give the same state.
#include "cash/CashPrintState.h"
#include "fuzz/FuzzSupport.h"

// Only the first read may refuse the input; after that, a refusal or a difference in the compared
// fields aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray last = TCashPrintState::LastJournalState(input);
    // With no journal line found, last is empty and the whole input is read as one JSON state.
    // Both branches are named objects, so the reference binds without a copy.
    const QByteArray& text = last.isEmpty() ? input : last;
    fuzz::Guarded([&] {
        TCashPrintState s;
        try {
            s = TCashPrintState::FromJson(text);
        } catch (const Exception&) {
            return;
        }
        for (const TCashGroupState& g : s.Groups)
            fuzz::Keep(g.Basis + g.TaxType + g.Rows.size() + int(g.State) + g.Answer.NumberDoc + g.Answer.SignDocFN.size()
                       + g.Summary.raw() + qsizetype(g.Time.isValid()));
        fuzz::Keep(s.CheckGuid.size() + s.KeptChequeString.size() + s.KeptChequeSummary.raw());
        TCashPrintState back;
        try {
            // The new line is put after the original input, so LastJournalState must pick it over
            // any older line there. The newline before it ends an input whose last line was cut
            // short.
            back = TCashPrintState::FromJson(TCashPrintState::LastJournalState(input + '\n' + TCashPrintState::JournalLine(s.ToJson())));
        } catch (const Exception&) {
            fprintf(stderr, "fuzz: the print state written back does not read\n");
            std::abort();
        }
        bool same = back.CheckGuid == s.CheckGuid && back.KeptChequeString == s.KeptChequeString
                    && back.KeptChequeSummary == s.KeptChequeSummary && back.CardPaying == s.CardPaying
                    && back.CardSummary == s.CardSummary
                    && back.Groups.size() == s.Groups.size();
        // Since same already includes equal group counts, the loop runs only when back.Groups[i]
        // exists for each i, and it stops at the first group that differs.
        for (qsizetype i = 0; same && i < s.Groups.size(); ++i) {
            const TCashGroupState &a = s.Groups[i], &b = back.Groups[i];
            same = a.Basis == b.Basis && a.TaxType == b.TaxType && a.Rows == b.Rows && a.State == b.State
                   && a.Answer == b.Answer && a.Summary == b.Summary && a.Card == b.Card;
        }
        if (!same) {
            fprintf(stderr, "fuzz: the print state written back does not read the same\n");
            std::abort();
        }
    });
    return 0;
}

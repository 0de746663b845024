// The price formulas and the class TSummary called from scripts in both dialects.
#include "scripting/modules/tests/ScriptCorpus.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"

namespace {

// Checks price arithmetic through scripts, with a table of snippets and their expected text and
// two tests over it. The first test puts default tax settings in place and runs the rows; the
// second compares the rows with the names the module declares. The functions are called directly,
// while the class is created, filled, read and freed inside the script.
const CorpusRow TaxRows[] = {
    {"GetSummary", "var Result: string;\nbegin\n  Result := CurrToStr(GetSummary(stNDS, 118, 18)) + ' ' + CurrToStr(GetSummary(stSummaryNoNDS, 118, 18)) + ' '"
                   " + CurrToStr(GetSummary(stNDS, 118, 18, 20, 10)) + ' ' + CurrToStr(getsummary(2, 118, -100));\nend.",
     "var Result = CurrToStr(GetSummary(2, 118, 18)) + ' ' + CurrToStr(GetSummary(1, 118, 18)) + ' '"
     " + CurrToStr(GetSummary(2, 118, 18, 20, 10)) + ' ' + CurrToStr(GetSummary(2, 118, -100));",
     "18 100 0 0"},
    {"GetSummaryP", "var Result: string;\nbegin\n  Result := CurrToStr(GetSummaryP(stSummaryFull, 12.5, 2, 20)) + ' ' + CurrToStr(GetSummaryP1(stSummaryFull, 10, 3, 2, 10));\nend.",
     "var Result = CurrToStr(GetSummaryP(0, 12.5, 2, 20)) + ' ' + CurrToStr(GetSummaryP1(0, 10, 3, 2, 10));", "25 15"},
    {"GetSummarySQL", "var Result: string;\nbegin\n  Result := GetSummarySQL(stSummaryFull, 'price', 'qty', 'nds', '');\nend.",
     "var Result = GetSummarySQL(0, 'price', 'qty', 'nds', '');", "cast(qty*price as tmoney_null)"},
    {"mark-up formulas",
     "CurrToStr(GetOutPriceFromFirstPercent(25, 110, 100, 0, 0, 0, 0, 0, 0, 0, 0)) + ' ' + FloatToStr(GetPercent(120, 0))"
     " + ' ' + FloatToStr(GetFirstPercent(125, 110, 100, 0, 0, 0, 0, 0, 0, 0)) + ' '"
     " + CurrToStr(GetMaxPriceFromRegistry(20, 10, 100, 0, 20, 10, 1, 0, 0)) + ' ' + FloatToStr(CheckMaxPercent(7, 100, False, False))"
     " + ' ' + FloatToStr(GetMaxPercentOpt(100, False, False))",
     nullptr, "125 100 25 141 7 0"},
    {"TSummary",
     "var Result: string; S: TSummary;\nbegin\n  S := TSummary.Create(nil);\n  S.AddIndex(20);\n  S.CurrQuantity := 2;\n"
     "  S.CurrNDSOut := 20; S.CurrNDSSup := 20; S.CurrPriceOut := 125; S.CurrPriceSup := 100;\n  S.Add;\n"
     "  Result := CurrToStr(S.GetSummaryOUT) + ' ' + CurrToStr(S.GetSummarySUP(20)) + ' ' + CurrToStr(S.GetSummaryNDSOUT(20, 20))"
     " + ' ' + CurrToStr(S.GetSummaryMargin) + ' ' + CurrToStr(S.GetSummaryPercent) + ' ' + IntToStr(S.GetIndexCount)"
     " + ' ' + IntToStr(S.GetValue(S.GetIndex(20))) + ' ' + CurrToStr(S.GetSummaryOUT1 + S.GetSummaryIn + S.GetSummaryNDSOUT1"
     " + S.GetSummaryNDSSUP + S.GetSummaryNDSIn) + ' ' + CurrToStr(S.CurrPriceOut);\n  S.ClearTMP;\n  S.Clear;\n"
     "  Result := Result + ' ' + CurrToStr(S.GetSummaryOUT);\n  S.Free;\nend.",
     "var S = new TSummary(null);\nS.AddIndex(20);\nS.CurrQuantity = 2;\nS.CurrNDSOut = 20; S.CurrNDSSup = 20;"
     " S.CurrPriceOut = 125; S.CurrPriceSup = 100;\nS.Add();\n"
     "var Result = CurrToStr(S.GetSummaryOUT()) + ' ' + CurrToStr(S.GetSummarySUP(20)) + ' ' + CurrToStr(S.GetSummaryNDSOUT(20, 20))"
     " + ' ' + CurrToStr(S.GetSummaryMargin()) + ' ' + CurrToStr(S.GetSummaryPercent()) + ' ' + S.GetIndexCount()"
     " + ' ' + S.GetValue(S.GetIndex(20)) + ' ' + CurrToStr(S.GetSummaryOUT1() + S.GetSummaryIn() + S.GetSummaryNDSOUT1()"
     " + S.GetSummaryNDSSUP() + S.GetSummaryNDSIn()) + ' ' + CurrToStr(S.CurrPriceOut);\nS.ClearTMP();\nS.Clear();\n"
     "Result = Result + ' ' + CurrToStr(S.GetSummaryOUT());\nS.Free();\n",
     "250 200 41,6667 50 25 2 20 33,3333 0 0"},
    {"TSummary properties",
     "var Result: string; S: TSummary;\nbegin\n  S := TSummary.Create(nil);\n  S.CurrQuantity := 1; S.CurrNDSIn := 10;"
     " S.CurrPriceOut1 := 1; S.CurrPriceIn := 2; S.CurrSummaryOut := 3; S.CurrSummaryOut1 := 4; S.CurrSummarySup := 5;"
     " S.CurrSummaryIn := 6; S.CurrSummaryNDSOut := 7; S.CurrSummaryNDSOut1 := 8; S.CurrSummaryNDSSup := 9;"
     " S.CurrSummaryNDSIn := 10; S.Caption := 'Итого'; S.FreeOnClose := True;\n"
     "  Result := CurrToStr(S.CurrPriceOut1 + S.CurrPriceIn + S.CurrSummaryOut + S.CurrSummaryOut1 + S.CurrSummarySup"
     " + S.CurrSummaryIn + S.CurrSummaryNDSOut + S.CurrSummaryNDSOut1 + S.CurrSummaryNDSSup + S.CurrSummaryNDSIn)"
     " + ' ' + IntToStr(S.CurrNDSIn) + ' ' + S.Caption + ' ' + VarToStr(S.FreeOnClose) + ' ' + VarToStr(S.Visible);\n"
     "  S.Free;\nend.",
     "var S = new TSummary(null);\nS.CurrQuantity = 1; S.CurrNDSIn = 10; S.CurrPriceOut1 = 1; S.CurrPriceIn = 2;"
     " S.CurrSummaryOut = 3; S.CurrSummaryOut1 = 4; S.CurrSummarySup = 5; S.CurrSummaryIn = 6; S.CurrSummaryNDSOut = 7;"
     " S.CurrSummaryNDSOut1 = 8; S.CurrSummaryNDSSup = 9; S.CurrSummaryNDSIn = 10; S.Caption = 'Итого'; S.FreeOnClose = true;\n"
     "var Result = CurrToStr(S.CurrPriceOut1 + S.CurrPriceIn + S.CurrSummaryOut + S.CurrSummaryOut1 + S.CurrSummarySup"
     " + S.CurrSummaryIn + S.CurrSummaryNDSOut + S.CurrSummaryNDSOut1 + S.CurrSummaryNDSSup + S.CurrSummaryNDSIn)"
     " + ' ' + S.CurrNDSIn + ' ' + S.Caption + ' ' + VarToStr(S.FreeOnClose) + ' ' + VarToStr(S.Visible);\nS.Free();\n",
     "55 10 Итого True False"},
};

// In the properties row the ten amounts are 1 to 10 and add up to 55, so a property that loses its
// value lowers the sum. JScript writes the kinds as numbers: 0 for stSummaryFull, 1 for
// stSummaryNoNDS and 2 for stNDS.
TEST(TFunctions_TaxSummary, CorpusRunsInBothDialects)
{
    // The expected amounts hold for default settings, so these are applied before any row runs.
    // The object needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before CheckCorpus starts.
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, TTaxSummaryValues{});
    CheckCorpus(TaxRows);
}

TEST(TFunctions_TaxSummary, EveryDeclarationIsReached)
{
    const QStringList declared = CorpusDeclaredNames(QStringLiteral("TFunctions_TaxSummary"));
    // One known name proves that the list was really filled; an empty list would make the next
    // check pass for nothing.
    EXPECT_TRUE(declared.contains(QStringLiteral("GetSummarySQL")));
    // On failure the left-over names are printed, and each of them needs a row that calls it.
    EXPECT_EQ("", CorpusUnreached(declared, TaxRows).join(u' ').toStdString());
}

} // namespace

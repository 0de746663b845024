// The EGAIS functions from a script: an act of discrepancies for an imported invoice, an unknown
// invoice, and the import run with the module unreachable.
#include "marking/MarkingRegistration.h"
#include "marking/tests/EgaisOutTestSupport.h"

#include "scripting/FastScriptUnit.h"

namespace {

// Compiles small scripts that call the marking functions and returns their result as text.
class EgaisScriptsTest : public EgaisOutTest
{
protected:
    void SetUp() override
    {
        EgaisOutTest::SetUp();
        // Comes after the base set-up and before any script is compiled, since Compile must
        // already know the functions the scripts call.
        RegisterMarking();
    }
    // Takes a call as text and picks the script by it: exactly "Import", or otherwise the Confirm
    // script. The scripts hand back the var parameter t through their result, with the boolean
    // placed before it as "True;" or "False;".
    QString Run(const QString& Function)
    {
        TMyFastScript script;
        script.Lines = (Function == QStringLiteral("Import") ? QStringLiteral(R"(
function Import: string;
var t: string;
begin
  ImportEgaisDocuments(t);
  Result := t;
end;
begin
end.)")
                                                              : QStringLiteral(R"(
function Confirm(ID: Int64): string;
var t: string; b: boolean;
begin
  b := ExportEGAISInvoiceConfirm(ID, 3, 'Недовоз', t);
  if b then Result := 'True;' + t else Result := 'False;' + t;
end;
begin
end.)"))
                           .split(u'\n');
        EXPECT_TRUE(script.Compile()) << script.GetErrorString().toStdString();
        const qsizetype open = Function.indexOf(u'(');
        // Handles a single integer argument. For "Confirm(424242)" the bracket is at 7, mid(8)
        // gives "424242)", and chopped(1) removes the closing bracket.
        const QVariantList args = open < 0 ? QVariantList() : QVariantList{Function.mid(open + 1).chopped(1).toLongLong()};
        return script.CallFunction(open < 0 ? Function : Function.left(open), args).toString();
    }
};

} // namespace

TEST_F(EgaisScriptsTest, ExportEGAISInvoiceConfirm)
{
    const qint64 invoice = ImportInvoice(Data(QStringLiteral("egais_supplier_waybill_v4.xml")));
    ImportRow(invoice, "FB-SUP-1", "FB-OUR-1", 10, 1);
    EXPECT_EQ(QStringLiteral("True;Подтверждение отправлено"), Run(QStringLiteral("Confirm(%1)").arg(invoice)));
    const QString act = QString::fromUtf8(Sent().Data);
    EXPECT_TRUE(act.contains(QStringLiteral("<wa:IsAccept>Differences</wa:IsAccept>")));
    EXPECT_TRUE(act.contains(QStringLiteral("<wa:RealQuantity>9</wa:RealQuantity>")));
    // An unknown invoice comes back to the script as False with a message, not as an exception
    // that would stop it.
    EXPECT_EQ(QStringLiteral("False;Не найден документ с ID = 424242"), Run(QStringLiteral("Confirm(424242)")));
}

TEST_F(EgaisScriptsTest, ImportEgaisDocumentsWithTheModuleUnreachable)
{
    AppIniFile().SetEgaisUrl(QStringLiteral("http://127.0.0.1:1"));
    // The import must return normally and report the failure in its log, naming the address it
    // tried.
    const QString log = Run(QStringLiteral("Import"));
    EXPECT_TRUE(log.contains(QStringLiteral("127.0.0.1:1"))) << log.toStdString();
}

// The variant files of the runner: names, values, and the ini text written from a report and
// applied to it.
#include "reports/designer/RepoEdit.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsWords.h"
#include "gui/kmGraphicsDraw.h"
#include "gui/kmShowHintUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "platform/report/QuickRep.h"
#include "platform/report/REBarCodeUnit.h"
#include "reports/RepoManagerUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

// ---- names and values -------------------------------------------------------------------------

QString RepoEditFolder()
{
    return GetLocalReportsDir();
}

// Missing parent folders are created too, and an existing folder counts as success, so this can be
// called again at any time.
void InitRepoEditFolders()
{
    QDir().mkpath(RepoEditFolder());
}

QString RepoEditQRIniFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("qr.ini");
}

// Replaces every character that is neither a letter or digit nor in the allowed list with an
// underscore, keeping the length: "Q1 [new]/2" becomes "Q1 _new__2". Square brackets are not in
// the list, which keeps them free to delimit the variant in the file name. Two different names can
// give the same result, as "a/b" and "a:b" do.
QString CorrectVariantName(const QString& Name)
{
    static const QString allowed = QStringLiteral(" `~@#№;$%^&()-_+=,.");
    QString out = Name;
    for (QChar& c : out) {
        if (!IsAlphaDigit(c) && !allowed.contains(c))
            c = u'_';
    }
    return out;
}

// Builds Report[Variant].qrsa, the form that ParseRepoFileName takes apart. Only the variant part
// is corrected; the report name goes in as it is. The folder is put in front without adding a
// separator, so both folder functions have to return a path that ends in one.
QString RepoEditVariantFileName(const QString& ReportName, const QString& VariantName, bool IsDBFile)
{
    const QString name = ReportName + u'[' + CorrectVariantName(VariantName) + QStringLiteral("].qrsa");
    // Without a files interface a request for a database file falls back to the local folder.
    if (IsDBFile && GetDBFilesInterface())
        return RepoEditStoreFolder() + name;
    return RepoEditFolder() + name;
}

// Splits a variant file name into report and variant: for "Sales[Q1].qrsa" the base name has 9
// characters with the bracket at 5, so the variant is the 9 - 5 - 2 = 2 characters from position
// 6. A name without the bracket pair returns the parameters as constructed.
RepoFileNameParams ParseRepoFileName(const QString& FileName)
{
    QString name = FileName;
    // Backslashes are unified first, so that a Windows path is split correctly on any platform.
    name.replace(u'\\', u'/');
    // completeBaseName drops only the last suffix, so dots inside a variant survive:
    // "Sales[v1.2].qrsa" gives "v1.2".
    name = QFileInfo(name.section(u'/', -1)).completeBaseName();
    RepoFileNameParams params;
    const qsizetype open = name.indexOf(u'[');
    if (!name.endsWith(u']') || open < 0)
        return params;
    params.ReportName = name.left(open);
    params.Variant = name.mid(open + 1, name.size() - open - 2);
    // Empty brackets still mean a variant file; the dash sets it apart from a name that has no
    // brackets at all.
    if (params.Variant.isEmpty())
        params.Variant = QStringLiteral("-");
    return params;
}

QString RepoEditPrintSettingsFileName(const QString& ReportName)
{
    return GetAppLocalDataFolder() + QStringLiteral("RepoEdit/") + ReportName + QStringLiteral(".ini");
}

// Text that is not a whole number, or does not fit an int, gives 0, just as a real "0" does. Where
// the difference matters, the caller has to check first that the key exists.
int RepoEditStrToInt(const QString& S)
{
    bool ok = false;
    const int value = S.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Only blank text and the listed spellings are false, in any case and with outer spaces ignored.
// Everything else is true, so "2" and "T" are true, and so is "NO".
bool RepoEditStrToBool(const QString& S)
{
    const QString s = S.trimmed().toUpper();
    return !(s.isEmpty() || s == u"0" || s == u"FALSE" || s == u"F" || s == u".F.");
}

// Accepts a comma or a dot as the decimal sign, whatever the user's locale: "12,5" and "12.5" both
// give 12.5. Text holding both, such as "1,234.5", turns into "1.234.5", which does not parse and
// gives 0.
double RepoEditStrToFloat(const QString& S)
{
    QString s = S.trimmed();
    s.replace(u',', u'.');
    bool ok = false;
    const double value = QLocale::c().toDouble(s, &ok);
    return ok ? value : 0;
}

// Writes a dot as the decimal sign in every locale, with up to 15 significant digits and no
// trailing zeros, so 25.4 is stored as "25.4". RepoEditStrToFloat reads it back.
QString RepoEditFloatToStr(double Value)
{
    return QString::number(Value, 'g', 15);
}

// An ini value has to stay on one line, so line breaks are swapped for a marker that
// DecodeEnterSeparator turns back.
QString EncodeEnterSeparator(const QString& S)
{
    QString out = S;
    // The pair goes first; replacing the bare line feed first would leave a stray carriage return
    // in front of each marker.
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<ENTERSEPARATOR>"));
    out.replace(u'\n', QStringLiteral("<ENTERSEPARATOR>"));
    return out;
}

// Every marker becomes a carriage return and line feed, so text saved with bare line feeds comes
// back with the longer breaks. The marker is matched in any letter case.
QString DecodeEnterSeparator(const QString& S)
{
    QString out = S;
    out.replace(QStringLiteral("<ENTERSEPARATOR>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    return out;
}

// ---- writing ----------------------------------------------------------------------------------

namespace {

// These numbers are part of the file format and differ from Qt's own enum values, so changing one
// alters the meaning of variants already saved. A style with no number of its own is stored as 0,
// solid.
int PenStyleOrdinal(Qt::PenStyle Style)
{
    switch (Style) {
    case Qt::DashLine:
        return 1;
    case Qt::DotLine:
        return 2;
    case Qt::DashDotLine:
        return 3;
    case Qt::DashDotDotLine:
        return 4;
    case Qt::NoPen:
        return 5;
    default:
        return 0;
    }
}

// Inverse of PenStyleOrdinal. Number 6 is accepted as a second solid style though it is never
// written, so it turns into 0 at the next save. The range check keeps a bad number from the file
// out of the array.
Qt::PenStyle PenStyleOfOrdinal(int Ordinal)
{
    static const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                          Qt::DashDotDotLine, Qt::NoPen, Qt::SolidLine};
    return Ordinal >= 0 && Ordinal < 7 ? styles[Ordinal] : Qt::SolidLine;
}

// The position in the table is the number in the file: 0 is a solid fill and 1 is no fill.
// BrushStyleOrdinal searches the same table, so an entry added here also needs both bounds of 8
// raised.
Qt::BrushStyle BrushStyleOfOrdinal(int Ordinal)
{
    static const Qt::BrushStyle styles[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                            Qt::FDiagPattern, Qt::BDiagPattern, Qt::CrossPattern,
                                            Qt::DiagCrossPattern};
    return Ordinal >= 0 && Ordinal < 8 ? styles[Ordinal] : Qt::SolidPattern;
}

// Searches the reading table, so the two directions cannot drift apart. A brush that is not in the
// table, such as a gradient, is stored as 0, solid.
int BrushStyleOrdinal(Qt::BrushStyle Style)
{
    for (int i = 0; i < 8; ++i) {
        if (BrushStyleOfOrdinal(i) == Style)
            return i;
    }
    return 0;
}

// Writes the keys of one section in the order they come.
struct TVariantWriter
{
    // Borrowed, not owned: the ini object has to outlive the writer.
    TCustomIniFile& Ini;
    // Fixed for the life of the writer, so WriteVariant makes a new one for each component.
    QString Section;
    void Str(const QString& Key, const QString& Value) { Ini.WriteString(Section, Key, Value); }
    // For values that may hold line breaks; a plain Str would pass them to the ini file unencoded.
    void Text(const QString& Key, const QString& Value) { Str(Key, EncodeEnterSeparator(Value)); }
    void Int(const QString& Key, int Value) { Str(Key, QString::number(Value)); }
    void Bool(const QString& Key, bool Value) { Str(Key, Value ? QStringLiteral("1") : QStringLiteral("0")); }
    void Float(const QString& Key, double Value) { Str(Key, RepoEditFloatToStr(Value)); }
    // Stored as the decimal TColor number, which the reader turns back with TColorToQColor.
    void Color(const QString& Key, const QColor& Value) { Int(Key, QColorToTColor(Value)); }

    void Frame(const TQRFrame& F)
    {
        Color(QStringLiteral("Frame.Color"), F.Color);
        Bool(QStringLiteral("Frame.DrawBottom"), F.DrawBottom);
        Bool(QStringLiteral("Frame.DrawLeft"), F.DrawLeft);
        Bool(QStringLiteral("Frame.DrawTop"), F.DrawTop);
        Bool(QStringLiteral("Frame.DrawRight"), F.DrawRight);
        Int(QStringLiteral("Frame.Width"), F.Width);
        Int(QStringLiteral("Frame.Style"), PenStyleOrdinal(F.Style));
    }
    void Font(const TQRComponent& C)
    {
        // A constant, whatever the font; the reader ignores this key and Font.Pitch.
        Int(QStringLiteral("Font.Charset"), 204);
        Color(QStringLiteral("Font.Color"), C.FontColor);
        // Height in pixels at 96 dpi with a minus sign: 12 points give -16, and 10 points give
        // 13.33, stored as -13.
        Int(QStringLiteral("Font.Height"), -qRound(C.Font.pointSizeF() * 96 / 72));
        Str(QStringLiteral("Font.Name"), C.Font.family());
        Int(QStringLiteral("Font.Pitch"), C.Font.fixedPitch() ? 2 : 0);
        Int(QStringLiteral("Font.Size"), qRound(C.Font.pointSizeF()));
    }
    void Styles(const QFont& F)
    {
        Bool(QStringLiteral("Font.Style.IsBold"), F.bold());
        Bool(QStringLiteral("Font.Style.IsItalic"), F.italic());
        Bool(QStringLiteral("Font.Style.IsUnderline"), F.underline());
        Bool(QStringLiteral("Font.Style.IsStrikeOut"), F.strikeOut());
    }
};

// The class name is the value of TYPE, and CreateFromSection compares it with fixed upper-case
// names. Renaming a component class would therefore stop saved sections from creating it.
QString UpperClassName(const QObject* O)
{
    return QString::fromLatin1(O->metaObject()->className()).toUpper();
}

// The report's components in creation order, parents before their children.
QList<TQRComponent*> ReportComponents(TQuickRep* Report)
{
    // The report itself is not in the list, which is why WriteVariant handles it separately.
    return Report->findChildren<TQRComponent*>(Qt::FindChildrenRecursively);
}

// Writes the keys shared by all components, then those of the first class that matches.
// ApplyComponent reads the same keys back, so a key added here needs its counterpart there.
void WriteComponent(TVariantWriter& W, TQRComponent* C, bool IsReport)
{
    // The report gets no position keys; its size is carried by the PAGE keys.
    if (!IsReport) {
        W.Int(QStringLiteral("TOP"), C->Top);
        W.Int(QStringLiteral("LEFT"), C->Left);
        W.Int(QStringLiteral("WIDTH"), C->Width);
        W.Int(QStringLiteral("HEIGHT"), C->Height);
        W.Bool(QStringLiteral("ENABLED"), C->Enabled);
    }
    W.Str(QStringLiteral("TYPE"), UpperClassName(C));
    // The upper-case name still finds the parent on reading because FindComponent ignores case.
    // The report has no parent here and gets an empty value.
    W.Str(QStringLiteral("PARENT"), IsReport || !C->parent() ? QString() : C->parent()->objectName().toUpper());
    auto* shape = qobject_cast<TQRShape*>(C);
    // A shape keeps its fill in a brush, other components in Color and Transparent. Both share the
    // same keys: style 1 means no fill in the brush table, so a transparent component is written
    // as 1 and an opaque one as 0.
    W.Color(QStringLiteral("BRUSH.COLOR"), shape ? shape->Brush.color() : C->Color);
    W.Int(QStringLiteral("BRUSH.STYLE"), shape ? BrushStyleOrdinal(shape->Brush.style()) : (C->Transparent ? 1 : 0));
    W.Frame(C->Frame);

    if (auto* label = qobject_cast<TQRCustomLabel*>(C)) {
        // The same colour as BRUSH.COLOR once more. On reading this key is applied second, so it
        // wins if a file holds two different values.
        W.Color(QStringLiteral("Color"), C->Color);
        W.Int(QStringLiteral("Alignment"), label->Alignment);
        W.Bool(QStringLiteral("AutoSize"), label->AutoSize);
        // Under labels and rich text this key carries AutoStretch; under images it carries their
        // Stretch property.
        W.Bool(QStringLiteral("Stretch"), label->AutoStretch);
        W.Font(*C);
        W.Bool(QStringLiteral("WordWrap"), label->WordWrap);
        W.Styles(C->Font);
        W.Bool(QStringLiteral("Transparent"), C->Transparent);
        if (auto* l = qobject_cast<TQRLabel*>(C)) {
            W.Text(QStringLiteral("CAPTION"), l->Caption);
        } else if (auto* t = qobject_cast<TQRDBText*>(C)) {
            W.Text(QStringLiteral("MASK"), t->Mask);
            W.Text(QStringLiteral("Field"), t->DataField);
        } else if (qobject_cast<TQRMemo*>(C)) {
            // What is stored is the name of the file the lines were loaded from, not the text of
            // the memo. ApplyLines loads that file again.
            W.Text(QStringLiteral("LINES"), TRepoEdit::GetDopParam(C, QStringLiteral("LINES")));
        } else if (auto* e = qobject_cast<TQRExpr*>(C)) {
            W.Text(QStringLiteral("MASK"), e->Mask);
            W.Text(QStringLiteral("EXPRESSION"), e->Expression);
            W.Bool(QStringLiteral("RESETAFTERPRINT"), e->ResetAfterPrint);
        } else if (auto* s = qobject_cast<TQRSysData*>(C)) {
            W.Text(QStringLiteral("TEXT"), s->Text);
            W.Int(QStringLiteral("DATA"), s->Data);
        }
    } else if (auto* rich = qobject_cast<TQRRichText*>(C)) {
        W.Font(*C);
        W.Styles(C->Font);
        W.Color(QStringLiteral("Color"), C->Color);
        W.Int(QStringLiteral("Alignment"), rich->Alignment);
        W.Bool(QStringLiteral("Stretch"), rich->AutoStretch);
        W.Text(QStringLiteral("LINES"), TRepoEdit::GetDopParam(C, QStringLiteral("LINES")));
    } else if (auto* image = qobject_cast<TQRImage*>(C)) {
        W.Bool(QStringLiteral("Transparent"), C->Transparent);
        W.Bool(QStringLiteral("Stretch"), image->Stretch);
        W.Bool(QStringLiteral("AutoSize"), image->AutoSize);
        W.Bool(QStringLiteral("CENTER"), image->Center);
        // As with LINES, only the name of the picture file is kept, so the picture itself does not
        // travel with the variant.
        W.Text(QStringLiteral("PICTURE"), TRepoEdit::GetDopParam(C, QStringLiteral("PICTURE")));
    } else if (auto* dbImage = qobject_cast<TQRDBImage*>(C)) {
        W.Bool(QStringLiteral("Stretch"), dbImage->Stretch);
        W.Bool(QStringLiteral("CENTER"), dbImage->Center);
        W.Text(QStringLiteral("FIELD"), dbImage->DataField);
    } else if (shape) {
        W.Int(QStringLiteral("SHAPE"), shape->Shape);
        W.Color(QStringLiteral("PEN.COLOR"), shape->Pen.color());
        W.Int(QStringLiteral("PEN.MODE"), shape->PenMode);
        W.Int(QStringLiteral("PEN.STYLE"), PenStyleOrdinal(shape->Pen.style()));
        W.Int(QStringLiteral("PEN.WIDTH"), shape->Pen.width());
        W.Float(QStringLiteral("ROUNDFACTOR"), shape->RoundFactor);
    } else if (auto* bar = qobject_cast<TREBarcode*>(C)) {
        W.Bool(QStringLiteral("Transparent"), C->Transparent);
        W.Font(*C);
        W.Styles(C->Font);
        W.Color(QStringLiteral("Color"), C->Color);
        W.Color(QStringLiteral("BARColor"), bar->BarColor);
        W.Int(QStringLiteral("BARCODETYPE"), int(bar->BarCodeType));
        W.Bool(QStringLiteral("ADDCHECKCHAR"), bar->AddCheckChar);
        W.Bool(QStringLiteral("BEARERBARS"), bar->BearerBars);
        W.Bool(QStringLiteral("SHOWCODE"), bar->ShowCode);
        W.Bool(QStringLiteral("SHOWGUARDCHARS"), bar->ShowGuardChars);
        W.Bool(QStringLiteral("TALLGUARDBARS"), bar->TallGuardBars);
        W.Float(QStringLiteral("BARTOSPACERATIO"), bar->BarToSpaceRatio);
        W.Float(QStringLiteral("BARWIDTH"), bar->BarWidth);
        W.Int(QStringLiteral("CODE128SUBSET"), int(bar->Code128Subset));
        W.Text(QStringLiteral("VALUE"), bar->Value);
        W.Text(QStringLiteral("SUPPLEMENTALVALUE"), bar->SupplementalValue);
        W.Bool(QStringLiteral("CHECKFORMAT"), bar->CheckFormat);
        W.Bool(QStringLiteral("NULLSBEFORE"), bar->NullsBefore());
    } else if (IsReport) {
        W.Font(*C);
        W.Styles(C->Font);
    } else if (auto* band = qobject_cast<TQRCustomBand*>(C)) {
        W.Font(*C);
        W.Styles(C->Font);
        W.Int(QStringLiteral("Aligntobottom"), band->AlignToBottom ? 1 : 0);
        W.Color(QStringLiteral("Color"), C->Color);
        W.Bool(QStringLiteral("FORCENEWCOLUMN"), band->ForceNewColumn);
        W.Bool(QStringLiteral("FORCENEWPAGE"), band->ForceNewPage);
        W.Int(QStringLiteral("BANDTYPE"), band->BandType);
        if (auto* group = qobject_cast<TQRGroup*>(C))
            W.Text(QStringLiteral("EXPRESSION"), group->Expression);
    }
}

} // namespace

// Writes the report section first and then one section per named component. Without a report the
// section is called REPORT, a name IsReportSection accepts.
void TRepoEdit::WriteVariant(TCustomIniFile& Ini)
{
    TQuickRep* rep = FThReport;
    const QString section = rep ? rep->objectName() : QStringLiteral("REPORT");
    TVariantWriter w{Ini, section};
    w.Bool(QStringLiteral("ENABLED"), Enabled);
    // A disabled variant consists of the ENABLED key alone.
    if (!Enabled || !rep)
        return;
    w.Int(QStringLiteral("ZOOM"), rep->Zoom);
    w.Float(QStringLiteral("PAGE.BOTTOMMARGIN"), rep->Page.BottomMargin);
    w.Float(QStringLiteral("PAGE.LEFTMARGIN"), rep->Page.LeftMargin);
    w.Float(QStringLiteral("PAGE.TOPMARGIN"), rep->Page.TopMargin);
    w.Float(QStringLiteral("PAGE.RIGHTMARGIN"), rep->Page.RightMargin);
    w.Float(QStringLiteral("PAGE.COLUMNSPACE"), rep->Page.ColumnSpace);
    w.Float(QStringLiteral("PAGE.LENGTH"), rep->Page.Length);
    w.Float(QStringLiteral("PAGE.WIDTH"), rep->Page.Width);
    w.Int(QStringLiteral("PAGE.ORIENTATION"), rep->Page.Orientation);
    w.Int(QStringLiteral("PAGE.PAPERSIZE"), rep->Page.PaperSize);
    w.Bool(QStringLiteral("PAGE.RULER"), rep->Page.Ruler);
    w.Int(QStringLiteral("PAGE.COLUMNS"), rep->Page.Columns);
    w.Int(QStringLiteral("PRINTERSETTINGS.OUTPUTBIN"), rep->PrinterSettings.OutputBin);
    w.Bool(QStringLiteral("PRINTERSETTINGS.DUPLEX"), rep->PrinterSettings.Duplex);
    w.Bool(QStringLiteral("PRINTIFEMPTY"), rep->PrintIfEmpty);
    w.Bool(QStringLiteral("FIRSTPAGEHEADER"), rep->Options.FirstPageHeader);
    w.Bool(QStringLiteral("LASTPAGEFOOTER"), rep->Options.LastPageFooter);
    w.Bool(QStringLiteral("SNAPTOGRID"), rep->SnapToGrid);
    w.Int(QStringLiteral("UNITS"), rep->Units);
    // Goes into the same section as the page keys above, since the writer is the same.
    WriteComponent(w, rep, true);
    for (TQRComponent* c : ReportComponents(rep)) {
        // The name is the section, and the only way to find the component again on reading, so an
        // unnamed one cannot be stored.
        if (c->objectName().isEmpty())
            continue;
        TVariantWriter cw{Ini, c->objectName()};
        WriteComponent(cw, c, false);
    }
}

// ---- reading ----------------------------------------------------------------------------------

namespace {

// Reads the keys of one section; absent keys leave their property alone.
struct TVariantReader
{
    // Borrowed like the writer's; the reader must not outlive it.
    TCustomIniFile& Ini;
    QString Section;
    // Separates a missing key from an empty one, which Str alone cannot do because it returns an
    // empty string for both.
    bool Has(const QString& Key) const { return Ini.ValueExists(Section, Key); }
    QString Str(const QString& Key) const { return Ini.ReadString(Section, Key, QString()); }
    void Text(const QString& Key, QString& Value) const
    {
        if (Has(Key))
            Value = DecodeEnterSeparator(Str(Key));
    }
    // T may be an int or an enum, hence the explicit conversion. A key that is present but not
    // numeric sets the value to 0; it does not leave it alone.
    template <class T>
    void Int(const QString& Key, T& Value) const
    {
        if (Has(Key))
            Value = T(RepoEditStrToInt(Str(Key)));
    }
    void Bool(const QString& Key, bool& Value) const
    {
        if (Has(Key))
            Value = RepoEditStrToBool(Str(Key));
    }
    void Float(const QString& Key, double& Value) const
    {
        if (Has(Key))
            Value = RepoEditStrToFloat(Str(Key));
    }
    void Color(const QString& Key, QColor& Value) const
    {
        if (Has(Key))
            Value = TColorToQColor(RepoEditStrToInt(Str(Key)));
    }
    void Frame(TQRFrame& F) const
    {
        Color(QStringLiteral("Frame.Color"), F.Color);
        Bool(QStringLiteral("Frame.DrawBottom"), F.DrawBottom);
        Bool(QStringLiteral("Frame.DrawLeft"), F.DrawLeft);
        Bool(QStringLiteral("Frame.DrawTop"), F.DrawTop);
        Bool(QStringLiteral("Frame.DrawRight"), F.DrawRight);
        Int(QStringLiteral("Frame.Width"), F.Width);
        // Goes through the table, not through Int, because the file numbers are not Qt's: 5 in the
        // file is NoPen, which is 0 in Qt.
        if (Has(QStringLiteral("Frame.Style")))
            F.Style = PenStyleOfOrdinal(RepoEditStrToInt(Str(QStringLiteral("Frame.Style"))));
    }
    void Font(TQRComponent& C) const
    {
        Color(QStringLiteral("Font.Color"), C.FontColor);
        if (Has(QStringLiteral("Font.Height"))) {
            const int height = RepoEditStrToInt(Str(QStringLiteral("Font.Height")));
            // The sign is dropped and zero is ignored: -16 gives 16 * 72 / 96 = 12 points.
            if (height != 0)
                C.Font.setPointSizeF(qAbs(height) * 72.0 / 96);
        }
        if (Has(QStringLiteral("Font.Name")) && !Str(QStringLiteral("Font.Name")).isEmpty())
            C.Font.setFamily(Str(QStringLiteral("Font.Name")));
        // Read after Font.Height so that it has the last word. A 10 point font is stored with
        // height -13, which alone would give 9.75 points; the size then sets it to 10.
        if (Has(QStringLiteral("Font.Size"))) {
            const int size = RepoEditStrToInt(Str(QStringLiteral("Font.Size")));
            // Qt requires a point size above zero, so other values leave the font as it is.
            if (size > 0)
                C.Font.setPointSize(size);
        }
    }
    // Kept: each present key sets or clears its style; anew: absent keys mean off.
    void Styles(QFont& F, bool Anew) const
    {
        // Takes the setter as a member pointer, so one rule serves all four styles.
        const auto style = [&](const char* Key, void (QFont::*Set)(bool)) {
            const QString key = QString::fromLatin1(Key);
            if (Has(key))
                (F.*Set)(RepoEditStrToBool(Str(key)));
            else if (Anew)
                (F.*Set)(false);
        };
        style("Font.Style.IsBold", &QFont::setBold);
        style("Font.Style.IsItalic", &QFont::setItalic);
        style("Font.Style.IsUnderline", &QFont::setUnderline);
        style("Font.Style.IsStrikeOut", &QFont::setStrikeOut);
    }
};

// Recognises the report under its present name, as REPORT, or by the QUICKREP prefix, so a section
// called QuickRep1 fits a report named otherwise. A blank name counts only when First is set, that
// is for the first section of the file.
bool IsReportSection(const QString& Section, const TQuickRep& Report, bool First)
{
    const QString s = Section.toUpper();
    return s == Report.objectName().toUpper() || s == u"REPORT" || s.startsWith(u"QUICKREP") || (s.isEmpty() && First);
}

// Returns the first match, ignoring case, since PARENT values are written in upper case while
// object names keep their own.
TQRComponent* FindComponent(TQuickRep* Report, const QString& Name)
{
    for (TQRComponent* c : ReportComponents(Report)) {
        if (c->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

// A component of the section's TYPE under its PARENT; null when the section names none.
TQRComponent* CreateFromSection(TQuickRep* Report, const TVariantReader& R)
{
    const QString type = R.Str(QStringLiteral("TYPE")).trimmed().toUpper();
    QObject* parent = nullptr;
    // Bands and groups always go directly under the report; their PARENT key is not consulted.
    if (type == u"TQRGROUP" || type == u"TQRBAND") {
        parent = Report;
    } else {
        static const QStringList printables{
            QStringLiteral("TQRLABEL"), QStringLiteral("TQRDBTEXT"), QStringLiteral("TQREXPR"),
            QStringLiteral("TQRSYSDATA"), QStringLiteral("TQRMEMO"), QStringLiteral("TQRIMAGE"),
            QStringLiteral("TQRDBIMAGE"), QStringLiteral("TQRSHAPE"), QStringLiteral("TQRSHAPEAH"),
            QStringLiteral("TQRRICHTEXT"), QStringLiteral("TREBARCODE")};
        // An unknown TYPE gives null, and ApplyVariant then skips the section.
        if (!printables.contains(type))
            return nullptr;
        const QString parentName = R.Str(QStringLiteral("PARENT")).trimmed();
        if (parentName.isEmpty())
            return nullptr;
        // False is passed so that a blank name can never stand for the report.
        if (IsReportSection(parentName, *Report, false))
            parent = Report;
        else
            parent = FindComponent(Report, parentName);
        // The parent must already exist, in the report or from an earlier section. A new band
        // therefore has to come before its labels in the file.
        if (!parent)
            return nullptr;
    }
    TQRComponent* c = CreateQRComponent(type, parent);
    if (!c)
        return nullptr;
    // Taking the section name lets later sections name this component as their parent, and the
    // next save uses the same section again.
    c->setObjectName(R.Section);
    // The variant file holds field names but no data set, so new database components take the
    // report's.
    if (auto* text = qobject_cast<TQRDBText*>(c))
        text->DataSet = Report->DataSet;
    if (auto* image = qobject_cast<TQRDBImage*>(c))
        image->DataSet = Report->DataSet;
    return c;
}

// Front (1): last among its siblings; back (2): first.
void ChangeZOrder(QObject* C, int NotFrontBack)
{
    QObject* parent = C->parent();
    // Any other number leaves the order alone.
    if (!parent || (NotFrontBack != 1 && NotFrontBack != 2))
        return;
    // Detaching and attaching again moves the object to the end of its parent's child list.
    if (NotFrontBack == 1) {
        C->setParent(nullptr);
        C->setParent(parent);
        return;
    }
    // A copy, because setParent changes the live list during the loop. Moving all the others to
    // the end in turn leaves C first and keeps their order: a, C, b becomes C, b, a and then C, a,
    // b.
    const QObjectList siblings = parent->children();
    for (QObject* s : siblings) {
        if (s != C) {
            s->setParent(nullptr);
            s->setParent(parent);
        }
    }
}

// Reads the page and printer keys of the report section. Colour, frame and font of the report are
// applied by ApplyVariant itself.
void ApplyReportKeys(TQuickRep& Rep, const TVariantReader& R)
{
    R.Int(QStringLiteral("ZOOM"), Rep.Zoom);
    R.Float(QStringLiteral("PAGE.BOTTOMMARGIN"), Rep.Page.BottomMargin);
    R.Float(QStringLiteral("PAGE.LEFTMARGIN"), Rep.Page.LeftMargin);
    R.Float(QStringLiteral("PAGE.RIGHTMARGIN"), Rep.Page.RightMargin);
    R.Float(QStringLiteral("PAGE.TOPMARGIN"), Rep.Page.TopMargin);
    R.Float(QStringLiteral("PAGE.COLUMNSPACE"), Rep.Page.ColumnSpace);
    R.Int(QStringLiteral("PAGE.PAPERSIZE"), Rep.Page.PaperSize);
    R.Float(QStringLiteral("PAGE.LENGTH"), Rep.Page.Length);
    R.Float(QStringLiteral("PAGE.WIDTH"), Rep.Page.Width);
    R.Int(QStringLiteral("PAGE.ORIENTATION"), Rep.Page.Orientation);
    R.Bool(QStringLiteral("PAGE.RULER"), Rep.Page.Ruler);
    R.Int(QStringLiteral("PAGE.COLUMNS"), Rep.Page.Columns);
    R.Int(QStringLiteral("PRINTERSETTINGS.OUTPUTBIN"), Rep.PrinterSettings.OutputBin);
    R.Bool(QStringLiteral("PRINTERSETTINGS.DUPLEX"), Rep.PrinterSettings.Duplex);
    R.Bool(QStringLiteral("SNAPTOGRID"), Rep.SnapToGrid);
    R.Bool(QStringLiteral("PRINTIFEMPTY"), Rep.PrintIfEmpty);
    // These two are off unless the variant says otherwise.
    Rep.Options.FirstPageHeader = RepoEditStrToBool(R.Str(QStringLiteral("FIRSTPAGEHEADER")));
    Rep.Options.LastPageFooter = RepoEditStrToBool(R.Str(QStringLiteral("LASTPAGEFOOTER")));
    R.Int(QStringLiteral("UNITS"), Rep.Units);
}

// Shared by memos and rich text, which differ only in how Load puts the file's contents into the
// component. Load runs before this returns.
void ApplyLines(QObject* C, const TVariantReader& R, const std::function<void(const QString&)>& Load)
{
    if (!R.Has(QStringLiteral("LINES")))
        return;
    const QString file = DecodeEnterSeparator(R.Str(QStringLiteral("LINES")));
    // The name is remembered before the file is checked, so a file that is absent now is still
    // written back by the next save.
    TRepoEdit::SetDopParam(C, QStringLiteral("LINES"), file);
    // With no file to read, the component keeps the lines it has.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // A standard exception from loading is shown as a hint and goes no further, so the remaining
    // keys and sections are still applied.
    try {
        Load(file);
    } catch (const std::exception& e) {
        CreateHintE(QStringLiteral("Не могу открыть файл\rСообщение") + ExceptionMessage(e),
                    QStringLiteral("Ошибка в TRepoEdit"));
    }
}

QString ReadFileText(const QString& FileName)
{
    TStringList lines;
    lines.LoadFromFile(FileName);
    return lines.Text();
}

// Follows the class branches of WriteComponent. Fields that are not plain references, such as
// brush and pen colours, are copied out, read and set again, so a missing key puts the old value
// back.
void ApplyComponent(TQRComponent* C, const TVariantReader& R)
{
    auto* shape = qobject_cast<TQRShape*>(C);
    if (shape) {
        QColor brush = shape->Brush.color();
        R.Color(QStringLiteral("BRUSH.COLOR"), brush);
        shape->Brush.setColor(brush);
        if (R.Has(QStringLiteral("BRUSH.STYLE")))
            shape->Brush.setStyle(BrushStyleOfOrdinal(RepoEditStrToInt(R.Str(QStringLiteral("BRUSH.STYLE")))));
    } else {
        R.Color(QStringLiteral("BRUSH.COLOR"), C->Color);
        // Only 1 means transparent; any other style number makes the component opaque.
        if (R.Has(QStringLiteral("BRUSH.STYLE")))
            C->Transparent = RepoEditStrToInt(R.Str(QStringLiteral("BRUSH.STYLE"))) == 1;
    }
    R.Frame(C->Frame);

    if (auto* label = qobject_cast<TQRCustomLabel*>(C)) {
        R.Color(QStringLiteral("Color"), C->Color);
        R.Int(QStringLiteral("Alignment"), label->Alignment);
        R.Bool(QStringLiteral("AutoSize"), label->AutoSize);
        R.Bool(QStringLiteral("Stretch"), label->AutoStretch);
        R.Font(*C);
        R.Bool(QStringLiteral("WordWrap"), label->WordWrap);
        // Labels keep a font style the section does not mention, whereas rich text, bar codes and
        // bands pass true and have it switched off.
        R.Styles(C->Font, false);
        // Read after BRUSH.STYLE, so this key decides when the two disagree.
        R.Bool(QStringLiteral("Transparent"), C->Transparent);
        if (auto* l = qobject_cast<TQRLabel*>(C)) {
            R.Text(QStringLiteral("CAPTION"), l->Caption);
        } else if (auto* t = qobject_cast<TQRDBText*>(C)) {
            R.Text(QStringLiteral("MASK"), t->Mask);
            R.Text(QStringLiteral("Field"), t->DataField);
        } else if (auto* memo = qobject_cast<TQRMemo*>(C)) {
            ApplyLines(C, R, [memo](const QString& File) {
                TStringList lines;
                lines.LoadFromFile(File);
                memo->Lines = lines.toStringList();
            });
        } else if (auto* e = qobject_cast<TQRExpr*>(C)) {
            R.Text(QStringLiteral("MASK"), e->Mask);
            R.Text(QStringLiteral("EXPRESSION"), e->Expression);
            R.Bool(QStringLiteral("RESETAFTERPRINT"), e->ResetAfterPrint);
        } else if (auto* s = qobject_cast<TQRSysData*>(C)) {
            R.Text(QStringLiteral("TEXT"), s->Text);
            R.Int(QStringLiteral("DATA"), s->Data);
        }
    } else if (auto* rich = qobject_cast<TQRRichText*>(C)) {
        R.Font(*C);
        R.Styles(C->Font, true);
        R.Color(QStringLiteral("Color"), C->Color);
        R.Int(QStringLiteral("Alignment"), rich->Alignment);
        R.Bool(QStringLiteral("Stretch"), rich->AutoStretch);
        ApplyLines(C, R, [rich](const QString& File) { rich->Lines = ReadFileText(File); });
    } else if (auto* image = qobject_cast<TQRImage*>(C)) {
        R.Bool(QStringLiteral("Transparent"), C->Transparent);
        R.Bool(QStringLiteral("Stretch"), image->Stretch);
        R.Bool(QStringLiteral("AutoSize"), image->AutoSize);
        R.Bool(QStringLiteral("CENTER"), image->Center);
        if (R.Has(QStringLiteral("PICTURE"))) {
            const QString file = DecodeEnterSeparator(R.Str(QStringLiteral("PICTURE")));
            // Remembered even when the file is missing, so the next save does not lose the name.
            TRepoEdit::SetDopParam(C, QStringLiteral("PICTURE"), file);
            // A picture that cannot be read is left out.
            if (!file.isEmpty() && QFileInfo::exists(file))
                image->LoadPicture(file);
        }
    } else if (auto* dbImage = qobject_cast<TQRDBImage*>(C)) {
        R.Bool(QStringLiteral("Stretch"), dbImage->Stretch);
        R.Bool(QStringLiteral("CENTER"), dbImage->Center);
        R.Text(QStringLiteral("FIELD"), dbImage->DataField);
        R.Bool(QStringLiteral("AutoSize"), dbImage->AutoSize);
    } else if (shape) {
        R.Int(QStringLiteral("SHAPE"), shape->Shape);
        QColor pen = shape->Pen.color();
        R.Color(QStringLiteral("PEN.COLOR"), pen);
        shape->Pen.setColor(pen);
        R.Int(QStringLiteral("PEN.MODE"), shape->PenMode);
        if (R.Has(QStringLiteral("PEN.STYLE")))
            shape->Pen.setStyle(PenStyleOfOrdinal(RepoEditStrToInt(R.Str(QStringLiteral("PEN.STYLE")))));
        if (R.Has(QStringLiteral("PEN.WIDTH")))
            shape->Pen.setWidth(RepoEditStrToInt(R.Str(QStringLiteral("PEN.WIDTH"))));
        R.Float(QStringLiteral("ROUNDFACTOR"), shape->RoundFactor);
    } else if (auto* bar = qobject_cast<TREBarcode*>(C)) {
        R.Bool(QStringLiteral("Transparent"), C->Transparent);
        R.Font(*C);
        R.Styles(C->Font, true);
        R.Color(QStringLiteral("Color"), C->Color);
        R.Color(QStringLiteral("BARColor"), bar->BarColor);
        R.Int(QStringLiteral("BARCODETYPE"), bar->BarCodeType);
        R.Bool(QStringLiteral("ADDCHECKCHAR"), bar->AddCheckChar);
        R.Bool(QStringLiteral("BEARERBARS"), bar->BearerBars);
        R.Bool(QStringLiteral("SHOWCODE"), bar->ShowCode);
        R.Bool(QStringLiteral("SHOWGUARDCHARS"), bar->ShowGuardChars);
        R.Bool(QStringLiteral("TALLGUARDBARS"), bar->TallGuardBars);
        R.Float(QStringLiteral("BARTOSPACERATIO"), bar->BarToSpaceRatio);
        R.Float(QStringLiteral("BARWIDTH"), bar->BarWidth);
        R.Int(QStringLiteral("CODE128SUBSET"), bar->Code128Subset);
        R.Text(QStringLiteral("VALUE"), bar->Value);
        R.Text(QStringLiteral("SUPPLEMENTALVALUE"), bar->SupplementalValue);
        R.Bool(QStringLiteral("CHECKFORMAT"), bar->CheckFormat);
        // This property is reached through a getter and a setter, so it cannot be handed to Bool
        // by reference.
        if (R.Has(QStringLiteral("NULLSBEFORE")))
            bar->SetNullsBefore(RepoEditStrToBool(R.Str(QStringLiteral("NULLSBEFORE"))));
    } else if (auto* band = qobject_cast<TQRCustomBand*>(C)) {
        R.Font(*C);
        R.Styles(C->Font, true);
        R.Bool(QStringLiteral("Aligntobottom"), band->AlignToBottom);
        R.Color(QStringLiteral("Color"), C->Color);
        R.Bool(QStringLiteral("FORCENEWCOLUMN"), band->ForceNewColumn);
        R.Bool(QStringLiteral("FORCENEWPAGE"), band->ForceNewPage);
        R.Int(QStringLiteral("BANDTYPE"), band->BandType);
        if (auto* group = qobject_cast<TQRGroup*>(C))
            R.Text(QStringLiteral("EXPRESSION"), group->Expression);
        // Has to follow the reading of BANDTYPE, because the link depends on the new type. No
        // group is given, so the first group directly under the report is used; if none exists
        // yet, nothing is linked.
        if (R.Has(QStringLiteral("BANDTYPE")) && qobject_cast<TQRBand*>(C))
            TRepoEdit::LinkGroupFooter(C->ParentReport(), nullptr, band);
    }
}

} // namespace

// Goes through the sections in file order, changing components that exist and creating those that
// do not. Components without a section stay as they are. Nothing is applied without a report or
// while Enabled is off.
void TRepoEdit::ApplyVariant(TCustomIniFile& Ini)
{
    TQuickRep* rep = FThReport;
    if (!rep || !Enabled)
        return;
    TStringList sections;
    Ini.ReadSections(sections);
    for (int i = 0; i < sections.Count(); ++i) {
        const TVariantReader r{Ini, sections[i]};
        // The index test lets a blank section name stand for the report only at the top of the
        // file.
        if (IsReportSection(sections[i], *rep, i == 0)) {
            ApplyReportKeys(*rep, r);
            r.Color(QStringLiteral("BRUSH.COLOR"), rep->Color);
            r.Frame(rep->Frame);
            r.Font(*rep);
            r.Styles(rep->Font, true);
            continue;
        }
        TQRComponent* c = FindComponent(rep, sections[i]);
        if (!c) {
            // The name already belongs to a child that is not a report component, so the section
            // is skipped and no second object of that name is created.
            if (QObject* other = rep->findChild<QObject*>(sections[i]); other && !qobject_cast<TQRComponent*>(other))
                continue;
            c = CreateFromSection(rep, r);
            if (!c)
                continue;
        }
        // The four values start from the present bounds and are set in one call. For a component
        // at left 10, top 20, size 100 by 15, a section with only TOP=40 gives SetBounds(10, 40,
        // 100, 15).
        if (r.Has(QStringLiteral("TOP")) || r.Has(QStringLiteral("LEFT")) || r.Has(QStringLiteral("WIDTH"))
            || r.Has(QStringLiteral("HEIGHT"))) {
            int left = c->Left, top = c->Top, width = c->Width, height = c->Height;
            r.Int(QStringLiteral("TOP"), top);
            r.Int(QStringLiteral("LEFT"), left);
            r.Int(QStringLiteral("WIDTH"), width);
            r.Int(QStringLiteral("HEIGHT"), height);
            c->SetBounds(left, top, width, height);
        }
        r.Bool(QStringLiteral("ENABLED"), c->Enabled);
        // Only printables are reordered, and only when the key is present; WriteComponent does not
        // write it.
        if (qobject_cast<TQRPrintable*>(c) && r.Has(QStringLiteral("NotFrontBack")))
            ChangeZOrder(c, RepoEditStrToInt(r.Str(QStringLiteral("NotFrontBack"))));
        ApplyComponent(c, r);
    }
}

// Brings the group's FooterBand into line with the band's type. A null Group stands for the first
// group directly under the report, and a null Band for the footer the group already has.
void TRepoEdit::LinkGroupFooter(TQuickRep* Report, TQRGroup* Group, TQRCustomBand* Band)
{
    if (!Report)
        return;
    if (!Group)
        Group = Report->findChild<TQRGroup*>(QString(), Qt::FindDirectChildrenOnly);
    if (!Group)
        return;
    if (!Band)
        Band = Group->FooterBand;
    // With neither a band given nor a footer linked, the first group footer band directly under
    // the report is taken, if there is one.
    if (!Band) {
        for (TQRBand* b : Report->findChildren<TQRBand*>(Qt::FindDirectChildrenOnly)) {
            if (b->BandType == rbGroupFooter) {
                Group->FooterBand = b;
                return;
            }
        }
        return;
    }
    // A linked band that is no longer a group footer is released. A band that is one replaces
    // whatever footer the group had, and in the remaining cases the link stays as it is.
    if (Group->FooterBand == Band && Band->BandType != rbGroupFooter)
        Group->FooterBand = nullptr;
    else if (Band->BandType == rbGroupFooter && Group->FooterBand != Band)
        Group->FooterBand = Band;
}

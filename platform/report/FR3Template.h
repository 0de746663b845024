// ".FR3" report templates: an XML text of ours, stored as is or gzip-packed.
//
//   <TfrxReport Version="1">
//     <Script Language="PascalScript">procedure Combo1ButtonClick(Sender: TObject); ...</Script>
//     <Datasets>
//       <Link Name="frDS"/>                          a dataset link the report uses
//       <Query Name="qGoods">                        a query on the FIBPlus connection
//         <SQL>select NAME from GOODS where ID = :ID</SQL>
//         <Param Name="ID" Value="VarId"/>          the value is an expression, bound, never pasted
//       </Query>
//     </Datasets>
//     <Variables>
//       <Variable Name="Title" Value="'Остатки'"/>   report variables are expressions
//     </Variables>
//     <Page Class="TfrxDialogPage" Name="Dialog1" Caption="Параметры" Width="320" Height="160">
//       <Object Class="TfrxJvComboEditControl" Name="Combo1" Left="8" Top="8" Width="200" Height="24"
//               OnButtonClick="Combo1ButtonClick"/>
//       <Object Class="TfrxButtonControl" Name="Ok" Caption="OK" ModalResult="1" .../>
//     </Page>
//     <Page Class="TfrxReportPage" Name="Page1" PaperWidth="210" PaperHeight="297" Orientation="0"
//           LeftMargin="10" TopMargin="10" RightMargin="10" BottomMargin="10">
//       <Object Class="TfrxMasterData" Name="Master1" Height="20" DataSet="frDS">
//         <Object Class="TfrxMemoView" Name="Memo1" Left="0" Top="0" Width="300" Height="18"
//                 Text="[frDS.NAME] - [Title]"/>
//       </Object>
//     </Page>
//   </TfrxReport>
//
// Every element is an object: its tag (or its Class attribute for Page and Object), its attributes
// as properties, its text and its child objects; the report designer's own files name each object
// by its class as the element (<TfrxMemoView Name="Memo1" .../>) and read the same way. Positions
// are report pixels (1/96 inch), paper sizes and margins millimetres. A template marked
// Encrypted="1" is refused.
//
// The text is in the encoding its declaration names; under a UTF-8 declaration (or none), bytes that
// are no UTF-8 are read in the ANSI code page (1251), as older versions wrote templates whatever
// they declared. XML that breaks off or is malformed is a damaged template, with the parser's
// message and line; what is no XML at all is no template.
#ifndef PLATFORM_REPORT_FR3TEMPLATE_H
#define PLATFORM_REPORT_FR3TEMPLATE_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

struct TfrxObjectDef
{
    QString Tag;        // "Page", "Object", "Query", ...
    QString ClassName;  // the Class attribute, else the tag
    QList<QPair<QString, QString>> Props;  // attributes in their order, Class left out
    QString Text;       // the text of an element without child objects
    QList<TfrxObjectDef> Children;

    // Property by name without regard to case; Default when absent.
    QString Prop(const QString& Name, const QString& Default = QString()) const;
    bool HasProp(const QString& Name) const;
    void SetProp(const QString& Name, const QString& Value);
    int IntProp(const QString& Name, int Default = 0) const;
    double FloatProp(const QString& Name, double Default = 0) const;
    bool BoolProp(const QString& Name, bool Default = false) const;
    // The first child with that tag or class (without regard to case); null when none.
    const TfrxObjectDef* Child(const QString& TagOrClass) const;
    TfrxObjectDef* Child(const QString& TagOrClass);
    TfrxObjectDef& AddChild(const QString& Tag, const QString& ClassName = QString());
};

// The longest template text after unpacking, and the deepest nesting, that are read.
constexpr qsizetype FR3MaxTextSize = 64 * 1024 * 1024;
constexpr int FR3MaxDepth = 64;

// True for gzip-packed bytes.
bool FR3IsCompressed(const QByteArray& Data);
// Reads a template (plain or gzip-packed); throws Exception for a damaged, foreign or encrypted one.
TfrxObjectDef ReadFR3(const QByteArray& Data);
// The template's text; gzip-packed when Compressed.
QByteArray WriteFR3(const TfrxObjectDef& Root, bool Compressed = false);

// gzip packing of bytes; unpacking stops with Exception beyond MaxSize or on damaged data.
QByteArray FR3GZip(const QByteArray& Data);
QByteArray FR3GUnzip(const QByteArray& Data, qsizetype MaxSize = FR3MaxTextSize);

#endif // PLATFORM_REPORT_FR3TEMPLATE_H

// Form templates of QuickReport print forms (".dfm"): the text form of the component streaming
//
//   object GoodsForm: TGoodsForm
//     object QuickRep1: TQuickRep
//       Page.Values = (100.0 2970.0 100.0 2100.0 100.0 100.0 0.0)   bottom, length, left, width,
//       ReportTitle = 'Товары'                                        right, top margins in 0.1 mm
//       object Title: TQRBand
//         Height = 40
//         BandType = rbTitle
//         object Label1: TQRLabel
//           Left = 8  Top = 8  Width = 200  Height = 17
//           Caption = 'Отчет по товарам'   (#1040 character codes and '+'-joined pieces too)
//           Font.Style = [fsBold]
//         end
//       end
//     end
//   end
//
// read into a band report: the TQuickRep of the text (the root itself, or the first one inside it)
// with its bands and printables (the classes of CreateQRComponent). Components of other classes
// (datasets, data sources, panels) are passed over with what they hold; datasets are the caller's.
// Properties: Left, Top, Width, Height, Enabled, Font.*, Color, Transparent, Frame.*, Alignment,
// AutoSize, AutoStretch, WordWrap, Caption, DataField, Mask, Expression, ResetAfterPrint, Data,
// Text, Lines.Strings, Shape, Brush.Color, Pen.*, Picture.Data, Stretch, Center, BandType,
// ForceNewPage, FooterBand, HeaderBand, ParentBand, Master, PrintIfEmpty, the barcode's and the
// report's own (Page.*, ReportTitle, Options, PrintIfEmpty, Zoom). Others are left at their
// defaults.
#ifndef PLATFORM_REPORT_QRFORMTEXT_H
#define PLATFORM_REPORT_QRFORMTEXT_H

#include <QByteArray>
#include <QObject>
#include <memory>

constexpr qsizetype QRFormTextMaxSize = 16 * 1024 * 1024;
constexpr int QRFormTextMaxDepth = 64;

// The form, an object named after the text's root that holds the report (the report itself when
// the root is a TQuickRep). Throws Exception for a text that is no form text, is damaged, too large
// or too deeply nested, or holds no TQuickRep.
std::unique_ptr<QObject> ReadQRFormText(const QByteArray& Data);

#endif // PLATFORM_REPORT_QRFORMTEXT_H

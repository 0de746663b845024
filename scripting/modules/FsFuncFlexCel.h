// The spreadsheet-file script module: TXlsFile creates, opens and saves workbooks (.xlsx and .xls
// read and written) and delimited text files. Nothing is declared when the script already knows a
// class TXlsFile; an unknown name does nothing.
#ifndef SCRIPTING_MODULES_FSFUNCFLEXCEL_H
#define SCRIPTING_MODULES_FSFUNCFLEXCEL_H

#include "core/kmStringUtilsCodePage.h"
#include "platform/script/fsRTTIModule.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>

class QIODevice;

// Members in the order of their script enumerations.
enum class TFileFormats { ffAutomatic, ffXls, ffText, ffPxl, ffXlsx, ffXlsm };

class TXlsFile : public QObject
{
    Q_OBJECT
public:
    struct TSheet
    {
        QString Name;
        // Cells by (row, column), both 0-based: double, QString, bool or QDateTime.
        QMap<QPair<int, int>, QVariant> Cells;
    };

    using QObject::QObject;

    void NewFile(int SheetCount = 3);
    // A workbook, or delimited text put from FirstRow, FirstCol (1-based).
    void Open(const QByteArray& Data, TFileFormats Format, QChar Delimiter, int FirstRow, int FirstCol,
              const QString& Encoding, bool DetectBOM);
    void OpenFile(const QString& FileName, TFileFormats Format, QChar Delimiter, int FirstRow, int FirstCol,
                  const QString& Encoding, bool DetectBOM);
    // ffXlsx and ffXlsm give .xlsx content, ffXls (and ffAutomatic) the Excel 97-2003 format;
    // ffText the first sheet as delimited text.
    QByteArray Save(TFileFormats Format, QChar Delimiter, const QString& Encoding) const;
    // ffAutomatic: the format the name chooses (SpreadsheetFormatOfName), refused for a name that
    // chooses none.
    void SaveFile(const QString& FileName, TFileFormats Format, QChar Delimiter, const QString& Encoding) const;
    // The format the name chooses (SpreadsheetFormatOfName); refused for a name that chooses none.
    static TFileFormats FormatOfName(const QString& FileName);

    const QList<TSheet>& Sheets() const { return FSheets; }

private:
    void requireWorkbook() const;
    QList<TSheet> FSheets;
    bool FHasWorkbook = false;
};

// The encoding of a name among the platform's ("utf-8", "windows-1251", "cp866" ...); "Default" is
// windows-1251. Throws "Invalid encoding name" for an unknown name.
TTextEncoding XlsEncodingByName(const QString& Name);

class TCallMethodFlexCEL : public TfsRTTIModule
{
public:
    explicit TCallMethodFlexCEL(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_FSFUNCFLEXCEL_H

// The state of one packet build shared by its documents and its reference books.
#ifndef EXCHANGE_BDEPACKETBUILD_H
#define EXCHANGE_BDEPACKETBUILD_H

#include "exchange/BDEPacketIds.h"
#include "exchange/BDEPacketTables.h"
#include "exchange/r7CreateBDEPacketsUnit.h"

#include <QDateTime>
#include <QString>

class TFbQuery;
class TFbTransaction;
class TLogFile;

struct TBDEPacketBuild
{
    const TBDEPacketParams& P;
    TFbTransaction& Tr;
    TFbQuery& Q;
    TBDEIdMap Ids;
    QString Folder;
    IProgress* Wait = nullptr;
    TLogFile* DebugLog = nullptr;
    qint64 StidMain = 0;
    QDateTime CopyDate = {};   // regdt_copy_from_bde
    bool HasInIds = false, HasOutIds = false;

    // "from <table> i join stid_storages ss ... join doc_reasons dr ..." with alias suffix Sfx.
    QString DocFrom(bool In, const QString& Sfx = QString()) const;
    // The selection's condition; RefOnly drops the upper date bound (documents that books refer to).
    QString DocWhere(bool In, bool RefOnly = false, const QString& Sfx = QString()) const;
    // Keeps the ids of the documents selected (DocFrom/DocWhere) in TEMP_IDS, for SelectedFrom.
    void KeepSelected(bool In);
    // "from temp_ids t join <table> i on i.id = t.id" over the documents KeepSelected kept; the
    // condition "t.tagvalue = ..." follows with SelectedWhere. Rows of the selected documents are
    // read through it from their index on the document, not by the selection's condition per row.
    QString SelectedFrom(bool In) const;
    QString SelectedWhere(bool In) const;
    // Sets the parameters the texts above use (those present in the statement).
    void Bind(TFbQuery& Q) const;
    // Whether the books are sent whole.
    bool WholeBooks() const;
    void Logged(const QString& Table) const;
    void Check() const;
};

void BuildBDEPacketBooks(TBDEPacketBuild& B);

#endif // EXCHANGE_BDEPACKETBUILD_H

// One SQL statement on a transaction: named (":ID") or positional parameters, execution, and a
// forward-only cursor over the result rows. The statement is prepared once and reused until its
// text changes; parameter values stay set between executions until they are changed.
#ifndef DBKIT_FBQUERY_H
#define DBKIT_FBQUERY_H

#include "dbkit/FbSqlParams.h"
#include "dbkit/FbTransaction.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <memory>
#include <vector>

namespace Firebird { class IStatement; class IResultSet; class IMessageMetadata; }
namespace fbapi { class Status; }

// Firebird SQL type codes as the pack reports them (without the nullable bit).
enum TFbSqlType : unsigned {
    fbVarying = 448, fbText = 452, fbDouble = 480, fbFloat = 482, fbLong = 496, fbShort = 500,
    fbTimestamp = 510, fbBlob = 520, fbDFloat = 530, fbArray = 540, fbQuad = 550, fbTime = 560,
    fbDate = 570, fbInt64 = 580, fbBoolean = 32764, fbNull = 32766
};

enum class TFbStatementType {
    Unknown, Select, Insert, Update, Delete, DDL, GetSegment, PutSegment, ExecProcedure,
    StartTransaction, Commit, Rollback, SelectForUpdate, SetGenerator, SavePoint
};

// One result column or parameter as the server describes it.
struct TFbColumn
{
    QString name;       // column (or parameter) name
    QString alias;      // result column alias: the name a caller looks a column up by
    QString relation;   // table of the column, empty for expressions
    unsigned sqlType = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;  // bytes
    unsigned charSet = 0; // 0 NONE, 1 OCTETS, 4 UTF8, 52 WIN1251 ...
    bool nullable = true;
    unsigned offset = 0;
    unsigned nullOffset = 0;

    // Characters of a CHAR/VARCHAR column in its character set.
    int charLength() const;
};

class TFbQuery : public QObject, public IFbAttachmentUser, public IFbTransactionUser
{
    Q_OBJECT
public:
    explicit TFbQuery(QObject* parent = nullptr);
    explicit TFbQuery(TFbTransaction* transaction, QObject* parent = nullptr);
    ~TFbQuery() override;

    TFbTransaction* transaction() const { return m_transaction; }
    void setTransaction(TFbTransaction* transaction);
    // The transaction's database.
    TFbDatabase* database() const;

    QString sql() const { return m_sql; }
    // Replacing the text closes the statement and forgets its parameter values.
    void setSQL(const QString& sql);
    // Appends one more line.
    void addSQL(const QString& line);

    void prepare();
    void unprepare();
    bool prepared() const { return m_statement != nullptr; }
    TFbStatementType statementType();

    // Parameters: unique names in order of first appearance; prepares the statement.
    int paramCount();
    QString paramName(int index);
    // Index of a named parameter without regard to case, -1 when the statement has none.
    int paramIndex(const QString& name);
    // Null (VarNull) and Empty both give SQL NULL; a QIODevice* is read into a blob parameter.
    void setParam(int index, const QVariant& value);
    void setParam(const QString& name, const QVariant& value);
    QVariant param(int index);
    void clearParams();
    const TFbColumn& paramInfo(int index);

    // Runs the statement, starting its transaction when it is not running. A select opens its
    // cursor on the first row (eof() when there is none); a statement with output values
    // (procedure, RETURNING) holds them as the current row.
    void execute();
    // Fetches the next row; false at the end. A failure ends the rows too.
    bool next();
    bool eof() const { return m_eof; }
    bool isOpen() const { return m_cursor != nullptr || m_singleRow; }
    // Closes the cursor; the transaction keeps running.
    void close();
    // Rows changed by the last insert, update or delete.
    qint64 rowsAffected();
    QString plan();

    int fieldCount();
    const TFbColumn& field(int index);
    // Index of a result column by alias, then by name, without regard to case; -1 when none.
    int fieldIndex(const QString& name);
    // Values of the current row; Null for SQL NULL, Empty when there is no current row.
    QVariant value(int index);
    QVariant value(const QString& name);
    bool isNull(int index) const;
    QVariantList row();
    // The rest of the result read to the end, one list per column.
    QVariantList restAsColumns();

    // Raw current row for fast copying: the output message and its layout.
    const unsigned char* rowBuffer() const { return m_outBuffer.data(); }
    // The result columns of the prepared statement.
    const std::vector<TFbColumn>& columns() { prepare(); return m_outColumns; }
    // Decodes one column of a raw row (blobs are read through this statement's transaction).
    QVariant decode(int index, const unsigned char* buffer);
    // Bytes of one output message (a raw row).
    size_t messageLength() const { return m_outBuffer.size(); }
    // Fetches the next row into buffer (messageLength() bytes) instead of the current row, which
    // stays; false at the end (the cursor is at its end then). Another thread may do this while
    // nothing else uses the query.
    bool fetchInto(unsigned char* buffer);

    void attachmentEnding(bool lost) override;
    void transactionEnding() override;

signals:
    // The cursor is about to close, however it closes: a thread fetching from it stops first.
    void cursorClosing();

private:
    void describe();
    void fillInput();
    void dropCursor(bool callServer);
    const TFbColumn& checkedField(int index);
    // Fetches the next row of the cursor into buffer; false at its end. A failure ends the rows.
    bool fetchRow(unsigned char* buffer);

    QPointer<TFbTransaction> m_transaction;
    QPointer<TFbDatabase> m_preparedOn;
    QString m_sql;
    TFbParsedSql m_parsed;
    std::unique_ptr<fbapi::Status> m_status;
    Firebird::IStatement* m_statement = nullptr;
    Firebird::IResultSet* m_cursor = nullptr;
    Firebird::IMessageMetadata* m_inMeta = nullptr;
    Firebird::IMessageMetadata* m_outMeta = nullptr;
    TFbStatementType m_type = TFbStatementType::Unknown;
    std::vector<TFbColumn> m_inColumns;   // one per "?" marker
    std::vector<TFbColumn> m_outColumns;
    QList<TFbColumn> m_paramInfo;         // one per unique parameter
    QVariantList m_params;                // one per unique parameter
    std::vector<unsigned char> m_inBuffer;
    std::vector<unsigned char> m_outBuffer;
    bool m_eof = true;
    bool m_singleRow = false;
    bool m_hasRow = false;
};

#endif // DBKIT_FBQUERY_H

#include "dbkit/FbQuery.h"

#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbLossWatch.h"
#include "dbkit/FbMonitor.h"
#include "dbkit/FbValues_p.h"

using namespace Firebird;

int TFbColumn::charLength() const
{
    switch (charSet) {
    case 3: return int(length / 3);
    case 4: return int(length / 4);
    default: return int(length);
    }
}

namespace {

TFbStatementType statementTypeOf(unsigned type)
{
    switch (type) {
    case isc_info_sql_stmt_select: return TFbStatementType::Select;
    case isc_info_sql_stmt_insert: return TFbStatementType::Insert;
    case isc_info_sql_stmt_update: return TFbStatementType::Update;
    case isc_info_sql_stmt_delete: return TFbStatementType::Delete;
    case isc_info_sql_stmt_ddl: return TFbStatementType::DDL;
    case isc_info_sql_stmt_get_segment: return TFbStatementType::GetSegment;
    case isc_info_sql_stmt_put_segment: return TFbStatementType::PutSegment;
    case isc_info_sql_stmt_exec_procedure: return TFbStatementType::ExecProcedure;
    case isc_info_sql_stmt_start_trans: return TFbStatementType::StartTransaction;
    case isc_info_sql_stmt_commit: return TFbStatementType::Commit;
    case isc_info_sql_stmt_rollback: return TFbStatementType::Rollback;
    case isc_info_sql_stmt_select_for_upd: return TFbStatementType::SelectForUpdate;
    case isc_info_sql_stmt_set_generator: return TFbStatementType::SetGenerator;
    case isc_info_sql_stmt_savepoint: return TFbStatementType::SavePoint;
    default: return TFbStatementType::Unknown;
    }
}

std::vector<TFbColumn> describeMessage(IMessageMetadata* meta, fbapi::Status& st)
{
    std::vector<TFbColumn> out;
    if (!meta)
        return out;
    const unsigned count = meta->getCount(&st);
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        TFbColumn c;
        c.name = QString::fromUtf8(meta->getField(&st, i));
        c.alias = QString::fromUtf8(meta->getAlias(&st, i));
        c.relation = QString::fromUtf8(meta->getRelation(&st, i));
        c.sqlType = meta->getType(&st, i) & ~1u;
        c.subType = meta->getSubType(&st, i);
        c.scale = meta->getScale(&st, i);
        c.length = meta->getLength(&st, i);
        c.charSet = meta->getCharSet(&st, i);
        c.nullable = meta->isNullable(&st, i);
        c.offset = meta->getOffset(&st, i);
        c.nullOffset = meta->getNullOffset(&st, i);
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

TFbQuery::TFbQuery(QObject* parent) : TFbQuery(nullptr, parent) {}

TFbQuery::TFbQuery(TFbTransaction* transaction, QObject* parent)
    : QObject(parent), m_status(std::make_unique<fbapi::Status>())
{
    setTransaction(transaction);
}

TFbQuery::~TFbQuery()
{
    unprepare();
    if (m_transaction)
        m_transaction->removeUser(this);
}

TFbDatabase* TFbQuery::database() const
{
    return m_transaction ? m_transaction->database() : nullptr;
}

void TFbQuery::setTransaction(TFbTransaction* transaction)
{
    if (transaction == m_transaction)
        return;
    close();
    if (m_statement && (!transaction || transaction->database() != m_preparedOn))
        unprepare();
    m_transaction = transaction;
}

void TFbQuery::setSQL(const QString& sql)
{
    if (sql == m_sql && m_statement)
        return;
    unprepare();
    m_sql = sql;
    m_params.clear();
}

void TFbQuery::addSQL(const QString& line)
{
    setSQL(m_sql.isEmpty() ? line : m_sql + u'\n' + line);
}

void TFbQuery::prepare()
try {
    if (m_statement)
        return;
    if (!m_transaction)
        throw Exception(QStringLiteral("У запроса не указана транзакция"));
    TFbDatabase* db = m_transaction->database();
    if (!db)
        throw Exception(QStringLiteral("У транзакции запроса не указана база данных"));
    if (m_sql.trimmed().isEmpty())
        throw Exception(QStringLiteral("Не задан текст запроса"));
    if (!db->connected())
        db->connect();
    if (FbMonitor::Active())
        FbMonitor::Report(QStringLiteral("Prepare: ") + m_sql);
    m_parsed = FbParseParams(m_sql);
    const QByteArray text = m_parsed.sql.toUtf8();
    // The server prepares inside a transaction: the query's own when it runs, else a short
    // read-only one, so that preparing never starts the caller's transaction.
    IAttachment* att = db->checkedHandle();
    ITransaction* tr = m_transaction->handle();
    ITransaction* temp = nullptr;
    if (!tr) {
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_nowait};
        temp = tr = att->startTransaction(m_status.get(), sizeof tpb, tpb);
    }
    try {
        m_statement = att->prepare(m_status.get(), tr, unsigned(text.size()), text.constData(),
                                   unsigned(db->sqlDialect()), IStatement::PREPARE_PREFETCH_METADATA);
    } catch (...) {
        if (temp) {
            try {
                temp->rollback(m_status.get());
            } catch (const EFbError&) {
                temp->release();
            }
        }
        throw;
    }
    if (temp) {
        try {
            temp->commit(m_status.get());
        } catch (const EFbError&) {
            temp->release();
        }
    }
    m_preparedOn = db;
    db->addUser(this);
    try {
        describe();
    } catch (...) {
        unprepare();
        throw;
    }
} catch (const EFbError& e) {
    // A lost attachment is told to its owner.
    FbWorkFailed(database(), e);
    throw;
}

void TFbQuery::describe()
{
    fbapi::Status& st = *m_status;
    m_type = statementTypeOf(m_statement->getType(&st));
    m_inMeta = m_statement->getInputMetadata(&st);
    m_outMeta = m_statement->getOutputMetadata(&st);
    m_inColumns = describeMessage(m_inMeta, st);
    m_outColumns = describeMessage(m_outMeta, st);
    if (m_inColumns.size() != size_t(m_parsed.positions.size())) {
        throw Exception(QStringLiteral("Число параметров запроса (%1) не совпадает с описанием сервера (%2)")
                            .arg(m_parsed.positions.size()).arg(m_inColumns.size()));
    }
    m_paramInfo.clear();
    for (qsizetype i = 0; i < m_parsed.names.size(); ++i)
        m_paramInfo.append(TFbColumn{});
    for (qsizetype p = m_parsed.positions.size() - 1; p >= 0; --p) {
        TFbColumn c = m_inColumns[size_t(p)];
        c.name = m_parsed.names[m_parsed.positions[p]];
        m_paramInfo[m_parsed.positions[p]] = c;
    }
    if (m_params.size() != m_parsed.names.size()) {
        m_params.clear();
        m_params.resize(m_parsed.names.size());
    }
    m_inBuffer.assign(m_inMeta ? m_inMeta->getMessageLength(&st) : 0, 0);
    m_outBuffer.assign(m_outMeta ? m_outMeta->getMessageLength(&st) : 0, 0);
}

void TFbQuery::unprepare()
{
    dropCursor(true);
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_statement) {
        try {
            m_statement->free(m_status.get());
        } catch (const EFbError&) {
            m_statement->release();
        }
        m_statement = nullptr;
    }
    if (m_preparedOn)
        m_preparedOn->removeUser(this);
    m_preparedOn = nullptr;
    m_inColumns.clear();
    m_outColumns.clear();
    m_type = TFbStatementType::Unknown;
}

TFbStatementType TFbQuery::statementType()
{
    prepare();
    return m_type;
}

int TFbQuery::paramCount()
{
    prepare();
    return int(m_parsed.names.size());
}

QString TFbQuery::paramName(int index)
{
    prepare();
    return m_parsed.names.value(index);
}

int TFbQuery::paramIndex(const QString& name)
{
    prepare();
    for (int i = 0; i < m_parsed.names.size(); ++i) {
        if (!m_parsed.names[i].isEmpty()
            && m_parsed.names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TFbQuery::setParam(int index, const QVariant& value)
{
    prepare();
    if (index < 0 || index >= m_params.size())
        throw Exception(QStringLiteral("Нет параметра под номером %1").arg(index));
    m_params[index] = value;
}

void TFbQuery::setParam(const QString& name, const QVariant& value)
{
    const int index = paramIndex(name);
    if (index < 0)
        throw Exception(QStringLiteral("Параметр %1 не найден").arg(name));
    m_params[index] = value;
}

QVariant TFbQuery::param(int index)
{
    prepare();
    return m_params.value(index);
}

void TFbQuery::clearParams()
{
    for (QVariant& v : m_params)
        v = QVariant();
}

const TFbColumn& TFbQuery::paramInfo(int index)
{
    prepare();
    if (index < 0 || index >= m_paramInfo.size())
        throw Exception(QStringLiteral("Нет параметра под номером %1").arg(index));
    return m_paramInfo[index];
}

void TFbQuery::fillInput()
{
    IAttachment* att = m_preparedOn->checkedHandle();
    ITransaction* tr = m_transaction->checkedHandle();
    for (size_t p = 0; p < m_inColumns.size(); ++p) {
        const int u = m_parsed.positions[qsizetype(p)];
        fbvalues::write(m_inColumns[p], m_inBuffer.data(), m_params[u], att, tr, *m_status,
                        {m_parsed.names[u], u});
    }
}

void TFbQuery::execute()
try {
    prepare();
    close();
    m_transaction->ensureStarted();
    if (FbMonitor::Active())
        FbMonitor::Report(QStringLiteral("Execute: ") + m_sql);
    fillInput();
    fbapi::Status& st = *m_status;
    ITransaction* tr = m_transaction->checkedHandle();
    unsigned char* in = m_inBuffer.empty() ? nullptr : m_inBuffer.data();
    if (m_type == TFbStatementType::Select || m_type == TFbStatementType::SelectForUpdate) {
        m_cursor = m_statement->openCursor(&st, tr, m_inMeta, in, m_outMeta, 0);
        m_transaction->addUser(this);
        m_eof = false;
        next();
        return;
    }
    const bool output = !m_outColumns.empty();
    m_statement->execute(&st, tr, m_inMeta, in, output ? m_outMeta : nullptr,
                         output ? m_outBuffer.data() : nullptr);
    if (output) {
        m_transaction->addUser(this);
        m_singleRow = true;
        m_hasRow = true;
        m_eof = false;
    } else {
        m_eof = true;
        m_hasRow = false;
    }
} catch (const EFbError& e) {
    FbWorkFailed(database(), e);
    throw;
}

bool TFbQuery::next()
{
    if (m_singleRow) {
        m_singleRow = false;
        m_hasRow = false;
        m_eof = true;
        return false;
    }
    if (!fetchRow(m_outBuffer.data()))
        return false;
    m_hasRow = true;
    return true;
}

bool TFbQuery::fetchInto(unsigned char* buffer)
{
    return !m_singleRow && fetchRow(buffer);
}

bool TFbQuery::fetchRow(unsigned char* buffer)
{
    if (!m_cursor || m_eof)
        return false;
    int rc;
    try {
        rc = fbapi::reportingTo(database(), [&] { return m_cursor->fetchNext(m_status.get(), buffer); });
    } catch (...) {
        // The server gives no more rows of a cursor that failed.
        m_eof = true;
        m_hasRow = false;
        throw;
    }
    if (rc == IStatus::RESULT_NO_DATA) {
        m_eof = true;
        m_hasRow = false;
        return false;
    }
    return true;
}

void TFbQuery::dropCursor(bool callServer)
{
    if (m_cursor) {
        emit cursorClosing();
        IResultSet* cursor = m_cursor;
        m_cursor = nullptr;
        bool closed = false;
        if (callServer) {
            try {
                cursor->close(m_status.get());
                closed = true;
            } catch (const EFbError&) {
                // The transaction or attachment is gone; only the handle is left.
            }
        }
        if (!closed)
            cursor->release();
    }
    if (m_transaction)
        m_transaction->removeUser(this);
    m_singleRow = false;
    m_hasRow = false;
    m_eof = true;
}

void TFbQuery::close() { dropCursor(true); }

qint64 TFbQuery::rowsAffected()
{
    if (!m_statement)
        return 0;
    return qint64(m_statement->getAffectedRecords(m_status.get()));
}

QString TFbQuery::plan()
{
    prepare();
    const char* p = m_statement->getPlan(m_status.get(), false);
    return p ? QString::fromUtf8(p).trimmed() : QString();
}

int TFbQuery::fieldCount()
{
    prepare();
    return int(m_outColumns.size());
}

const TFbColumn& TFbQuery::checkedField(int index)
{
    prepare();
    if (index < 0 || size_t(index) >= m_outColumns.size())
        throw Exception(QStringLiteral("Нет поля под номером %1").arg(index));
    return m_outColumns[size_t(index)];
}

const TFbColumn& TFbQuery::field(int index) { return checkedField(index); }

int TFbQuery::fieldIndex(const QString& name)
{
    prepare();
    for (size_t i = 0; i < m_outColumns.size(); ++i) {
        if (m_outColumns[i].alias.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    for (size_t i = 0; i < m_outColumns.size(); ++i) {
        if (m_outColumns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QVariant TFbQuery::value(int index)
{
    const TFbColumn& c = checkedField(index);
    if (!m_hasRow)
        return QVariant();
    return fbvalues::read(c, m_outBuffer.data(), m_preparedOn->checkedHandle(),
                          m_transaction->checkedHandle(), *m_status);
}

QVariant TFbQuery::value(const QString& name)
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw Exception(QStringLiteral("Поле %1 не найдено").arg(name));
    return value(index);
}

bool TFbQuery::isNull(int index) const
{
    if (!m_hasRow || index < 0 || size_t(index) >= m_outColumns.size())
        return true;
    const TFbColumn& c = m_outColumns[size_t(index)];
    return c.nullable && *reinterpret_cast<const short*>(m_outBuffer.data() + c.nullOffset);
}

QVariantList TFbQuery::row()
{
    QVariantList out;
    const int n = fieldCount();
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << value(i);
    return out;
}

QVariantList TFbQuery::restAsColumns()
{
    const int fields = fieldCount();
    QList<QVariantList> columns(fields);
    while (!eof()) {
        for (int f = 0; f < fields; ++f)
            columns[f] << value(f);
        next();
    }
    QVariantList out;
    out.reserve(fields);
    for (const QVariantList& column : columns)
        out << QVariant(column);
    return out;
}

QVariant TFbQuery::decode(int index, const unsigned char* buffer)
{
    const TFbColumn& c = m_outColumns[size_t(index)];
    return fbvalues::read(c, buffer, m_preparedOn->checkedHandle(),
                          m_transaction->checkedHandle(), *m_status);
}

void TFbQuery::attachmentEnding(bool lost)
{
    dropCursor(!lost);
    if (m_inMeta) {
        m_inMeta->release();
        m_inMeta = nullptr;
    }
    if (m_outMeta) {
        m_outMeta->release();
        m_outMeta = nullptr;
    }
    if (m_statement) {
        if (!lost) {
            try {
                m_statement->free(m_status.get());
                m_statement = nullptr;
            } catch (const EFbError&) {
            }
        }
        if (m_statement)
            m_statement->release();
        m_statement = nullptr;
    }
    if (m_preparedOn)
        m_preparedOn->removeUser(this);
    m_preparedOn = nullptr;
}

void TFbQuery::transactionEnding() { dropCursor(true); }

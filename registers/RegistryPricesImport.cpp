/*
 * Compares the rows of a price workbook with registry_prices over the full column list, inserts
 * those without an equal stored row, then deletes the stored rows that no file row matched. Two
 * sheets are first read into client datasets and joined, and two cell parsers split the owner and
 * registration cells into column values. The ids gathered in the insert pass steer the deletion
 * pass, so the second must not start before the first has seen the last row. The host setting
 * serves both the download and the source text stored with each row.
 */
#include "registers/RegistryPricesImport.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "core/WinMessages.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "core/Variants.h"
#include "core/kmMath.h"
#include "core/kmZIPUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/SynapseAdvUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBImport.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <memory>

namespace ProducerReestr {

namespace registryPricesImport {
namespace {

const QString kImportSection = QStringLiteral("registers");
const QString kImportHostKey = QStringLiteral("PriceRegistryHost");
const QString kImportDefaultHost = QStringLiteral("grls.rosminzdrav.ru");

// Trailing, then leading characters that are not letters.
QString trimNonLetters(QString s)
{
    // Only the ends are cut: "1) Германия (" becomes "Германия", while blanks and hyphens between
    // letters stay. A text without letters ends up empty.
    while (!s.isEmpty() && !s.back().isLetter())
        s.chop(1);
    qsizetype i = 0;
    while (i < s.size() && !s[i].isLetter())
        ++i;
    return s.mid(i);
}

// The marks are in upper case with their dots, because ParseRegistryRoleText upper-cases a
// candidate before looking it up here.
const QStringList& roleMarks()
{
    static const QStringList marks = {QStringLiteral("ВЛ."), QStringLiteral("ПР."), QStringLiteral("УП."),
                                      QStringLiteral("ПЕРВ.УП."), QStringLiteral("ВЫП.К."), QStringLiteral("ВТОР.УП.")};
    return marks;
}

// The columns the import writes, in the order of the find and insert statements.
const QStringList& importColumns()
{
    // Each name is at once a column, a statement parameter and a key of the value map in
    // ImportRegistryWorkbook, so a column added here needs its value set there too.
    static const QStringList cols = {
        QStringLiteral("reg_date"), QStringLiteral("order_number"), QStringLiteral("reg_number"), QStringLiteral("name"),
        QStringLiteral("form"), QStringLiteral("name_producer_full"), QStringLiteral("name_producer"),
        QStringLiteral("name_producer_country"), QStringLiteral("name_owner"), QStringLiteral("name_owner_country"),
        QStringLiteral("name_packer"), QStringLiteral("name_packer_country"), QStringLiteral("name_issuing_control"),
        QStringLiteral("name_issuing_control_country"), QStringLiteral("price"), QStringLiteral("place_cap"),
        QStringLiteral("mnn"), QStringLiteral("barcode"), QStringLiteral("atx"), QStringLiteral("name_source"),
        QStringLiteral("code"), QStringLiteral("isprimary_pack"), QStringLiteral("date_start")};
    return cols;
}

// A stored row counts as unchanged only when each column is equal. "is not distinct from" holds
// for two nulls, where "=" would not: with "=" a row without a packer would never be found, and
// each import would insert it again and delete its old copy.
QString findSql()
{
    QString sql = QStringLiteral("select b.id from registry_prices b where ");
    QStringList conds;
    for (const QString& c : importColumns())
        conds << QStringLiteral("b.") + c + QStringLiteral(" is not distinct from :") + c;
    return sql + conds.join(QStringLiteral(" and "));
}

QString insertSql()
{
    QStringList params;
    for (const QString& c : importColumns())
        params << u':' + c;
    return QStringLiteral("insert into registry_prices (") + importColumns().join(u',') + QStringLiteral(") values (")
           + params.join(u',') + QStringLiteral(") returning (id)");
}

// These names must stay the same as those ImportRegistryWorkbook passes to FieldByName: checking
// them first makes a missing column fail with its name in the message, before the table is
// touched.
const QStringList& requiredFields()
{
    static const QStringList fields = {
        QStringLiteral("МНН"), QStringLiteral("Торговое наименование лекарстве"),
        QStringLiteral("Лекарственная форма_ дозировка_"), QStringLiteral("Владелец РУ_производитель_упако"),
        QStringLiteral("Коли__чество в потреб_ упаков__"), QStringLiteral("Предельная цена руб_ без НДС"),
        QStringLiteral("_ РУ"), QStringLiteral("Дата регистрации цены___ решени"), QStringLiteral("Штрих_код _EAN13_"),
        QStringLiteral("Код АТХ"), QStringLiteral("Коли__чество в потреб_ упаков__"),
        QStringLiteral("Цена указана для первич_ упаков"), QStringLiteral("Дата вступления в силу")};
    return fields;
}

// Reads one sheet; false when the sheet is missing.
bool readSheet(TClientDataSet& ds, const QString& file, const QString& sheet, IWaitWindow* wait, bool& stopped)
{
    try {
        stopped = !ReadXLS(&ds, file, false, true, 2, false, {}, {}, false, wait, wait != nullptr, xfcDefault, sheet);
        return true;
    } catch (const Exception& e) {
        // A missing sheet is recognised only by the start of the message; if the reader's wording
        // changed, the search for alternative sheets would end in an error. In this case stopped
        // keeps its earlier value.
        if (e.message().toUpper().startsWith(QStringLiteral("НЕ НАЙДЕНА СТРАНИЦА")))
            return false;
        throw;
    }
}

bool stopRequested(IWaitWindow* wait) { return wait && wait->CheckStop(); }

void waitText(IWaitWindow* wait, const QString& text)
{
    if (wait)
        wait->SetAdvancedText(text);
}

} // namespace
} // namespace registryPricesImport

QString RegistryPricesHost()
{
    return AppIniFile()
        .ReadString(registryPricesImport::kImportSection, registryPricesImport::kImportHostKey,
                    registryPricesImport::kImportDefaultHost)
        .trimmed();
}

void SetRegistryPricesHost(const QString& Host)
{
    AppIniFile().WriteString(registryPricesImport::kImportSection, registryPricesImport::kImportHostKey, Host);
}

// Works on each entry from its end: the country is cut off first, then role marks are sought
// before the first remaining hyphen. "Вл.,Пр.-Фирма А, Германия" gives the country "Германия", the
// roles ВЛ. and ПР., and "Фирма А" as both owner and producer. An empty cell gives an empty
// result.
TRegistryFirms ParseRegistryRoleText(const QString& Cell)
{
    TRegistryFirms r;
    const QStringList parts = Cell.split(u';');
    bool producerFound = false;
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        QString country;
        const qsizetype pos = std::max(part.lastIndexOf(u'-'), part.lastIndexOf(u','));
        if (pos >= 0) {
            country = part.mid(pos + 1).trimmed();
            part = part.left(pos);
        }
        country = registryPricesImport::trimNonLetters(country);
        QString firm = part;
        QStringList roles;
        // The country is already gone, so this hyphen either follows the marks or belongs to the
        // firm's name. "Фирма-Юг" has no known mark before it and stays whole.
        const qsizetype d = part.indexOf(u'-');
        if (d >= 0) {
            QStringList candidates;
            for (const QString& role : part.left(d).trimmed().split(u','))
                candidates << role.trimmed().toUpper();
            bool marked = false;
            for (const QString& c : candidates)
                marked = marked || registryPricesImport::roleMarks().contains(c);
            if (marked) {
                roles = candidates;
                firm = part.mid(d + 1).trimmed();
            }
        }
        const bool none = roles.isEmpty();
        // The checks are independent, so one entry can fill several firms, and a later entry with
        // the same role replaces an earlier one. Places are counted over all entries: an unmarked
        // second entry is the producer even when the first had marks.
        if (roles.contains(QStringLiteral("ВЛ.")) || (i == 0 && none)) {
            r.Owner = firm;
            r.OwnerCountry = country;
        }
        if (roles.contains(QStringLiteral("ПР.")) || (i == 1 && none)) {
            r.Producer = firm;
            r.ProducerCountry = country;
            producerFound = true;
        }
        if (roles.contains(QStringLiteral("УП.")) || roles.contains(QStringLiteral("ПЕРВ.УП.")) || (i == 2 && none)) {
            r.Packer = firm;
            r.PackerCountry = country;
        }
        if (roles.contains(QStringLiteral("ВЫП.К.")) || (i == 3 && none)) {
            r.Control = firm;
            r.ControlCountry = country;
        }
    }
    // The flag is tested rather than an empty Producer, so an entry marked as producer but holding
    // no name is not replaced by the owner.
    if (!producerFound && !r.Owner.isEmpty()) {
        r.Producer = r.Owner;
        r.ProducerCountry = r.OwnerCountry;
    }
    return r;
}

// Cuts by position: what follows the first ten characters, such as " (45/7)", is stripped to
// "45/7". A shorter cell has nothing left there and gets "?-", which ImportRegistryWorkbook
// compares literally to count such rows. If DateStart is invalid too, RegDate stays invalid.
TRegistrationCell ParseRegistrationCell(const QString& Cell, const QDate& DateStart)
{
    const QString s = Cell.trimmed();
    QString order = s.mid(10).trimmed();
    if (order.startsWith(u'('))
        order.remove(0, 1);
    if (order.endsWith(u')'))
        order.chop(1);
    order = order.trimmed();
    TRegistrationCell r;
    r.OrderNumber = order.isEmpty() ? QStringLiteral("?-") : order;
    r.RegDate = StrToDateProtected(s.left(10).trimmed(), QDate());
    if (!r.RegDate.isValid())
        r.RegDate = DateStart;
    return r;
}

// The first pass finds or inserts each file row and gathers its id in kept; the second deletes the
// ids not in kept. Commits split the work into pieces, so old and new rows stand side by side in
// the table until the second pass has ended.
TRegistryImportResult ImportRegistryWorkbook(TDM& Dm, const QString& FileName, IWaitWindow* Wait, TLogFile* Log)
{
    TRegistryImportResult result;
    if (!QFileInfo::exists(FileName))
        throw Exception(QStringLiteral("Не найден файл ") + FileName);
    registryPricesImport::waitText(Wait, QStringLiteral("Чтение файла из Excel"));
    TClientDataSet rows;
    bool stopped = false;
    if (!registryPricesImport::readSheet(rows, FileName, QStringLiteral("Действующие"), Wait, stopped))
        throw Exception(QStringLiteral("Не могу прочесть Excel файл: ") + FileName);
    if (stopped)
        return result;
    TClientDataSet changed;
    // The second sheet is tried under three names in turn, two spellings of the changed sheet and
    // then the archive; one of them must exist.
    bool found = registryPricesImport::readSheet(changed, FileName, QStringLiteral("Изменённые"), Wait, stopped);
    if (!found)
        found = registryPricesImport::readSheet(changed, FileName, QStringLiteral("Измененные"), Wait, stopped);
    if (!found && !registryPricesImport::readSheet(changed, FileName, QStringLiteral("Архив"), Wait, stopped))
        throw Exception(QStringLiteral("Не могу прочесть Excel файл (2): ") + FileName);
    if (stopped)
        return result;
    if (changed.Active() && rows.Active())
        TableAppend(&rows, &changed);
    for (const QString& f : registryPricesImport::requiredFields())
        if (!rows.Active() || !rows.FindField(f))
            throw Exception(QStringLiteral("Не найдено поле: \"") + f + u'"');

    // Widths of the text columns.
    QHash<QString, int> widths;
    for (const TableFieldREC& f : Dm.GetFields(QStringLiteral("REGISTRY_PRICES")))
        if (f.CharacterLength > 0)
            widths.insert(f.FieldName.toLower(), f.CharacterLength);
    // The shortened text goes to the search as well as to the insert. If only the insert cut it,
    // an overlong value would differ from its stored form at the next import, and the row would be
    // replaced each time. A width of 0 means no limit.
    const auto cut = [&](const QString& column, const QString& v) {
        const int w = widths.value(column, 0);
        return (w > 0 ? v.left(w) : v).trimmed();
    };
    const auto textOrNull = [](const QString& v) { return v.isEmpty() ? VarNull() : QVariant(v); };
    // The host is among the compared values through name_source. After a change of the setting,
    // stored rows with the former text no longer match and the next import replaces them, even
    // when its file was picked by hand.
    const QString source = RegistryPricesHost() + QStringLiteral("/PriceLims.aspx");

    // The queries below hold a pointer to this transaction, so it is declared ahead of them and
    // destroyed after them.
    std::unique_ptr<TFbTransaction> tr(Dm.CreateFibTransaction(nullptr, true, false));
    TFbQuery find(tr.get());
    find.setSQL(registryPricesImport::findSql());
    TFbQuery ins(tr.get());
    ins.setSQL(registryPricesImport::insertSql());
    TFbQuery del(tr.get());
    del.setSQL(QStringLiteral("delete from registry_prices where id=:id"));
    tr->ensureStarted();

    const auto field = [&](const QString& name) { return rows.FieldByName(name); };
    TField* fName = field(QStringLiteral("Торговое наименование лекарстве"));
    TField* fForm = field(QStringLiteral("Лекарственная форма_ дозировка_"));
    TField* fOwner = field(QStringLiteral("Владелец РУ_производитель_упако"));
    TField* fMnn = field(QStringLiteral("МНН"));
    TField* fBarcode = field(QStringLiteral("Штрих_код _EAN13_"));
    TField* fReg = field(QStringLiteral("_ РУ"));
    TField* fAtx = field(QStringLiteral("Код АТХ"));
    TField* fCap = field(QStringLiteral("Коли__чество в потреб_ упаков__"));
    TField* fPrice = field(QStringLiteral("Предельная цена руб_ без НДС"));
    TField* fPrimary = field(QStringLiteral("Цена указана для первич_ упаков"));
    TField* fRegCell = field(QStringLiteral("Дата регистрации цены___ решени"));
    TField* fStart = field(QStringLiteral("Дата вступления в силу"));

    // Ids of the stored rows that a file row matched or created. Two equal file rows lead to one
    // id: the second finds what the first inserted, and Added grows only once.
    QSet<qint64> kept;
    if (Wait)
        Wait->SetProgressBounds(0, int(rows.RecordCount()));
    QElapsedTimer refresh;
    int rowNo = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        ++rowNo;
        // The timer is first started inside this block, so row 1 must get in without asking for
        // the elapsed time. After that the text changes at most about twice a second.
        if (rowNo == 1 || refresh.elapsed() > 500) {
            registryPricesImport::waitText(
                Wait, QStringLiteral("Добавлено: ") + QString::number(result.Added) + QStringLiteral(" строк"));
            refresh.restart();
        }
        // The return skips the deletion pass, since kept still lacks the rows not reached. New
        // rows from earlier commits stay beside the old ones until a later import runs to its end.
        if (registryPricesImport::stopRequested(Wait)) {
            // What came after the last 100-row commit is not kept.
            if (Log)
                Log->AddStr(QStringLiteral("Операция загрузки реестра цен остановлена"));
            if (tr->inTransaction())
                tr->rollback();
            return result;
        }
        const QString name = fName->AsString().trimmed();
        if (!name.isEmpty()) {
            QVariantMap v;
            const QDate startDate = StrToDateProtected(fStart->AsString().trimmed(), QDate());
            const TRegistrationCell regCell = ParseRegistrationCell(fRegCell->AsString(), startDate);
            if (regCell.OrderNumber == QStringLiteral("?-"))
                ++result.WithoutOrder;
            const TRegistryFirms firms = ParseRegistryRoleText(fOwner->AsString());
            // ParseRegistryRoleText leaves the blanks around an unmarked firm; they are trimmed
            // before the width is applied, so they take no room. An empty name ends as null.
            const auto firm = [&](const QString& column, const QString& value) {
                v[column] = textOrNull(FirstUpperCase(cut(column, value.trimmed())));
            };
            v[QStringLiteral("reg_date")] = regCell.RegDate.isValid() ? QVariant(regCell.RegDate) : VarNull();
            v[QStringLiteral("order_number")] = textOrNull(cut(QStringLiteral("order_number"), regCell.OrderNumber));
            v[QStringLiteral("reg_number")] = textOrNull(cut(QStringLiteral("reg_number"), fReg->AsString()));
            v[QStringLiteral("name")] = cut(QStringLiteral("name"), FirstUpperCase(name));
            v[QStringLiteral("form")] = textOrNull(cut(QStringLiteral("form"), fForm->AsString().trimmed()));
            v[QStringLiteral("name_producer_full")] =
                textOrNull(cut(QStringLiteral("name_producer_full"), FirstUpperCase(fOwner->AsString().trimmed())));
            firm(QStringLiteral("name_producer"), firms.Producer);
            firm(QStringLiteral("name_producer_country"), firms.ProducerCountry);
            firm(QStringLiteral("name_owner"), firms.Owner);
            firm(QStringLiteral("name_owner_country"), firms.OwnerCountry);
            firm(QStringLiteral("name_packer"), firms.Packer);
            firm(QStringLiteral("name_packer_country"), firms.PackerCountry);
            firm(QStringLiteral("name_issuing_control"), firms.Control);
            firm(QStringLiteral("name_issuing_control_country"), firms.ControlCountry);
            // A number the column cannot hold stops the import before its row is written.
            const auto outOfRange = [&](TField* f) {
                return Exception(QStringLiteral("Реестр цен, «%1»: значение «%2» поля «%3» вне допустимого диапазона")
                                     .arg(name, f->AsString().trimmed(), f->FieldName()));
            };
            const double price = StrToFloatProtected(fPrice->AsString(), 0);
            // The rounded value serves only as a range test; the double itself is stored. Scaled
            // by 10000 it must fit 64 bits, which allows prices up to about 922 trillion.
            if (!CheckedRound<qint64>(price * 10000))
                throw outOfRange(fPrice);
            v[QStringLiteral("price")] = price;
            const double cap = StrToFloatProtected(fCap->AsString(), 0);
            const std::optional<int> places = CheckedRound<int>(cap);
            if (!places)
                throw outOfRange(fCap);
            // Zero, which an unreadable cell also gives, is stored as null here, while a price of
            // 0 is written as 0.
            v[QStringLiteral("place_cap")] = cap == 0 ? VarNull() : QVariant(*places);
            v[QStringLiteral("mnn")] = textOrNull(FirstUpperCase(cut(QStringLiteral("mnn"), fMnn->AsString())));
            v[QStringLiteral("barcode")] = textOrNull(cut(QStringLiteral("barcode"), fBarcode->AsString()));
            v[QStringLiteral("atx")] = textOrNull(cut(QStringLiteral("atx"), fAtx->AsString()));
            v[QStringLiteral("name_source")] = textOrNull(cut(QStringLiteral("name_source"), source));
            // This null takes part in the comparison too, so only stored rows with a null code can
            // match.
            v[QStringLiteral("code")] = VarNull();
            v[QStringLiteral("isprimary_pack")] = StrToBoolProtected(fPrimary->AsString()) ? 1 : 0;
            v[QStringLiteral("date_start")] = startDate.isValid() ? QVariant(startDate) : VarNull();
            for (const QString& c : registryPricesImport::importColumns())
                find.setParam(c, v.value(c));
            find.execute();
            if (!find.eof()) {
                // Only the first match is kept. If the table holds several equal rows, the others
                // are left to the deletion pass.
                kept.insert(find.value(0).toLongLong());
                find.close();
            } else {
                find.close();
                for (const QString& c : registryPricesImport::importColumns())
                    ins.setParam(c, v.value(c));
                ins.execute();
                // Without this the deletion pass would remove the row just inserted.
                kept.insert(ins.value(0).toLongLong());
                ins.close();
                ++result.Added;
            }
        }
        if (Wait)
            Wait->IncProgress();
        // The interval counts file rows, not inserts. A new transaction is opened at once, because
        // the next row's statements need one.
        if (rowNo % 100 == 0 && tr->inTransaction()) {
            tr->commit();
            tr->ensureStarted();
        }
    }
    if (tr->inTransaction())
        tr->commit();

    // Deletion pass: rows the file does not hold.
    QList<qint64> all;
    {
        tr->ensureStarted();
        TFbQuery q(tr.get());
        q.setSQL(QStringLiteral("select id from registry_prices"));
        // All ids are read before the first deletion, since the commits in the loop below would
        // end a cursor that was still open.
        for (q.execute(); !q.eof(); q.next())
            all.append(q.value(0).toLongLong());
        q.close();
    }
    int idNo = 0;
    for (const qint64 id : all) {
        ++idNo;
        registryPricesImport::waitText(Wait, QStringLiteral("Удаление старых строк реестра (") + QString::number(result.Deleted)
                           + QStringLiteral(" найдено)"));
        if (!kept.contains(id)) {
            del.setParam(QStringLiteral("id"), id);
            del.execute();
            ++result.Deleted;
        }
        if (idNo % 100 == 0 && tr->inTransaction()) {
            tr->commit();
            tr->ensureStarted();
        }
        if (registryPricesImport::stopRequested(Wait)) {
            if (Log)
                Log->AddStr(QStringLiteral("Операция загрузки реестра цен остановлена"));
            // Unlike a stop in the insert pass, this one commits: kept is complete by now, so the
            // deletions made so far can stand. Completed stays false.
            if (tr->inTransaction())
                tr->commit();
            return result;
        }
    }
    if (tr->inTransaction())
        tr->commit();
    result.Completed = true;
    return result;
}

// Takes two requests: the register page is read as text to find the FileGUID link, then the file
// behind it is saved into TempFolder. The returned path is that of the zip archive, which
// LoadRegistryFromRosminzdrav unpacks.
QString DownloadRegistryWorkbook(const QString& TempFolder, IWaitWindow* Wait)
{
    const QString host = RegistryPricesHost();
    const QString page = QStringLiteral("https://") + host + QStringLiteral("/PriceLims.aspx");
    TkmHTTPSend http;
    http.ShowWaitForm = false;
    http.SetWaitForm(Wait);
    http.SetWaitFormText(QStringLiteral("Проверка ресурса: ") + page);
    TStringList text;
    http.ResultStrings = &text;
    if (!http.HTTPMethod(QStringLiteral("GET"), page))
        throw Exception(QStringLiteral("Загрузка реестра цен с сайта: Не могу получить данные с http-сервера"));
    const QString body = text.Text();
    const qsizetype at = body.indexOf(QStringLiteral("FileGUID="));
    if (at < 0)
        throw Exception(QStringLiteral("Не найдена ссылка на файл FileGUID. Обратитесь в техподдержку или попробуйте "
                                       "закачать файл вручную"));
    // The link ends at the next apostrophe: "FileGUID=abc'" gives the query "FileGUID=abc",
    // parameter name included, because the address below supplies only the question mark.
    const qsizetype end = body.indexOf(u'\'', at);
    if (end < 0)
        throw Exception(QStringLiteral("Не найдена закрывающая скобка в файле загрузки после FileGUID. Обратитесь в "
                                       "техподдержку или попробуйте закачать файл вручную"));
    const QString query = body.mid(at, end - at);
    const QString address = QStringLiteral("https://") + host + QStringLiteral("/GetLimPrice.ashx?") + query;
    const QString zip = QDir(TempFolder).filePath(QStringLiteral("tempfile.zip"));
    QFile::remove(zip);
    TkmHTTPSend get;
    get.ShowWaitForm = false;
    get.SetWaitForm(Wait);
    get.SetWaitFormText(QStringLiteral("Чтение файла с: ") + address);
    get.ResultFileName = zip;
    if (!get.HTTPMethod(QStringLiteral("GET"), address))
        throw Exception(QStringLiteral("Не могу получить данные с ресурса ") + address);
    return zip;
}

} // namespace ProducerReestr

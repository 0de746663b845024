/*
 * Finds, reads, writes and deletes reading variants and converts their keys to and from
 * TReadTableOptions. A listed name is split into place and bare name, and these give either an
 * entry of the database file store or a disk path. Loading and deleting share that lookup, while
 * saving gets the place directly because the file may not exist yet. Callers pass content through
 * an ini object, so the key functions at the end do not depend on where the variant is kept.
 */
#include "import/TableFileVariant.h"

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "scripting/modules/FsFuncUnitDB.h"
#include "services/IniFiles.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// These names and the key literals below are the format of stored variants: after a rename, values
// saved earlier are no longer found and the defaults apply.
const QString CommonSection = QStringLiteral("common");
const QString XlsTxtSection = QStringLiteral("xls_txt");
const QString XlsSection = QStringLiteral("xls");
const QString TxtSection = QStringLiteral("txt");

QString StoreFileName(const QString& Name)
{
    return Tab2TabFolderName + QStringLiteral("\\") + Name + QStringLiteral(".ini");
}

// The disk file of a folder place; empty when the place has no folder.
QString FolderFileName(TTab2TabPlace Place, const QString& Name)
{
    // Any place other than tpCommon gets the user's folder here, so tpDatabase has to be handled
    // before the call. The name is appended without a separator, which the folder string must
    // already end with.
    const QString folder = Place == tpCommon ? GetTab2TabCommonFolder() : GetTab2TabUserFolder();
    return folder.isEmpty() ? QString() : folder + Name + QStringLiteral(".ini");
}

// Where an existing variant lies: the store with its name, or a disk file. False when none.
struct TVariantFile
{
    // Null means a disk file; callers branch on this. The pointer is borrowed and not freed here.
    IDBFilesInterface* Store = nullptr;
    QString Name;   // in the store, or the disk file
};

// Found is meaningful after true alone: for a database name, Store and Name are filled before
// existence is checked.
bool FindVariantFile(const QString& ListedName, TVariantFile& Found)
{
    const TTableFileVariantRef ref = TableFileVariantRef(ListedName);
    if (ref.Name.isEmpty())
        return false;
    if (ref.Place == tpDatabase) {
        Found.Store = GetDBFilesInterface();
        Found.Name = StoreFileName(ref.Name);
        return Found.Store && Found.Store->DBFileExists(Found.Name);
    }
    Found.Name = FolderFileName(ref.Place, ref.Name);
    return !Found.Name.isEmpty() && QFileInfo(Found.Name).isFile();
}

} // namespace

TTableFileVariantRef TableFileVariantRef(const QString& ListedName)
{
    TTableFileVariantRef ref;
    ref.Place = Tab2TabPlaceOf(ListedName, &ref.Name);
    ref.Name = ref.Name.trimmed();
    return ref;
}

// The reverse of TableFileVariantRef: splitting the result gives back the place and the trimmed
// name.
QString TableFileVariantListedName(TTab2TabPlace Place, const QString& Name)
{
    if (Place == tpDatabase)
        return Name + Tab2TabDatabaseSuffix;
    if (Place == tpCommon)
        return Name + Tab2TabCommonSuffix;
    return Name;
}

bool LoadTableFileVariant(const QString& ListedName, TMemIniFile& Ini)
{
    TVariantFile found;
    if (!FindVariantFile(ListedName, found))
        return false;
    if (found.Store) {
        found.Store->DBFileToIni(found.Name, Ini);
        return true;
    }
    // The disk file is read through a separate object and copied as lines, because Ini was created
    // by the caller and is not bound to this path.
    TMemIniFile disk(found.Name);
    TStringList lines;
    disk.GetStrings(lines);
    Ini.SetStrings(lines);
    return true;
}

void SaveTableFileVariant(TTab2TabPlace Place, const QString& Name, const std::function<void(TCustomIniFile&)>& Write)
{
    if (Place == tpDatabase) {
        IDBFilesInterface* store = GetDBFilesInterface();
        if (!store)
            throw Exception(QStringLiteral("Внутренняя файловая база недоступна"));
        TMemIniFile ini{QString()};
        if (store->DBFileExists(StoreFileName(Name)))
            store->DBFileToIni(StoreFileName(Name), ini);
        // Write runs before anything is stored, so an exception from it leaves the stored variant
        // as it was.
        Write(ini);
        store->DBFileFromIni(StoreFileName(Name), ini, QDateTime::currentDateTime(), ptZLib);
        return;
    }
    const QString file = FolderFileName(Place, Name);
    if (file.isEmpty())
        throw Exception(QStringLiteral("Не указан общий каталог для вариантов"));
    TMemIniFile ini(file);
    Write(ini);
    // Until this call the changes are in memory alone.
    ini.UpdateFile();
}

bool DeleteTableFileVariant(const QString& ListedName)
{
    TVariantFile found;
    if (!FindVariantFile(ListedName, found))
        return false;
    if (found.Store) {
        found.Store->DBFileDelete(found.Name);
        return true;
    }
    return QFile::remove(found.Name);
}

// Each current option is passed as the default of its own key: with MissRows at 3 and no miss_rows
// key, it stays 3. FileName is not restored here; the form takes just the folder from it.
void ApplyTableFileVariant(TCustomIniFile& Ini, TReadTableOptions& O)
{
    O.Driver = Ini.ReadInteger(CommonSection, QStringLiteral("driver"), O.Driver);
    O.Decode = Ini.ReadInteger(CommonSection, QStringLiteral("decode"), O.Decode);
    O.DecodeDBF = Ini.ReadInteger(CommonSection, QStringLiteral("decode_dbf"), O.DecodeDBF);
    O.NoHeader = Ini.ReadBool(XlsTxtSection, QStringLiteral("no_header"), O.NoHeader);
    O.MissRows = Ini.ReadInteger(XlsTxtSection, QStringLiteral("miss_rows"), O.MissRows);
    O.MissRowsToString = Ini.ReadString(XlsTxtSection, QStringLiteral("miss_to_text"), O.MissRowsToString);
    O.StopField = Ini.ReadString(XlsTxtSection, QStringLiteral("stop_field"), O.StopField);
    O.CheckTab = Ini.ReadBool(TxtSection, QStringLiteral("check_tab"), O.CheckTab);
    O.Delimiter = Ini.ReadString(TxtSection, QStringLiteral("delimiter"), O.Delimiter);
    O.NoCSVAlgoritm = Ini.ReadBool(TxtSection, QStringLiteral("no_csv"), O.NoCSVAlgoritm);
    O.NullF = Ini.ReadBool(TxtSection, QStringLiteral("check_null_field"), O.NullF);
    O.NullFNum = Ini.ReadInteger(TxtSection, QStringLiteral("null_field_num"), O.NullFNum);
    O.NoString = Ini.ReadString(TxtSection, QStringLiteral("miss_text"), O.NoString);
    O.UseFormatCells = Ini.ReadInteger(XlsSection, QStringLiteral("UseFormatCells"), 0);
}

// Sections and keys must match those in ApplyTableFileVariant. Two are easily confused: miss_text
// holds NoString, miss_to_text holds MissRowsToString.
void WriteTableFileVariant(const TReadTableOptions& O, TCustomIniFile& Ini)
{
    Ini.WriteString(CommonSection, QStringLiteral("filename"), O.FileName);
    Ini.WriteInteger(CommonSection, QStringLiteral("driver"), O.Driver);
    Ini.WriteInteger(CommonSection, QStringLiteral("decode"), O.Decode);
    Ini.WriteInteger(CommonSection, QStringLiteral("decode_dbf"), O.DecodeDBF);
    Ini.WriteBool(XlsTxtSection, QStringLiteral("no_header"), O.NoHeader);
    Ini.WriteInteger(XlsTxtSection, QStringLiteral("miss_rows"), O.MissRows);
    Ini.WriteString(XlsTxtSection, QStringLiteral("miss_to_text"), O.MissRowsToString);
    Ini.WriteString(XlsTxtSection, QStringLiteral("stop_field"), O.StopField);
    Ini.WriteInteger(XlsSection, QStringLiteral("UseFormatCells"), O.UseFormatCells);
    Ini.WriteString(TxtSection, QStringLiteral("miss_text"), O.NoString);
    Ini.WriteBool(TxtSection, QStringLiteral("check_tab"), O.CheckTab);
    Ini.WriteString(TxtSection, QStringLiteral("delimiter"), O.Delimiter);
    Ini.WriteBool(TxtSection, QStringLiteral("no_csv"), O.NoCSVAlgoritm);
    Ini.WriteBool(TxtSection, QStringLiteral("check_null_field"), O.NullF);
    Ini.WriteInteger(TxtSection, QStringLiteral("null_field_num"), O.NullFNum);
}

// A private copy of a table file for reading: the file and every file of its folder with the same
// name and another extension (memo, index and schema files) are copied into a new folder with a
// GUID name in the local temporary folder. The source is never opened; the folder goes with the
// object, on success and on an exception alike.
#ifndef IMPORT_TABLEFILECOPY_H
#define IMPORT_TABLEFILECOPY_H

#include <QString>

class TTableFileCopy
{
public:
    // Throws when the folder cannot be made or a file cannot be copied (the folder is removed).
    explicit TTableFileCopy(const QString& SourceFileName);
    ~TTableFileCopy();
    TTableFileCopy(const TTableFileCopy&) = delete;
    TTableFileCopy& operator=(const TTableFileCopy&) = delete;

    // The copy of the source file, read from here on.
    const QString& FileName() const { return m_fileName; }
    const QString& Folder() const { return m_folder; }

private:
    void Remove();

    QString m_folder;
    QString m_fileName;
};

#endif // IMPORT_TABLEFILECOPY_H

/*
 * Copies a file and its companions into a fresh temporary folder and removes that folder again.
 * The constructor does all the copying, so an object that exists has its copy in place, and the
 * destructor clears the folder.
 */
#include "import/TableFileCopy.h"

#include "core/Exception.h"
#include "services/kmFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTableFileCopy::TTableFileCopy(const QString& SourceFileName)
{
    const QFileInfo source(SourceFileName);
    m_folder = CreateUniqueDir(GetLocalTempDir());
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    try {
        // The name without its last extension, followed by a dot: "x.dbf" takes "x.DBT", "x.mdx".
        const QString stem = ExtractFileNameWithoutExt(source.fileName()) + u'.';
        const QFileInfoList siblings = source.absoluteDir().entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& file : siblings) {
            // A name without an extension, such as "prices", does not start with "prices.", so the
            // file itself needs its own test.
            const bool self = file.fileName() == source.fileName();
            if (!self && !file.fileName().startsWith(stem, Qt::CaseInsensitive))
                continue;
            const QString target = m_folder + file.fileName();
            if (!QFile::copy(file.absoluteFilePath(), target))
                throw Exception(QStringLiteral("Не удалось скопировать файл %1 в %2").arg(file.absoluteFilePath(), m_folder));
            // The copy is ours to change (the code-page correction writes into it).
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
        }
        m_fileName = m_folder + source.fileName();
        // A missing source is not in the listing and fails here.
        if (!QFileInfo::exists(m_fileName))
            throw Exception(QStringLiteral("Не удалось скопировать файл %1 в %2").arg(source.absoluteFilePath(), m_folder));
    } catch (...) {
        // The destructor does not run when the constructor throws.
        Remove();
        throw;
    }
}

TTableFileCopy::~TTableFileCopy()
{
    Remove();
}

void TTableFileCopy::Remove()
{
    // An empty path would mean the current directory to QDir.
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

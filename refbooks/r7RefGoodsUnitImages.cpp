/*
 * Reads, decodes, stores, deletes and marks the pictures kept in goods_images. A picture is stored
 * packed together with its file name and packing type, and decoding needs both again: the name's
 * extension tells the picture format and the type tells how to unpack. Loading rows and decoding
 * them are separate steps, so one unreadable picture yields a text for its panel and does not stop
 * the others.
 */
#include "refbooks/r7RefGoodsUnitImages.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmVariants.h"
#include "core/kmGraphicsPicture.h"
#include "core/kmZLIBUtils.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QFile>
#include <QFileInfo>

// Returns the stored bytes still packed; goods without pictures give an empty list.
QList<TGoodsImage> LoadGoodsImages(TDM& Dm, qint64 ID_GOODS)
{
    QList<TGoodsImage> images;
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id, id_goods, image, filename, packed_type, is_main from goods_images "
                            "where id_goods = :id_goods order by is_main desc,id desc"));
    q.setParam(QStringLiteral("ID_GOODS"), ID_GOODS);
    for (q.execute(); !q.eof(); q.next()) {
        TGoodsImage image;
        image.ID = ::AsInt64(q.value(0));
        image.ID_GOODS = ::AsInt64(q.value(1));
        // Kept apart from Data, because a null blob and an empty one both become an empty byte
        // array.
        image.IsNull = VarIsClear(q.value(2));
        image.Data = q.value(2).toByteArray();
        image.FileName = ::AsString(q.value(3));
        image.PackedType = ::AsInteger(q.value(4));
        image.IsMain = ::AsInteger(q.value(5)) != 0;
        images.append(image);
    }
    q.close();
    scope.commit();
    return images;
}

// Failures of type Exception become the returned text; other exception types pass through to the
// caller.
QString LoadGoodsImagePicture(const TGoodsImage& Image, QImage& Picture, bool UseTMPFile)
{
    Picture = QImage();
    if (Image.IsNull)
        return QStringLiteral("Нет фото");
    try {
        LoadPictureFromBlob(Picture, Image.Data, QFileInfo(Image.FileName).suffix(),
                            TPackType(Image.PackedType), UseTMPFile);
        return QString();
    } catch (const Exception& e) {
        // Drops whatever the failed load may have left, so an error text comes with a null
        // picture.
        Picture = QImage();
        return QStringLiteral("Фото не загружено! Ошибка: ") + e.message();
    }
}

// The extension is checked before the file is opened, so an unknown kind is refused without
// reading it.
qint64 AddGoodsImage(TDM& Dm, qint64 ID_GOODS, const QString& FilePath)
{
    if (GetGraphicClassByExt(FilePath) == TGraphicClass::None)
        throw Exception(QStringLiteral("Неизвестный тип картинки, загрузка невозможна"));
    QFile file(FilePath);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не могу открыть файл ") + FilePath + QStringLiteral(": ") + file.errorString());
    // The packing must agree with the ptZLib written below, which LoadGoodsImagePicture later uses
    // to unpack.
    const QByteArray packed = ZLibCompressBytes(file.readAll(), TCompressionLevel::clDefault);
    return ::AsInt64(Dm.ExecSQL(
        QStringLiteral("insert into goods_images(id_goods,image,filename,packed_type,is_main) "
                       "values (:id_goods,:image,:filename,:packed_type,:is_main) returning id"),
        {ID_GOODS, packed, QFileInfo(FilePath).fileName(), int(ptZLib), 1}));
}

void DeleteGoodsImage(TDM& Dm, qint64 ID)
{
    Dm.ExecSQL(QStringLiteral("delete from goods_images where id = :id"), {ID});
}

// ID must be a picture of ID_GOODS, otherwise those goods end up with no main picture. With
// pictures 5, 7 and 9 and ID 7, the first update sets 7 and the second clears 5 and 9. One
// transaction keeps the two steps together.
void SetGoodsImageMain(TDM& Dm, qint64 ID, qint64 ID_GOODS)
{
    TFbTransaction tr(Dm.FibDB());
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("update goods_images set is_main = 1 where id = :id"));
    q.setParam(QStringLiteral("ID"), ID);
    q.execute();
    q.setSQL(QStringLiteral("update goods_images set is_main = 0 where id <> :id and id_goods = :id_goods"));
    q.setParam(QStringLiteral("ID"), ID);
    q.setParam(QStringLiteral("ID_GOODS"), ID_GOODS);
    q.execute();
    scope.commit();
}

// The goods' pictures of the goods window (table GOODS_IMAGES): read in display order (the main
// picture first, then the newest), added from a file packed with zlib (PACKED_TYPE 2), deleted,
// marked as the main one; and the text a picture panel shows when there is no picture to draw.
#ifndef REFBOOKS_R7REFGOODSUNITIMAGES_H
#define REFBOOKS_R7REFGOODSUNITIMAGES_H

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

class TDM;

struct TGoodsImage
{
    qint64 ID = 0;
    qint64 ID_GOODS = 0;
    QString FileName;
    int PackedType = 0;
    bool IsMain = false;
    bool IsNull = true;  // no picture stored
    QByteArray Data;     // as stored
};

// "select * from goods_images where id_goods = :id_goods order by is_main desc,id desc".
QList<TGoodsImage> LoadGoodsImages(TDM& Dm, qint64 ID_GOODS);

// Draws a picture by its file's extension and packing (through a temporary file when UseTMPFile);
// returns the text the panel shows instead: empty when drawn, "Нет фото" for a null picture,
// "Фото не загружено! Ошибка: " + the reason when it cannot be read.
QString LoadGoodsImagePicture(const TGoodsImage& Image, QImage& Picture, bool UseTMPFile);

// Stores the picture file of a known kind for the goods as the main one, zlib-packed, under the
// file's name without folder; returns the new row's id. An unknown extension raises "Неизвестный
// тип картинки, загрузка невозможна".
qint64 AddGoodsImage(TDM& Dm, qint64 ID_GOODS, const QString& FilePath);
void DeleteGoodsImage(TDM& Dm, qint64 ID);
// Makes picture ID the goods' only main picture.
void SetGoodsImageMain(TDM& Dm, qint64 ID, qint64 ID_GOODS);

#endif // REFBOOKS_R7REFGOODSUNITIMAGES_H

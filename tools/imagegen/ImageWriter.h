#pragma once

#include <QImage>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

namespace imagegen {

// Writes the pictures of one program under <root>/<program>/Resources/ and
// the Qt resource list <root>/<program>.qrc that names them as
// ":/<program>/Resources/<file>". Every failure is printed and remembered.
class ImageWriter {
public:
    explicit ImageWriter(QString root) : root_(std::move(root)) {}

    // The file format follows the name's suffix (png, jpg, bmp).
    void Add(const QString& program, const QString& name, const QImage& image);
    // A Windows icon file holding `images`.
    void AddIcon(const QString& program, const QString& name, const QList<QImage>& images);
    // Writes the resource lists of every program added so far.
    void WriteResourceLists();
    // Writes <root>/contact_sheet.png: every picture added so far on a
    // chequered ground (small ones enlarged), to look at them all at once.
    void WriteContactSheet();

    QString PathOf(const QString& program, const QString& name) const;
    bool Failed() const { return failed_; }
    void Fail(const QString& what);

private:
    QString root_;
    QMap<QString, QStringList> files_;
    QList<QPair<QString, QImage>> pictures_;
    bool failed_ = false;
};

} // namespace imagegen

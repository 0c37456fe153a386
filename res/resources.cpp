#include "res/resources.h"

#include "res/png.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>

#include <vector>

namespace heyu {

namespace {

// The program's icon in its drawn sizes, each picture decoded the first time a size near it is
// asked for: the window's first picture need not wait for seven PNG decodings that only a window
// manager's icon list or the tray will use. Every mode and state shows the same picture.
class PngSizesIconEngine : public QIconEngine {
public:
    void add(const QString& path) {
        QImageReader reader(path, "png"); // the header only, read by the PNG decoder alone
        reader.setAutoDetectImageFormat(false);
        const QSize size = reader.size();
        if (size.isValid())
            m_entries.push_back({path, size, {}});
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const Entry* entry = Nearest(size);
        if (!entry)
            return {};
        if (entry->picture.isNull())
            entry->picture = QPixmap::fromImage(ReadPng(entry->path));
        if (entry->picture.isNull() || entry->size == ActualSize(size))
            return entry->picture;
        return entry->picture.scaled(ActualSize(size), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap picture = pixmap(rect.size() * ratio, mode, state);
        picture.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, picture);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return ActualSize(size); }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const Entry& entry : m_entries)
            sizes << entry.size;
        return sizes;
    }

    bool isNull() override { return m_entries.empty(); }
    QString key() const override { return QStringLiteral("heyu-png-sizes"); }
    QIconEngine* clone() const override { return new PngSizesIconEngine(*this); }

private:
    struct Entry {
        QString path;
        QSize size;
        mutable QPixmap picture;
    };

    static qint64 Area(const QSize& size) { return qint64(size.width()) * size.height(); }

    // The smallest picture at least as large as `size`, else the largest.
    const Entry* Nearest(const QSize& size) const {
        const Entry* covering = nullptr;
        const Entry* largest = nullptr;
        for (const Entry& entry : m_entries) {
            if (!largest || Area(entry.size) > Area(largest->size))
                largest = &entry;
            const bool covers = entry.size.width() >= size.width() && entry.size.height() >= size.height();
            if (covers && (!covering || Area(entry.size) < Area(covering->size)))
                covering = &entry;
        }
        return covering ? covering : largest;
    }

    // The picture's size, scaled down to fit into `size` when it is larger.
    QSize ActualSize(const QSize& size) const {
        const Entry* entry = Nearest(size);
        if (!entry)
            return {};
        const bool larger = entry->size.width() > size.width() || entry->size.height() > size.height();
        return larger ? entry->size.scaled(size, Qt::KeepAspectRatio) : entry->size;
    }

    std::vector<Entry> m_entries;
};

} // namespace

QString SkinResourcePath(int id, int scale) {
    if (scale == 2)
        return QStringLiteral(":/skin/%1@2x.png").arg(id);
    return QStringLiteral(":/skin/%1.png").arg(id);
}

QIcon HeyuIcon() {
    // Not named to QIcon, which would offer each file to every image plugin (see res/png.h).
    auto* engine = new PngSizesIconEngine; // owned by the icon
    engine->add(QString::fromLatin1(kIconResource));
    for (int size : {16, 24, 32, 48, 64, 128})
        engine->add(QStringLiteral(":/icon/heyu_%1.png").arg(size));
    return QIcon(engine);
}

} // namespace heyu

/*
 * Finds the SVG behind an asset path and draws it, either directly or recoloured through an
 * off-screen layer. Existence checks, natural sizes and drawing all go through rendererFor(),
 * which parses a path's drawing once and keeps the outcome in a static cache. pixmap() only
 * prepares a transparent image and lets paint() fill it. The cache has no lock, so calls must not
 * overlap between threads.
 */
#include "vn_components_package/AppImages.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcImages, "kx264.images", QtInfoMsg)

QSvgRenderer* rendererFor(const QString& assetPath)
{
    // Failures are stored as null pointers, so a missing picture is looked up and warned about
    // once per path. Entries are never removed, which keeps the raw pointers handed out valid.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.constFind(assetPath);
    if (it != cache.constEnd())
        return it->get();
    const QString res = AppImages::resourceFor(assetPath);
    std::shared_ptr<QSvgRenderer> r;
    if (!res.isEmpty()) {
        r = std::make_shared<QSvgRenderer>(res);
        if (!r->isValid())
            r.reset();
    }
    if (!r)
        qCWarning(lcImages) << "missing picture" << assetPath;
    cache.insert(assetPath, r);
    return r.get();
}

QRectF fitted(const QSizeF& natural, const QRectF& box)
{
    // Scaling needs a non-empty natural size. A 200x100 drawing in a 100x100 box becomes 100x50,
    // placed 25 below the box's top.
    if (natural.isEmpty())
        return box;
    QSizeF s = natural.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

}  // namespace

QString AppImages::resourceFor(const QString& assetPath)
{
    QString rel = assetPath;
    const QString prefix = QStringLiteral("assets/image/");
    if (rel.startsWith(prefix))
        rel = rel.mid(prefix.size());
    // "assets/image/Connect/connect_bg.png" ends up as ":/images/Connect/connect_bg.svg".
    const int dot = rel.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        rel = rel.left(dot);
    // The resource compiler's list cannot hold "&" in a file name.
    rel.replace(QLatin1Char('&'), QStringLiteral("_and_"));
    const QString res = QStringLiteral(":/images/") + rel + QStringLiteral(".svg");
    return QFile::exists(res) ? res : QString();
}

bool AppImages::exists(const QString& assetPath) { return rendererFor(assetPath) != nullptr; }

QSize AppImages::naturalSize(const QString& assetPath)
{
    QSvgRenderer* r = rendererFor(assetPath);
    return r ? r->viewBoxF().size().toSize() : QSize();
}

QPixmap AppImages::pixmap(const QString& assetPath, const QSize& size, const QColor& tint, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return {};
    // Size 80x40 at ratio 1.5 gives 120x60 pixels; with the ratio set on the image, painting still
    // uses 80x40 coordinates.
    QImage img((QSizeF(size) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(devicePixelRatio);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        paint(p, assetPath, QRectF(QPointF(0, 0), QSizeF(size)), tint, false);
    }
    return QPixmap::fromImage(img);
}

void AppImages::paint(QPainter& p, const QString& assetPath, const QRectF& rect, const QColor& tint, bool keepAspect)
{
    QSvgRenderer* r = rendererFor(assetPath);
    if (!r)
        return;
    const QRectF target = keepAspect ? fitted(r->viewBoxF().size(), rect) : rect;
    if (!tint.isValid()) {
        r->render(&p, target);
        return;
    }
    // Tinting: draw into a layer, then keep only its coverage in the tint colour.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // At least one pixel each way, since a painter cannot open on an empty image.
    const QSize px = (target.size() * dpr).toSize().expandedTo(QSize(1, 1));
    QImage layer(px, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        r->render(&lp, QRectF(QPointF(0, 0), QSizeF(px)));
        // SourceIn multiplies the tint by the alpha already in the layer, so soft edges stay soft.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(layer.rect(), tint);
    }
    // Set only after painting, because the layer's painter above works in raw pixels.
    layer.setDevicePixelRatio(dpr);
    p.drawImage(target, layer);
}

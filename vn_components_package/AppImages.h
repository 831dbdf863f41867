#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

// The editor's pictures. Views name them by their asset path
// ("assets/image/Connect/connect_bg.png"); the pictures themselves are vector
// drawings compiled into the program, found under ":/images/...svg".
class AppImages {
public:
    // Resource path of the drawing behind an asset path, or empty when none exists.
    static QString resourceFor(const QString& assetPath);
    static bool exists(const QString& assetPath);

    // Natural size of the drawing (its view box), or an empty size.
    static QSize naturalSize(const QString& assetPath);

    // Renders the picture at the given size (device pixels follow the ratio); with a
    // valid tint, every drawn pixel takes the tint colour, keeping its alpha.
    static QPixmap pixmap(const QString& assetPath, const QSize& size, const QColor& tint = QColor(),
                          qreal devicePixelRatio = 1.0);

    // Draws the picture into rect, keeping its aspect ratio when keepAspect is set.
    static void paint(QPainter& p, const QString& assetPath, const QRectF& rect, const QColor& tint = QColor(),
                      bool keepAspect = true);
};

/*
 * Builds the centred labels, fixed-size pictures and background that the connection views share,
 * and draws the firmware progress bar. The two views call the label and picture helpers while they
 * are constructed, and the background helper from their paint events. The bar keeps one clamped
 * number, from which each repaint derives the filled length, the knob and the percentage.
 */
#include "Views/Connection/ConnectViewParts.h"

#include <QPainter>

#include "dialog/DialogFrame.h"
#include "res/VNColors.h"
#include "res/VNFonts.h"
#include "vn_components_package/AppImages.h"

namespace {

class PictureBox : public QWidget {
public:
    PictureBox(const QString& asset, QSize box, QWidget* parent)
        : QWidget(parent)
        , m_asset(asset)
    {
        setFixedSize(box);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        AppImages::paint(p, m_asset, rect());
    }

private:
    QString m_asset;
};

}  // namespace

QLabel* ConnectViewParts::plainText(const QString& text, double size, const QColor& color, QWidget* parent)
{
    auto* l = DialogFrame::plainLabel(text, size, color, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* ConnectViewParts::picture(const QString& asset, QSize box, QWidget* parent)
{
    auto* w = new PictureBox(asset, box, parent);
    // The asset path doubles as the object name, so a picture can be found among its parent's
    // children by its path.
    w->setObjectName(asset);
    return w;
}

void ConnectViewParts::paintBackground(QWidget* w)
{
    // This painter opens on the widget itself, so the call belongs inside that widget's own paint
    // event.
    QPainter p(w);
    p.fillRect(w->rect(), QColor::fromRgba(0xFF050505));
    AppImages::paint(p, QStringLiteral("assets/image/Connect/connect_bg.png"), w->rect(), QColor(), false);
}

UpdateProgressBar::UpdateProgressBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("updateProgress"));
    setFixedSize(300, 50);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void UpdateProgressBar::setValue(double v)
{
    // Clamping here keeps the fill inside the track, whatever the caller passes.
    m_value = qBound(0.0, v, 100.0);
    update();
}

void UpdateProgressBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the fixed 300 by 50 size the track is 240 wide and starts at y 22. At a value of 25 the
    // fill is 60 wide and the knob is centred at x 60.
    const QRectF track(0, height() / 2.0 - 3, width() - 60, 6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFF3A3B43));
    p.drawRoundedRect(track, 3, 3);
    QRectF fill = track;
    fill.setWidth(track.width() * m_value / 100.0);
    p.setBrush(VNColors::app_main);
    p.drawRoundedRect(fill, 3, 3);
    p.drawEllipse(QPointF(fill.right(), track.center().y()), 7, 7);
    QFont f(QString::fromLatin1(VNFonts::family()));
    f.setPixelSize(qRound(VNFonts::size14));
    p.setFont(f);
    p.setPen(VNColors::app_main);
    p.drawText(QRectF(width() - 56, 0, 56, height()), Qt::AlignVCenter | Qt::AlignRight,
               QString::number(qRound(m_value)) + QStringLiteral("%"));
}

#pragma once

#include <QLabel>
#include <QWidget>

class QAbstractButton;
class CloseCross;
class QHBoxLayout;
class QVBoxLayout;

// The common frame of the standard dialogs: a dark card with padding 20, a header
// row (title, optional close cross), a rule between two gaps, then the body.
class DialogFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 20;
    static constexpr int kCrossSide = 20;
    static constexpr int kHeaderGap = 8;

    DialogFrame(int width, const QString& title, bool withClose, bool scaledGap, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_body; }
    QLabel* titleLabel() const { return m_title; }
    CloseCross* closeCross() const { return m_close; }
    void setBorder(const QColor& c) { m_border = c; }

    // A right-aligned row of the given buttons, 20 apart.
    static QHBoxLayout* buttonRow(const QList<QAbstractButton*>& buttons);
    static QAbstractButton* makeOk();
    static QAbstractButton* makeCancel();
    static QLabel* plainLabel(const QString& text, double size, const QColor& color, QWidget* parent = nullptr);
    // The text as it wraps at `width`, cut after `maxLines` lines, the last
    // one ending in an ellipsis; the text itself when it fits.
    static QString elidedToLines(const QString& text, const QFont& font, int width, int maxLines);
    // The width the header leaves the title.
    int titleWidth() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QVBoxLayout* m_body;
    QLabel* m_title;
    CloseCross* m_close = nullptr;
    QColor m_border;
    int m_cardWidth;
};

// The close cross of dialog headers.
class CloseCross : public QWidget {
    Q_OBJECT
public:
    explicit CloseCross(QWidget* parent = nullptr);
Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};

#pragma once

#include "vn_components_package/AnimationTimeline.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QTimer;
class AnimationTimeline;

enum class ToastMessageType { success, hint, ok, error };

// The animated pill of one notice: fades in while rising from the bottom edge, then
// fades out and sinks back, one second each way.
class ToastWidget : public QWidget {
    Q_OBJECT
public:
    ToastWidget(const QString& text, ToastMessageType kind, QWidget* layer);

    QString text() const { return m_text; }
    ToastMessageType kind() const { return m_kind; }
    QString iconAsset() const;
    // The text as laid out on its one line (elided when too long).
    QString shownText() const { return m_shown; }
    double opacity() const { return m_opacity; }
    // Vertical place: 1 at the bottom edge, -1 at the top.
    double alignment() const { return m_align; }

protected:
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();

    QString m_text;
    QString m_shown;
    ToastMessageType m_kind;
    AnimationTimeline* m_anim;
    double m_opacity = 0.0;
    double m_align = 1.0;
    QSize m_pill;
};

// One notice at a time, floating over every page and dialog of the window for 2 s.
class Toast {
public:
    static constexpr int kShowMs = 2000;
    // A notice's way in and out: 1 s each way on the circular ease-out curve; it
    // fades in while rising from the bottom edge to 0.8, then goes back.
    static AnimationSpec motionSpec();

    static void showToast(const QString& text, ToastMessageType kind);
    static ToastWidget* current();
    static QString iconFor(ToastMessageType kind);
};

// Calls on an already translated text.
namespace ExToast {
inline void showToast(const QString& t) { Toast::showToast(t, ToastMessageType::ok); }
inline void showHintToast(const QString& t) { Toast::showToast(t, ToastMessageType::hint); }
inline void showSuccessToast(const QString& t) { Toast::showToast(t, ToastMessageType::success); }
inline void showErrorToast(const QString& t) { Toast::showToast(t, ToastMessageType::error); }
}  // namespace ExToast

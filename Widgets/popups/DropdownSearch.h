#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <optional>

#include "Widgets/popups/DropdownLogic.h"

class DropdownPopup;
class Route;
class RouteHost;

// The single-choice drop-down field. It shows the current entry's text; a tap opens a
// pop-up list right under it, as wide as the field, on a route inside the window. A
// pick closes the pop-up (by its own handle), shows the entry and emits its value.
//
//   auto* d = new DropdownSearch({{"Tweed", 0}, {"Brit", 1}}, currentValue, parent);
//   connect(d, &DropdownSearch::picked, this, [](const QVariant& v) { ... });
//
// A current value that no entry has shows an empty field and emits nothing until the
// user picks; setting values or entries never emits.
class DropdownSearch : public QWidget {
    Q_OBJECT
public:
    explicit DropdownSearch(QWidget* parent = nullptr);
    DropdownSearch(const QList<DropdownEntry>& entries, const QVariant& current, QWidget* parent = nullptr);
    ~DropdownSearch() override;

    // Replaces the entries; the shown value is looked up again in the new list.
    void setEntries(const QList<DropdownEntry>& entries);
    QList<DropdownEntry> entries() const { return m_entries; }

    // What the caller shows (a rebuild); never emits.
    void setCurrentValue(const QVariant& value);
    void setCurrentText(const QString& text);
    int currentIndex() const { return m_index; }
    QVariant currentValue() const;
    QString currentText() const;

    // Height of the pop-up list (200 when not set).
    void setMaxHeight(std::optional<int> height);
    int popupListHeight() const { return DropdownLogic::listHeight(m_maxHeight); }

    // Look of the field and its entries.
    void setHintText(const QString& text);
    void setTextColor(const QColor& c);
    void setEntryTextColor(const QColor& c);
    void setFieldBackground(const QColor& c, qreal radius);
    // A picture (asset path) in place of the drawn arrow at the field's end.
    void setButtonPicture(const QString& assetPath, QSize size = QSize(10, 10));
    QString buttonPicture() const { return m_buttonPicture; }
    // Where the arrow or the picture is drawn, in the field.
    QRect buttonRect() const;
    // Where the shown text is drawn, in the field, and its font: a text wider
    // than this room is cut with an ellipsis.
    QRect textRect() const;
    QFont textFont() const;
    // The width a field needs to show each of these texts whole (with the
    // picture of setButtonPicture at `buttonSize`, or the drawn arrow).
    static int widthShowingWhole(const QStringList& texts, QSize buttonSize = QSize(10, 10));

    // Set from a tap until the pop-up closes.
    bool isFocusedFlag() const { return m_focused; }
    // The accent frame: while the pop-up is open, and while the field holds a
    // focus that came by Tab (FocusMark). A focus left behind by a mouse pick
    // shows nothing.
    bool showsFocusFrame() const;

    void openPopup();
    void closePopup();
    bool isPopupOpen() const { return !m_route.isNull(); }
    DropdownPopup* popup() const { return m_popup.data(); }
    Route* popupRoute() const { return m_route.data(); }
    // The field's rectangle in the coordinates of the window that holds its pop-up.
    QRect fieldRectInWindow(RouteHost* host) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The user picked an entry (again when it is the one already shown).
    void picked(const QVariant& value);
    void pickedIndex(int index);
    void popupClosed();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void onPicked(const DropdownEntry& entry);

    QList<DropdownEntry> m_entries;
    int m_index = -1;
    std::optional<int> m_maxHeight;
    QString m_hint;
    QColor m_textColor = QColor::fromRgba(0xFFCCCCCC);
    QColor m_entryTextColor = QColor::fromRgba(0xFFCCCCCC);
    QColor m_background = QColor::fromRgba(0xFF262626);
    qreal m_radius = 4;
    QString m_buttonPicture;
    QSize m_buttonSize{10, 10};
    bool m_focused = false;
    bool m_keyboardFocus = false;
    // The pop-up was opened from a keyboard focus: the focus it hands back
    // keeps the mark while the user still moves with the keyboard.
    bool m_markReturns = false;
    bool m_pressed = false;
    bool m_destroying = false;
    QPointer<Route> m_route;
    QPointer<DropdownPopup> m_popup;
    QPointer<RouteHost> m_host;
};

// The pop-up of a drop-down: a card holding the list of entries (or "No data found").
class DropdownPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    DropdownPopup(const QList<DropdownEntry>& entries, int currentIndex, int listHeight, const QColor& textColor,
                  QWidget* parent = nullptr);

    QList<DropdownEntry> shownEntries() const { return m_shown; }
    // The row widget of shown entry i, or null.
    QWidget* row(int i) const;
    bool showsNoData() const { return m_shown.isEmpty(); }
    // The row the keyboard is on (Up/Down move it, Enter picks it); -1 when none.
    int keyboardRow() const { return m_current; }
    class QScrollArea* list() const { return m_list; }

    // The opening (started when shown) and, once its route has gone, the closing
    // played by its picture on `surface`.
    AnimationTimeline* opening() const { return m_opening; }
    DropdownLogic::PopupLook currentLook() const;
    void playExit(QWidget* surface);

Q_SIGNALS:
    void entryTapped(const DropdownEntry& entry);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setKeyboardRow(int row);
    void applyLook();
    void settle();

    QList<DropdownEntry> m_shown;
    QWidget* m_entry = nullptr;  // the one entry of the menu: the list, or "No data found"
    AnimationTimeline* m_opening = nullptr;
    class MotionEffect* m_motion = nullptr;
    QWidget* m_entryCover = nullptr;  // the card's colour over the entry while it fades in
    double m_entryOpacity = 1;
    bool m_started = false;
    QList<QWidget*> m_rows;
    int m_current = -1;
    QScrollArea* m_list = nullptr;
};

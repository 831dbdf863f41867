#pragma once

#include <QHash>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "Views/Global/widgets/SettingsControls.h"

class QLabel;

// The rows GlobalWidgets builds. Each can take new values in place (setState),
// so a page that refreshes from the unit keeps the widget under the pointer and
// the focused field.

// Title column and drop-down field. By position: the callback gets the chosen
// text's position among the offered texts. By map: it gets the map's value for
// the chosen text, and nothing for a text the map lacks.
class DownboxRow : public QWidget {
    Q_OBJECT
public:
    enum class Mode { ByPosition, ByMap };
    DownboxRow(Mode mode, double leftGap, double titleWidth, double titleFont, const ChoiceFieldSpec& field,
               QWidget* parent = nullptr);

    void setByPosition(const QString& title, const QStringList& options, int index, std::function<void(int)> onChange);
    void setByMap(const QString& title, const QStringList& options, const QHash<QString, int>& map,
                  const QString& shown, std::function<void(int)> onChange);

    QString title() const { return m_titleText; }
    ChoiceControl* choice() const { return m_choice; }
    QLabel* titleLabel() const { return m_title; }
    // The title column this row needs: its own width, or more when its title
    // would be cut. A page gives every row the widest need, so fields line up.
    int neededTitleWidth() const;
    void setTitleColumn(int px);
    // The same need for a title not yet shown, in a label of this font size.
    static int neededTitleWidth(const QString& title, double titleFont, double baseTitleWidth);

private:
    void chosen(const QString& text);
    void setTitle(const QString& title);

    Mode m_mode;
    int m_baseTitleWidth;
    int m_column = 0;
    QLabel* m_title;
    QString m_titleText;
    ChoiceControl* m_choice;
    ChoiceFieldSpec m_field;
    QStringList m_options;
    QHash<QString, int> m_map;
    std::function<void(int)> m_onChange;
};

// The on/off switch row. A tap reports 0 when the value held is 1, else 1, and
// keeps that value, so taps alternate even before the page rebuilds the row;
// the tint follows only a rebuild (setState).
class SwitchRow : public QWidget {
    Q_OBJECT
public:
    enum class Style { TitleAndNote, Clock };
    SwitchRow(Style style, QWidget* parent = nullptr);
    void setState(const QString& title, const QString& note, int value, std::function<void(int)> onChange);

    int heldValue() const { return m_held; }
    bool tinted() const { return m_tinted; }
    QWidget* tapArea() const { return m_tap; }
    QString title() const { return m_titleText; }
    // Width of the texts before the switch; a page sets it so that every
    // switch ends where the drop-down fields end.
    void setTextColumn(int px);
    // Every switch of the settings pages has this tap area.
    static constexpr QSize kTapSize{40, 30};

private:
    void tapped();

    Style m_style;
    QLabel* m_title;
    QLabel* m_note = nullptr;
    QWidget* m_tap;
    QString m_titleText;
    int m_held = 0;
    bool m_tinted = false;
    std::function<void(int)> m_onChange;
};

// The seven display colours as swatches; the one equal to the current colour
// carries a check mark, none when no swatch matches.
class ColorRow : public QWidget {
    Q_OBJECT
public:
    explicit ColorRow(QWidget* parent = nullptr);
    void setState(const QString& title, qint64 current, std::function<void(qint64)> onChange);

    QRectF swatchRect(int i) const;
    int markedSwatch() const;
    // The gap before the title (20 by default; pages line it up with their other rows).
    void setLeftGap(double designUnits);
    QString title() const { return m_titleText; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_titleText;
    qint64 m_current = 0;
    double m_leftGap = 20;
    std::function<void(qint64)> m_onChange;
};

// A picture with a radio button and its label under it; choosing the radio
// button reports this choice's own value.
class SelectImageMode : public QWidget {
    Q_OBJECT
public:
    explicit SelectImageMode(QWidget* parent = nullptr);
    void setState(const QString& asset, const QString& label, std::function<void(qint64)> onSelect, int chosen,
                  int own);
    bool selected() const { return m_chosen == m_own; }
    QRectF radioRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_asset;
    QString m_label;
    std::function<void(qint64)> m_onSelect;
    int m_chosen = 0;
    int m_own = 0;
};

// A gap, a title column and a slider with value field.
class TitledSliderRow : public QWidget {
    Q_OBJECT
public:
    TitledSliderRow(double leftGap, double titleWidth, const ValueSliderSpec& spec, QWidget* parent = nullptr);
    void setState(const QString& title, const ValueSliderSpec& spec, std::function<void(double)> onChange);
    ValueSliderControl* slider() const { return m_slider; }
    QString title() const { return m_titleText; }
    QLabel* titleLabel() const { return m_title; }
    // The page's title column, as for the drop-down rows.
    void setTitleColumn(int px);
    int neededTitleWidth() const;

private:
    int m_baseTitleWidth;
    int m_column = 0;
    QLabel* m_title;
    QString m_titleText;
    ValueSliderControl* m_slider;
    std::function<void(double)> m_onChange;
};

// A plain text button with a thin outline (the settings pages' buttons).
class OutlineButton : public QWidget {
    Q_OBJECT
public:
    OutlineButton(const QString& text, const QColor& textColor, const QColor& fill, double fontSize,
                  QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setEnabledLook(bool on);
    QSize sizeHint() const override;
Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QString m_text;
    QColor m_textColor;
    QColor m_fill;
    double m_font;
    bool m_enabledLook = true;
};

// A text that acts as a link: accent coloured; grey and inert when disabled.
class LinkLabel : public QWidget {
    Q_OBJECT
public:
    LinkLabel(const QString& text, double fontSize, QWidget* parent = nullptr);
    void setLinkEnabled(bool on);
    bool linkEnabled() const { return m_enabled; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;
Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString m_text;
    double m_font;
    bool m_enabled = true;
};

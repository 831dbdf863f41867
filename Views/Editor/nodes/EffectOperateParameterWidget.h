#pragma once

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "Views/Editor/nodes/EffectOperateParameterWidgetState.h"

class EffectChainProvider;
class QBoxLayout;

// A 40-high box framed by the corner border: the node's kind with its picture,
// or the node's title. Geometry comes from the box size and the kind.
class NodeHeaderBox : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeight = 40;
    static constexpr double kCorner = 8;
    static constexpr double kStroke = 2;
    static constexpr double kIconWidth = 30;
    static constexpr double kDot = 16;
    static constexpr double kRing = 3;
    static constexpr quint32 kRingColour = 0xFF997D51;

    enum class Look { ioPicture, nodeDot, titleOnly };
    explicit NodeHeaderBox(QWidget* parent = nullptr);
    void setState(Look look, const QString& text);

    Look look() const { return m_look; }
    QString text() const { return m_text; }
    QRectF borderRect() const;
    // The picture's or the dot's place; empty for a title box.
    QRectF iconRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    Look m_look = Look::titleOnly;
    QString m_text;
};

// The controls' column: the wheel scrolls it only while the pointer is not
// over a slider, so over a slider the wheel moves the slider.
class NodeRowsScroll : public QScrollArea {
    Q_OBJECT
public:
    using QScrollArea::QScrollArea;

protected:
    void wheelEvent(QWheelEvent* e) override;
};

// The panel of the selected routing node under the chain: header and title on
// the left, the node's rows on the right. Rows are kept and given new values
// in place while the node's row set stays the same, so a drag or an open menu
// is never cut off by a refresh.
class EffectOperateParameterWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 34;

    explicit EffectOperateParameterWidget(EffectChainProvider* provider, QWidget* parent = nullptr);
    ~EffectOperateParameterWidget() override;

    EffectOperateParameterWidgetState& state() { return *m_state; }
    NodeHeaderBox* headerBox() const { return m_header; }
    NodeHeaderBox* titleBox() const { return m_title; }
    bool titleShown() const;
    QWidget* rowsArea() const { return m_scroll; }
    // The rows built last, in order, with the data they show.
    QList<QWidget*> rowWidgets() const;
    QList<NodeRow> rowSpecs() const;
    // The row with this title key, or null.
    QWidget* row(const QString& titleKey) const;
    NodeKind shownNode() const { return m_shown; }
    int buildCount() const { return m_builds; }

    void rebuild();

private:
    QWidget* makeRow(const NodeRow& row);
    void updateRow(QWidget* w, const NodeRow& row);
    void remakeRowsForWindowSize();
    QString text(const QString& key) const;

    struct BuiltRow {
        NodeRow spec;
        QWidget* widget = nullptr;
    };

    EffectChainProvider* m_provider;
    std::unique_ptr<EffectOperateParameterWidgetState> m_state;
    QHash<QString, QString> m_optionTexts;  // looked up once, at creation
    NodeHeaderBox* m_header = nullptr;
    NodeHeaderBox* m_title = nullptr;
    QWidget* m_titleDivider = nullptr;
    QWidget* m_mainDivider = nullptr;
    NodeRowsScroll* m_scroll = nullptr;
    QWidget* m_rowsHost = nullptr;
    QBoxLayout* m_rowsLayout = nullptr;
    QList<BuiltRow> m_rows;
    NodeKind m_shown = NodeKind::none;
    int m_builds = 0;
    QSize m_rowsMadeFor;  // the window size the rows took their scaled widths from
};

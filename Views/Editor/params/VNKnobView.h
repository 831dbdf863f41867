#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

class QScrollArea;
class VNModelManagerCenter;
class VNModelPresetControl;

// Where the parameter controls go: centred lines, 50 apart in a line and 25
// between lines; an equaliser model puts its scale first and all sliders in one row.
struct KnobViewLayout {
    static constexpr int kGapX = 50;
    static constexpr int kGapY = 25;
    static constexpr int kRulerWidth = 40;
    static constexpr int kImportW = 160;
    static constexpr int kImportH = 32;
    static constexpr int kImportGap = 20;
    // The room kept between the controls and the view's sides (the column
    // divider on the left, the scroll bar on the right).
    static constexpr int kSideInset = 20;

    enum class Mode { Centred, Scrolling, Equaliser };
    static Mode modeFor(bool equaliser, bool irModel, int controls);
    // Rectangles of controls of the given sizes wrapped into centred lines of
    // `width`, the controls of a line aligned at their tops (their names).
    static QList<QRect> wrap(const QList<QSize>& sizes, int width);
    // Where a block of controls `blockHeight` high starts in a view
    // `viewHeight` high: centred when it fits, at the top when it scrolls.
    static int blockTop(int blockHeight, int viewHeight);
    // The equaliser row: controls spread with equal space around them after the scale.
    static QList<QRect> equaliserRow(const QList<QSize>& sizes, int width, int height);
};

// The scale beside equaliser sliders: a tick every 10 from -50 to +50, labels at
// -50, 0 and +50.
class RulerPainter : public QWidget {
    Q_OBJECT
public:
    explicit RulerPainter(QWidget* parent = nullptr);
    static double tickY(int value, double height);

protected:
    void paintEvent(QPaintEvent* e) override;
};

// The controls of the model in the selected slot. Rebuilt when another slot or
// model is chosen; echoes of the unit and knob form changes update it in place
// while the slot, model and knob set stay the same.
class VNKnobView : public QWidget {
    Q_OBJECT
public:
    explicit VNKnobView(VNModelPresetControl& control, VNModelManagerCenter* catalogue, QWidget* parent = nullptr);

    // Builds from the model again; returns true when the controls were recreated.
    bool rebuild(bool force = false);
    QList<QWidget*> controls() const;
    QWidget* importButton() const { return m_import; }
    QScrollArea* scrollArea() const { return m_scroll; }
    RulerPainter* ruler() const { return m_ruler; }
    KnobViewLayout::Mode mode() const { return m_mode; }
    int buildCount() const { return m_builds; }
    int slotId() const { return m_slotId; }

    // What "Import IR" opens (the IR import, installed at start; tests may replace it).
    static void setImportIrSeam(std::function<void(QWidget* context)> seam);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Signature {
        int slotId = -1;
        int category = -1;
        int code = -1;
        QList<int> knobIds;
        bool operator==(const Signature&) const = default;
    };
    Signature currentSignature() const;
    void updateInPlace();
    void placeControls();

    VNModelPresetControl& m_control;
    VNModelManagerCenter* m_catalogue;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    QWidget* m_import = nullptr;
    RulerPainter* m_ruler = nullptr;
    QList<QPointer<QWidget>> m_controls;
    Signature m_signature;
    KnobViewLayout::Mode m_mode = KnobViewLayout::Mode::Centred;
    int m_slotId = -1;
    int m_builds = 0;
};

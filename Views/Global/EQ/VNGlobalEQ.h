#pragma once

#include "Views/Global/EQ/VNGlobalEQGeometry.h"
#include "Views/Global/EQ/VNGlobalEQState.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class DragMoveBox;
class DropdownSearch;
class EQBarButton;
class EQCurveView;
class EQOutlineFrame;
class EQSliderWidget;
class ImageToggleButton;
class QLabel;
class QScrollArea;

// The Global EQ page of the settings screen: the top bar (outputs, volume,
// on/off, reset), the response curve with a drag handle per band that is on,
// and a column of switch and sliders per band. Built once; every rebuild shows
// VNGlobalEQModel again in the same widgets, so neither the handle under the
// pointer nor a field being typed in is ever replaced.
class VNGlobalEQ : public QWidget
{
    Q_OBJECT
public:
    // H and W in pixels, in that order (W = 954 (w), H = 580 (h) on screen).
    VNGlobalEQ(double height, double width, QWidget* parent = nullptr);
    // The page at the screen's scale; laid out again in place for every new
    // window size the settings shell hands down.
    static VNGlobalEQ* create(QWidget* parent);

    // Lays the page out again in place for a window of this size: the sizes and
    // places it would be built with there, the curve's and the handles'
    // mapping included. The widgets, their values, typed text, focus, a drag
    // going on and the pending requests stay; nothing is stored or sent.
    void layOutFor(const QSize& window);

    QStringList bandNames;
    QStringList outputNames;
    double pageWidth() const { return m_geometry.W(); }
    double pageHeight() const { return m_geometry.H(); }
    const VNGlobalEQGeometry& geometry() const { return m_geometry; }

    VNGlobalEQState* state() const { return m_state; }
    // Shows the model (and a handle's drag) again in place.
    void refresh();
    int rebuildCount() const { return m_rebuilds; }

    QWidget* content() const { return m_content; }
    QWidget* curveArea() const { return m_curveArea; }
    EQCurveView* curveView() const { return m_curve; }
    DragMoveBox* handle(int band) const { return m_handles.value(band); }
    ImageToggleButton* bandSwitch(int band) const { return m_switches.value(band); }
    EQSliderWidget* bandSlider(int band, VNGlobalEQState::Slider slider) const;
    EQSliderWidget* volumeSlider() const { return m_volume; }
    DropdownSearch* outputChoice() const { return m_output; }
    EQOutlineFrame* outputFrame() const { return m_outputFrame; }
    EQBarButton* switchButton() const { return m_switchButton; }
    EQBarButton* resetButton() const { return m_resetButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void buildTopBar();
    void buildCurveArea();
    void buildBandRow();
    EQSliderWidget* makeBandSlider(int band, VNGlobalEQState::Slider slider, QWidget* parent);
    void confirmReset();
    // Sizes and places of everything from m_geometry.
    void place();

    VNGlobalEQGeometry m_geometry;
    VNGlobalEQState* m_state;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_curveArea = nullptr;
    QLabel* m_forLabel = nullptr;
    QWidget* m_volumePicture = nullptr;
    QWidget* m_bandRow = nullptr;
    QList<QLabel*> m_fieldLabels;
    QList<QWidget*> m_columns;
    EQCurveView* m_curve = nullptr;
    QList<DragMoveBox*> m_handles;
    QList<ImageToggleButton*> m_switches;
    QList<QList<EQSliderWidget*>> m_sliders;
    EQSliderWidget* m_volume = nullptr;
    DropdownSearch* m_output = nullptr;
    EQOutlineFrame* m_outputFrame = nullptr;
    EQBarButton* m_switchButton = nullptr;
    EQBarButton* m_resetButton = nullptr;
    int m_rebuilds = 0;
};

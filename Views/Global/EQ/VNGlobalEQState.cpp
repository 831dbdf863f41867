/*
 * Turns moves of the handles, sliders and switches into stores and writes through the shared EQ
 * model, and emits rebuild when the page has to read that model again. A drag in progress lives in
 * m_drag, which shownValues() lays over the model's values until a setGlobalEQValue() call with
 * send clears it. After start(), a repeating timer asks for the settings again until an EQ notice,
 * a hidden page, a lost connection, a refused request or the repeat limit stops it.
 */
#include "Views/Global/EQ/VNGlobalEQState.h"

#include "Views/Global/EQ/GlobalEQBands.h"
#include "model/MessageAddress.h"
#include "model/global/VNGlobalEQModel.h"
#include "model/preset/PresetByteWriter.h"
#include "model/preset/PresetLink.h"
#include "usb_tools/VNLinkTiming.h"
#include "usb_tools/thirdTools/EventBus/GlobalEventBus.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

VNGlobalEQState::VNGlobalEQState(const VNGlobalEQGeometry& geometry, QObject* parent)
    : QObject(parent), m_model(VNGlobalEQModel::sharedInstance()), m_geometry(geometry), m_retryTimer(new QTimer(this))
{
    m_retryTimer->setInterval(VNLinkTiming::ms(kRetryPeriodMs));
    connect(m_retryTimer, &QTimer::timeout, this, &VNGlobalEQState::retryTick);
}

VNGlobalEQState::~VNGlobalEQState() = default;

void VNGlobalEQState::setGeometry(const VNGlobalEQGeometry& geometry)
{
    if (m_drag) {
        // Read with the old mapping, so this must come before m_geometry is replaced. At W 954, x
        // 290.97 means 200 Hz; at W 1908 the same 200 Hz lies at x 581.94.
        const auto hv = m_geometry.valuesFor(m_drag->band, m_drag->position);
        m_drag->position = geometry.clampToStrip(m_drag->band, geometry.rawPositionFor(m_drag->band, hv.freq, hv.gain));
    }
    m_geometry = geometry;
}

void VNGlobalEQState::start()
{
    // A second call would subscribe again and send another request.
    if (m_started)
        return;
    m_started = true;
    GlobalEventBus::instance().on<VNMessageNoticeEvent>(this, [this](const VNMessageNoticeEvent& e) {
        if (!m_shown || !isEqNotice(quint32(e.address)))
            return;
        stopRetrying();
        Q_EMIT rebuild();
    });
    GlobalEventBus::instance().on<VNDeviceStateChangeEvent>(this, [this](const VNDeviceStateChangeEvent& e) {
        // A later reconnection does not resume the repeats, as start() runs only once.
        if (e.status != ConnectionStatus::connected)
            stopRetrying();
    });
    m_repeats = 0;
    // No unit, no request, and nothing to repeat.
    if (PresetLink::request(MessageAddress::globalEqSettings))
        m_retryTimer->start();
}

void VNGlobalEQState::setShown(bool shown)
{
    m_shown = shown;
    if (!shown)
        stopRetrying();
}

bool VNGlobalEQState::retrying() const
{
    return m_retryTimer->isActive();
}

void VNGlobalEQState::retryTick()
{
    // With kRepeats at 3, ticks one to three each send and the fourth only stops the timer. The
    // isActive() test keeps a direct call from sending after a stop.
    if (!m_retryTimer->isActive() || m_repeats >= kRepeats) {
        stopRetrying();
        return;
    }
    ++m_repeats;
    if (!PresetLink::request(MessageAddress::globalEqSettings))
        stopRetrying();
}

void VNGlobalEQState::stopRetrying()
{
    m_retryTimer->stop();
}

bool VNGlobalEQState::isEqNotice(quint32 address)
{
    // Both ends count, so an address belongs to the group only by lying between these two.
    return address >= MessageAddress::globalEqSettings && address <= MessageAddress::globalEqOutput;
}

std::optional<QPointF> VNGlobalEQState::draggedPosition() const
{
    if (!m_drag)
        return std::nullopt;
    return m_drag->position;
}

QList<double> VNGlobalEQState::shownValues() const
{
    // Changes below go to this copy; the model keeps what the unit reported.
    QList<double> v = m_model.values;
    if (m_drag) {
        const GlobalEQBand& band = GlobalEQBands::band(m_drag->band);
        const auto hv = m_geometry.valuesFor(m_drag->band, m_drag->position);
        if (band.freqIndex < v.size())
            v[band.freqIndex] = hv.freq;
        if (band.hasGain() && band.gainIndex < v.size())
            v[band.gainIndex] = hv.gain;
    }
    return v;
}

void VNGlobalEQState::setGlobalEQValue(int band, QPointF offset, bool send)
{
    if (band < 0 || band >= GlobalEQBands::kCount)
        return;
    const GlobalEQBand& b = GlobalEQBands::band(band);
    // Clamped first, so the kept place and the values read from it agree. At W 954 and H 580,
    // (290.97, 94.25) on band 3 gives 200 Hz and 0 dB.
    const QPointF at = m_geometry.clampToStrip(band, offset);
    const auto hv = m_geometry.valuesFor(band, at);
    // Settled before the emit, so a rebuild at the drag's end reads the model alone.
    if (send)
        m_drag.reset();
    else
        m_drag = Drag{band, at};
    m_model.setEQValue(b.freqIndex, hv.freq, send);
    if (b.hasGain())
        m_model.setEQValue(b.gainIndex, hv.gain, send);
    Q_EMIT rebuild();
}

void VNGlobalEQState::setBandValue(int band, Slider slider, double value)
{
    if (band < 0 || band >= GlobalEQBands::kCount || !std::isfinite(value))
        return;
    const GlobalEQBand& b = GlobalEQBands::band(band);
    const int index = slider == Freq ? b.freqIndex : slider == Q ? b.qIndex : b.gainIndex;
    if (index < 0)
        return;  // the cuts' hidden gain reports nowhere
    // m_drag stays as it is: a frequency or gain set on the band being dragged is stored and sent,
    // but the handle's value still shows.
    m_model.setEQValue(index, value, true);
    Q_EMIT rebuild();
}

void VNGlobalEQState::setBandOn(int band, bool on)
{
    if (band < 0 || band >= GlobalEQBands::kCount)
        return;
    m_model.setEQValue(GlobalEQBands::band(band).onIndex, on ? 1.0 : 0.0, true);
    Q_EMIT rebuild();
}

void VNGlobalEQState::setVolume(double value)
{
    if (std::isfinite(value))
        m_model.setEQValue(VNGlobalEQModel::kVolumeIndex, value, true);
}

void VNGlobalEQState::setOutput(int position)
{
    if (position >= 0 && position <= 2)
        m_model.setEQOutput(position, true);
}

void VNGlobalEQState::toggleSwitch()
{
    // Worked out once, because the first call below changes eqSwitch. A stored 5 counts as off and
    // gives 1.
    const int next = m_model.eqSwitch == 1 ? 0 : 1;
    // Stored without sending first, so the page is told to rebuild before the write goes out.
    m_model.setEQSwitch(next, false);
    Q_EMIT rebuild();
    m_model.setEQSwitch(next, true);
}

void VNGlobalEQState::writeReset()
{
    // One 4-byte zero, as the unit's reset expects.
    PresetByteWriter w;
    w.i32(0);
    PresetLink::write(MessageAddress::globalEqReset, w.data());
}

int VNGlobalEQState::shownOutput(int output)
{
    return output >= 0 && output <= 2 ? output : 0;
}

double VNGlobalEQState::shownVolume(const QList<double>& values)
{
    // The default replaces a non-finite value before the clamp, which would let NaN through; 250
    // shows as 100.
    return std::clamp(GlobalEQBands::valueOrDefault(values, VNGlobalEQModel::kVolumeIndex), 0.0, 100.0);
}

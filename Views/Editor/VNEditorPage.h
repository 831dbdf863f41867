#pragma once

#include <QWidget>

class EffectChainWidget;

// The preset editor page shown under the app bar. Until its full layout exists it
// shows the effect chain in the middle of the page.
class VNEditorPage : public QWidget {
    Q_OBJECT
public:
    explicit VNEditorPage(QWidget* parent = nullptr);

    // Null when the page has no chain provider above it.
    EffectChainWidget* chain() const { return m_chain; }

private:
    EffectChainWidget* m_chain = nullptr;
};

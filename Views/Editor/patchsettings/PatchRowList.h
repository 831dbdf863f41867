#pragma once

#include <QWidget>

#include <functional>

#include "Views/Editor/patchsettings/PatchSettingsRules.h"

class QScrollArea;

// A painted list of the quick-access and pedal tabs: target rows (56 high:
// position label, icon, name, ":" model) or parameter rows (40 high). The
// selected row carries the corner border and accent texts. Rows are replaced
// in place at every rebuild; the list under the pointer is never recreated.
class PatchRowList : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Targets, Parameters };
    static constexpr int kTargetRowHeight = 56;
    static constexpr int kParameterRowHeight = 40;

    PatchRowList(Kind kind, std::function<void(int)> onTap, QWidget* parent = nullptr);

    void setTargets(const QList<PatchSettingsRules::TargetRow>& rows);
    void setParameters(const QStringList& names);
    void setSelected(int row);
    int selected() const { return m_selected; }
    int rowCount() const { return int(m_kind == Kind::Targets ? m_targets.size() : m_names.size()); }
    const QList<PatchSettingsRules::TargetRow>& targets() const { return m_targets; }
    const QStringList& names() const { return m_names; }
    int rowHeight() const { return m_kind == Kind::Targets ? kTargetRowHeight : kParameterRowHeight; }
    QRect rowRect(int row) const;

    // The list in a scroll area without frame, as the tabs place it.
    static QScrollArea* wrap(PatchRowList* list, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void fitHeight();
    int rowAt(const QPoint& p) const;

    Kind m_kind;
    std::function<void(int)> m_onTap;
    QList<PatchSettingsRules::TargetRow> m_targets;
    QStringList m_names;
    int m_selected = -1;
    int m_pressed = -1;
};

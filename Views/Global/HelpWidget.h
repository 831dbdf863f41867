#pragma once

#include <QWidget>

class DeviceLogExport;

// Links to the maker's web site and manual, the support address with a copy
// button, and (on units that keep one) the export of the unit's log.
class HelpWidget : public QWidget {
    Q_OBJECT
public:
    explicit HelpWidget(QWidget* parent = nullptr);
    DeviceLogExport* logExport() const { return m_log; }

private:
    DeviceLogExport* m_log;
};

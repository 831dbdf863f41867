/*
 * Loads a library through QLibrary and resolves its exports by name on demand, remembering both
 * hits and misses.
 */
#include "usb_tools/VNLibTools.h"

#include <QDebug>

// A failed load does not throw; lookup() then returns null for every name and records none as
// missing.
VNLibTools::VNLibTools(const QString& path) : m_path(path), m_library(path)
{
    m_loaded = m_library.load();
    if (!m_loaded)
        m_error = m_library.errorString();
}

void* VNLibTools::lookup(const char* name)
{
    if (!m_loaded)
        return nullptr;
    const auto it = m_bound.find(name);
    if (it != m_bound.end())
        return it->second;
    void* fn = reinterpret_cast<void*>(m_library.resolve(name));
    if (fn == nullptr && !m_missing.count(name)) {
        m_missing[name] = true;
        qWarning("VNUSBTools: the library at %s has no export %s", qPrintable(m_path), name);
    }
    // A missing export stays missing for this library; don't search again.
    m_bound[name] = fn;
    return fn;
}

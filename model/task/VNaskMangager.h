#pragma once

#include <any>
#include <memory>
#include <optional>
#include <vector>

#include "model/task/VNask.h"

// Runs one VNask at a time; at most one more waits. Inputs come from outside
// (replies of the unit, timers, the user); actions may feed inputs from inside
// their own step, and may cancel every task, their own included.
class VNaskMangager
{
public:
    static VNaskMangager& instance();
    static VNaskMangager& getInstance() { return instance(); }

    // 1 when the waiting task was replaced, else 0. Feeds no input: the caller
    // starts a task added to an empty runner with input 128.
    int AddNewTask(std::shared_ptr<VNask> task);

    void InputEvent(int input, std::optional<std::any> object = std::nullopt);

    void cancelalltask();

    int taskCount() const { return static_cast<int>(m_tasks.size()); }
    std::shared_ptr<VNask> head() const { return m_tasks.empty() ? nullptr : m_tasks.front(); }

    void resetForTests() { m_tasks.clear(); }

private:
    VNaskMangager();

    std::vector<std::shared_ptr<VNask>> m_tasks;
};

#include "model/task/VNaskMangager.h"

#include "model/task/VNTaskLog.h"

#include <QDebug>

VNaskMangager& VNaskMangager::instance()
{
    static VNaskMangager manager;
    return manager;
}

VNaskMangager::VNaskMangager()
{
    qCDebug(lcTask).noquote() << "[FSM] VNaskManager init.";
}

int VNaskMangager::AddNewTask(std::shared_ptr<VNask> task)
{
    int result = 0;
    if (m_tasks.size() >= 2) {
        qCDebug(lcTask).noquote() << "[FSM] task full, replace last.";
        m_tasks.pop_back();
        result = 1;
    }
    qCDebug(lcTask).noquote() << "[FSM] Add new task , ret:" << result;
    if (task)
        m_tasks.push_back(std::move(task));
    return result;
}

void VNaskMangager::InputEvent(int input, std::optional<std::any> object)
{
    if (m_tasks.empty()) {
        qCDebug(lcTask).noquote() << "[FSM] No task now.";
        return;
    }
    // Hold the task: its own action may cancel every task or add others.
    const std::shared_ptr<VNask> task = m_tasks.front();
    // A given object becomes the task's own before the step runs, so an input
    // fed from inside the step works on the same object and nothing it changes
    // there is overwritten when the outer step returns.
    if (object)
        task->input = std::move(*object);
    const TASK_RET ret = task->FsmRun(input, task->input);

    if (ret == TASK_RET::FINISH) {
        qCDebug(lcTask).noquote() << "[FSM] Task finished.";
        // Only remove it if it is still the head: a nested input or a cancel
        // may already have taken it away.
        if (!m_tasks.empty() && m_tasks.front() == task) {
            m_tasks.erase(m_tasks.begin());
            if (!m_tasks.empty()) {
                qCDebug(lcTask).noquote() << "[FSM] Auto start next task.";
                InputEvent(VNask::kStartInput);
            }
        }
    }
    qCDebug(lcTask).noquote() << "[FSM]Input run finished.";
}

void VNaskMangager::cancelalltask()
{
    m_tasks.clear();
}

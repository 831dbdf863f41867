#pragma once

#include <any>
#include <functional>
#include <map>

enum class TASK_RET { RUNNING, FINISH, FAILED };

// One table-driven state machine: (state, input) -> action and next state.
// State 1000 ends the task; input 128 starts it.
class VNask
{
public:
    static constexpr int kEndState = 1000;
    static constexpr int kStartInput = 128;

    using Action = std::function<void(std::any& object)>;

    struct CallAndNextstate
    {
        Action callback;
        int nextState = 0;
    };

    VNask() = default;
    explicit VNask(std::any object) : input(std::move(object)) {}

    // Adds or replaces the row (state, input).
    void AddRunCallBack(int state, int onInput, Action callback, int nextState);

    // One step. The state changes before the action runs; an input without a
    // row answers FAILED and keeps the state.
    TASK_RET FsmRun(int onInput, std::any& object);

    int state = 0;
    std::any input;
    std::map<int, std::map<int, CallAndNextstate>> table;
};

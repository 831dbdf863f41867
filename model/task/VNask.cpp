/*
 * Fills and steps the transition table: AddRunCallBack writes a row, and FsmRun looks up the
 * current state and input, moves on, then runs the action. The object is passed by reference, so
 * an action's changes to it outlast the step.
 */
#include "model/task/VNask.h"

#include "model/task/VNTaskLog.h"

#include <QDebug>

void VNask::AddRunCallBack(int atState, int onInput, Action callback, int nextState)
{
    table[atState][onInput] = CallAndNextstate{std::move(callback), nextState};
}

TASK_RET VNask::FsmRun(int onInput, std::any& object)
{
    qCDebug(lcTask).noquote() << "[FSM] Now state" << state << ", input:" << onInput;
    const auto row = table.find(state);
    if (row == table.end() || row->second.find(onInput) == row->second.end()) {
        qCDebug(lcTask).noquote() << "[FSM] Error, undefine state input";
        return TASK_RET::FAILED;
    }
    // Copy the row: the action may replace rows of this very table.
    const CallAndNextstate entry = row->second.at(onInput);
    state = entry.nextState;
    qCDebug(lcTask).noquote() << "[FSM] state switch to" << state;
    if (entry.callback)
        entry.callback(object);
    // Tests the member, not entry.nextState: an action that fed another input may have moved the
    // state further meanwhile.
    if (state == kEndState) {
        qCDebug(lcTask).noquote() << "Task, finished.";
        return TASK_RET::FINISH;
    }
    return TASK_RET::RUNNING;
}

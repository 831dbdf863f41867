/*
 * Checks the state machine alone first, then the runner that queues tasks and feeds them inputs.
 * The tests share one process-wide runner, so the fixture empties it around each of them. Actions
 * record what they see in locals of the test body, and the expectations compare that record with
 * the order of steps and the tasks left.
 */
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "model/task/VNaskMangager.h"

namespace {

class LinkTask : public ::testing::Test
{
protected:
    void SetUp() override { runner().resetForTests(); }
    // A test may end with a task still queued whose actions refer to its dead locals; clearing
    // drops that task without running it.
    void TearDown() override { runner().resetForTests(); }
    static VNaskMangager& runner() { return VNaskMangager::instance(); }
};

// A two-step task: input 128 starts it (state 1), input 1 ends it.
std::shared_ptr<VNask> twoStep(std::vector<std::string>& log, const std::string& name)
{
    // The object must hold a std::string, because both actions cast it to that type and a mismatch
    // would throw std::bad_any_cast.
    auto task = std::make_shared<VNask>(std::any(name));
    // The log is captured by reference and has to outlive every step of the task.
    task->AddRunCallBack(0, VNask::kStartInput, [&log](std::any& o) { log.push_back(std::any_cast<std::string>(o) + " start"); }, 1);
    task->AddRunCallBack(1, 1, [&log](std::any& o) { log.push_back(std::any_cast<std::string>(o) + " done"); }, VNask::kEndState);
    return task;
}

} // namespace

TEST_F(LinkTask, StepChangesStateBeforeTheAction)
{
    VNask task;
    int seen = -1;
    VNask* self = &task;
    task.AddRunCallBack(0, 5, [&](std::any&) { seen = self->state; }, 7);
    std::any none;
    EXPECT_EQ(task.FsmRun(5, none), TASK_RET::RUNNING);
    EXPECT_EQ(seen, 7);
    EXPECT_EQ(task.FsmRun(5, none), TASK_RET::FAILED) << "no row for (7, 5)";
    EXPECT_EQ(task.state, 7);
    // Replacing a row.
    task.AddRunCallBack(7, 5, nullptr, 1000);
    // The later row must win: with the earlier one still in place, the next step would reach 1000
    // and answer FINISH. The null action shows that a row may change state only.
    task.AddRunCallBack(7, 5, nullptr, 3);
    EXPECT_EQ(task.FsmRun(5, none), TASK_RET::RUNNING);
    EXPECT_EQ(task.state, 3);
}

TEST_F(LinkTask, QueueOfOneRunningAndOneWaiting)
{
    std::vector<std::string> log;
    runner().InputEvent(1); // empty runner: nothing happens
    EXPECT_EQ(runner().AddNewTask(twoStep(log, "a")), 0);
    EXPECT_EQ(runner().AddNewTask(twoStep(log, "b")), 0);
    auto head = runner().head();
    // With two tasks held, the last one, b, is popped before c is added, so the count stays 2 and
    // a keeps its place.
    EXPECT_EQ(runner().AddNewTask(twoStep(log, "c")), 1) << "a third task replaces the waiting one";
    EXPECT_EQ(runner().taskCount(), 2);
    EXPECT_EQ(runner().head(), head);

    runner().InputEvent(VNask::kStartInput);
    runner().InputEvent(42); // no row: FAILED, nothing moves
    EXPECT_EQ(runner().head(), head);
    EXPECT_EQ(head->state, 1);

    // Input 1 takes a from state 1 to 1000, so the runner erases it and feeds 128 to c, which logs
    // its start and waits in state 1. Nothing of b appears in the log.
    runner().InputEvent(1); // a finishes, c starts at once with its own object
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "a done", "c start"}));
    EXPECT_EQ(runner().taskCount(), 1);
    runner().InputEvent(1);
    EXPECT_EQ(runner().taskCount(), 0);
}

TEST_F(LinkTask, AGivenObjectBecomesTheTasksOwn)
{
    auto task = std::make_shared<VNask>(std::any(1));
    int seen = 0;
    // The row leads back to state 0, so the same input can fire it twice.
    task->AddRunCallBack(0, 1, [&](std::any& o) { seen = std::any_cast<int>(o); }, 0);
    runner().AddNewTask(task);
    runner().InputEvent(1, std::any(5));
    EXPECT_EQ(seen, 5);
    // Without an object the step reads the one stored by the previous input, still 5 and not the
    // initial 1.
    runner().InputEvent(1);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(std::any_cast<int>(task->input), 5);
}

TEST_F(LinkTask, ATaskMayCancelEverythingFromInsideItsOwnStep)
{
    std::vector<std::string> log;
    auto task = std::make_shared<VNask>(std::any(std::string("self")));
    task->AddRunCallBack(0, 1, [&](std::any& o) {
        // This empties the runner's list while the action runs; the runner's local shared pointer
        // keeps the task, and with it the object behind o, alive until the step is over.
        runner().cancelalltask();
        // The object is still safe to use after the cancel.
        log.push_back(std::any_cast<std::string>(o) + " cancelled");
    }, VNask::kEndState);
    runner().AddNewTask(task);
    runner().AddNewTask(twoStep(log, "waiting"));
    // Gives up the test's own reference; otherwise it would keep the task alive and hide a runner
    // that fails to hold it.
    task.reset();

    runner().InputEvent(1);
    EXPECT_EQ(log, (std::vector<std::string>{"self cancelled"}));
    EXPECT_EQ(runner().taskCount(), 0) << "the waiting task was cancelled too, not started";
}

TEST_F(LinkTask, NestedInputsRunAtOnce)
{
    std::vector<int> states;
    auto task = std::make_shared<VNask>();
    // The state is already 1 when input 2 arrives, so the nested step finds its row, ends the task
    // and starts the next one before this action records 1. Hence the order 2, 1.
    task->AddRunCallBack(0, 1, [&](std::any&) { runner().InputEvent(2); states.push_back(1); }, 1);
    task->AddRunCallBack(1, 2, [&](std::any&) { states.push_back(2); }, VNask::kEndState);
    runner().AddNewTask(task);
    std::vector<std::string> log;
    runner().AddNewTask(twoStep(log, "next"));
    runner().InputEvent(1);
    EXPECT_EQ(states, (std::vector<int>{2, 1}));
    EXPECT_EQ(log, (std::vector<std::string>{"next start"}));
    // The outer step also answers FINISH, since the state is 1000 by then, but the head is now the
    // next task, which must not be erased.
    EXPECT_EQ(runner().taskCount(), 1);
}

// An object given with an input is the one the whole step works on, also in the
// inputs that step feeds from inside; what those nested steps change stays.
TEST_F(LinkTask, NestedInputsShareTheGivenObject)
{
    auto task = std::make_shared<VNask>(std::any(1));
    int nestedSaw = 0;
    task->AddRunCallBack(0, 1, [&](std::any& o) {
        // The given 10 has replaced the initial 1, so this leaves 11 for the nested step.
        o = std::any_cast<int>(o) + 1;
        runner().InputEvent(2);
    }, 1);
    task->AddRunCallBack(1, 2, [&](std::any& o) {
        nestedSaw = std::any_cast<int>(o);
        // Both steps hold a reference to the task's own object, so 100 is still there after the
        // outer step returns.
        o = 100;
    }, 2);
    runner().AddNewTask(task);
    runner().InputEvent(1, std::any(10));
    EXPECT_EQ(nestedSaw, 11) << "the nested step sees the given object as the outer step left it";
    EXPECT_EQ(std::any_cast<int>(task->input), 100) << "the nested step's change is kept";
}

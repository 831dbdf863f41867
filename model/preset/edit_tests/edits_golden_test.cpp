// Each edit's write as the model hands it to the unit.

#include "GoldenWrites.h"

#include "usb_tools/VNLinkTiming.h"

#include <gtest/gtest.h>

using namespace edits;

TEST(EditsGolden, EveryEditWritesItsExactBytes)
{
    // Shortens the pauses of the link, since the delete case sends its second write only after
    // one.
    VNLinkTiming::setScale(0.05);
    for (const GoldenCase &g : goldenCases()) {
        SCOPED_TRACE(g.name);
        Capture cap;
        auto &c = freshControl();
        g.op(c);
        // Without this wait the delete case would be read with one write instead of two.
        ASSERT_TRUE(spinUntil([&] { return !c.editWritesPending(); }));
        const QList<Sent> w = cap.writes();
        ASSERT_EQ(w.size(), g.writes.size());
        for (qsizetype i = 0; i < w.size(); ++i) {
            EXPECT_EQ(w[i].address, g.writes[i].address) << i;
            // Both sides are compared as spaced hex, so a failure prints readable bytes.
            EXPECT_EQ(w[i].payload.toHex(' '), hex(g.writes[i].payload).toHex(' ')) << i;
        }
    }
    VNLinkTiming::setScale(1.0);
}

TEST(EditsGolden, QuickKnobWritesAreEightAndNineBytes)
{
    Capture cap;
    auto &c = freshControl();
    c.setQKnobTarget(0, 4);
    c.setQKnobParam(0, 5);
    const QList<Sent> w = cap.writes();
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[0].payload.size(), 8);
    EXPECT_EQ(w[1].payload.size(), 9);
    // The parameter number takes two bytes here, low byte first, where a target write ends in a
    // single byte; that is the ninth byte.
    EXPECT_EQ(w[1].payload.right(2), hex("0500"));
}

TEST(EditsGolden, UserTemplateListIsARequestWithoutPayload)
{
    Capture cap;
    auto &c = freshControl();
    c.getUserTemplateList();
    // Looks at everything sent, because a request does not count among the writes.
    ASSERT_EQ(cap.sent.size(), 1);
    EXPECT_EQ(cap.sent[0].kind, int(PresetLink::Request));
    EXPECT_EQ(cap.sent[0].address, quint32(MessageAddress::userTemplateNames));
    EXPECT_TRUE(cap.sent[0].payload.isEmpty());
}

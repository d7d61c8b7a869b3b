/*
 * Checks that a MessageCapture holds back the messages of the thread that made it, while others go
 * on to be shown. The MessageRecorder stands where shown messages arrive, so an empty recorder
 * proves that a capture kept them. Captures nest: the innermost receives the message, and when it
 * ends the one around it takes over again.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/Platform.h"

namespace {

std::vector<std::string> texts(const std::vector<platform::Message>& messages)
{
    std::vector<std::string> result;
    for (const platform::Message& message : messages) result.push_back(message.caption + ": " + message.text);
    return result;
}

}  // namespace

TEST(MessageCapture, KeepsTheThreadsMessagesInOrderUntilItEnds)
{
    test::MessageRecorder recorder;
    {
        platform::MessageCapture outer;
        platform::showMessage("one", "Error");
        {
            platform::MessageCapture inner;
            platform::showMessage("two", "Warning", platform::MessageIcon::Warning);
            EXPECT_EQ(texts(inner.take()), (std::vector<std::string>{"Warning: two"}));
            // take hands the messages over and leaves the capture empty.
            EXPECT_TRUE(inner.take().empty());
        }
        platform::showMessage("three", "Error");
        const std::vector<platform::Message> kept = outer.take();
        EXPECT_EQ(texts(kept), (std::vector<std::string>{"Error: one", "Error: three"}));
        ASSERT_EQ(kept.size(), 2u);
        // Message one was shown without an icon or owner, so these are the defaults.
        EXPECT_EQ(kept[0].icon, platform::MessageIcon::Error);
        EXPECT_EQ(kept[0].owner, platform::MessageOwner::Focus);
    }
    // Read after the captures have ended: nothing they held was shown late.
    EXPECT_TRUE(recorder.messages().empty());
    platform::showMessage("four", "Error");
    EXPECT_EQ(texts(recorder.messages()), (std::vector<std::string>{"Error: four"}));
}

TEST(MessageCapture, CapturesOnlyTheThreadThatMadeIt)
{
    test::MessageRecorder recorder;
    std::vector<platform::Message> workerKept;
    {
        platform::MessageCapture mine;
        // A thread without a capture of its own shows its message.
        std::thread([] { platform::showMessage("shown", "Error"); }).join();
        // Joining at once means workerKept is written before this thread reads it, and the two
        // workers never overlap.
        std::thread([&workerKept] {
            platform::MessageCapture theirs;
            platform::showMessage("kept", "Error");
            workerKept = theirs.take();
        }).join();
        EXPECT_TRUE(mine.take().empty());
    }
    EXPECT_EQ(texts(recorder.messages()), (std::vector<std::string>{"Error: shown"}));
    EXPECT_EQ(texts(workerKept), (std::vector<std::string>{"Error: kept"}));
}

#include "PluginProcessor.h"

#include <gtest/gtest.h>

TEST(Smoke, ProcessorConstructs)
{
    _7VornAudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Pelmora");
}

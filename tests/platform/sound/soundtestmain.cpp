// The main of the test programs that set up sound devices of their own: the environment
// that routes their sound through the fixtures is set before anything starts a thread.
#include "privatesound.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    routeSoundThroughFixtures();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

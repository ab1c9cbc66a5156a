#include <gtest/gtest.h>
TEST(Relay, Builds) {}

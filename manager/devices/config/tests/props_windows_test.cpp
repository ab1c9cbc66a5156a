/*
 * Holds a single gtest case with no body or checks.
 */
#include <gtest/gtest.h>
TEST(PropsWindows, Placeholder) {}

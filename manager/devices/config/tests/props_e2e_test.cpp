/*
 * Registers one empty gtest case that passes once it runs.
 */
#include <gtest/gtest.h>
TEST(PropsE2e, Placeholder) {}

#pragma once
// Where a test finds the tree it was built from and the build's program folder.
// They are looked up when the test runs, not compiled in: an absolute path in
// the compile flags would make every compile of a fresh clone miss ccache.
#include <string>
#include <string_view>

namespace kdx_test {

// The source tree's top, without a trailing slash.
const std::string& SourceDir();
// The build's program folder (build/bin), without a trailing slash.
const std::string& BinDir();
// A file of the build named by its path below the build's top (a test is
// handed its programs so, as $<PATH:RELATIVE_PATH,...> of their target file).
std::string BuildPath(std::string_view relative);

#ifdef KDX_TEST_SUBDIR
// The folder of the test's own fixtures (KDX_TEST_SUBDIR, relative to the
// source tree, is set per target). Internal linkage: a support library and
// the test that links it may each have a folder of their own.
static inline std::string TestDir() { return SourceDir() + "/" KDX_TEST_SUBDIR; }
#endif

}  // namespace kdx_test

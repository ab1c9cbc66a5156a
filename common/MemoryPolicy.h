#pragma once
// How a long-running program with many large buffers (pictures, video
// surfaces, packets) asks the C library for memory.
namespace kdx {

// Blocks of 128 KB and more get pages of their own for their whole life,
// returned when freed. glibc's default moves that limit up to the largest
// block freed so far, after which such buffers come from the threads' heaps,
// where a freed one keeps its pages and a new one reuses touched memory: a
// program that once freed a large picture then holds megabytes it no longer
// uses. Call early in main, before large buffers come and go.
void MapLargeBlocks();

}  // namespace kdx
